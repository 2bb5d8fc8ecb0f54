// Knights and bishops: square values, blockades, outposts, mobility into safe
// squares, attacks on enemy men and the enemy king, and the bishop pair.
#include <algorithm>

#include "engine/board/see.h"
#include "engine/eval/colour.h"

using namespace evc;

// clang-format off
const int32_t knight_pst[4][64] = {
    {
        -175,  -54,  -32,  -21,  -21,  -32,  -54, -175,
         -43,  -21,    0,    6,    6,    0,  -21,  -43,
         -10,    6,   17,   22,   22,   17,    6,  -10,
         -10,    6,   17,   22,   22,   17,    6,  -10,
         -21,    0,   11,   16,   16,   11,    0,  -21,
         -43,  -11,    0,    6,    6,    0,  -11,  -43,
         -76,  -54,  -33,  -22,  -22,  -33,  -54,  -76,
        -109,  -75,  -54,  -43,  -43,  -54,  -75, -109,
    },
    {
        -139,  -46,  -28,  -19,  -19,  -28,  -46, -139,
         -39,  -20,   -3,    3,    3,   -3,  -20,  -39,
         -13,    1,   11,   16,   16,   11,    1,  -13,
         -12,    3,   13,   18,   18,   13,    3,  -12,
         -21,   -1,    9,   14,   14,    9,   -1,  -21,
         -35,  -10,    0,    5,    5,    0,  -10,  -35,
         -60,  -42,  -25,  -16,  -16,  -25,  -42,  -60,
         -95,  -60,  -43,  -33,  -33,  -43,  -60,  -95,
    },
    {
        -103,  -38,  -24,  -17,  -17,  -24,  -38, -103,
         -35,  -19,   -6,    0,    0,   -6,  -19,  -35,
         -16,   -4,    6,   10,   10,    6,   -4,  -16,
         -14,    0,    9,   14,   14,    9,    0,  -14,
         -20,   -2,    6,   11,   11,    6,   -2,  -20,
         -27,  -10,    0,    4,    4,    0,  -10,  -27,
         -45,  -30,  -17,  -10,  -10,  -17,  -30,  -45,
         -80,  -45,  -32,  -24,  -24,  -32,  -45,  -80,
    },
    {
         -66,  -30,  -20,  -15,  -15,  -20,  -30,  -66,
         -30,  -18,   -9,   -4,   -4,   -9,  -18,  -30,
         -20,   -9,    0,    4,    4,    0,   -9,  -20,
         -15,   -4,    4,    9,    9,    4,   -4,  -15,
         -15,   -4,    4,    9,    9,    4,   -4,  -15,
         -20,   -9,    0,    4,    4,    0,   -9,  -20,
         -30,  -18,   -9,   -4,   -4,   -9,  -18,  -30,
         -66,  -30,  -20,  -15,  -15,  -20,  -30,  -66,
    },
};

