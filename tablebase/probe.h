// The endgame-tablebase services that the search and the engine control call.
#pragma once

#include <cstdint>

extern int32_t tb_probes, tb_hits;

// Scratch of the probe, in the slot order of the index functions: man i of
// kind t (0 pawn .. 4 queen) at 3t + i, the king at 15; tablebase squares.
extern uint32_t tb_white_squares[16];
extern uint32_t tb_black_squares[16];
// White P N B R Q, then Black: the key of the material lookup.
extern int32_t tb_piece_counts[10];

// 1 when the position on the board is in a registered table; *score then
// holds its value from the side to move's view (mates relative to the root).
int32_t probe_tablebase(int32_t* score);

// Writes the tablebase squares of the men of one kind of one colour (lowest
// engine square first) and returns how many there are.
int squares_of(uint32_t* squares, int kind, uint64_t bitboard);

// The tablebase value of an entry: 0 draw, 1 to 32766 the side to move mates
// in 32767 - v moves, -32766 to -1 it is mated in 32766 + v moves, 32767 no
// value. side 0 White to move; a symmetric table always reads side 0.
int32_t tb_value(int32_t id, int32_t side, uint64_t index);
