/*
 * Dispatcher switches start idle, in console mode.
 */
#include "engine/control/state.h"

int32_t engine_state = state_idle;
int32_t protocol_mode = proto_console;
