// Rooks and queens: files, the seventh rank, batteries, mobility into squares
// the enemy's lesser pieces do not hold, and attack points on the enemy king.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine/eval/colour.h"

using namespace evc;

// clang-format off
const int32_t rook_pst[4][64] = {
    {
          -5,   -2,    1,    5,    5,    1,   -2,   -5,
          -5,   -2,    1,    5,    5,    1,   -2,   -5,
          -5,   -2,    1,    5,    5,    1,   -2,   -5,
          -5,   -2,    1,    5,    5,    1,   -2,   -5,
          -5,   -2,    1,    5,    5,    1,   -2,   -5,
          -5,   -2,    1,    5,    5,    1,   -2,   -5,
          -5,   -2,    1,    5,    5,    1,   -2,   -5,
          -5,   -2,    1,    5,    5,    1,   -2,   -5,
    },
    {
          -3,   -1,    1,    3,    3,    1,   -1,   -3,
          -3,   -1,    1,    3,    3,    1,   -1,   -3,
          -3,   -1,    1,    3,    3,    1,   -1,   -3,
          -3,   -1,    1,    3,    3,    1,   -1,   -3,
          -3,   -1,    1,    3,    3,    1,   -1,   -3,
          -3,   -1,    1,    3,    3,    1,   -1,   -3,
          -3,   -1,    1,    3,    3,    1,   -1,   -3,
          -3,   -1,    1,    3,    3,    1,   -1,   -3,
    },
    {
          -1,    0,    0,    1,    1,    0,    0,   -1,
          -1,    0,    0,    1,    1,    0,    0,   -1,
          -1,    0,    0,    1,    1,    0,    0,   -1,
          -1,    0,    0,    1,    1,    0,    0,   -1,
          -1,    0,    0,    1,    1,    0,    0,   -1,
          -1,    0,    0,    1,    1,    0,    0,   -1,
          -1,    0,    0,    1,    1,    0,    0,   -1,
          -1,    0,    0,    1,    1,    0,    0,   -1,
    },
    {
           0,    0,    0,    0,    0,    0,    0,    0,
           0,    0,    0,    0,    0,    0,    0,    0,
           0,    0,    0,    0,    0,    0,    0,    0,
           0,    0,    0,    0,    0,    0,    0,    0,
           0,    0,    0,    0,    0,    0,    0,    0,
           0,    0,    0,    0,    0,    0,    0,    0,
           0,    0,    0,    0,    0,    0,    0,    0,
           0,    0,    0,    0,    0,    0,    0,    0,
    },
};

const int32_t queen_pst[4][64] = {
    {
          -2,   -1,    0,    0,    0,    0,   -1,   -2,
          -1,    3,    5,    5,    5,    5,    3,   -1,
           0,    4,    4,    6,    6,    4,    4,    0,
           0,    4,    6,    8,    8,    6,    4,    0,
           0,    4,    6,    8,    8,    6,    4,    0,
           0,    2,    4,    6,    6,    4,    2,    0,
          -2,    0,    2,    4,    4,    2,    0,   -2,
          -9,   -6,   -3,   -2,   -2,   -3,   -6,   -9,
    },
    {
          -2,   -1,    0,    0,    0,    0,   -1,   -2,
          -1,    2,    4,    5,    5,    4,    2,   -1,
           0,    3,    4,    6,    6,    4,    3,    0,
           0,    4,    6,    8,    8,    6,    4,    0,
           0,    4,    6,    8,    8,    6,    4,    0,
           0,    2,    4,    6,    6,    4,    2,    0,
          -2,    0,    2,    4,    4,    2,    0,   -2,
          -6,   -4,   -2,   -1,   -1,   -2,   -4,   -6,
    },
    {
          -2,   -1,    0,    0,    0,    0,   -1,   -2,
          -1,    1,    3,    4,    4,    3,    1,   -1,
           0,    2,    4,    6,    6,    4,    2,    0,
           0,    4,    6,    8,    8,    6,    4,    0,
           0,    4,    6,    8,    8,    6,    4,    0,
           0,    2,    4,    6,    6,    4,    2,    0,
          -1,    0,    2,    4,    4,    2,    0,   -1,
          -4,   -2,   -1,    0,    0,   -1,   -2,   -4,
    },
    {
          -2,   -1,    0,    0,    0,    0,   -1,   -2,
          -1,    0,    2,    4,    4,    2,    0,   -1,
           0,    2,    4,    6,    6,    4,    2,    0,
           0,    4,    6,    8,    8,    6,    4,    0,
           0,    4,    6,    8,    8,    6,    4,    0,
           0,    2,    4,    6,    6,    4,    2,    0,
          -1,    0,    2,    4,    4,    2,    0,   -1,
          -2,   -1,    0,    0,    0,    0,   -1,   -2,
    },
};

