// Move ordering: one integer scale for every kind of move, the lazy move
// selection of the main search, internal iterative deepening, and the
// ordering of the root moves between iterations.
#include <cstdint>
#include <cstdlib>

#include "engine/board/board.h"
#include "engine/board/see.h"
#include "engine/eval/eval.h"
#include "engine/eval/values.h"
#include "engine/search/control_for_search.h"
#include "engine/search/search.h"
#include "engine/search/tt.h"

int32_t move_stage[max_ply];
int32_t moves_scored[max_ply];
uint64_t enemy_pawn_attacks;

void compute_enemy_pawn_attacks()
{
    enemy_pawn_attacks = xside > 0 ? pawn_attack_set(white_pawns, true) : pawn_attack_set(black_pawns, false);
}

// Piece-square tables by piece type; 0 never moves and shares the king's.
static const int32_t (*const square_tables[7])[64] = {king_pst,  pawn_pst,  knight_pst, bishop_pst,
                                                      rook_pst,  queen_pst, king_pst};

static int32_t (*history_of(int32_t colour))[64]
{
    return colour > 0 ? white_history : black_history;
}

namespace {

// What scoring reads besides the move, looked up once for all moves of a ply.
// Killers that do not apply are no_move, which matches no generated move.
struct PlyScoring {
    EngineMove mate_killer, killer0, killer1, old_killer0, old_killer1;
    uint64_t killer_targets;  // where the killers go: most moves match none
    int32_t (*history)[64];
    int32_t phase;
    int mirror;
    uint64_t pawn_attacked;
};

PlyScoring ply_scoring()
{
    PlyScoring c;
    c.mate_killer = mate_killer[ply];
    c.killer0 = killers[ply][0];
    c.killer1 = killers[ply][1];
    c.old_killer0 = ply > 2 ? killers[ply - 2][0] : no_move;
    c.old_killer1 = ply > 2 ? killers[ply - 2][1] : no_move;
    c.killer_targets = square_bit(move_to(c.mate_killer)) | square_bit(move_to(c.killer0)) |
                       square_bit(move_to(c.killer1)) | square_bit(move_to(c.old_killer0)) |
                       square_bit(move_to(c.old_killer1));
    c.history = history_of(side);
    c.phase = side > 0 ? black_phase : white_phase;
    c.mirror = side > 0 ? 0 : 56;
    c.pawn_attacked = enemy_pawn_attacks;
    return c;
}

// The score of a quiet move that is one of the killers, else 0.
inline int32_t killer_score(const PlyScoring& c, EngineMove m)
{
    if (m == c.mate_killer)
        return 0x6000000;
    if (m == c.killer0)
        return 0x2000000;
    if (m == c.killer1)
        return 0x1800000;
    if (m == c.old_killer0)
        return 0xFFFFF6;
    if (m == c.old_killer1)
        return 0xFFFFEC;
    return 0;
}

inline void score_with(const PlyScoring& c, MoveEntry* entry)
{
    const EngineMove m = entry->move;
    const int from = move_from(m), to = move_to(m);
    const uint32_t flags = move_flags(m);

    if (flags & mf_promotion) {
        int32_t v = see_full(from, to, move_promotion(m));
        if (v >= -15)
            entry->score = v + (move_promotion(m) == 5 ? 0x6000000 : 0x400000);
        else
            entry->score = v;
        return;
    }
    if (flags & mf_capture) {
        int32_t c = see_capture(from, to, 0) + 0x10000;
        if (c >= 65516)   // loses at most 20: still among the good captures
            c += 0x6000000;
        int32_t victim = (flags & mf_ep) ? 1 : std::abs(board[to]);
        entry->score = c + (piece_value[victim] >> 2);
        return;
    }
    if (c.killer_targets & square_bit(to)) {
        if (const int32_t k = killer_score(c, m)) {
            entry->score = k;
            return;
        }
    }
    int32_t score;
    if (flags & mf_castle) {
        score = 0x800000;
    } else {
        const int32_t type = std::abs(board[from]);
        score = 0x10000;
        if (type > 1) {
            // A piece stepping onto a pawn-attacked square is likely lost; one
            // that stands attacked by a pawn should move.
            if (c.pawn_attacked & square_bit(to))
                score = 0x10000 - piece_value[type];
            if (c.pawn_attacked & square_bit(from))
                score += piece_value[type] + 0x20000;
        }
        score += c.history[from][to];
        const int32_t* pst = square_tables[type][c.phase];
        score += 2 * (pst[to ^ c.mirror] - pst[from ^ c.mirror]);
    }
    entry->score = score;
}

}  // namespace

