// Rules that the main search, the quiescence search and the root search share.
#pragma once

#include <cstdint>

#include "engine/board/board.h"
#include "engine/eval/values.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"

enum RepetitionResult { rep_none = 0, rep_seen_before = 1, rep_draw = 2 };

// The position on the board against the game stack: a draw at its first
// repetition inside the search, or at the second of an earlier one.
RepetitionResult repetition_scan();

// Starts loading the table buckets and evaluation-cache entries of the
// positions after the moves of ply p, so that they arrive while the first
// child is searched: loaded only on arrival, each would stall its child.
void prefetch_children(int p);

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

// The ordering bonus of the transposition pass for a move whose entry is
// shallower than `deep_enough` (> 0): the share of 2^20 its depth makes, scaled
// for an exact score by how far it lies above alpha. In a null window that
// scale reaches 65534 x 2^20, past the 32-bit ordering scores, so the share is
// held to the full bonus of a deep-enough entry.
inline int32_t etc_shallow_share(int32_t entry_depth, int32_t deep_enough, bool exact, int32_t s,
                                 int32_t alpha, int32_t beta)
{
    constexpr int64_t full_bonus = 0x2800000;
    const int64_t fraction = (int64_t(entry_depth) << 20) / deep_enough;
    int64_t share = fraction;
    if (exact)
        share = (int64_t(s) - alpha) * fraction / (int64_t(beta) - alpha);
    return static_cast<int32_t>(share > full_bonus ? full_bonus : share);
}

// The extensions of a move, A (its own) and B (the check and threat ones),
// kept within one ply together: A first, then what is left for B. Beyond the
// iteration's extension ply limit B counts half.
inline void limit_extensions(int32_t& a, int32_t& b, bool beyond_ply_limit)
{
    if (a > 256) {
        a = 256;
        b = 0;
    } else if (a + b > 256) {
        b = 256 - a;
    }
    if (beyond_ply_limit)
        b /= 2;
}

// For a pawn move just made that left a passed pawn: the extension it earns
// by its rank (often 0), once the exchange on its square is found not to lose
// it; -1 for any other move. Such a push counts whatever its extension.
int32_t passed_push_extension(EngineMove m);

// Whether a pawn move not yet made (or taken back) survives the exchange on
// its to-square: the condition on a passed-pawn push.
bool push_survives_exchange(EngineMove m);

void make_null_move();

// With a lone knight or less a pass is worth more than usual (zugzwang): the
// null move must beat beta by this much.
inline int32_t null_move_margin(int32_t own_piece_material)
{
    return own_piece_material <= piece_value[2] ? 50 : 0;
}

// How much shallower the search that verifies a null-move cutoff runs, by the
// side's piece material (1/256 ply).
inline int32_t null_verification_reduction(int32_t own_piece_material)
{
    if (own_piece_material <= 402)
        return 768;
    if (own_piece_material <= 1255)
        return 1024;
    if (own_piece_material <= 2510)
        return 1280;
    return 1792;
}

// A move that cut off becomes the ply's first killer (the old first
// the second); one that cut off with a mate score, the mate killer.
void remember_killer(int p, EngineMove m, int32_t score);

// Lowers or raises the history of a quiet move that cut off.
void reward_history(EngineMove m, int32_t depth, int32_t aging_shift);
