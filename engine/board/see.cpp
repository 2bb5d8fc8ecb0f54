// Static exchange evaluation in four flavours: plain, with promoting pawn
// recaptures, and either of those with pinned men held back.
#include "engine/board/see.h"

#include <bit>
#include <cstdlib>

#include "engine/board/board.h"
#include "engine/eval/values.h"

namespace {

inline uint64_t bit(int sq) { return uint64_t(1) << sq; }

enum Order { cheapest_first, pawns_after_rooks };

struct Variant {
    Order order;
    bool promoting;
    bool pins;
};

// Picks the capturer of colour `col` (+1 White, -1 Black) from a, or -1.
int pick(uint64_t a, int col, Order order, int* type) {
    static const int plain[5] = {1, 2, 3, 4, 5};
    static const int late_pawns[5] = {2, 3, 4, 1, 5};
    const int* seq = order == cheapest_first ? plain : late_pawns;
    for (int i = 0; i < 5; i++) {
        int t = seq[i];
        uint64_t set;
        switch (t) {
            case 1: set = col > 0 ? white_pawns : black_pawns; break;
            case 2: set = col > 0 ? white_knights : black_knights; break;
            case 3: set = col > 0 ? white_bishops : black_bishops; break;
            case 4: set = col > 0 ? white_rooks : black_rooks; break;
            default: set = col > 0 ? white_queens : black_queens; break;
        }
        set &= a;
        if (set) {
            *type = t;
            return std::countr_zero(set);
        }
    }
    return -1;
}

int32_t exchange(int from, int to, int promo, Variant var, uint64_t pin_set, uint64_t pinner_set) {
    int mover_piece = board[from];
    int col = mover_piece > 0 ? 1 : -1;
    if (var.pins && (pin_set & bit(from))) {
        // A pinned man may only capture its own pinner along the pin line.
        int own_king = col > 0 ? white_king_sq : black_king_sq;
        bool along = (pinner_set & bit(to)) && own_king >= 0 &&
                     (between[own_king][to] & occupied) == bit(from);
        if (!along) return -1255;
    }
    uint64_t a;
    attackers_of(to, &a);
    uint64_t held = 0;
    if (var.pins) {
        held = a & pin_set & ~bit(from);
        a &= ~pin_set;
    }
    int32_t swap[64];
    int n = 1;
    swap[0] = see_value[std::abs(board[to])];
    int32_t v = see_value[std::abs(mover_piece)];
    if (promo) {
        swap[0] += see_value[promo] - see_value[1];
        v = see_value[promo];
    }
    a &= ~bit(from);
    if (queen_rays[to] & bit(from)) add_xrays(from, to, &a);

    int next = -col;
    while (a) {
        int type = 0;
        int sq = pick(a, next, var.order, &type);
        if (sq < 0) {
            int ksq = next > 0 ? white_king_sq : black_king_sq;
            uint64_t enemy = (a | held) & (next > 0 ? black_men : white_men);
            if (ksq < 0 || !(a & bit(ksq)) || enemy) break;
            sq = ksq;
            type = 6;
        }
        swap[n] = v - swap[n - 1];
        v = see_value[type];
        if (var.promoting && v == see_value[1]) {
            swap[n] += see_value[5] - see_value[1];
            v = see_value[5];
        }
        n++;
        a &= ~bit(sq);
        if (queen_rays[to] & bit(sq)) add_xrays(sq, to, &a);
        if (var.pins && (pinner_set & bit(sq))) {
            // The pinner has left its line: the men it held may capture again.
            int their_king = next > 0 ? black_king_sq : white_king_sq;
            held &= their_king >= 0 ? between[their_king][sq] : 0;
            a |= held;
        }
        next = -next;
        if (n >= 64) break;
    }
    if (var.promoting && (a & (white_pawns | black_pawns)) && v != see_value[1])
        swap[n - 1] += see_value[5] - see_value[1];
    for (int i = n - 1; i >= 1; i--)
        if (swap[i] > -swap[i - 1]) swap[i - 1] = -swap[i];
    return swap[0];
}

}  // namespace

void attackers_of(int sq, uint64_t* out) {
    uint64_t a = bishop_attacks_of(sq) & (white_bishops | black_bishops | white_queens | black_queens);
    uint64_t kings = 0;
    if (white_king_sq >= 0) kings |= bit(white_king_sq);
    if (black_king_sq >= 0) kings |= bit(black_king_sq);
    a |= king_attacks[sq] & kings;
    a |= knight_attacks[sq] & (white_knights | black_knights);
    a |= white_pawn_attacks[sq] & black_pawns;
    a |= black_pawn_attacks[sq] & white_pawns;
    uint64_t straight = white_rooks | black_rooks | white_queens | black_queens;
    int row = sq >> 3, file = sq & 7;
    if (straight & rank_mask[row]) a |= rank_attacks[sq][(occupied >> (8 * row)) & 255] & straight;
    if (straight & file_mask[file]) a |= file_attacks[sq][(occupied_r90 >> (8 * file)) & 255] & straight;
    *out = a;
}

void add_xrays(int from, int to, uint64_t* attackers) {
    int df = (from & 7) - (to & 7), dr = (from >> 3) - (to >> 3);
    df = (df > 0) - (df < 0);
    dr = (dr > 0) - (dr < 0);
    bool diagonal = df != 0 && dr != 0;
    int f = (from & 7) + df, r = (from >> 3) + dr;
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
        int s = r * 8 + f;
        int p = std::abs(board[s]);
        if (p) {
            if (p == 5 || (diagonal ? p == 3 : p == 4)) *attackers |= bit(s);
            return;
        }
        f += df;
        r += dr;
    }
}

int32_t see_full(int from, int to, int promo) {
    return exchange(from, to, promo, {pawns_after_rooks, true, false}, 0, 0);
}

int32_t see_capture(int from, int to, int promo) {
    if (promo || (to >> 3) == 0 || (to >> 3) == 7) return see_full(from, to, promo);
    return exchange(from, to, 0, {cheapest_first, false, false}, 0, 0);
}

int32_t see_pinned(int from, int to, int promo, uint64_t pinned_set, uint64_t pinners_set) {
    return exchange(from, to, promo, {pawns_after_rooks, true, true}, pinned_set, pinners_set);
}

int32_t see_quiet(int from, int to, int promo, uint64_t pinned_set, uint64_t pinners_set) {
    if (promo) return see_pinned(from, to, promo, pinned_set, pinners_set);
    return exchange(from, to, 0, {cheapest_first, false, true}, pinned_set, pinners_set);
}