const int32_t rook_file_value[9][9] = {
    {56, 39, 18, 9, 6, 4, 2, 0, 0},
    {35, 30, 14, 8, 5, 3, 1, 0, 0},
    {25, 18,  9, 6, 4, 2, 0, 0, 0},
    {18, 14,  8, 5, 3, 1, 0, 0, 0},
    {14,  9,  6, 4, 2, 0, 0, 0, 0},
    {11,  8,  5, 3, 0, 0, 0, 0, 0},
    { 8,  6,  4, 0, 0, 0, 0, 0, 0},
    { 7,  5,  0, 0, 0, 0, 0, 0, 0},
    { 5,  0,  0, 0, 0, 0, 0, 0, 0},
};
const int32_t rook_rank_attack[2] = {2, 1};
const int32_t rook_behind_pawn[8] = {0, 1, 2, 2, 1, 0, 0, 0};
const int32_t rook_halfopen_attack[8] = {4, 3, 1, 0, 0, 0, 0, 0};
const int32_t rook_open_attack[8] = {5, 4, 1, 0, 0, 0, 0, 0};
const int32_t rook_tropism[8] = {0, 3, 3, 2, 1, 0, 0, 0};
const int32_t queen_halfopen_attack[8] = {5, 5, 2, 0, 0, 0, 0, 0};
const int32_t queen_open_attack[8] = {6, 6, 4, 1, 0, 0, 0, 0};
const int32_t queen_tropism[8] = {0, 4, 4, 2, 1, 0, 0, 0};
const int32_t rook_no_rank[4] = {-3, -9, -12, -10};
const int32_t rook_mobility[4][16] = {
    {  0,   0,   0,  0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0, 0},
    {-10,  -5,  -2, -1, 0, 1, 2, 3, 4,  5,  6,  7,  8,  9, 10, 0},
    {-45, -10,  -5, -1, 1, 2, 4, 5, 7,  8, 10, 11, 13, 14, 15, 0},
    {-95, -35, -15, -6, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 0},
};
const int32_t rook_attack_bonus[5] = {0, 1, 3, 4, 4};
const int32_t queen_mobility[4][32] = {
    {-25,  -5,  -2,  -1,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {-35,  -9,  -5,  -2, -1,  0,  0,  0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 0, 0, 0, 0},
    {-45, -15, -10,  -5, -3, -1,  0,  1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 0, 0, 0, 0},
    {-90, -25, -15, -10, -7, -5, -3, -1, 1, 3, 5, 7, 8, 9, 10, 10, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 13, 0, 0, 0, 0},
};
const int32_t queen_attack_bonus[4][9] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 3, 4, 4, 4, 4},
    {0, 1, 2, 3, 3, 4, 4, 4, 4},
    {0, 1, 2, 3, 3, 4, 4, 4, 4},
};
// clang-format on

