// Piece values shared by the whole engine, indexed by piece type
// (0 none, 1 pawn, 2 knight, 3 bishop, 4 rook, 5 queen, 6 king).
#pragma once

#include <cstdint>

// The values behind the board's material sums and material classes.
extern int32_t piece_value[7];
// The values of the exchange evaluators; the king is worth 9999 there.
extern int32_t see_value[7];

// Scales the knight, bishop, rook and queen entries of both tables by the
// percentages of the value settings (truncated toward zero), always from the
// built-in values so that a second call does not compound. When bishop and
// knight would tie, the bishop gets one point more.
void scale_piece_values(int knight_percent, int bishop_percent, int rook_percent,
                        int queen_percent);
