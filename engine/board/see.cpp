// Static exchange evaluation in four flavours: plain, with promoting pawn
// recaptures, and either of those with pinned men held back; and a threshold
// form of the plain one, which stops once the answer is known.
#include "engine/board/see.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/board.h"
#include "engine/eval/values.h"

namespace {

inline uint64_t bit(int sq) { return uint64_t(1) << sq; }

enum Order { cheapest_first, pawns_after_rooks };

inline uint64_t kings_of_both() {
    uint64_t kings = 0;
    if (white_king_sq >= 0) kings |= bit(white_king_sq);
    if (black_king_sq >= 0) kings |= bit(black_king_sq);
    return kings;
}

// Every man of either colour that attacks sq. Sliders are looked up only where
// one stands on a line through the square.
inline uint64_t attackers_to(int sq) {
    uint64_t a = king_attacks[sq] & kings_of_both();
    a |= knight_attacks[sq] & (white_knights | black_knights);
    a |= white_pawn_attacks[sq] & black_pawns;
    a |= black_pawn_attacks[sq] & white_pawns;
    const uint64_t queens = white_queens | black_queens;
    const uint64_t diagonal = white_bishops | black_bishops | queens;
    if (diagonal & bishop_rays[sq]) a |= bishop_attacks_of(sq) & diagonal;
    const uint64_t straight = white_rooks | black_rooks | queens;
    int row = sq >> 3, file = sq & 7;
    if (straight & rank_mask[row]) a |= rank_attacks_of(sq) & straight;
    if (straight & file_mask[file]) a |= file_attacks_of(sq) & straight;
    return a;
}

// The slider uncovered behind the man on `from` when it leaves toward `to`
// (the two share a line): the nearest man past `from`, if it moves along that
// line.
inline uint64_t xray_behind(int from, int to) {
    const uint64_t queens = white_queens | black_queens;
    return slider_first_on_ray(from, line_direction[to][from], white_bishops | black_bishops | queens,
                               white_rooks | black_rooks | queens);
}

// Picks the capturer among `mine`, the attackers of colour `col` (+1 White,
// -1 Black), or -1 when only the king is left.
template <Order order>
int pick(uint64_t mine, int col, int* type) {
    const bool w = col > 0;
    const uint64_t pawns = (w ? white_pawns : black_pawns) & mine;
    if (order == cheapest_first && pawns) {
        *type = 1;
        return lsb_index(pawns);
    }
    const uint64_t pieces[3] = {w ? white_knights : black_knights, w ? white_bishops : black_bishops,
                                w ? white_rooks : black_rooks};
    for (int i = 0; i < 3; i++) {
        const uint64_t set = pieces[i] & mine;
        if (set) {
            *type = i + 2;
            return lsb_index(set);
        }
    }
    if (order == pawns_after_rooks && pawns) {
        *type = 1;
        return lsb_index(pawns);
    }
    const uint64_t queens = (w ? white_queens : black_queens) & mine;
    if (queens) {
        *type = 5;
        return lsb_index(queens);
    }
    return -1;
}

// Takes the man on sq out of the attackers of `to`, adding the slider it
// uncovers.
inline void leave(uint64_t& a, int sq, int to) {
    a &= ~bit(sq);
    if (queen_rays[to] & bit(sq)) a |= xray_behind(sq, to);
}

// The men still able to capture on `to`, and those held back by a pin until
// their pinner has left its line.
struct Attackers {
    uint64_t free;
    uint64_t held;
};

// The next capture on `to` by colour `side` (+1 White, -1 Black) with the man
// the order picks, its king only when nothing of the other side attacks any
// more: takes that man out of `at`, uncovers what stood behind it and frees
// the men its leaving unpins. Returns its type, or 0 when `side` has no
// capture left.
template <Order order, bool pins>
inline int capture_next(Attackers& at, int to, int side, uint64_t pinner_set) {
    // Without a man of the side to capture (its king included) the exchange
    // ends, without looking through each kind of man.
    const uint64_t mine = at.free & (side > 0 ? white_men : black_men);
    if (!mine) return 0;
    int type = 0;
    int sq = pick<order>(mine, side, &type);
    if (sq < 0) {
        int ksq = side > 0 ? white_king_sq : black_king_sq;
        uint64_t enemy = (at.free | at.held) & (side > 0 ? black_men : white_men);
        if (ksq < 0 || !(at.free & bit(ksq)) || enemy) return 0;
        sq = ksq;
        type = 6;
    }
    leave(at.free, sq, to);
    if (pins && (pinner_set & bit(sq))) {
        // The pinner has left its line: the men it held may capture again.
        int their_king = side > 0 ? black_king_sq : white_king_sq;
        at.held &= their_king >= 0 ? between[their_king][sq] : 0;
        at.free |= at.held;
    }
    return type;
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
    Attackers at{attackers_to(to), 0};
    if (pins) {
        at.held = at.free & pin_set & ~bit(from);
        at.free &= ~pin_set;
    }
    leave(at.free, from, to);
    int32_t balance = see_value[std::abs(board[to])];
    int32_t v = see_value[std::abs(mover_piece)];
    if (promo) {
        balance += see_value[promo] - see_value[1];
        v = see_value[promo];
    }

    // Either side may stop where going on would lose, so the value is
    // min(b0, max(b1, min(b2, ...))) over the first mover's running balances.
    // Folded in as the captures come, without a list: seen by the side that
    // took last, whose balance is `balance`, the value lies in [lo, hi]
    // whatever follows, and is its balance held to that range should the
    // other side stop now.
    constexpr int32_t unbounded = 1 << 30;
    int32_t lo = -unbounded, hi = unbounded;
    int sign = 1;
    int next = -col;
    for (int n = 1; n < 64; n++) {
        const int32_t capped = std::min(hi, std::max(lo, balance));
        // Once held down to lo, nothing the other side does changes it.
        if (!promoting && capped == lo) return sign * lo;
        const int type = capture_next<order, pins>(at, to, next, pinner_set);
        if (!type) break;
        hi = -lo;
        lo = -capped;
        sign = -sign;
        balance = v - balance;
        v = see_value[type];
        if (promoting && v == see_value[1]) {
            balance += see_value[5] - see_value[1];
            v = see_value[5];
        }
        next = -next;
    }
    if (promoting && (at.free & (white_pawns | black_pawns)) && v != see_value[1])
        balance += see_value[5] - see_value[1];
    return sign * std::min(hi, std::max(lo, balance));
}

// Whether exchange<order, false, false> would come to at least `threshold`,
// following the same captures but stopping once the answer is settled.
//
// The first mover's goal is a value of at least `threshold`, the other side's
// a value below it. A side comes to take only while stopping there would give
// the other side its goal (else the answer was settled before), and taking
// gives it at most the balance right after its capture, since the other side
// may stop then. So once that balance misses its goal, or it has no capture
// left, the answer is the other side's. `margin` is that balance less the
// goal, from the view of the side about to take; the goal "below t" is "at
// least 1 - t" in that side's view, hence the 1 at each turn.
template <Order order>
bool exchange_at_least(int from, int to, int32_t threshold) {
    int32_t margin = see_value[std::abs(board[to])] - threshold;
    if (margin < 0) return false;
    margin = see_value[std::abs(board[from])] - 1 - margin;
    if (margin < 0) return true;

    Attackers at{attackers_to(to), 0};
    leave(at.free, from, to);
    int next = board[from] > 0 ? -1 : 1;
    // Most often the other side has no capture at all: answered before the
    // loop sets up.
    if (!(at.free & (next > 0 ? white_men : black_men))) return true;
    // The answer should the side to capture next stop now.
    bool settled = true;
    for (int n = 1; n < 64; n++) {
        const int type = capture_next<order, false>(at, to, next, 0);
        if (!type) break;
        settled = !settled;
        margin = see_value[type] - 1 - margin;
        if (margin < 0) break;
        next = -next;
    }
    return settled;
}

}  // namespace

