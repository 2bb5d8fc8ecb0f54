// Constant tables shared by every index function. Tablebase squares run
// a1 = 0 .. h8 = 63 (the engine square XOR 56); file = s & 7, rank = s >> 3.
#pragma once

#include <array>
#include <cstdint>

// The number of a king pair that no position uses (adjacent or equal kings,
// or a first king outside the normalised area).
inline constexpr int16_t tb_unused_pair = 4000;
inline constexpr int tb_pawn_pairs = 1806;
inline constexpr int tb_pawnless_pairs = 462;

namespace tb_detail {

constexpr int file_of(int s) { return s & 7; }
constexpr int rank_of(int s) { return s >> 3; }
constexpr int dist(int a, int b)
{
    int df = file_of(a) - file_of(b), dr = rank_of(a) - rank_of(b);
    if (df < 0) df = -df;
    if (dr < 0) dr = -dr;
    return df > dr ? df : dr;
}

template <class F>
constexpr std::array<int32_t, 64> square_table(F f)
{
    std::array<int32_t, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = f(s);
    return t;
}

template <class F>
constexpr std::array<uint8_t, 64> flag_table(F f)
{
    std::array<uint8_t, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = f(s) ? 1 : 0;
    return t;
}

using PairTable = std::array<std::array<int16_t, 64>, 64>;

// Used pairs are numbered k1-major, then k2, in ascending square order.
template <class F>
constexpr PairTable pair_table(F first_king_ok)
{
    PairTable t{};
    int16_t n = 0;
    for (int k1 = 0; k1 < 64; ++k1)
        for (int k2 = 0; k2 < 64; ++k2)
            t[k1][k2] = (dist(k1, k2) >= 2 && first_king_ok(k1, k2)) ? n++ : tb_unused_pair;
    return t;
}

} // namespace tb_detail

inline constexpr std::array<int32_t, 2> tb_invert = {0, 56};

inline constexpr auto tb_file_flip =
    tb_detail::square_table([](int s) { return tb_detail::file_of(s) >= 4 ? 7 : 0; });

inline constexpr auto tb_quadrant_flip = tb_detail::square_table(
    [](int s) { return (tb_detail::file_of(s) >= 4 ? 7 : 0) + (tb_detail::rank_of(s) >= 4 ? 56 : 0); });

inline constexpr auto tb_diag_flip =
    tb_detail::square_table([](int s) { return 8 * tb_detail::file_of(s) + tb_detail::rank_of(s); });

inline constexpr auto tb_triangle = tb_detail::flag_table(
    [](int s) { return tb_detail::rank_of(s) <= tb_detail::file_of(s) && tb_detail::file_of(s) <= 3; });

inline constexpr auto tb_off_diagonal =
    tb_detail::flag_table([](int s) { return tb_detail::file_of(s) != tb_detail::rank_of(s); });

inline constexpr auto tb_below_diagonal =
    tb_detail::flag_table([](int s) { return tb_detail::file_of(s) >= tb_detail::rank_of(s); });

// With pawns only the left-right mirror is free, so the first king is kept on
// files a to d.
inline constexpr tb_detail::PairTable tb_king_pairs_pawns =
    tb_detail::pair_table([](int k1, int) { return tb_detail::file_of(k1) <= 3; });

// Without pawns all eight symmetries are free: the first king goes into the
// a1-d1-d4 triangle and, on the diagonal, the second king on or below it.
inline constexpr tb_detail::PairTable tb_king_pairs_pawnless = tb_detail::pair_table([](int k1, int k2) {
    return tb_triangle[k1] && (tb_off_diagonal[k1] || tb_below_diagonal[k2]);
});
