// What the search reads and calls of the engine control: clock, state,
// settings, the command poll.
#pragma once

#include <cstdint>

#include "engine/control/clock.h"
#include "engine/control/command.h"
#include "engine/control/settings.h"
#include "engine/control/state.h"

extern int32_t computer_side;
extern int32_t ponder;
extern int32_t ponder_allowed;
extern int32_t post;
extern int32_t pending_ping;

void gen_qmoves(int check_depth);
