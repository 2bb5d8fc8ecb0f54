// The endgame-tablebase services that the search and the engine control call.
#pragma once

#include <cstdint>

extern int32_t tb_probes, tb_hits;

// 1 when the position on the board is in a registered table; *score then
// holds its value from the side to move's view (mates relative to the root).
int32_t probe_tablebase(int32_t* score);
