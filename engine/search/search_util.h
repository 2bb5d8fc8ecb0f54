// Rules that the main search, the quiescence search and the root search share.
#pragma once

#include <cstdint>

#include "engine/board/board.h"

enum RepetitionResult { rep_none = 0, rep_seen_before = 1, rep_draw = 2 };

// The position on the board against the game stack: a draw at its first
// repetition inside the search, or at the second of an earlier one.
RepetitionResult repetition_scan();

// Whether the position a move leads to (its key given) repeats one of the
// game: a repetition inside the search, or a second one.
bool repeats_after_move(uint64_t key);

// The draw score clipped to the window.
inline int32_t draw_score(int32_t alpha, int32_t beta)
{
    if (beta <= 0)
        return beta;
    return alpha > 0 ? alpha : 0;
}

// Whether a pawn move just made left a passed pawn that the exchange on its
// square does not lose, and the extension it then earns.
int32_t passed_pawn_extension(EngineMove m);

void make_null_move();

// Lowers or raises the history of a quiet move that cut off.
void reward_history(EngineMove m, int32_t depth, int32_t aging_shift);
