// The root search of one iteration.
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "engine/board/board.h"
#include "engine/eval/eval.h"
#include "engine/eval/values.h"
#include "engine/search/control_for_search.h"
#include "engine/search/search.h"
#include "engine/search/search_util.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"

// One entry per root move, indexed like the root list in move_stack. The search records a score
// bound, the nodes spent on the move's scout search and a mated flag. The flag is set when a move
// scores below -31000 while alpha is above -30000, and later passes skip a move marked this way as
// long as alpha stays above -30000.
RootInfo root_info[max_root_moves];
// root_fail_low is set when the first move drops 35 below root_score or when a later move is
// searched before any has raised alpha. It is only read at the start of a pass, where it decides
// root_resolving for the first move.
int32_t first_root_move, root_resolving, root_fail_low;
// root_move_index is the list position of the move being searched; root_move_count is
// first_move[1], because the root list starts at index 0.
int32_t root_move_index, root_move_count;

// The root line becomes the move just searched followed by the line below it.
static void adopt_line(EngineMove m, uint32_t flags)
{
    best_move = m;
    pv[0][0] = {m, flags};
    // pv_length[1] is the end index of the line at ply 1, so end-1 moves are copied behind m. For
    // example, end 4 copies pv[1][0..2] and gives a root line of length 4. An end outside [1,
    // max_ply] leaves only m.
    int end = pv_length[1];
    if (end < 1 || end > max_ply)
        end = 1;
    for (int k = 1; k < end; k++)
        pv[0][k] = pv[1][k - 1];
    pv_length[0] = end;
    // With a line of m alone there is no reply to expect.
    expected_reply = pv_length[0] >= 2 ? pv[0][1].move : no_move;
    best_move_depth = iteration_depth;
}

// Whether the root move, not yet made, is a good capture on the main search's
// ordering scale. Only captures and promotions reach that range.
static bool is_good_root_capture(EngineMove m)
{
    // Moves other than captures and promotions are rejected before score_move is called.
    if (!(move_flags(m) & (mf_capture | mf_promotion)))
        return false;
    // Scored before makemove, so the move is judged on the board as it stands at the root.
    MoveEntry entry{m, 0};
    score_move(&entry);
    return is_good_capture_score(entry.score);
}

// Extensions of a root move just made; `survives_exchange` was found before it.
static int32_t root_extension(EngineMove m, GameStackEntry& record, bool survives_exchange)
{
    int32_t ext = 0;
    // The record's in_check marks m as a check evasion. The checker's square is the destination of
    // the move two entries back.
    if (record.in_check && hply > 1) {
        const int checker_to = move_to(game_stack[hply - 2].move);
        const int to = move_to(m);
        bool extend;
        // Piece code 6 is a king that stepped off the checker's square. A capture is extended only
        // when the exchange on the square, plus the value of what was taken, still loses more than
        // 20. Any other evasion is extended when the man that moved is worth more than the
        // checker.
        if (std::abs(board[to]) == 6)
            extend = to != checker_to;
        else if (move_flags(m) & mf_capture)
            extend = swap_off(to) + piece_value[std::abs(record.captured)] < -20;
        else
            extend = piece_value[std::abs(board[to])] > piece_value[std::abs(board[checker_to])];
        if (extend) {
            ext = 256;
            check_exts++;
            record.check_unextended = 0;
        }
    }
    // survives_exchange was computed before makemove, while the pawn stood on its start square.
    // passed_push_extension reads xside and must therefore run after the move.
    if (const int32_t push = passed_push_extension(m); push >= 0 && survives_exchange) {
        ext += push;
        passed_exts++;
    }
    // Capped at one ply: a check extension of 256 plus a push extension of 128 gives 256.
    return ext > 256 ? 256 : ext;
}

