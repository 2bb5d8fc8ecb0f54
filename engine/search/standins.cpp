// Weak stand-ins for game globals that the engine control defines; its own
// definitions replace these at link time.
#include <cstdint>

#include "engine/search/neighbours.h"

__attribute__((weak)) int32_t computer_side = -1;
__attribute__((weak)) int32_t ponder = 0;
__attribute__((weak)) int32_t ponder_allowed = 0;
__attribute__((weak)) int32_t post = 0;
__attribute__((weak)) int32_t pending_ping = -1;