void score_move(MoveEntry* entry)
{
    score_with(ply_scoring(), entry);
}

void score_ply_moves()
{
    compute_enemy_pawn_attacks();
    const PlyScoring c = ply_scoring();
    const int end = first_move[ply + 1];
    for (int i = first_move[ply]; i < end; i++)
        score_with(c, &move_stack[i]);
}

static int find_ply_move(EngineMove m)
{
    for (int i = first_move[ply]; i < first_move[ply + 1]; i++)
        if (move_stack[i].move == m)
            return i;
    return -1;
}

// The first entry of [i, end) with the highest score (i < end).
static int best_scored(int i, int end)
{
    int best = i;
    int32_t best_score = move_stack[i].score;
    for (int j = i + 1; j < end; j++)
        if (move_stack[j].score > best_score) {
            best_score = move_stack[j].score;
            best = j;
        }
    return best;
}

void bring_best_forward(int i, int end)
{
    const int best = best_scored(i, end);
    if (best != i) {
        MoveEntry t = move_stack[i];
        move_stack[i] = move_stack[best];
        move_stack[best] = t;
    }
}

int table_move_first()
{
    const int first = first_move[ply];
    if (hash_move != no_move) {
        int i = find_ply_move(hash_move);
        if (i >= 0) {
            MoveEntry t = move_stack[first];
            move_stack[first] = move_stack[i];
            move_stack[i] = t;
            return first + 1;
        }
    }
    return first;
}

void sort_moves()
{
    const int end = first_move[ply + 1];
    for (int i = table_move_first(); i < end - 1; i++)
        bring_best_forward(i, end);
}

// Removes entry i from the current ply's list; the last entry fills the hole.
static void remove_ply_move(int i)
{
    int last = --first_move[ply + 1];
    move_stack[i] = move_stack[last];
}

EngineMove next_move(int32_t* score, int32_t alpha, int32_t beta, int32_t depth)
{
    const int p = ply;
    if (move_stage[p] == 0) {
        move_stage[p] = 1;
        if (hash_move != no_move) {
            int i = find_ply_move(hash_move);
            if (i >= 0) {
                MoveEntry e = move_stack[i];
                if (!moves_scored[p]) {
                    compute_enemy_pawn_attacks();
                    score_move(&e);
                }
                *score = e.score;
                remove_ply_move(i);
                if (makemove(e.move))
                    return e.move;
            }
        }
        // Without a table move, a shallower search of this node finds one; not
        // worth it where a null window is far out of reach.
        if (depth >= iidmindepth && !(beta - alpha <= 1 && eval_quick() * side <= alpha - 100) &&
            node_type[p] != 1) {
            EngineMove m = iid(alpha, beta, depth, score);
            hash_move = m;
            if (m != no_move) {
                remove_ply_move(first_move[p]);
                if (makemove(m))
                    return m;
            }
        }
    }
    first_child_pending = 0;
    if (!moves_scored[p]) {
        hash_move = no_move;
        score_ply_moves();
        moves_scored[p] = 1;
    }
    while (first_move[p + 1] > first_move[p]) {
        const int best = best_scored(first_move[p], first_move[p + 1]);
        MoveEntry e = move_stack[best];
        remove_ply_move(best);
        if (makemove(e.move)) {
            *score = e.score;
            return e.move;
        }
    }
    return no_move;
}

EngineMove iid(int32_t alpha, int32_t beta, int32_t depth, int32_t* score)
{
    const int p = ply;
    const int32_t d = depth - 512 < depth / 2 ? depth - 512 : depth / 2;
    if (d < iidmindepth) {
        if (!moves_scored[p]) {
            score_ply_moves();
            moves_scored[p] = 1;
        }
        sort_moves();
    } else {
        hash_move = iid(alpha, beta, d, score);
    }

    int best = -1;
    int32_t best_score = 0;
    int legal = 0;
    for (int i = first_move[p]; i < first_move[p + 1]; i++) {
        const EngineMove m = move_stack[i].move;
        if (!makemove(m))
            continue;
        if (node_type[p] == 0)
            node_type[p + 1] = legal == 0 ? 0 : 2;
        else
            node_type[p + 1] = 3 - node_type[p];
        legal++;
        int32_t s = -search(-beta, -alpha, d - 256, 0);
        takeback();
        if (s > alpha) {
            best = i;
            best_score = move_stack[i].score;
            if (s >= beta)
                break;
            alpha = s;
        }
    }
    if (best < 0)
        return no_move;
    MoveEntry e = move_stack[best];
    for (int i = best; i > first_move[p]; i--)
        move_stack[i] = move_stack[i - 1];
    move_stack[first_move[p]] = e;
    *score = best_score;
    return e.move;
}

