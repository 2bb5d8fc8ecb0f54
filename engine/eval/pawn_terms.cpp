// Pawn terms that depend on the pieces and the side to move, scored on every
// full evaluation beside the cached pawn structure.
#include <algorithm>
#include <bit>

#include "engine/board/see.h"
#include "engine/eval/colour.h"

using namespace evc;

// clang-format off
const int32_t pawn_pst[4][64] = {
    {
           0,    0,    0,    0,    0,    0,    0,    0,
         -12,   -2,    5,   12,   12,    5,   -2,  -12,
         -12,   -2,    5,   12,   12,    5,   -2,  -12,
         -13,   -4,    4,   11,   11,    4,   -4,  -13,
         -14,   -5,    3,   10,   10,    3,   -5,  -14,
         -15,   -6,    1,    7,    7,    1,   -6,  -15,
         -15,   -6,   -1,    2,    2,   -1,   -6,  -15,
           0,    0,    0,    0,    0,    0,    0,    0,
    },
    {
           0,    0,    0,    0,    0,    0,    0,    0,
          -5,    0,    4,    8,    8,    4,    0,   -5,
          -5,    0,    4,    8,    8,    4,    0,   -5,
          -6,   -1,    3,    7,    7,    3,   -1,   -6,
          -7,   -2,    2,    6,    6,    2,   -2,   -7,
          -8,   -3,    1,    3,    3,    1,   -3,   -8,
          -8,   -3,   -1,    0,    0,   -1,   -3,   -8,
           0,    0,    0,    0,    0,    0,    0,    0,
    },
    {
           0,    0,    0,    0,    0,    0,    0,    0,
           2,    3,    3,    4,    4,    3,    3,    2,
           2,    3,    3,    4,    4,    3,    3,    2,
           1,    2,    2,    3,    3,    2,    2,    1,
           0,    1,    1,    2,    2,    1,    1,    0,
          -1,    0,    0,    0,    0,    0,    0,   -1,
          -1,    0,    0,   -2,   -2,    0,    0,   -1,
           0,    0,    0,    0,    0,    0,    0,    0,
    },
    {
           0,    0,    0,    0,    0,    0,    0,    0,
           8,    5,    2,    0,    0,    2,    5,    8,
           8,    5,    2,    0,    0,    2,    5,    8,
           7,    4,    1,   -1,   -1,    1,    4,    7,
           6,    3,    0,   -3,   -3,    0,    3,    6,
           5,    2,    0,   -4,   -4,    0,    2,    5,
           5,    2,    0,   -4,   -4,    0,    2,    5,
           0,    0,    0,    0,    0,    0,    0,    0,
    },
};
// clang-format on

const int32_t free_pawn_value[4] = {2, 3, 4, 6};
const int32_t doubled_file_value[4] = {-9, -11, -13, -17};
const int32_t doubled_isolated_value[4] = {-15, -20, -23, -30};
const int32_t majority_bonus[8] = {0, 0, 32, 16, 8, 4, 2, 1};

