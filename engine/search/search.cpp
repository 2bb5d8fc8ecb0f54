// The main search: principal-variation alpha-beta below the root.
#include "engine/search/search.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "books/services.h"
#include "engine/board/board.h"
#include "engine/board/see.h"
#include "engine/control/print.h"
#include "engine/eval/eval.h"
#include "engine/eval/values.h"
#include "engine/search/control_for_search.h"
#include "engine/search/search_util.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"
#include "tablebase/probe.h"

// Node kind per ply: 0 on the principal line, while null-window nodes alternate between 1 and 2.
// Enhanced cutoffs run only at kind 2, and the children of a kind-2 node become kind 2 from the
// fourth move on.
int32_t node_type[max_ply];
// The move next_move offers first. It is set by the table probe and may be replaced by a cutoff
// candidate found in the enhanced cutoff pass.
EngineMove hash_move;
// While set, the null move is not tried. search_root sets it, and quiesce() clears it when it
// starts.
int32_t first_child_pending;
// Two killers per ply, newest first. Cutoffs scoring above 30000 go to mate_killer instead.
EngineMove killers[max_ply][2];
EngineMove mate_killer[max_ply];
// Indexed by from and to square, one table per side. Each cutoff adds the square of the depth in
// whole plies.
int32_t white_history[64][64], black_history[64][64];

// By the opponent's material class and the pawn's distance from its last rank.
const int32_t pawn_push_ext[4][8] = {
    {0, 128, 32, 0, 0, 0, 0, 0},
    {0, 192, 64, 0, 0, 0, 0, 0},
    {0, 192, 96, 48, 0, 0, 0, 0},
    {0, 256, 128, 64, 0, 0, 0, 0},
};

// Zeroes the history, killer and mate killer tables.
void clear_move_ordering()
{
    std::memset(white_history, 0, sizeof white_history);
    std::memset(black_history, 0, sizeof black_history);
    std::memset(killers, 0, sizeof killers);
    std::memset(mate_killer, 0, sizeof mate_killer);
}

RepetitionResult repetition_scan()
{
    // With fewer than 4 reversible plies, or no count for this key in rep_table, no scan is made.
    if (fifty < 4 || rep_table[rep_index(hash_key)] <= 0)
        return rep_none;
    int matches = 0;
    // Only positions since the last irreversible move can repeat. The scan looks at every second
    // ply, starting four plies back, so the same side is to move.
    int stop = hply - fifty;
    if (stop < 0)
        stop = 0;
    for (int h = hply - 4; h >= stop; h -= 2) {
        if (game_stack[h].hash_key != hash_key)
            continue;
        // One repetition counts as a draw if the earlier position lies inside the search, or if
        // the search is already four plies deep. Before the root, two earlier occurrences are
        // needed.
        if (h >= root_hply || hply >= root_hply + 4)
            return rep_draw;
        if (++matches >= 2)
            return rep_draw;
        h -= 2;  // the same position cannot recur two plies later
    }
    // rep_seen_before is one earlier occurrence in the game history, near the root; search() uses
    // it to distrust entries from older passes.
    return matches ? rep_seen_before : rep_none;
}

