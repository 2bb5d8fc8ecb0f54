// Building blocks of the index schemes. Every scheme is one struct template,
// parametrised by the piece kinds of its tables, with a function per side to
// move; the pieces here keep each formula close to its written form.
//
// The arithmetic is 64-bit throughout. For the positions a table holds this
// gives the same numbers as the narrower sums a file's layout was defined
// with (no 32-bit step of a legal position wraps), and it leaves no width to
// get wrong in the six-man schemes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "tablebase/index/enumeration.h"
#include "tablebase/index/index_functions.h"
#include "tablebase/index/tb_tables.h"

namespace tb_scheme {

using u64 = uint64_t;
using u32 = uint32_t;

inline constexpr u32 no_ep = 127;
inline constexpr int king_slot = 15;

// Slot of the first man of an enumeration kind in the square arrays.
constexpr int slot_of(int kind) { return kind <= tbP ? 0 : 3 * (kind - 1); }

// Squares come from the probe's bitboards; masking keeps any other input on
// the board, so that no table lookup can leave its array.
inline u32 sq(const u32* men, int slot) { return men[slot] & 63; }
inline u32 king(const u32* men) { return sq(men, king_slot); }
template <int Kind>
inline u32 man(const u32* men, int i = 0) { return sq(men, slot_of(Kind) + i); }

constexpr u64 C2(u64 n) { return n * (n - 1) / 2; }
constexpr u64 C3(u64 n) { return n * (n - 1) * (n - 2) / 6; }
constexpr u32 file_of(u32 s) { return s & 7; }

inline void sort2(u32& a, u32& b)
{
    if (a > b) std::swap(a, b);
}
inline void sort3(u32& a, u32& b, u32& c)
{
    sort2(a, b);
    sort2(b, c);
    sort2(a, b);
}

// Free number: the square less the number of the given occupied squares below it.
template <class... O>
inline u64 f(u32 s, O... o)
{
    return s - ((s > static_cast<u32>(o) ? 1u : 0u) + ... + 0u);
}

// A king pair of an unused placement (adjacent kings) is clamped onto the
// sentinel after the last pair, so a base lookup never leaves its array.
inline u64 base(const u32* bases, int kp, int pairs) { return bases[std::min(kp, pairs)]; }

template <int A>
inline u64 E1(int kp) { return base(tb_enum1[A], kp, tb_pawn_pairs); }
template <int A, int B>
inline u64 E2(int kp)
{
    static_assert(A >= B);
    return base(tb_enum2[A][B], kp, tb_pawn_pairs);
}
template <int A, int B, int C>
inline u64 E3(int kp)
{
    static_assert(A >= B && B >= C);
    return base(tb_enum3[A][B][C], kp, tb_pawn_pairs);
}
template <int A>
inline u64 E1L(int kp) { return base(tb_enum1_pawnless[A], kp, tb_pawnless_pairs); }
template <int A, int B>
inline u64 E2L(int kp)
{
    static_assert(A >= B);
    return base(tb_enum2_pawnless[A][B], kp, tb_pawnless_pairs);
}
template <int A, int B, int C>
inline u64 E3L(int kp)
{
    static_assert(A >= B && B >= C);
    return base(tb_enum3_pawnless[A][B][C], kp, tb_pawnless_pairs);
}

template <int A> inline u64 T1() { return tb_enum1_total[A]; }
template <int A, int B> inline u64 T2() { return tb_enum2_total[A][B]; }
template <int A, int B, int C> inline u64 T3() { return tb_enum3_total[A][B][C]; }
template <int A> inline u64 T1L() { return tb_enum1_pawnless_total[A]; }
template <int A, int B> inline u64 T2L() { return tb_enum2_pawnless_total[A][B]; }
template <int A, int B, int C> inline u64 T3L() { return tb_enum3_pawnless_total[A][B][C]; }

// Frame of a table with pawns: files mirrored so that the mover's king K1
// stands on files a to d, the board turned upside down for invert 1.
struct PawnFrame {
    static constexpr bool pawns = true;
    u32 m, k1, k2;
    PawnFrame(u32 K1, u32 K2, int32_t invert)
        : m(static_cast<u32>(tb_file_flip[K1] ^ tb_invert[invert & 1])), k1(K1 ^ m), k2(K2 ^ m)
    {
    }
    u32 operator()(u32 s) const { return s ^ m; }
    int kp() const { return tb_king_pairs_pawns[k1][k2]; }
    // The turned frame, in which Black's pawns move up the board.
    int kp_turned() const { return tb_king_pairs_pawns[k1 ^ 56][k2 ^ 56]; }
};

// Frame of a pawnless table: the mover's king brought into the a1-d1-d4
// triangle and, when it stands on the diagonal, the other king on or below it.
struct PawnlessFrame {
    static constexpr bool pawns = false;
    u32 m;
    bool flip;
    u32 k1, k2;
    PawnlessFrame(u32 K1, u32 K2)
    {
        m = static_cast<u32>(tb_quadrant_flip[K1]);
        u32 a = K1 ^ m, b = K2 ^ m;
        flip = !(tb_triangle[a] && (tb_below_diagonal[b] || tb_off_diagonal[a]));
        k1 = (*this)(K1);
        k2 = (*this)(K2);
    }
    u32 operator()(u32 s) const
    {
        s ^= m;
        return flip ? static_cast<u32>(tb_diag_flip[s]) : s;
    }
    int kp() const { return tb_king_pairs_pawnless[k1][k2]; }
};

// Base of three restricted men for the frame's king pair: a sum of men
// written once serves the frames with and without pawns.
template <int A, int B, int C, class Frame>
inline u64 E3F(const Frame& F)
{
    if constexpr (Frame::pawns) return E3<A, B, C>(F.kp());
    else return E3L<A, B, C>(F.kp());
}

// Restricted man of a kind: numbered among the squares allowed beside the
// other king k2, less the mover's king k1 when that square counts among them.
template <int Kind>
struct Restricted {
    const uint8_t* row;
    u32 k1, g, count;
    Restricted(u32 k1_, u32 k2) : row(tb_enum_sq[Kind] + 64 * k2), k1(k1_)
    {
        // Bishops, rooks and queens can never be kept off the first king's
        // square: the kings never touch.
        g = Kind >= tbB ? 1u : (row[k1] < 255 ? 1u : 0u);
        count = tb_enum_sq_count[Kind][k2] - g;
    }
    u64 r(u32 s) const { return u64(row[s]) - (g & (s > k1 ? 1u : 0u)); }
    u64 n() const { return count; }
};

// En-passant code: file(e) when the capturer stands on the file toward h,
// file(e) + 6 when it stands on the file toward a.
inline u64 ep_code_white(u32 v, u32 e) { return v == e - 7 ? file_of(v) - 1 : file_of(v) + 7; }
inline u64 ep_code_black(u32 v, u32 e) { return v == e + 9 ? file_of(v) - 1 : file_of(v) + 7; }

} // namespace tb_scheme
