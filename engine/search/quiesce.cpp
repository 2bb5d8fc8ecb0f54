// The quiescence search: stand pat on the evaluation and resolve the
// captures, checks and threats left at the horizon.
#include <cstdint>
#include <cstdlib>

#include "engine/board/board.h"
#include "engine/board/see.h"
#include "engine/control/command.h"
#include "engine/eval/eval.h"
#include "engine/search/control_for_search.h"
#include "engine/search/search.h"
#include "engine/search/search_util.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"

int32_t qsearch_root_ply;

static uint64_t king_area(int sq)
{
    return sq >= 0 ? king_attacks[sq] : 0;
}

// In a pawn ending a pawn that can simply be taken makes standing pat a lie.
static bool pawn_en_prise()
{
    uint64_t own, attacked, defended;
    if (side > 0) {
        own = white_pawns;
        attacked = pawn_attack_set(black_pawns, false) | king_area(black_king_sq);
        defended = pawn_attack_set(white_pawns, true) | king_area(white_king_sq);
    } else {
        own = black_pawns;
        attacked = pawn_attack_set(white_pawns, true) | king_area(white_king_sq);
        defended = pawn_attack_set(black_pawns, false) | king_area(black_king_sq);
    }
    return (own & attacked & ~defended) != 0;
}

// At the first quiescence ply: hanging men or an enemy promotion that the
// captures alone would not answer.
static bool stand_pat_unsafe(int32_t stand, int32_t beta)
{
    const uint64_t hanging = side > 0 ? white_hanging : black_hanging;
    const uint64_t own_queens = side > 0 ? white_queens : black_queens;
    const uint64_t own_pawns = side > 0 ? white_pawns : black_pawns;
    if ((hanging & own_queens) && stand < beta + 40)
        return true;
    if (bit_count(hanging & ~own_pawns) > 1)
        return true;
    if (stand < beta + 40 && bit_count(hanging) > 1)
        return true;
    // Enemy pawns one step from promotion with the square ahead empty.
    uint64_t runners = side > 0 ? (black_pawns & 0x00FF000000000000ULL) : (white_pawns & 0x000000000000FF00ULL);
    while (runners) {
        const int from = pop_lsb(runners);
        const int to = side > 0 ? from + 8 : from - 8;
        if (board[to] != 0)
            continue;
        const int32_t v = see_quiet(from, to, 5, pinned, pinners);
        if (v > 20 && stand - v < beta)
            return true;
    }
    return false;
}

int32_t quiesce(int32_t alpha, int32_t beta)
{
    const int p = ply;
    const int32_t alpha_in = alpha;
    first_child_pending = 0;
    // A quiescence tree can outlast any clock check of an untimed search
    // (analysis, pondering, a depth limit); without a look at the queue now
    // and then, "quit", "?" or the opponent's move would wait for it. As
    // seldom as the clock, so that the main search's poll still meets the
    // commands first; outside a search no handler may run nested.
    if (nodes > 0 && (nodes & 16383) == 0 && search_active &&
        command_pending.load(std::memory_order_relaxed) && poll_commands())
        abort_search();
    int32_t t = (hply > 0 && is_null_move(game_stack[hply - 1].move)) ? 1 : 0;

    int32_t bound;
    if (window_closed_by_mate_distance(alpha, beta, p, bound))
        return bound;
    if (p >= 63 || hply >= game_stack_size - 1)
        return evaluate();
    if (tt != nullptr)
        hash_slot(hash_key);
    eval_prefetch(hash_key, side);
    if (fifty >= 100)
        return draw_score(alpha, beta);
    if (repetition_scan() == rep_draw)
        return draw_score(alpha, beta);
    if (p >= 4 && alpha < 0 && repetition_reachable()) {
        pv_length[p] = p;
        return beta < 0 ? beta : -1;
    }

    hash_move = no_move;
    if (tt != nullptr) {
        const TtEntry* e = probe_hash();
        if (e != nullptr) {
            const int32_t s = score_from_tt(e->score, p);
            if (e->depth >= t) {
                switch (e->bound) {
                case bound_lower:
                    if (s >= beta)
                        return s;
                    break;
                case bound_any_depth:
                case bound_exact:
                    return s;
                case bound_upper:
                    if (s <= alpha)
                        return s;
                    break;
                default:
                    break;
                }
            }
            hash_move = e->move;
        }
    }

    bool full_width = in_check != 0;
    int32_t stand = 0, best = 0;
    if (!full_width) {
        stand = evaluate();
        if (stand > alpha) {
            if (stand > beta + 250)
                return beta;
            const int32_t d = p - qsearch_root_ply;
            if (white_piece_material == 0 && black_piece_material == 0 && d < 3 && pawn_en_prise())
                full_width = true;
            else if (d == 0 && stand_pat_unsafe(stand, beta))
                full_width = true;
            if (!full_width) {
                if (stand >= beta)
                    return stand;
                alpha = stand;
            }
        }
    }
    if (full_width) {
        t = 256;
        gen_moves();
        // A list cut short by a full move stack could read as mate or
        // stalemate: the node is a leaf instead.
        if (moves_dropped)
            return evaluate();
        score_ply_moves();
        best = p - 32767;
    } else {
        best = stand;
        gen_qmoves(qsearch_root_ply - p + t);
        if (moves_dropped)
            return stand;
    }
    prefetch_children(p);
    // Sorted as the moves are taken: the same order a full sort gives, and a
    // cut-off early in the list leaves the rest unsorted.
    const int unsorted = table_move_first();

    EngineMove best_move_here = no_move;
    bool made_any = false;
    for (int i = first_move[p]; i < first_move[p + 1]; i++) {
        if (i >= unsorted)
            bring_best_forward(i, first_move[p + 1]);
        const MoveEntry e = move_stack[i];
        if (!full_width && e.score < -20 && e.score + stand + 300 < alpha) {
            // Even winning this much more would not reach alpha, and the rest
            // of the list wins less.
            if (!made_any && e.score + stand + 300 > best)
                best = e.score + stand + 300;
            break;
        }
        if (!makemove(e.move))
            continue;
        made_any = true;
        qnodes++;
        count_node();
        const int32_t s = -quiesce(-beta, -alpha);
        takeback();
        if (s <= best)
            continue;
        best = s;
        best_move_here = e.move;
        if (s <= alpha)
            continue;
        if (s >= beta) {
            if (s > 35000 || s < -35000)
                return s;
            store_bound(hash_key, s, e.move, t, bound_lower, 0);
            return s;
        }
        alpha = s;
    }

    if (full_width && !made_any) {
        const int32_t s = in_check ? p - 32767 : 0;
        store_hash(hash_key, s, no_move, 256, bound_exact, 0, 0);
        return s;
    }
    if (best > alpha_in) {
        store_hash(hash_key, best, full_width ? best_move_here : no_move, t, bound_exact, 0, 0);
        return best;
    }
    if (best >= -35000 && best <= 35000)
        store_bound(hash_key, best, no_move, t, bound_upper, 0);
    return best;
}