namespace {

// What a weak pawn loses to the man on the square in front of it; `m` counts
// the enemy pawns that attack that square, `near` is 1 on its second or third
// rank.
template <int C> int blockade_cost(int q, int m, bool near, bool two_ahead) {
    const int p = board[q] * sgn<C>();
    if (p > 0) return 1 + m;
    const int t = -p;
    if (!two_ahead) {
        if (t == 1) return 2 + m + (near ? 1 : 0);
        if (t == 2 || t == 3) return 8 + m + (near ? 4 : 0);
        return 4 + m + (near ? 2 : 0);
    }
    if (t == 1) return 3 + m;
    if (t == 2 || t == 3) return 12 + m;
    return 6 + m;
}

template <int C> int pawns_of() {
    constexpr int E = 1 - C;
    PawnEntry* e = pawn_entry_ptr;
    const int cls = phase<E>();
    const int up = fwd<C>();
    const int ek = king<E>(), ok = king<C>();
    int S = 0, Wk = 0;
    // Pawns on the first or last rank stand only in set-ups play never
    // reaches; they score nothing here.
    const uint64_t pp = pawns<C>() & ~back_rank_squares;
    // The square-table sum, the rams and the doubled files depend on the
    // pawns and the class alone, so the pawn entry keeps their total for the
    // next evaluation with the same class.
    uint8_t& sum_class = C == W ? e->sum_class_white : e->sum_class_black;
    int16_t& class_sum = C == W ? e->class_sum_white : e->class_sum_black;
    if (sum_class != cls + 1) {
        int sum = 0;
        for (uint64_t p = pp; p;) sum += pawn_pst[cls][rel<C>(pop_lsb(p))];
        // Rammed pawns with a neighbour beside them on either side.
        const uint64_t rammed = pp & step_back<C>(pawns<E>());
        if (rammed)
            sum += 10 * (bit_count(rammed & ((pawns<C>() & ~file_h_squares) << 1)) +
                         bit_count(rammed & ((pawns<C>() & ~file_a_squares) >> 1)));
        sum += bit_count(pe_doubled<C>(e)) * doubled_file_value[cls] +
               bit_count(uint8_t(pe_doubled<C>(e) & pe_isolated<C>(e))) * doubled_isolated_value[cls];
        class_sum = int16_t(sum);
        sum_class = uint8_t(cls + 1);
    }
    S += class_sum;

    // Pawns that hit the squares around the enemy king; f6 against a
    // castled king with f7 still home counts twice.
    const uint64_t at_king = pp & pawn_attack_set<E>(king_attacks[ek]);
    if (at_king) {
        king_attack<C>() += 2 * bit_count(at_king);
        const int fek = rel<C>(ek);
        if ((at_king & square_bit(rel<C>(21))) && (fek == 5 || fek == 6 || fek == 7) &&
            (pawns<E>() & square_bit(rel<C>(13))))
            king_attack<C>() += 2;
    }

    // Free to push, or free to take.
    const uint64_t free = pp & (~step_back<C>(occupied) | pawn_attack_set<E>(men<E>()));
    S += bit_count(free) * free_pawn_value[cls];
    blocked_pawns<C>() |= pp & ~free;

    for (uint64_t pw = pp & e->weak_pawns; pw;) {
        const int s = pop_lsb(pw);
        const int fs = rel<C>(s);
        const int row = fs >> 3, file = s & 7;
        const int stop = s + up;
        const bool home = row == 6;
        const bool near = row == 5 || row == 6;
        const bool unsupported_step =
            home && !((file > 0 && (pawns<C>() & square_bit(stop - 1))) ||
                      (file < 7 && (pawns<C>() & square_bit(stop + 1))));
        int n = 0;
        if (row >= 2) n = bit_count(pawn_attacks_from<C>(stop) & pawns<E>());
        if (unsupported_step) n = std::max(n, bit_count(pawn_attacks_from<C>(stop + up) & pawns<E>()));

        if (!(pawns<E>() & front_span<C>(s)) && (rooks<E>() | queens<E>())) Wk -= 4;
        if (n == 2) {
            Wk -= near ? 21 : 14;
        } else {
            const int m = 2 * n;
            if (board[stop] != 0) {
                Wk -= blockade_cost<C>(stop, m, near, false);
            } else if (enemy_may_take<C>(stop) && !see_at_least(s, stop, -50)) {
                Wk -= 8 + m + (near ? 4 : 0);
            } else if (unsupported_step) {
                const int q = stop + up;
                if (board[q] != 0) Wk -= blockade_cost<C>(q, m, near, true);
                else if (enemy_may_take<C>(q) && !see_at_least(s, q, -50)) Wk -= 12 + m;
            }
        }
    }

    // Without pieces, an unguarded pawn the enemy king reaches first.
    if (piece_mat<C>() == 0) {
        for (uint64_t p = pp & ~pawn_attack_set<C>(pawns<C>()); p;) {
            const int s = pop_lsb(p);
            if (distance[ok][s] > distance[ek][s] + (to_move<C>() ? 1 : 0)) S -= 9;
        }
    }
    S += scale_percent(Wk, weakpawns);

    // Two against one: how soon the majority yields a passed pawn.
    for (uint8_t mf = pe_majority<C>(e); mf;) {
        const int f = std::countr_zero(mf);
        mf &= uint8_t(mf - 1);
        uint64_t files = file_mask[f];
        if (f > 0) files |= file_mask[f - 1];
        if (f < 7) files |= file_mask[f + 1];
        const uint64_t own = frame_set<C>(pawns<C>()) & files;
        const uint64_t their = frame_set<C>(pawns<E>()) & files;
        if (!own || !their) continue;
        const int wf = lsb_index(own) >> 3, wb = msb_index(own) >> 3;
        const int b = lsb_index(their);
        const int br = b >> 3;
        int i = wf + (wf + wb - 2 * br - 2) / 2;
        // Out-of-range indexes would read past the pawn-square table; their
        // bonus is 0 whatever the adjustments.
        if (i < 0 || i > 7) continue;
        if (!(pawn_square<C>(rel<C>(i * 8 + (b & 7))) & square_bit(ek))) i -= 1;
        if (piece_mat<E>() != 0) i += 1;
        if (i >= 0 && i <= 7) S += majority_bonus[i];
    }

    if (piece_mat<E>() == 0 && (C == W ? white_has_opposition() : black_has_opposition())) S += 5;
    return S;
}

}  // namespace

int32_t eval_white_pawns() { return pawns_of<W>(); }
int32_t eval_black_pawns() { return pawns_of<B>(); }