namespace {

// The single own pawn ahead of a heavy piece on its file gives attack points
// while it can still advance.
template <int C> int behind_pawn_points(uint64_t own_ahead) {
    const int p = lsb_index(own_ahead);
    const int stop = p + fwd<C>();
    const bool stuck = stop < 0 || stop > 63 || (occupied & square_bit(stop));
    return rook_behind_pawn[stuck ? 0 : rrow<C>(p)];
}

// Files from a rook to the enemy king's file, by king file then rook file;
// a rook on the c- or f-file counts as next to a king in its corner.
constexpr auto rook_king_files = [] {
    std::array<std::array<int8_t, 8>, 8> t{};
    for (int k = 0; k < 8; ++k) {
        for (int f = 0; f < 8; ++f) {
            const bool corner = (f == 2 && k == 0) || (f == 5 && k == 7);
            t[k][f] = int8_t(corner ? 1 : f > k ? f - k : k - f);
        }
    }
    return t;
}();

// By a rook's file, the files of its rank whose own pawn shuts in a rook on
// the edge (one bit a file).
constexpr uint8_t rook_shut_files[8] = {0x06, 0x04, 0, 0, 0, 0, 0x20, 0x60};
// The same squares by the rook's square, so that the test is one read and
// no shift by the rank.
constexpr auto rook_shut_squares = [] {
    std::array<uint64_t, 64> t{};
    for (int sq = 0; sq < 64; ++sq) t[sq] = uint64_t(rook_shut_files[sq & 7]) << (sq & 56);
    return t;
}();

template <int C> [[gnu::noinline]] int rooks_of() {
    constexpr int E = 1 - C;
    const int cls = phase<E>();
    const int ek = king<E>();
    // Read once: the board sets and the per-side rows of the tables, so the
    // loop neither reloads them nor picks a row per rook.
    const uint64_t own_rooks = rooks<C>(), own_pawns = pawns<C>(), their_pawns = pawns<E>();
    const uint64_t their_men = men<E>();
    const uint64_t unsafe = men<C>() | minor_attacks<E>();
    const uint64_t ek_ring = king_attacks[ek];
    const int ek_row = rrow<C>(ek);
    const int8_t* const fd_of = rook_king_files[ek & 7].data();
    const int32_t* const pst = rook_pst[cls];
    const int32_t* const mob_of = rook_mobility[cls];
    const int8_t* const dist = distance[ek];
    const int ring_bonus = cls == 1 || cls == 2 ? 9 : 0;
    const int back_pair = 2 * (3 - cls);
    const uint64_t ek_lines = pin_lines<C>(4);
    uint64_t all = 0;
    int total = 0, mob = 0, ka = 0;
    // Each term goes in as soon as its inputs are at hand, so few values
    // live across the body of the loop.
    for (uint64_t rr = own_rooks; rr;) {
        const int sq = pop_lsb(rr);
        const int fsq = rel<C>(sq);
        const int file = sq & 7, row = fsq >> 3;
        const uint64_t rank = rank_mask[sq >> 3];
        int v = pst[fsq] + pin_test<C>(sq, 4, ek_lines);

        const uint64_t a = rook_attacks_of(sq);
        all |= a;
        const uint64_t f = a & ~unsafe;
        if (!(f & rank)) mob += row == 7 ? rook_no_rank[cls] : 2 * rook_no_rank[cls];
        mob += mob_of[bit_count(f)];
        // A rook at the edge shut in along its rank by its own pawns.
        if (own_pawns & rook_shut_squares[sq]) mob -= 6;

        const uint64_t a2 = a & ~own_pawns;
        // A rook reaches at most four men.
        v += rook_attack_bonus[bit_count(their_men & a2)];
        if (row == 7 && (a2 & own_rooks)) v += back_pair;
        const bool hits_ring = (a2 & ek_ring) != 0;
        if (hits_ring) v += ring_bonus;

        // On the enemy king's row (2) or the one behind it (1); doubled
        // with a second rook on the rank that reaches the king's ring.
        const unsigned rd = unsigned(row - ek_row);
        int k1 = rd < 2 ? rook_rank_attack[rd] : 0;
        if (k1 && (own_rooks & ~square_bit(sq) & rank) && hits_ring) k1 *= 2;

        if (row == 1) {
            const bool king_cut = ek_row == 0;
            if ((king_cut || (their_pawns & rook7_targets[sq])) && !(their_pawns & rook7_blockers[sq])) {
                v += 20;
                ka += 1;
                if ((own_rooks & ~square_bit(sq) & rank) || (queens<C>() & rank)) {
                    v += 13;
                    ka += 1;
                }
            }
        }

        const uint64_t fs = front_span<C>(sq);
        const uint64_t own_ahead = own_pawns & fs;
        int k2 = 0;
        if (own_ahead) {
            if (!(own_ahead & (own_ahead - 1)) && fd_of[file] < 2) k2 = behind_pawn_points<C>(own_ahead);
        } else {
            const int fd = fd_of[file];
            const bool doubled = (own_rooks & fs) != 0;
            const uint64_t their_file = their_pawns & file_mask[file];
            if (their_file) {
                if (doubled) v += 6;
                v += open_file_value<C>() / 4;
                if (pe_weak_halfopen<E>(pawn_entry_ptr) & (1 << file)) v += open_file_value<C>() / 4;
                // The enemy pawn nearest our side of the board.
                const int p = C == W ? msb_index(their_file) : lsb_index(their_file);
                if (!(their_pawns & passed_mask<C>(p))) {
                    if (between[sq][p] & their_men) k2 = doubled ? rook_halfopen_attack[fd] : rook_halfopen_attack[fd] / 2;
                    else k2 = doubled ? 2 * rook_halfopen_attack[fd] : rook_halfopen_attack[fd];
                } else {
                    k2 = rook_halfopen_attack[fd] / 2;
                }
            } else if (!(own_pawns & file_mask[file])) {
                v += open_file_value<C>();
                if (doubled) v += 13;
                k2 = (fs & their_men & ~square_bit(ek)) ? rook_halfopen_attack[fd] : rook_open_attack[fd];
                if (doubled) k2 *= 2;
            }
        }
        ka += std::max({k1, k2, rook_tropism[dist[sq]]});
        total += v;
    }
    attacker_count<C>() += bit_count(own_rooks);
    attacks<C>() |= all;
    piece_attacks<C>() |= all;
    mobility<C>() += mob;
    king_attack<C>() += ka;
    return total;
}

template <int C> [[gnu::noinline]] int queens_of() {
    constexpr int E = 1 - C;
    const int cls = phase<E>();
    const int ek = king<E>();
    int total = 0;
    // Each term goes in as soon as its inputs are at hand, so few values
    // live across the body of the loop.
    for (uint64_t qq = queens<C>(); qq;) {
        const int sq = pop_lsb(qq);
        const int fsq = rel<C>(sq);
        const int file = sq & 7, row = fsq >> 3;
        attacker_count<C>() += 2;
        int v = queen_pst[cls][fsq] + pin_test<C>(sq, 5, pin_lines<C>(5));

        if (cls <= 1 && row <= 4) {
            const uint64_t home = (knights<C>() | bishops<C>()) & rank_n<C>(1);
            v -= 4 + 3 * bit_count(home);
        }

        const uint64_t a = queen_attacks_of(sq);
        attacks<C>() |= a;
        piece_attacks<C>() |= a;
        const uint64_t f = a & ~men<C>() & ~attacks_before_queens<E>();
        mobility<C>() += queen_mobility[cls][bit_count(f)];
        // A queen reaches at most eight men.
        v += queen_attack_bonus[cls][bit_count(men<E>() & a)];
        if ((cls == 1 || cls == 2) && (a & ~pawns<C>() & king_attacks[ek])) v += 12;

        const uint64_t fs = front_span<C>(sq);
        const uint64_t own_ahead = pawns<C>() & fs;
        const uint64_t their_file = pawns<E>() & file_mask[file];
        int k2 = 0;
        const int fd = std::abs(file - (ek & 7));
        if (!own_ahead && their_file) {
            v += 5;
            if (rooks<C>() & fs) v += 6;
            if (fd <= 2 && !(pe_doubled<E>(pawn_entry_ptr) & (1 << file))) {
                const uint64_t blockers = fs & men<E>() & ~square_bit(ek);
                if (!blockers) {
                    k2 = queen_halfopen_attack[fd];
                } else if (!(blockers & (blockers - 1))) {
                    // The attack through a lone blocker counts as far as we
                    // win the fight for its square.
                    const int b = attack_balance(lsb_index(blockers)) * sgn<C>();
                    k2 = b > 0 ? queen_halfopen_attack[fd] : queen_halfopen_attack[fd] >> std::min(-b, 31);
                } else {
                    k2 = queen_halfopen_attack[fd] / 4;
                }
            }
        } else if (!(pawns<C>() & file_mask[file]) && !their_file) {
            v += 3;
            if (!rooks<E>()) v += 6;
            if (rooks<C>() & fs) v += 13;
            k2 = (fs & men<E>() & ~square_bit(ek)) ? queen_halfopen_attack[fd] : queen_open_attack[fd];
        } else if (own_ahead) {
            if (fd <= 1 && !(own_ahead & (own_ahead - 1))) k2 = behind_pawn_points<C>(own_ahead);
        }
        king_attack<C>() += std::max(queen_tropism[distance[sq][ek]], k2);
        total += v;
    }
    return total;
}

}  // namespace

// Without the pieces a term is 0 and touches nothing: the test comes before
// the set-up of the out-of-line body.
int32_t eval_white_rooks() { return white_rooks ? rooks_of<W>() : 0; }
int32_t eval_black_rooks() { return black_rooks ? rooks_of<B>() : 0; }
int32_t eval_white_queens() { return white_queens ? queens_of<W>() : 0; }
int32_t eval_black_queens() { return black_queens ? queens_of<B>() : 0; }