int32_t search_root(int32_t alpha, int32_t beta, int32_t depth)
{
    // While verifying the easy move, that move is skipped. root_info, the line and best_move are
    // left untouched, and a fail high returns at once.
    const bool verifying = verifying_easymove != 0;
    count_node();
    // Keeps null-move pruning out of the search below until quiesce() clears the flag.
    first_child_pending = 1;
    node_type[0] = 0;
    if (hply >= game_stack_size - 1)
        return evaluate();

    root_move_scores(depth / 256);
    // The previous iteration's best move is tried first; the table's move is used only when there
    // is none.
    hash_move = best_move;
    if (hash_move == no_move) {
        const TtEntry* e = lookup_hash(hash_key);
        if (e != nullptr)
            hash_move = e->move;
    }
    order_root_moves();
    root_move_count = first_move[1];
    // With no moves the root side is either mated or stalemated.
    if (root_move_count < 1)
        return in_check ? -32767 : 0;

    const int32_t alpha_in = alpha;
    int32_t best = -32767;
    // bound0 starts at the entry alpha and becomes the first move's score once that move raises
    // alpha. Each move's root_info bound is the lower of bound0 and its score.
    int32_t bound0 = alpha;
    int32_t searched = 0, raised = 0;
    bool skipped_mated = false;
    // Bit 2 of a line entry marks a root in check. Bit 1, added per move, marks a move that gives
    // check.
    const uint32_t root_flags = in_check ? 2 : 0;

    for (int i = 0; i < first_move[1]; i++) {
        const EngineMove m = move_stack[i].move;
        // A move already proved mated is skipped unless alpha itself is in the mate range.
        if (root_info[i].mated && alpha > -30000) {
            skipped_mated = true;
            continue;
        }
        if (verifying && m == easy_move)
            continue;
        // Both values read the board before the move, so they are taken before makemove.
        const bool good_capture = is_good_root_capture(m);
        const bool survives_exchange = (move_flags(m) & mf_pawn) && push_survives_exchange(m);
        // Moves that makemove refuses are not counted in searched.
        if (!makemove(m))
            continue;
        searched++;
        root_resolving = 0;
        root_move_index = i;
        print_root_progress(m, i + 1, root_move_count, iteration_depth);

        GameStackEntry& record = game_stack[hply - 1];
        record.check_unextended = record.in_check ? 1 : 0;
        record.forced = 0;
        record.good_capture = good_capture;
        const int32_t ext = root_extension(m, record, survives_exchange);
        const uint32_t flags = (in_check ? 1 : 0) | root_flags;

        int32_t s;
        if (searched == 1) {
            first_root_move = 1;
            // root_resolving is set for the first move only when the previous pass neither failed
            // low nor failed high by a wide margin.
            root_resolving = !(root_fail_low || big_fail_high);
            if (!verifying) {
                // A provisional best move, so that an aborted pass still has a move to play.
                best_move = m;
                pv[0][0] = {m, flags};
                pv_length[0] = 1;
                best_move_depth = iteration_depth;
            }
            node_type[1] = 0;
            // Open below: the first move always gets an exact score under beta.
            s = -search(-beta, 40000, depth + ext - 256, 0);
        } else if (raised == 0) {
            // No move has raised alpha yet, so this one gets the full window.
            expected_reply = no_move;
            root_fail_low = 1;
            first_root_move = 0;
            node_type[1] = 0;
            s = -search(-beta, -alpha, depth + ext - 256, 0);
        } else {
            // Scout test: the null window sits scoutmargin above alpha. For example, alpha 30 and
            // margin 10 test whether the score exceeds 40; only then is the move searched again
            // with the full window. The margin is 0 once alpha is in the mate range.
            const int32_t margin = (alpha <= -10000 || alpha >= 10000) ? 0 : scoutmargin;
            node_type[1] = 2;
            const int64_t before = nodes;
            s = -search(-alpha - margin - 1, -alpha - margin, depth + ext - 256, 0);
            if (!verifying) {
                const int64_t spent = nodes - before;
                // Node counts above INT32_MAX are clamped to fit the field.
                root_info[i].nodes = spent > INT32_MAX ? INT32_MAX : static_cast<int32_t>(spent);
                if (s < -31000 && alpha > -30000)
                    root_info[i].mated = 1;
            }
            if (s > alpha + margin) {
                root_resolving = 1;
                node_type[1] = 0;
                s = -search(-beta, -alpha, depth + ext - 256, 0);
            } else {
                if (!verifying)
                    root_info[i].bound = bound0 < s ? bound0 : s;
                takeback();
                continue;
            }
        }
        if (!verifying) {
            root_info[i].bound = bound0 < s ? bound0 : s;
            if (s < -31000 && alpha > -30000)
                root_info[i].mated = 1;
        }
        takeback();

        if (first_root_move) {
            // A first move 35 or more below the previous pass's score is reported with '-' and
            // marks the pass as failing low.
            if (s <= root_score - 35) {
                // The easy move is left out of a verification: its first
                // move falling short is what the verification expects.
                if (!verifying)
                    print_search_line(iteration_depth, s, '-');
                root_fail_low = 1;
            } else if (time_extended && s < beta) {
                // The extra time was granted to confirm this move: it is.
                if (!verifying) {
                    adopt_line(m, flags);
                    print_search_line(iteration_depth, s, '&');
                }
                return s;
            }
            first_root_move = 0;
        }

        if (s > best) {
            best = s;
            if (s > alpha) {
                if (!verifying)
                    root_info[i].bound = s;
                // Fail high: the move's line is cut to the move alone and it is rewarded in the
                // history table with an aging shift of 1.
                if (s >= beta) {
                    order_tries++;
                    if (searched == 1)
                        order_first++;
                    if (verifying)
                        return s;
                    reward_history(m, depth, 1);
                    pv_length[0] = 1;
                    expected_reply = no_move;
                    best_move = m;
                    pv[0][0] = {m, flags};
                    best_move_depth = iteration_depth;
                    return s;
                }
                alpha = s;
                if (!verifying) {
                    adopt_line(m, flags);
                    if (raised == 0 && searched == 1)
                        bound0 = s;
                    print_search_line(iteration_depth, s, '&');
                }
                raised++;
            }
        }
        // While in extended time with no fail low, the pass stops after this move.
        if (time_extended && !root_fail_low)
            return best;
    }

    // If no legal move was searched and none was skipped as mated, the result is mate or
    // stalemate.
    if (searched == 0 && !skipped_mated)
        return in_check ? -32767 : 0;
    if (!verifying)
        store_pv_hash(hash_key, best, best_move, depth, best <= alpha_in ? bound_upper : bound_exact);
    // The table already holds the searched score; the fifty-move rule makes the value returned a
    // draw.
    if (fifty >= 100)
        return 0;
    // only_move is set when a single legal move was searched and it raised alpha.
    if (searched == 1 && raised > 0 && !verifying)
        only_move = 1;
    return best;
}