void attackers_of(int sq, uint64_t* out) { *out = attackers_to(sq); }

void add_xrays(int from, int to, uint64_t* attackers) {
    if (line_direction[to][from] >= 0) *attackers |= xray_behind(from, to);
}

int32_t see_full(int from, int to, int promo) {
    return exchange<pawns_after_rooks, true, false>(from, to, promo, 0, 0);
}

int32_t see_capture(int from, int to, int promo) {
    if (promo || (to >> 3) == 0 || (to >> 3) == 7) return see_full(from, to, promo);
    return exchange<cheapest_first, false, false>(from, to, 0, 0, 0);
}

bool see_at_least(int from, int to, int32_t threshold) {
    // On the first or last rank, in one unsigned compare.
    if (unsigned(to - 8) >= 48u) return see_full(from, to, 0) >= threshold;
    return exchange_at_least<cheapest_first>(from, to, threshold);
}

int32_t see_pinned(int from, int to, int promo, uint64_t pinned_set, uint64_t pinners_set) {
    return exchange<pawns_after_rooks, true, true>(from, to, promo, pinned_set, pinners_set);
}

int32_t see_quiet(int from, int to, int promo, uint64_t pinned_set, uint64_t pinners_set) {
    if (promo) return see_pinned(from, to, promo, pinned_set, pinners_set);
    return exchange<cheapest_first, false, true>(from, to, 0, pinned_set, pinners_set);
}
