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

// An ordering score of a capture or promotion that wins or loses little: the
// replies to a check given by such a move are extended.
inline bool is_good_capture_score(int32_t score)
{
    return score > 0x6000000 && score < 0xF000000;
}

// For a pawn move just made that left a passed pawn: the extension it earns
// by its rank (often 0), once the exchange on its square is found not to lose
// it; -1 for any other move. Such a push counts whatever its extension.
int32_t passed_push_extension(EngineMove m);

// Whether a pawn move not yet made (or taken back) survives the exchange on
// its to-square: the condition on a passed-pawn push.
bool push_survives_exchange(EngineMove m);

void make_null_move();

// Lowers or raises the history of a quiet move that cut off.
void reward_history(EngineMove m, int32_t depth, int32_t aging_shift);