// Added when an enemy pawn stands right in front of the knight (on sq + up). The table is indexed
// by fsq, with rows counted from C's far rank (row 0) to its back rank (row 7), as the a1-c1
// squares 56-58 show. The two zero rows are squares where the knight cannot have a pawn in front
// of it.
const int32_t knight_blockade[64] = {
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     6,  8, 10, 10, 10, 10,  8,  6,
     6,  8, 10, 12, 12, 10,  8,  6,
     6,  8, 10, 12, 12, 10,  8,  6,
     6,  8, 12, 14, 14, 12,  8,  6,
     6,  8,  8,  8,  8,  8,  8,  6,
     6,  6,  6,  6,  6,  6,  6,  6,
};
// Added on top of knight_blockade when backward_pawn<E> reports the blocked pawn as backward.
const int32_t knight_blockade_backward[64] = {
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     2,  4,  8,  8,  8,  8,  4,  2,
     0,  1,  4,  5,  5,  4,  1,  0,
     0,  1,  3,  3,  3,  3,  1,  0,
     6,  6,  7,  7,  7,  7,  6,  6,
     2,  2,  3,  3,  3,  3,  2,  2,
    -5,  0,  0,  0,  0,  0,  0, -5,
};
// Scaled by the support factor k (1 to 3) in knights_of. It counts only before the endgame (cls <
// 3), and only when no enemy pawn on a neighbouring file can still come up to chase the knight.
const int32_t knight_outpost[64] = {
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  4,  8,  8,  4,  0,  0,
     0,  1, 12, 20, 20, 12,  1,  0,
     0,  0, 12, 16, 16, 12,  0,  0,
     0,  0,  0,  6,  6,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
};
// Row by phase<E>, column by the number of squares left in safe: 0 to 8, since a knight has at
// most eight targets.
const int32_t knight_mobility[4][9] = {
    {-25, -12,  0, 5, 8, 10, 12, 13, 13},
    {-30, -15, -2, 5, 8, 10, 12, 13, 13},
    {-35, -17, -5, 0, 5,  8, 10, 12, 13},
    {-55, -20, -7, 0, 5,  8, 10, 12, 13},
};
// Row by phase<E>, column by how many enemy men the knight reaches among the squares not holding
// its own men.
const int32_t knight_attack_bonus[4][9] = {
    {0, 1, 2, 2, 2, 2, 2, 2, 2},
    {0, 1, 4, 5, 5, 5, 5, 5, 5},
    {0, 1, 4, 5, 5, 5, 5, 5, 5},
    {0, 1, 4, 5, 5, 5, 5, 5, 5},
};
// Indexed by the king distance (0-7) from the knight to the enemy king; the value goes into
// king_attack<C>, not into the knight's score.
const int32_t knight_tropism[8] = {0, 3, 3, 2, 1, 0, 0, 0};

