// Piece values shared by the whole engine, indexed by piece type
// (0 none, 1 pawn, 2 knight, 3 bishop, 4 rook, 5 queen, 6 king).
#pragma once

#include <cstdint>

// The values behind the board's material sums and material classes.
extern int32_t piece_value[7];
// The values of the exchange evaluators; the king is worth 9999 there.
extern int32_t see_value[7];

// Scales the knight, bishop, rook or queen entry (type 2 to 5) of both tables
// by the percentage of a value setting, truncated toward zero; a negative
// percentage counts as 0. It scales the current value, so two settings lines
// for one piece compound.
void scale_piece_value(int type, int32_t percent);
// After the value settings: a bishop worth as much as the knight gets one
// point more in both tables.
void part_bishop_from_knight();
