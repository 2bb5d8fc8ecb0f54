// The quiescence move generator: captures, queen promotions, selected checks
// and threats, far passed-pawn pushes, en passant and castling, built straight
// from the bitboards and pruned by exchange evaluation.
#pragma once

#include <cstdint>

// 1 while the opponent has at most a rook's worth of pieces: then no
// candidate is pruned.
extern int32_t qgen_no_prune;

// Generates at ply into move_stack from first_move[ply]; the side to move is
// not in check and the position has just been evaluated (the attack and pin
// sets of the evaluation describe it).
void gen_qmoves(int check_depth);
void add_qmove(int from, int to, int flags);
void add_qpromotion(int from, int to, int flags);