// Row by phase<E>, column by fsq, so one table serves both colours.
const int32_t bishop_pst[4][64] = {
    {
        -12, -10,  -8,  -7,  -7,  -8, -10, -12,
         -8,   3,   1,   3,   3,   1,   3,  -8,
         -6,   2,   2,   3,   3,   2,   2,  -6,
         -4,   2,   5,   8,   8,   5,   2,  -4,
         -2,   2,   5,   8,   8,   5,   2,  -2,
          0,   4,   4,   3,   3,   2,   4,   0,
         -1,   6,   4,   4,   4,   4,   4,  -1,
         -4,  -4,  -2,  -4,  -4,  -2,  -4,  -6,
    },
    {
         -9,  -7,  -5,  -4,  -4,  -5,  -7,  -9,
         -6,   2,   1,   3,   3,   1,   2,  -6,
         -4,   2,   3,   5,   5,   3,   2,  -4,
         -2,   3,   6,   8,   8,   6,   3,  -2,
         -1,   3,   6,   8,   8,   6,   3,  -1,
          0,   3,   4,   4,   4,   4,   3,   0,
         -1,   4,   3,   4,   4,   3,   4,  -1,
         -6,  -5,  -4,  -4,  -4,  -4,  -5,  -6,
    },
    {
         -2,  -1,   0,   1,   1,   0,  -1,  -2,
         -1,   0,   0,   4,   4,   0,   0,  -1,
          0,   0,   4,   7,   7,   4,   0,   0,
          0,   4,   7,   8,   8,   7,   4,   0,
          0,   4,   7,   8,   8,   7,   4,   0,
          0,   0,   4,   7,   7,   4,   0,   0,
         -1,   3,   0,   5,   5,   0,   3,  -1,
         -7,  -6,  -5,  -5,  -5,  -5,  -6,  -7,
    },
    {
         -2,  -1,   0,   1,   1,   0,  -1,  -2,
         -1,   0,   0,   4,   4,   0,   0,  -1,
          0,   0,   4,   7,   7,   4,   0,   0,
          0,   4,   7,   8,   8,   7,   4,   0,
          0,   4,   7,   8,   8,   7,   4,   0,
          0,   0,   4,   7,   7,   4,   0,   0,
         -1,   0,   0,   4,   4,   0,   0,  -1,
         -2,  -1,   0,   1,   1,   0,  -1,  -2,
    },
};
// Added when the bishop stands on a square of step_back<C>(their_pawns), that is, right in front
// of an enemy pawn that it stops.
const int32_t bishop_blockade[64] = {
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     6,  8, 10, 10, 10, 10,  8,  6,
     6,  8, 10, 12, 12, 10,  8,  6,
     6,  8, 10, 12, 12, 10,  8,  6,
     6,  8, 10, 14, 14, 10,  8,  6,
     6,  8,  8,  8,  8,  8,  8,  6,
     6,  6,  6,  6,  6,  6,  6,  6,
};
// Extra blockade value when backward_pawn<E> reports the stopped pawn as backward.
const int32_t bishop_blockade_backward[64] = {
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     2,  4,  8, 20, 20,  8,  4,  2,
     0,  1,  4, 10, 10,  4,  1,  0,
     0,  2,  4,  5,  5,  4,  2,  0,
     6,  6,  7,  7,  7,  7,  6,  6,
     2,  2,  3,  3,  3,  3,  2,  2,
     0,  0,  0,  0,  0,  0,  0,  0,
};
// Row by phase<E>, column by n, the count of safe squares after blocked pawns are taken off; a
// bishop reaches at most 13 squares, so the last columns are never reached.
const int32_t bishop_mobility[4][16] = {
    {-25, -12,  -6, -1, 4, 7,  9, 11, 13, 14, 16, 18, 20, 21, 22, 23},
    {-25, -15,  -6, -1, 4, 8,  9, 11, 13, 14, 16, 18, 20, 21, 22, 23},
    {-35, -18, -10, -2, 4, 8,  9, 11, 13, 14, 16, 18, 20, 21, 22, 23},
    {-75, -22, -12, -3, 4, 8, 11, 14, 17, 20, 22, 24, 25, 25, 25, 25},
};
const int32_t bishop_attack_bonus[5] = {0, 1, 4, 5, 5};
// Indexed by the king distance to the enemy king; raised to at least 2 when the bishop's diagonals
// touch the enemy king's ring.
const int32_t bishop_tropism[8] = {0, 2, 3, 1, 0, 0, 0, 0};
// One entry per own weak pawn that stands on the bishop's diagonals ahead of it, picked by that
// pawn's file.
const int32_t bishop_weak_pawn[4][8] = {
    {-1, -4, -6, -8, -8, -6, -4, -1},
    {-1, -4, -6, -8, -8, -6, -4, -1},
    {-2, -5, -7, -8, -8, -7, -5, -2},
    {-6, -7, -8, -9, -9, -8, -7, -6},
};
// Multiplies the lone bishop's pawn-colour balance d, by phase<E>.
const int32_t bishop_colour_weight[4] = {1, 2, 3, 5};
// Indexed by the number of pawns of both sides on center16 (0 to 16). Example: four centre pawns
// give 28, and none give 45.
const int32_t bishop_pair[17] = {45, 44, 41, 36, 28, 21, 12, 6, 4, 3, 3, 2, 2, 1, 1, 0, 0};
// clang-format on