bool repetition_reachable()
{
    if (fifty < 5 || ply < 5)
        return false;
    // The scan is bounded by both the last irreversible move and the root, and looks at positions
    // an odd number of plies back.
    int limit = hply - fifty;
    if (hply - ply > limit)
        limit = hply - ply;
    for (int h = hply - 5; h >= limit; h -= 2) {
        const uint64_t diff = game_stack[h].occupied ^ occupied;
        // If the occupancy is identical, or if two squares differ and both are now full, false is
        // returned at once. Diffs of any size other than two are skipped.
        if (diff == 0)
            return false;
        if (bit_count(diff) != 2)
            continue;
        const int a = lsb_index(diff);
        const int b = msb_index(diff);
        const bool a_full = (occupied >> a) & 1, b_full = (occupied >> b) & 1;
        if (a_full && b_full)
            return false;
        if (!a_full && !b_full)
            continue;
        const int now_full = a_full ? a : b;
        const int now_empty = a_full ? b : a;
        const PieceCode piece = board[now_full];
        // A man of the side to move on the newly filled square gives false.
        if (piece * side > 0)
            return false;
        // The man that just moved could step straight back: the earlier
        // position is one move away.
        const uint64_t target = square_bit(now_empty);
        // Codes 2 to 5 are tested by their attack sets toward the emptied square. Any other man
        // does not count.
        switch (std::abs(piece)) {
        case 2:
            if (knight_attacks[now_full] & target)
                return true;
            break;
        case 3:
            if (bishop_attacks_of(now_full) & target)
                return true;
            break;
        case 4:
            if (rook_attacks_of(now_full) & target)
                return true;
            break;
        case 5:
            if (queen_attacks_of(now_full) & target)
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

int32_t passed_push_extension(EngineMove m)
{
    // Returns -1 for a non-pawn move, or when an enemy pawn stands in the passed mask of the
    // target square.
    if (!(move_flags(m) & mf_pawn))
        return -1;
    const int to = move_to(m);
    // Called after makemove, so xside is the side that pushed.
    const bool white_moved = xside > 0;
    if (white_moved ? (passed_mask_white[to] & black_pawns) : (passed_mask_black[to] & white_pawns))
        return -1;
    // The distance runs from the pusher's last rank. The defender's phase, masked to 0 to 3, picks
    // the table row. For example, row 3 at distance 1 gives 256, a full ply.
    const int distance = white_moved ? to / 8 : 7 - to / 8;
    const int32_t phase = side > 0 ? white_phase : black_phase;
    return pawn_push_ext[phase & 3][distance];
}

bool push_survives_exchange(EngineMove m)
{
    // The pawn must still be on its start square: both callers call this before the move is made
    // or after it has been taken back.
    return see_at_least(move_from(m), move_to(m), 0);
}

// The table lines of the positions after the moves [first, end). In check
// (`evading`) only the king's moves and those to `targets` are looked at: the
// moves of other men that makemove will refuse at once need no table lines.
template <bool evading>
static void prefetch_moves(int first, int end, uint64_t targets, int king_sq)
{
    // Read once: the call that finds the key of a special move would have
    // them read again for every move.
    const uint32_t base = key_low_base();
    // The children are probed with xside to move.
    const int32_t child_side = xside;
    for (int i = first; i < end; i++) {
        const EngineMove m = move_stack[i].move;
        if constexpr (evading) {
            // While evading, only king moves and moves to the evasion squares are looked up.
            if (!(targets & square_bit(move_to(m))) && move_from(m) != king_sq)
                continue;
        }
        const uint32_t key = key_low_after_move(m, base);
        tt_prefetch(key, child_side);
        eval_prefetch(key, child_side);
    }
}

void prefetch_children(int p)
{
    const int king_sq = side > 0 ? white_king_sq : black_king_sq;
    // The evasion filter needs a king square. With no king on the board, every move is prefetched.
    if (in_check && king_sq >= 0)
        prefetch_moves<true>(first_move[p], first_move[p + 1], evasion_squares(king_sq, side > 0), king_sq);
    else
        prefetch_moves<false>(first_move[p], first_move[p + 1], 0, king_sq);
}

void make_null_move()
{
    // Saves the en passant square, the fifty-move count and the check state, so that takeback can
    // restore them.
    GameStackEntry& r = game_stack[hply];
    r.move = null_move;
    r.ep_square = ep_square;
    r.fifty = fifty;
    r.in_check = in_check;
    // With fifty set to 0, repetition_scan returns rep_none below a null move, so no repetition is
    // found across it.
    fifty = 0;
    hply++;
    // The child's move list begins where this ply's list begins.
    first_move[ply + 1] = first_move[ply];
    ply++;
    // The en passant value is XORed out of the key, to match its clearing below. The key is not
    // changed for the side to move; tables take the side as a separate argument.
    if (ep_square > 0)
        hash_key ^= static_cast<uint64_t>(static_cast<uint32_t>(ep_square));
    side = -side;
    xside = -xside;
    tt_prefetch(hash_key, side);
    ep_square = -1;
    in_check = 0;
    null_count++;
}

void remember_killer(int p, EngineMove m, int32_t score)
{
    // A mate score replaces mate_killer. Otherwise the move becomes the first killer and the old
    // one moves to second place, unless the move already is the first.
    if (score > 30000) {
        mate_killer[p] = m;
    } else if (killers[p][0] != m) {
        killers[p][1] = killers[p][0];
        killers[p][0] = m;
    }
}

void reward_history(EngineMove m, int32_t depth, int32_t aging_shift)
{
    // Captures, en passant and promotions are never rewarded.
    if (move_flags(m) & (mf_capture | mf_ep | mf_promotion))
        return;
    int32_t (*history)[64] = side > 0 ? white_history : black_history;
    const int32_t d = depth / 256;
    int32_t& h = history[move_from(m)][move_to(m)];
    // Adds the square of the depth in whole plies: depth 2048, 8 plies, adds 64.
    h += d * d;
    // Past 0xC0000, all entries of this side's table are shifted right by aging_shift: 1 halves
    // them at the root and 2 quarters them in search().
    if (h <= 0xC0000)
        return;
    for (int f = 0; f < 64; f++)
        for (int t = 0; t < 64; t++)
            history[f][t] >>= aging_shift;
    if (aging_shift == 1)
        print_out(out_log, 1, 0, "Aging History\n");
    else if (side > 0)
        print_out(out_log, 1, 0, "Aging White history\n");
    else
        print_out(out_log, 1, 0, "Aging Black History\n");
}

static bool same_kind(int a, int b)
{
    a = std::abs(a);
    b = std::abs(b);
    if (a == b)
        return true;
    // Knights (2) and bishops (3) count as the same kind; other pieces match only their own code.
    return (a == 2 || a == 3) && (b == 2 || b == 3);
}

static bool on_common_rank_or_file(int a, int b)
{
    return a / 8 == b / 8 || a % 8 == b % 8;
}

static bool on_common_diagonal(int a, int b)
{
    return std::abs(a / 8 - b / 8) == std::abs(a % 8 - b % 8);
}

// The opponent moved a man away and back around our null move: we gained
// nothing by waiting, so the node is no better than it was.
static bool two_tempo_cut()
{
    // The entries are the opponent's move three plies back, our null move, and the opponent's move
    // just made.
    const GameStackEntry& first = game_stack[hply - 3];
    const GameStackEntry& middle = game_stack[hply - 2];
    const GameStackEntry& last = game_stack[hply - 1];
    if (!is_null_move(middle.move) || is_null_move(first.move) || is_null_move(last.move))
        return false;
    // The last move must start where the first one ended, the first must not have captured, and
    // castling rights must be unchanged.
    if (move_to(first.move) != move_from(last.move))
        return false;
    if ((move_flags(first.move) & mf_capture) || first.captured != 0)
        return false;
    if (first.castle_rights != last.castle_rights)
        return false;
    const int a = move_from(first.move), y = move_to(last.move);
    if (a == y)
        return true;
    // True when the man now on y could have reached y from a in one move. For a king this means
    // adjacent squares. A queen needs a common line with empty squares between; a rook or bishop
    // needs only a common line.
    switch (std::abs(board[y])) {
    case 6:
        return std::abs(a / 8 - y / 8) <= 1 && std::abs(a % 8 - y % 8) <= 1;
    case 5:
        return (on_common_rank_or_file(a, y) || on_common_diagonal(a, y)) &&
               (between[a][y] & occupied) == 0;
    case 4:
        return on_common_rank_or_file(a, y);
    case 3:
        return on_common_diagonal(a, y);
    default:
        return false;
    }
}

// The entry of the position a move leads to, seen with the other side to move.
static TtEntry* lookup_after_move(uint64_t key)
{
    // Entries are keyed with the side to move, so side is flipped around the lookup and then
    // restored.
    side = -side;
    TtEntry* e = lookup_hash(key);
    side = -side;
    return e;
}

static int32_t bound_flags(int32_t no_null, int32_t mate_threat)
{
    // The mate-threat flag is stored only together with the no-null flag.
    return no_null ? (mate_threat ? tt_no_null | tt_mate_threat : tt_no_null) : 0;
}

int32_t search(int32_t alpha, int32_t beta, int32_t depth, int32_t verify)
{
    const int p = ply;
    const int32_t alpha0 = alpha;

    count_node();
    // Queued commands are checked at every node; a command that ends the search aborts it.
    if (command_pending.load(std::memory_order_relaxed) && poll_commands())
        abort_search();
    if (tt != nullptr)
        hash_slot(hash_key);
    // The line is empty until a move raises alpha.
    pv_length[p] = p;

    if (fifty >= 100)
        return draw_score(alpha, beta);

    int32_t bound;
    if (window_closed_by_mate_distance(alpha, beta, p, bound))
        return bound;

    const RepetitionResult rep = repetition_scan();
    if (rep == rep_draw)
        return draw_score(alpha, beta);
    const bool seen_before = rep == rep_seen_before;

    // With alpha below 0, a reachable repetition returns beta if beta is below 0, and -1
    // otherwise.
    if (alpha0 < 0 && p >= 4 && repetition_reachable())
        return beta < 0 ? beta : -1;

    // Under one ply, quiescence takes over, with this ply as its first.
    if (depth < 256) {
        if (p > sel_depth)
            sel_depth = p;
        qsearch_root_ply = p;
        return quiesce(alpha, beta);
    }

    // Learned positions are used only within 8 plies and never for a position already seen. An
    // entry covers depths up to its depth plus a quarter ply: depth 7 covers 1856. At plies 3 and
    // below, an entry whose score lies inside the window is not returned unless learn_mode is set.
    if (root_learned && p < 8 && !seen_before) {
        learn_probes++;
        const LearnEntry* le = learn_lookup();
        if (le != nullptr && le->depth * 256 + 64 >= depth) {
            learn_hits++;
            if (!(p <= 3 && alpha <= le->score && le->score <= beta && !learn_mode)) {
                store_hash(hash_key, le->score, le->move, depth, bound_exact, 0, 0);
                if (iteration_depth > sel_depth)
                    sel_depth = iteration_depth;
                return le->score;
            }
        }
    }

    // Table probe.
    int32_t no_null = 0, mate_threat = 0, null_ok = 1;
    uint32_t node_flags = in_check ? 2 : 0;
    hash_move = no_move;
    if (tt != nullptr) {
        TtEntry* e = probe_hash();
        if (e != nullptr) {
            hash_move = e->move;
            bool miss = false;
            // A table move from an older pass that leads to a repetition inside the search returns
            // a draw when beta is at most 0. Otherwise the entry's score is ignored, though its
            // move and flags are kept.
            if (e->move != no_move && !is_null_move(e->move) && e->age != (tt_age & 255)) {
                uint64_t key;
                key_after_move(e->move, key);
                if (repetition_in_search(key)) {
                    rep_tt_found++;
                    if (beta <= 0) {
                        rep_tt_cut++;
                        pv[p][0] = {e->move, node_flags};
                        pv_length[p] = p + 1;
                        return 0;
                    }
                    miss = true;
                }
            }
            if (e->flags & tt_no_null)
                no_null = 1;
            if (e->flags & tt_mate_threat)
                mate_threat = 1;
            if (!miss) {
                const int32_t stored = e->score;
                const int32_t s = score_from_tt(stored, p);
                bool usable = e->depth >= depth || e->bound == bound_any_depth;
                if (e->depth < depth) {
                    // A mate stays a mate however shallow the search that found it.
                    if (stored < -31000 && e->bound != bound_lower && alpha > -30000)
                        return stored + p;
                    if (stored > 31000 && e->bound != bound_upper && beta < 30000)
                        return stored - p;
                    // An entry one ply short that shows the node below beta disables the null
                    // move.
                    if (e->depth >= depth - 256 &&
                        (e->bound == bound_upper || e->bound == bound_exact) && s < beta)
                        null_ok = 0;
                }
                // For a position seen before, only entries from the current pass are trusted.
                if (usable && seen_before && e->age != (tt_age & 255))
                    usable = false;
                if (usable) {
                    bool hit = false;
                    switch (e->bound) {
                    case bound_lower:
                        hit = s >= beta;
                        break;
                    case bound_any_depth:
                        // Any-depth entries are moved to the current age when used.
                        e->age = static_cast<uint8_t>(tt_age);
                        hit = true;
                        break;
                    case bound_exact:
                        hit = true;
                        break;
                    case bound_upper:
                        if (s <= alpha)
                            hit = true;
                        else if (s < beta)
                            null_ok = 0;
                        break;
                    default:
                        break;
                    }
                    if (hit) {
                        if (e->depth >= depth && iteration_depth > sel_depth)
                            sel_depth = iteration_depth;
                        return s;
                    }
                }
            }
        }
    }
    // Kept aside, because the enhanced cutoff pass may replace hash_move.
    EngineMove node_hash_move = hash_move;

    // Tablebases are probed at depth tbdepth or more, within 4 plies of the root, or at a PV node
    // within two plies of tbdepth. Hits are stored at a depth of at least 512.
    if (depth >= tbdepth || p < 4 || (beta - alpha > 1 && depth >= tbdepth - 512)) {
        int32_t value;
        if (probe_tablebase(&value)) {
            store_hash(hash_key, value, no_move, tbdepth > 512 ? tbdepth : 512, bound_any_depth, 0, 0);
            if (p > sel_depth)
                sel_depth = p;
            return value;
        }
    }

    if (p >= 63 || hply >= game_stack_size - 1)
        return evaluate();

    // Applied only when beta is at most 0.
    if (p >= 3 && beta <= 0 && two_tempo_cut())
        return beta;

    // Null move.
    const int32_t own_material = side > 0 ? white_piece_material : black_piece_material;
    // The null-move search runs 3 plies shallower than a normal child (depth-1024) against beta
    // raised by the margin. A success is verified by a search with verify set, which cannot itself
    // null-move; only a verified success returns.
    if (depth >= 512 && null_ok && !in_check && !no_null && !verify && beta >= -29999 &&
        beta <= 29999 && !first_child_pending &&
        !(p >= 2 && is_null_move(game_stack[hply - 1].move)) && own_material > 0 && fifty < 75) {
        const int32_t margin = null_move_margin(own_material);
        make_null_move();
        node_type[ply] = 2;
        const int32_t s = -search(-(beta + margin), -(beta + margin) + 1, depth - 1024, 0);
        takeback();
        if (s >= beta + margin) {
            const int32_t r = null_verification_reduction(own_material);
            node_type[p] = 2;
            const int32_t v = search(s - 1, s, depth - 256 - r, 1);
            if (v >= s)
                return s;
            // Failed verification: the table entry will carry the no-null flag.
            no_null = 1;
        }
        // Doing nothing gets us mated: this marks a mate threat.
        if (s <= -30000) {
            no_null = 1;
            mate_threat = 1;
        }
    }
    int32_t threat = 0;
    if (mate_threat) {
        mate_exts++;
        node_flags |= 16;
        threat = 192;
    }

    gen_moves();
    // A list cut short by a full move stack could read as mate or stalemate:
    // the node is a leaf instead.
    if (moves_dropped)
        return evaluate();
    // The table's move is searched first and often cuts the node by itself:
    // the other children are loaded only once it has not, unless the
    // transposition cutoffs below look them all up first.
    bool children_pending = node_hash_move != no_move && !(depth >= etcmindepth && node_type[p] == 2);
    // Without a table move, or when the cutoff pass will read every child, all moves are
    // prefetched now; otherwise the prefetch waits until the first move has been tried.
    if (!children_pending)
        prefetch_children(p);
    int32_t one_reply = 0;
    if (in_check) {
        int keep = first_move[p];
        // In check, moves that makemove refuses are dropped and the list is compacted. No legal
        // move means mate, stored as an any-depth entry. A single legal move sets the one-reply
        // flag.
        for (int i = first_move[p]; i < first_move[p + 1]; i++) {
            if (makemove(move_stack[i].move)) {
                takeback();
                move_stack[keep++] = move_stack[i];
            }
        }
        first_move[p + 1] = keep;
        const int legal = keep - first_move[p];
        if (legal == 0) {
            store_hash(hash_key, p - 32767, no_move, 256, bound_any_depth, no_null, mate_threat);
            return p - 32767;
        }
        if (legal == 1) {
            onereply_exts++;
            node_flags |= 4;
            one_reply = 1;
        }
    }
    // Restored from the saved copy before the cutoff pass and move ordering.
    hash_move = node_hash_move;

    // Enhanced transposition cutoffs.
    moves_scored[p] = 0;
    // Enhanced cutoffs apply only at kind-2 nodes with depth of at least etcmindepth.
    if (depth >= etcmindepth && node_type[p] == 2 && first_move[p + 1] > first_move[p]) {
        // The depth a child entry needs, counting the threat extension.
        const int32_t deep_enough = depth - 256 + threat;
        bool run_pass = true;
        if (hash_move != no_move) {
            uint64_t key;
            key_after_move(hash_move, key);
            const TtEntry* e = lookup_after_move(key);
            if (e != nullptr) {
                if (repetition_in_search(key)) {
                    if (beta <= 0) {
                        rep_etc_cut++;
                        pv[p][0] = {hash_move, node_flags};
                        pv_length[p] = p + 1;
                        return beta;
                    }
                } else if ((e->depth >= deep_enough || e->bound == bound_any_depth) &&
                           e->bound != bound_lower && -score_from_tt(e->score, p + 1) >= beta) {
                    run_pass = false;  // the hash move will cut
                }
            }
        }
        if (run_pass) {
            etc_tries++;
            // The best-scored move is brought to the front and the pass starts at the second move.
            // Moves that are proved or the hash move get 0x2800000.
            score_ply_moves();
            const int first = first_move[p], end = first_move[p + 1];
            bring_best_forward(first, end);
            EngineMove candidate = no_move;
            for (int i = first + 1; i < end; i++) {
                MoveEntry& me = move_stack[i];
                if (me.move == hash_move) {
                    me.score += 0x2800000;
                    continue;
                }
                uint64_t key;
                key_after_move(me.move, key);
                if (repetition_in_search(key)) {
                    if (beta < 1) {
                        etc_hits++;
                        pv[p][0] = {me.move, node_flags};
                        pv_length[p] = p + 1;
                        return beta;
                    }
                    continue;
                }
                const TtEntry* e = lookup_after_move(key);
                // A child lower bound is an upper bound here and cannot show a move beating alpha.
                if (e == nullptr || e->bound == bound_lower)
                    continue;
                const int32_t s = -score_from_tt(e->score, p + 1);
                if (s <= alpha)
                    continue;
                if (e->depth >= deep_enough || e->bound == bound_any_depth) {
                    me.score += 0x2800000;
                    if (s >= beta) {
                        candidate = me.move;
                        break;
                    }
                } else if (deep_enough > 0) {
                    // Shallower entries earn only a share of the bonus.
                    me.score += etc_shallow_share(e->depth, deep_enough, e->bound == bound_exact, s, alpha, beta);
                }
            }
            // A move proved to reach beta is searched first; moves_scored marks the list as
            // already scored.
            if (candidate != no_move) {
                etc_hits++;
                hash_move = candidate;
            }
            moves_scored[p] = 1;
        }
    }

    // A PV node's children stay kind 0; kinds 1 and 2 alternate.
    node_type[p + 1] = node_type[p] == 0 ? 0 : 3 - node_type[p];
    move_stage[p] = 0;

    int32_t best = p - 32767;
    int32_t tried = 0;
    EngineMove raised_by = no_move;
    const int32_t node_check = in_check;
    int32_t mscore = 0;
    EngineMove m;
    for (;;) {
        if (children_pending && tried == 1) {
            prefetch_children(p);
            children_pending = false;
        }
        if ((m = next_move(&mscore, alpha, beta, depth)) == no_move)
            break;
        tried++;
        // next_move hands back the move already made, so in_check now tells whether the move gives
        // check; takeback is due on every path.
        const int32_t gives_check = in_check;
        bool check_extended = false;

        // Moving a man straight back gains nothing over not having moved it.
        if (alpha0 > 1 && fifty >= 3 && ply >= 3) {
            const EngineMove previous = game_stack[hply - 3].move;
            if (move_from(m) == move_to(previous) && move_to(m) == move_from(previous) &&
                !(between[move_from(m)][move_to(m)] & square_bit(move_to(game_stack[hply - 2].move)))) {
                takeback();
                if (best < 1)
                    best = 1;
                continue;
            }
        }

        // The fields set here are read by the child, which sees this record as theirs.
        GameStackEntry& mine = game_stack[hply - 1];
        // Below the root the opponent's move is on the stack; a search started
        // on a freshly set-up position reads an empty record instead.
        static GameStackEntry no_record;
        GameStackEntry& theirs = hply >= 2 ? game_stack[hply - 2] : no_record;
        mine.good_capture = is_good_capture_score(mscore);
        mine.check_unextended = 0;
        mine.forced = one_reply;
        if (tried == 4 && node_type[p] == 2)
            node_type[p + 1] = 2;

        // Both kinds of extension are passed separately to limit_extensions; the threat share
        // counts as b.
        int32_t a_ext = 0, b_ext = threat;
        // An evasion is extended after a checking good capture, after a capture of the checker on
        // a square that is not unsafe, for a king move, after a checking capture, or when the
        // interposing man is worth more than the checker.
        if (node_check) {
            const int checker_to = move_to(theirs.move);
            if (theirs.good_capture) {
                b_ext += 256;
                check_extended = true;
            } else if (move_to(m) == checker_to && (move_flags(m) & mf_capture)) {
                const int32_t unsafe = side > 0 ? unsafe_for_white(checker_to) : unsafe_for_black(checker_to);
                if (!unsafe) {
                    b_ext += 256;
                    check_extended = true;
                }
            } else if (std::abs(board[move_to(m)]) == 6) {
                b_ext += 256;
                check_extended = true;
            } else if ((move_flags(theirs.move) & mf_capture) ||
                       piece_value[std::abs(board[move_to(m)])] >
                           piece_value[std::abs(board[checker_to])]) {
                b_ext += 256;
                check_extended = true;
            }
            if (check_extended) {
                check_exts++;
            } else {
                // After makemove, side is the opponent, so this is our own king. It is extended
                // after two checks in a row with our king on a corner square.
                const int king = side > 0 ? black_king_sq : white_king_sq;
                if (hply >= 3 && game_stack[hply - 3].in_check &&
                    (king == 0 || king == 7 || king == 56 || king == 63)) {
                    b_ext += 256;
                    check_exts++;
                } else {
                    // Otherwise the check is marked unextended. A single reply is extended at
                    // once, and the forced flag on the previous record is cleared.
                    mine.check_unextended = 1;
                    if (one_reply) {
                        theirs.forced = 0;
                        b_ext += 256;
                        check_exts++;
                    }
                }
            }
        }
        // A checking reply makes up for the opponent's unextended evasion, and adds a ply more
        // after their forced move.
        if (gives_check) {
            if (theirs.check_unextended) {
                b_ext += 256;
                check_exts++;
            }
            if (theirs.forced)
                a_ext = 256;
        }
        // Recapture of a piece of the same kind on the square just captured on, with a move score
        // of at least 0x6010015. The extension is recaptureext percent of half a ply: 100 gives
        // 128. In a null window, it is given only if quiescence does not already fail high.
        if (recaptureext != 0 && hply > 1 && move_to(m) == move_to(theirs.move) && mscore >= 0x6010015 &&
            mine.captured != 0 && theirs.captured != 0 && (mine.captured > 0) != (theirs.captured > 0) &&
            same_kind(mine.captured, theirs.captured)) {
            bool extend = beta - alpha > 1;
            if (!extend) {
                qsearch_root_ply = ply;
                extend = -quiesce(-beta, 1 - beta) < beta;
            }
            if (extend) {
                a_ext += recaptureext * 128 / 100;
                recap_exts++;
            }
        }
        if (const int32_t push = passed_push_extension(m); push >= 0) {
            // The exchange is judged before the move, with the pawn on its square.
            takeback();
            const bool survives = push_survives_exchange(m);
            makemove(m);
            if (survives) {
                a_ext += push;
                passed_exts++;
            }
        }
        // The extra flag is set past extension_ply_limit.
        limit_extensions(a_ext, b_ext, ply > extension_ply_limit);
        // Into a pawn ending: search it out far enough to see who wins it.
        if (std::abs(mine.captured) > 1 && white_piece_material == 0 && black_piece_material == 0) {
            const int32_t s = search(-300, 300, b_ext + depth - 768, 0);
            if (s > -300 && s < 300)
                b_ext = 768;
        }
        const int32_t ext = a_ext + b_ext;

        int32_t s;
        // At PV nodes with a wide window, moves after alpha was raised get a scout test
        // scoutmargin above alpha, as at the root.
        if (beta - alpha > scoutthreshold && alpha > alpha0 && tried > 1 && alpha >= -29999 &&
            alpha <= 29999) {
            scout_tries++;
            node_type[p + 1] = 2;
            s = -search(-alpha - scoutmargin - 1, -alpha - scoutmargin, ext + depth - 256, 0);
            if (s > alpha + scoutmargin) {
                node_type[p + 1] = 0;
            } else {
                takeback();
                scout_fails++;
                continue;
            }
        }

        // Late moves are searched one ply shallower when quiescence stays below beta. A result at
        // or below alpha minus lmrmargin drops the move, and best is credited with the score plus
        // lmrmargin.
        if (lmrmoves != 0 && tried > lmrmoves && depth >= 512 && (beta - alpha == 1 || lmrpv) &&
            !check_extended && !(gives_check && mscore > 65186) && white_phase != 3 &&
            black_phase != 3) {
            const int32_t q = -quiesce(-beta, 1 - beta);
            if (q < beta) {
                s = -search(lmrmargin - alpha - 1, lmrmargin - alpha, ext + depth - 512, 0);
                lmr_tried++;
                if (s <= alpha - lmrmargin) {
                    if (s + lmrmargin > best)
                        best = s + lmrmargin;
                    takeback();
                    lmr_done++;
                    continue;
                }
            }
        }

        s = -search(-beta, -alpha, ext + depth - 256, 0);
        // If the child's second line entry carries the threat bit, the move is searched again
        // three quarters of a ply deeper.
        if (mate_threat && s > alpha && pv_length[p + 1] - (p + 1) >= 2 && (pv[p + 1][1].flags & 16)) {
            // The threat survives our move: look one step further.
            s = -search(-beta, -alpha, ext + depth - 256 + 192, 0);
            threat_exts++;
        }
        takeback();

        if (s <= best)
            continue;
        best = s;
        if (s <= alpha)
            continue;
        const uint32_t move_pv_flags = (gives_check ? 1 : 0) | node_flags;
        // A cutoff ages history with a shift of 2 and updates the killers. Mate-range scores are
        // not stored as bounds.
        if (s >= beta) {
            reward_history(m, depth, 2);
            remember_killer(p, m, s);
            if (s >= -35000 && s <= 35000)
                store_bound(hash_key, s, m, depth, bound_lower, bound_flags(no_null, mate_threat));
            order_tries++;
            if (tried == 1)
                order_first++;
            pv[p][0] = {m, move_pv_flags};
            pv_length[p] = p + 1;
            return s;
        }
        alpha = s;
        raised_by = m;
        pv[p][0] = {m, move_pv_flags};
        // The child's line is copied behind m; an end index outside the valid range keeps only m.
        int end = pv_length[p + 1];
        if (end < p + 1 || end > max_ply)
            end = p + 1;
        for (int k = p + 1; k < end; k++)
            pv[p][k - p] = pv[p + 1][k - p - 1];
        pv_length[p] = end;
    }

    // With no move tried, the node is mate or stalemate and is stored as an any-depth entry.
    if (tried == 0) {
        const int32_t s = in_check ? p - 32767 : 0;
        store_hash(hash_key, s, no_move, 256, bound_any_depth, no_null, mate_threat);
        pv_length[p] = p;
        return s;
    }
    if (best > alpha0) {
        store_hash(hash_key, best, raised_by, depth, bound_exact, no_null, mate_threat);
        return best;
    }
    // A fail low is stored as an upper bound unless the score is in the mate range.
    if (best >= -35000 && best <= 35000)
        store_bound(hash_key, best, no_move, depth, bound_upper, bound_flags(no_null, mate_threat));
    return best;
}
