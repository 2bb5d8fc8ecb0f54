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

// The men of each type, Black's row first, indexed by type - 1.
uint64_t* const men_by_type[2][5] = {
    {&black_pawns, &black_knights, &black_bishops, &black_rooks, &black_queens},
    {&white_pawns, &white_knights, &white_bishops, &white_rooks, &white_queens}};

// Picks the capturer of colour `col` (+1 White, -1 Black) from a, or -1.
template <Order order>
int pick(uint64_t a, int col, int* type) {
    static constexpr int plain[5] = {1, 2, 3, 4, 5};
    static constexpr int late_pawns[5] = {2, 3, 4, 1, 5};
    const int* seq = order == cheapest_first ? plain : late_pawns;
    uint64_t* const* men = men_by_type[col > 0];
    for (int i = 0; i < 5; i++) {
        const int t = seq[i];
        const uint64_t set = *men[t - 1] & a;
        if (set) {
            *type = t;
            return std::countr_zero(set);
        }
    }
    return -1;
}

// The four flavours are instances, so that each compiles without the tests
// of the others.
template <Order order, bool promoting, bool pins>
int32_t exchange(int from, int to, int promo, uint64_t pin_set, uint64_t pinner_set) {
    int mover_piece = board[from];
    int col = mover_piece > 0 ? 1 : -1;
    if (pins && (pin_set & bit(from))) {
        // A pinned man may only capture its own pinner along the pin line.
        int own_king = col > 0 ? white_king_sq : black_king_sq;
        bool along = (pinner_set & bit(to)) && own_king >= 0 &&
                     (between[own_king][to] & occupied) == bit(from);
        if (!along) return -1255;
    }
    uint64_t a;
    attackers_of(to, &a);
    uint64_t held = 0;
    if (pins) {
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
        // Without a man of the side to capture next (its king included) the
        // exchange ends, without looking through each kind of man.
        if (!(a & (next > 0 ? white_men : black_men)))
            break;
        int type = 0;
        int sq = pick<order>(a, next, &type);
        if (sq < 0) {
            int ksq = next > 0 ? white_king_sq : black_king_sq;
            uint64_t enemy = (a | held) & (next > 0 ? black_men : white_men);
            if (ksq < 0 || !(a & bit(ksq)) || enemy) break;
            sq = ksq;
            type = 6;
        }
        swap[n] = v - swap[n - 1];
        v = see_value[type];
        if (promoting && v == see_value[1]) {
            swap[n] += see_value[5] - see_value[1];
            v = see_value[5];
        }
        n++;
        a &= ~bit(sq);
        if (queen_rays[to] & bit(sq)) add_xrays(sq, to, &a);
        if (pins && (pinner_set & bit(sq))) {
            // The pinner has left its line: the men it held may capture again.
            int their_king = next > 0 ? black_king_sq : white_king_sq;
            held &= their_king >= 0 ? between[their_king][sq] : 0;
            a |= held;
        }
        next = -next;
        if (n >= 64) break;
    }
    if (promoting && (a & (white_pawns | black_pawns)) && v != see_value[1])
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
    if (straight & rank_mask[row]) a |= rank_attacks_of(sq) & straight;
    if (straight & file_mask[file]) a |= file_attacks_of(sq) & straight;
    *out = a;
}

void add_xrays(int from, int to, uint64_t* attackers) {
    // Along a line the squares run in index order: past a square above `to`
    // they lie above it, past one below `to` below it. The nearest man past
    // `from` is the one that may join in.
    const uint64_t past = beyond[to][from] & (from > to ? ~((bit(from) << 1) - 1) : bit(from) - 1);
    const uint64_t men = past & occupied;
    if (!men) return;
    const int s = from > to ? lsb_index(men) : msb_index(men);
    const bool diagonal = (from & 7) != (to & 7) && (from >> 3) != (to >> 3);
    const int p = std::abs(board[s]);
    if (p == 5 || (diagonal ? p == 3 : p == 4)) *attackers |= bit(s);
}

int32_t see_full(int from, int to, int promo) {
    return exchange<pawns_after_rooks, true, false>(from, to, promo, 0, 0);
}

int32_t see_capture(int from, int to, int promo) {
    if (promo || (to >> 3) == 0 || (to >> 3) == 7) return see_full(from, to, promo);
    return exchange<cheapest_first, false, false>(from, to, 0, 0, 0);
}

int32_t see_pinned(int from, int to, int promo, uint64_t pinned_set, uint64_t pinners_set) {
    return exchange<pawns_after_rooks, true, true>(from, to, promo, pinned_set, pinners_set);
}

int32_t see_quiet(int from, int to, int promo, uint64_t pinned_set, uint64_t pinners_set) {
    if (promo) return see_pinned(from, to, promo, pinned_set, pinners_set);
    return exchange<cheapest_first, false, true>(from, to, 0, pinned_set, pinners_set);
}