namespace {

// Squares as White names them, turned for Black through rel<C>.
constexpr int sq_d3 = 43, sq_e3 = 44;
// The back-rank squares boxed_rook looks at (a1-c1, f1-h1), and with them
// those where a bishop may block its centre pawn (d3, e3), as White names them.
constexpr uint64_t back_corners = uint64_t(0xE7) << 56;
// One set test picks out the squares where either of the two checks below can apply, so most
// bishops skip them.
constexpr uint64_t bishop_odd_squares = square_bit(sq_d3) | square_bit(sq_e3) | back_corners;

// A rook boxed in beside its own king-side or queen-side corner: the first
// such rook (as C sees the board) for a minor piece on the back rank.
template <int C> int boxed_rook(int fsq) {
    // Rooks are put into White's frame, so the trapped_rook tables, written for White, serve both
    // colours; the returned square is in that frame too.
    const uint64_t r = frame_set<C>(rooks<C>());
    const int f = fsq & 7;
    uint64_t cand = 0;
    // The queen side indexes its table by the file from the a-corner (0-2); the king side mirrors
    // with 7 - f, so h1 maps to 0 as a1 does. The result is -1 when no rook matches.
    if (fsq == 56 || fsq == 57 || fsq == 58) cand = r & trapped_rook_a1[f];
    else if (fsq == 61 || fsq == 62 || fsq == 63) cand = r & trapped_rook_h1[7 - f];
    return cand ? lsb_index(cand) : -1;
}

// True when there is a pawn of either colour on files a-d and also one on files e-h; the template
// parameter plays no part.
template <int C> bool pawns_on_both_wings() {
    const uint64_t p = white_pawns | black_pawns;
    return (p & files_a_to_d) && (p & files_e_to_h);
}

// Returns the sum of the knights' own values; mobility, king attack and defence, attack sets and
// attacker count go into C's accumulators instead. Each table row is picked by phase<E>.
template <int C> [[gnu::noinline]] int knights_of() {
    constexpr int E = 1 - C;
    const PawnEntry* e = pawn_entry_ptr;
    const int up = fwd<C>();
    const int cls = phase<E>();
    const int ek = king<E>(), ok = king<C>();
    const uint64_t enemy_cover = pawn_cover_kept<E>();
    // Only in phase 3 is there a term: knights lose 5 with pawns on both wings and gain 5
    // otherwise; bishops_of uses the opposite signs.
    const int wings = cls == 3 ? (pawns_on_both_wings<C>() ? -5 : 5) : 0;
    int total = 0;
    // Each term goes in as soon as its inputs are at hand, so few values
    // live across the body of the loop; the trapped-knight test, which may
    // play out exchanges, comes last.
    for (uint64_t n = knights<C>(); n;) {
        const int sq = pop_lsb(n);
        const int fsq = rel<C>(sq);
        const int row = fsq >> 3, file = sq & 7;
        int v = knight_pst[cls][fsq] + wings;
        king_attack<C>() += knight_tropism[distance[sq][ek]];
        // Each knight within two steps of its own king adds one to king_defence<C>.
        if (distance[sq][ok] <= 2) king_defence<C>() += 1;

        // row > 0 keeps sq + up on the board.
        if (row > 0 && (pawns<E>() & square_bit(sq + up))) {
            v += knight_blockade[fsq];
            if (backward_pawn<E>(e, sq + up)) v += knight_blockade_backward[fsq];
        }
        // An own pawn right behind the knight, with an own pawn diagonally ahead on either side,
        // costs 7. The file tests keep sq + up - 1 and sq + up + 1 from wrapping onto the next
        // row.
        if (row < 7 && row > 0 && (pawns<C>() & square_bit(sq - up))) {
            const bool left = file > 0 && (pawns<C>() & square_bit(sq + up - 1));
            const bool right = file < 7 && (pawns<C>() & square_bit(sq + up + 1));
            if (left || right) v -= 7;
        }
        // On a back-rank corner square, a rook boxed in beside it with own pawns in its front span
        // costs the knight 12; the rook and the pawns are both in White's frame.
        if (back_corners & square_bit(fsq)) {
            const int rook = boxed_rook<C>(fsq);
            if (rook >= 0 && (front_span_white[rook] & frame_set<C>(pawns<C>()))) v -= 12;
        }

        const uint64_t a = knight_attacks[sq];
        attacks<C>() |= a;
        piece_attacks<C>() |= a;
        // t holds the targets not held by C's own men. In its own half (row >= 4), squares of C's
        // other knights are put back, so knights defending each other count both for the attack
        // bonus and for the outpost support.
        uint64_t t = a & ~men<C>();
        if (row >= 4) t |= a & knights<C>();
        // A knight reaches at most eight men.
        v += knight_attack_bonus[cls][bit_count(men<E>() & t)];

        if (cls < 3 && knight_outpost[fsq] != 0) {
            const bool chased = (file > 0 && (pawns<E>() & front_span<C>(sq - 1))) ||
                                (file < 7 && (pawns<E>() & front_span<C>(sq + 1)));
            if (!chased) {
                int k = 1;
                if (file > 0 && (pawns<C>() & square_bit(sq - up - 1))) k = 2;
                if (file < 7 && (pawns<C>() & square_bit(sq - up + 1))) k += 1;
                if (t & knights<C>()) k += 1;
                if (k > 2) k = k / 2 + 1;
                v += knight_outpost[fsq] * k;
            }
        }

        // Squares covered by enemy pawns (pawn_cover_kept<E>) are dropped from the mobility count.
        const uint64_t safe = t & ~enemy_cover;
        int m = knight_mobility[cls][bit_count(safe)];
        // Only a negative mobility entry on rows up to 5 starts the trap test. The scan stops at
        // the first square the enemy cannot take on, or where the exchange loses no more than 19.
        if (m < 0 && row <= 5) {
            bool escape = false;
            for (uint64_t q = safe; q && !escape;) {
                const int to = pop_lsb(q);
                if (!enemy_may_take<C>(to) || see_at_least(sq, to, -19)) escape = true;
            }
            // The penalty is 220 / max(row - 1, 2): 110 on rows 0-3, 73 on row 4 and 55 on row 5.
            if (!escape) v -= 220 / std::max(row - 1, 2);
        }
        // On top of the table value, each square in safe adds 1 if it is in center16 and 2 more if
        // it is in center4.
        m += bit_count(safe & center16) + 2 * bit_count(safe & center4);
        // Before the endgame, mobility counts twice on rows 0-3, the half of the board nearer the
        // enemy; the centre additions are doubled as well.
        if (row <= 3 && cls < 3) m *= 2;
        mobility<C>() += m;

        total += v;
    }
    // Every knight of C counts here, whether or not it reaches the enemy king.
    attacker_count<C>() += bit_count(knights<C>());
    return total;
}

template <int C> [[gnu::noinline]] int bishops_of() {
    constexpr int E = 1 - C;
    const PawnEntry* e = pawn_entry_ptr;
    const int up = fwd<C>();
    const int cls = phase<E>();
    const int ek = king<E>(), ok = king<C>();
    // Read once: the loop's stores to the accumulators would otherwise make
    // the compiler load every board set again for each bishop.
    const uint64_t own_pawns = pawns<C>(), their_pawns = pawns<E>();
    const uint64_t their_men = men<E>();
    const uint64_t enemy_cover = pawn_cover_kept<E>();
    // Own pawns that the pawn-hash entry marks as weak; each one on a diagonal ahead of the bishop
    // costs bishop_weak_pawn.
    const uint64_t weak_own = e->weak_pawns & own_pawns;
    // Own blocked pawns in the centre; those on the bishop's diagonals ahead of it cut its
    // mobility.
    const uint64_t blocked = blocked_pawns<C>() & center16;
    // The king rings that count for the tropism (from the middle game on)
    // and for the defence (while C has some pieces): empty otherwise.
    const uint64_t ek_ring = cls >= 1 ? king_attacks[ek] : 0;
    const uint64_t ok_ring = phase<C>() >= 1 ? king_attacks[ok] : 0;
    // The squares right behind an enemy pawn, as C looks up the board.
    const uint64_t blockade = step_back<C>(their_pawns);
    const int32_t* const pst = bishop_pst[cls];
    const int32_t* const mob_of = bishop_mobility[cls];
    const int8_t* const ek_dist = distance[ek];
    const int8_t* const ok_dist = distance[ok];
    // 18, 12, 6 or 0 by phase<E>, for each diagonal with at least five squares not holding an own
    // pawn.
    const int long_bonus = 6 * (3 - cls);
    // With 10 pawns or fewer on the board, each bishop gets 3 * cls.
    const int few_pawns = pawn_count <= 10 ? 3 * cls : 0;
    const int wings = cls == 3 ? (pawns_on_both_wings<C>() ? 5 : -5) : 0;
    const int flat = few_pawns + wings;
    // Before the endgame the mobility of a bishop on the rows 0-3 counts twice.
    const int double_rows = cls < 3 ? 3 : -1;
    // The attack set, mobility, king attack and king defence build up in locals and are stored
    // once after the loop.
    uint64_t all = 0;
    int mob = 0, ka = 0, kd = 0;
    // deficit collects, for each bishop whose m + v is 0 or less, the amount m + v - 1. It is
    // later taken from the pair or colour bonus, but never pushes that bonus below 0.
    int total = 0, deficit = 0;
    // Each term goes in as soon as its inputs are at hand, so few values
    // live across the body of the loop.
    for (uint64_t bb = bishops<C>(); bb;) {
        const int sq = pop_lsb(bb);
        const int fsq = rel<C>(sq);
        const int row = fsq >> 3, file = sq & 7;
        int v = pst[fsq] + flat + pin_test<C>(sq, 3, pin_lines<C>(3));

        if (blockade & square_bit(sq)) {
            v += bishop_blockade[fsq];
            if (backward_pawn<E>(e, sq + up)) v += bishop_blockade_backward[fsq];
        }
        if (bishop_odd_squares & square_bit(fsq)) {
            // A bishop on d3 or e3 (as White names them) with an own pawn right behind it, on the
            // pawn's first square, costs 19.
            if ((fsq == sq_d3 || fsq == sq_e3) && (own_pawns & square_bit(sq - up))) v -= 19;

            // A back-rank bishop beside a rook its own pawns keep shut in.
            const int rook = boxed_rook<C>(fsq);
            if (rook >= 0) {
                const bool a_side = fsq <= 58;
                const int toward = a_side ? 1 : -1;  // toward the far wing
                const uint64_t fp = frame_set<C>(own_pawns);
                auto fpawn = [&](int q) { return q >= 0 && q < 64 && (fp & square_bit(q)); };
                // With the rook still on the back rank, it is shut in by an own pawn in front of
                // it, or by one two squares ahead together with one diagonally ahead toward the
                // far wing. A rook that has left the back rank is shut in by a pawn beside it
                // toward the far wing together with one in front of it. The bounds test in fpawn
                // keeps square_bit in range.
                if ((rook >> 3) == 7) {
                    if (fpawn(rook - 8) || (fpawn(rook - 16) && fpawn(rook - 8 + toward))) v -= 10;
                } else if (fpawn(rook + toward) && fpawn(rook - 8)) {
                    v -= 10;
                }
            }
        }
        // In its own half, a bishop on files a-c or f-h loses 5 for an own pawn diagonally ahead
        // of it toward the centre.
        if (row >= 4) {
            if (file <= 2 && (own_pawns & square_bit(sq + up + 1))) v -= 5;
            else if (file >= 5 && (own_pawns & square_bit(sq + up - 1))) v -= 5;
        }

        // Each diagonal is tested alone for the long-diagonal bonus, so a bishop may earn it
        // twice.
        const uint64_t d1 = a1h8_attacks_of(sq), d2 = a8h1_attacks_of(sq);
        if (bit_count(d1 & ~own_pawns) >= 5) v += long_bonus;
        if (bit_count(d2 & ~own_pawns) >= 5) v += long_bonus;

        const uint64_t a = d1 | d2;
        all |= a;

        int k = bishop_tropism[ek_dist[sq]];
        // Reaching the enemy king's ring lifts a tropism of 0 or 1 to 2; the ring is empty before
        // the middle game.
        if (k < 2 && (a & ek_ring)) k = 2;
        ka += k;
        // Defence: near its own king, and reaching the king's ring.
        kd += (ok_dist[sq] <= 2) + ((a & ok_ring) != 0);

        const uint64_t ahead = rows_ahead<C>(sq) & a;
        for (uint64_t w = weak_own & ahead; w;) v += bishop_weak_pawn[cls][pop_lsb(w) & 7];
        // c counts the blocked centre pawns on the bishop's diagonals ahead of it.
        const int c = bit_count(ahead & blocked);

        const uint64_t a2 = a & ~own_pawns;
        // A bishop reaches at most four men.
        v += bishop_attack_bonus[bit_count(their_men & a2)];
        int m = bit_count(a2 & center16) + bit_count(a2 & center4);

        int n = bit_count(a2 & ~enemy_cover);
        // With few safe squares (n <= 4), each such pawn costs 4 mobility; otherwise each one
        // lowers the table column by 1. Example: n = 6 and c = 2 read column 4.
        if (c > 0) {
            if (n <= 4) m -= 4 * c;
            else n -= c;
        }
        m += mob_of[n];
        // A bishop on its back rank with no safe square loses 10 more.
        if (n == 0 && row == 7) v -= 10;
        if (row <= double_rows) m *= 2;
        mob += m;

        total += v;
        // Example: m + v = -3 adds -4 to deficit.
        if (m + v <= 0) deficit += m + v - 1;
    }
    attacker_count<C>() += bit_count(bishops<C>());
    attacks<C>() |= all;
    piece_attacks<C>() |= all;
    mobility<C>() += mob;
    king_attack<C>() += ka;
    king_defence<C>() += kd;

    if (bit_count(bishops<C>()) >= 2) {
        // Ten more when the enemy has neither bishops nor knights. Example: four centre pawns give
        // 28, and a deficit of -4 leaves 24 to add.
        int b = bishop_pair[bit_count((white_pawns | black_pawns) & center16)];
        if (!(bishops<E>() | knights<E>())) b += 10;
        return total + std::max(0, b + deficit);
    }

    // A lone bishop wants its own pawns off its colour near the kings and in
    // the centre.
    const uint64_t zone = cls == 3 ? ~uint64_t(0) : (king_attacks[ok] | king_attacks[ek] | center16);
    int d = 0;
    if (bishops<C>()) {
        const uint64_t own = pawns<C>() & zone;
        const int on_light = bit_count(own & light_squares), on_dark = bit_count(own & dark_squares);
        // d is positive when more of the pawns stand on squares of the colour the bishop does not
        // cover, and negative otherwise.
        d = (bishops<C>() & dark_squares) ? on_light - on_dark : on_dark - on_light;
    }
    d *= bishop_colour_weight[cls];
    // material_score * sgn<C>() turns the score to C's side; when C's piece material equals
    // piece_value[3] and C stands more than 150 down, the colour term is dropped.
    if (piece_mat<C>() == piece_value[3] && material_score * sgn<C>() < -150) d = 0;
    // The term is halved when C has more than 150 less piece material than E.
    if (piece_mat<C>() - piece_mat<E>() < -150) d /= 2;
    // A negative d counts in full; a positive d is first reduced by deficit and kept at 0 or more.
    return d <= 0 ? total + d : total + std::max(0, d + deficit);
}

}  // namespace

// Without the pieces a term is 0 and touches nothing: the test comes before
// the set-up of the out-of-line body.
int32_t eval_white_knights() { return white_knights ? knights_of<W>() : 0; }
int32_t eval_black_knights() { return black_knights ? knights_of<B>() : 0; }
int32_t eval_white_bishops() { return white_bishops ? bishops_of<W>() : 0; }
int32_t eval_black_bishops() { return black_bishops ? bishops_of<B>() : 0; }
