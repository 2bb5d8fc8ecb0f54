// Positions for the evaluation tests: set-up by FEN and the colour flip.
#pragma once

#include <cstdint>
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
// One term of the evaluation as the full evaluation of fen leaves it.
int term_of(const char* fen, int32_t (*term)());
// What a routine adds to an accumulator of the full evaluation on fen, with
// the accumulator set to 0 first.
int added_by(const char* fen, int32_t (*routine)(), int32_t& accumulator);