void root_move_scores(int32_t plies)
{
    if (plies < 1)
        plies = 1;
    const int end = first_move[1];
    int64_t max_nodes = 0;
    int32_t max_hist = 0, min_hist = 0xC0000;
    int32_t max_score = -32767, min_score = 32767;
    int32_t (*history)[64] = history_of(side);
    for (int i = 0; i < end; i++) {
        const EngineMove m = move_stack[i].move;
        const int32_t h = history[move_from(m)][move_to(m)];
        if (root_info[i].nodes > max_nodes)
            max_nodes = root_info[i].nodes;
        if (h > max_hist)
            max_hist = h;
        if (!(move_flags(m) & mf_capture) && h < min_hist)
            min_hist = h;
        if (move_stack[i].score > max_score)
            max_score = move_stack[i].score;
        if (move_stack[i].score < min_score)
            min_score = move_stack[i].score;
        if (m == pv[0][0].move)
            root_info[i].pv_depth = plies;
    }
    if (end > 0)
        root_info[0].nodes = static_cast<int32_t>(max_nodes);

    // 64-bit intermediates: node counts of long searches overflow 60 x nodes.
    int64_t score_span = int64_t(max_score) - min_score + 1;
    int64_t hist_span = int64_t(max_hist) - min_hist + 1;
    if (score_span == 0)
        score_span = 1;
    if (hist_span == 0)
        hist_span = 1;
    for (int i = 0; i < end; i++) {
        const EngineMove m = move_stack[i].move;
        const int32_t h = history[move_from(m)][move_to(m)];
        int64_t a = 25 * (int64_t(move_stack[i].score) - min_score) / score_span + root_info[i].bound;
        int64_t b = 15 * (int64_t(h) - min_hist) / hist_span + 60 * int64_t(root_info[i].nodes) / (max_nodes + 1);
        if (move_flags(m) & mf_pawn)
            b += 1;
        if (move_flags(m) & (mf_capture | mf_promotion)) {
            int64_t x = see_capture(move_from(m), move_to(m), move_promotion(m)) / 100 - plies +
                        move_promotion(m) + 5;
            if (x >= 0)
                b += x;
        }
        int64_t score = 20 * int64_t(root_info[i].pv_depth) / plies + a + b;
        move_stack[i].score = static_cast<int32_t>(score);
    }
}

static void swap_root(int i, int j)
{
    MoveEntry t = move_stack[i];
    move_stack[i] = move_stack[j];
    move_stack[j] = t;
    RootInfo r = root_info[i];
    root_info[i] = root_info[j];
    root_info[j] = r;
}

void order_root_moves()
{
    const int end = first_move[1];
    if (end < 1)
        return;
    // The table move goes first and the rest are sorted; without one (a fresh
    // position) every entry is sorted, so that the generator's first move is
    // not searched first for no reason.
    int lo = 0;
    if (hash_move != no_move) {
        for (int i = 0; i < end; i++)
            if (move_stack[i].move == hash_move) {
                swap_root(0, i);
                lo = 1;
                break;
            }
    }
    // Cocktail passes exchanging only on a strictly higher score keep equal
    // moves in their order.
    int hi = end - 1;
    bool swapped = true;
    while (swapped && lo < hi) {
        swapped = false;
        for (int i = lo; i < hi; i++)
            if (move_stack[i + 1].score > move_stack[i].score) {
                swap_root(i, i + 1);
                swapped = true;
            }
        hi--;
        for (int i = hi; i > lo; i--)
            if (move_stack[i].score > move_stack[i - 1].score) {
                swap_root(i, i - 1);
                swapped = true;
            }
        lo++;
    }
}
