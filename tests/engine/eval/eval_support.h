// Positions for the evaluation tests: set-up by FEN and the colour flip.
#pragma once

#include <string>

// Sets the position up; a position the set-up reports as faulty is still set
// up, which some tests want.
void set_position(const char* fen);
// The same position with ranks mirrored, colours swapped and the other side to
// move: every evaluation term must come out negated.
std::string flip_fen(const std::string& fen);
// Evaluation from a clean cache and pawn table.
int fresh_evaluate();
// The quick and the full evaluation from a clean pawn table, run even where
// `evaluate` would stop at the recognisers, so that the pawn entry and the
// accumulators describe the position. Returns the full score.
int fresh_full_evaluation();
