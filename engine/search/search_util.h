// Rules that the main search, the quiescence search and the root search share.
#pragma once

#include <cstdint>

#include "engine/board/board.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"

enum RepetitionResult { rep_none = 0, rep_seen_before = 1, rep_draw = 2 };

// The position on the board against the game stack: a draw at its first
// repetition inside the search, or at the second of an earlier one.
RepetitionResult repetition_scan();

// Every searched node counts; the clock is read only every 16384 of them.
inline void count_node()
{
    if ((++nodes & 16383) == 0)
        check_time();
}

// No score can beat a mate at this ply nor fall below being mated here: the
// window shrinks to those bounds, and when it closes the node is decided,
// with its score in `bound`.
inline bool window_closed_by_mate_distance(int32_t& alpha, int32_t& beta, int p, int32_t& bound)
{
    const int32_t lo = p - 32767;
    if (lo > alpha) {
        if (lo >= beta) {
            bound = lo;
            return true;
        }
        alpha = lo;
    }
    const int32_t hi = 32766 - p;
    if (hi < beta) {
        if (hi <= alpha) {
            bound = hi;
            return true;
        }
        beta = hi;
    }
    return false;
}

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
