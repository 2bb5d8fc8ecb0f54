// Index schemes of the five-man tables with men on both sides: two pieces
// against a piece, pawn and man against a piece, two pieces against a pawn,
// pawn and man against a pawn.
#pragma once

#include "tablebase/index/scheme.h"

namespace tb_scheme {

// Template kinds: the white pieces (X, then Y), then the black piece Z.

template <int X, int Z, int, int>
struct KXXKx {
    static u64 w(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(W), king(B));
        Restricted<X> R(F.k1, F.k2);
        u32 lo = F(man<X>(W, 0)), hi = F(man<X>(W, 1));
        sort2(lo, hi);
        // The white pair is numbered as in KXXK's w, then scaled by 60. The black piece becomes
        // the base-60 digit, numbered by f against both white pieces and both kings; range_w is
        // T2L<X, X> × 60 to match.
        return (E2L<X, X>(F.kp()) + C2(R.r(hi)) + R.r(lo)) * 60 + f(F(man<Z>(B)), lo, hi, F.k1, F.k2);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(B), king(W));
        // With Black to move only the black piece goes through a Restricted; the white pair is
        // left to f.
        Restricted<Z> R(F.k1, F.k2);
        u32 z = F(man<Z>(B));
        // The white pieces are sorted so that their number does not depend on which of them is
        // stored first in W.
        u32 lo = F(man<X>(W, 0)), hi = F(man<X>(W, 1));
        sort2(lo, hi);
        // The free number of hi does not count lo.
        return (E1L<Z>(F.kp()) + R.r(z)) * 1830 + C2(f(hi, z, F.k1, F.k2)) + f(lo, z, F.k1, F.k2);
    }
    static u64 range_w() { return T2L<X, X>() * 60; }
    static u64 range_b() { return T1L<Z>() * 1830; }
};

template <int X, int Y, int Z, int>
struct KXYKx {
    static u64 w(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(W), king(B));
        Restricted<X> RX(F.k1, F.k2);
        Restricted<Y> RY(F.k1, F.k2);
        u32 x = F(man<X>(W)), y = F(man<Y>(W));
        // The black piece is numbered by f against y, then x, then the kings, and is the base-60
        // digit below the white pair's number.
        return (E2L<X, Y>(F.kp()) + RX.r(x) * RY.n() + RY.r(y)) * 60 + f(F(man<Z>(B)), y, x, F.k1, F.k2);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(B), king(W));
        Restricted<Z> R(F.k1, F.k2);
        u32 z = F(man<Z>(B)), x = F(man<X>(W)), y = F(man<Y>(W));
        // z goes through R; x is a base-61 digit numbered against z and the kings, and y a base-60
        // digit numbered against z, x and the kings. 61 × 60 = 3660 is the multiplier in range_b.
        // For example a base of 4, f(x) = 10 and f(y) = 3 give (4 × 61 + 10) × 60 + 3 = 15243.
        return ((E1L<Z>(F.kp()) + R.r(z)) * 61 + f(x, z, F.k1, F.k2)) * 60 + f(y, z, x, F.k1, F.k2);
    }
    static u64 range_w() { return T2L<X, Y>() * 60; }
    static u64 range_b() { return T1L<Z>() * 3660; }
};

template <int Z, int, int, int>
struct KPPKx {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<tbP> R(F.k1, F.k2);
        u32 lo = F(man<tbP>(W, 0)), hi = F(man<tbP>(W, 1));
        sort2(lo, hi);
        return (E2<tbP, tbP>(F.kp()) + C2(R.r(hi)) + R.r(lo)) * 60 + f(F(man<Z>(B)), lo, hi, F.k1, F.k2);
    }
    // The white pawns are numbered on the 48 pawn squares, without turning.
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<Z> R(F.k1, F.k2);
        u32 lo = F(man<tbP>(W, 0)), hi = F(man<tbP>(W, 1));
        sort2(lo, hi);
        // The pawns are numbered by their squares minus 8, the higher one through C2, with hi
        // widened to u64 before the subtraction. The base E1<Z> + R.r is scaled by 1128, as
        // range_b shows, so the pawn part must stay below 1128.
        return (E1<Z>(F.kp()) + R.r(F(man<Z>(B)))) * 1128 + C2(u64(hi) - 8) + (lo - 8);
    }
    static u64 range_w() { return T2<tbP, tbP>() * 60; }
    static u64 range_b() { return T1<Z>() * 1128; }
};

template <int X, int Z, int, int>
struct KXPKx {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> RX(F.k1, F.k2);
        Restricted<tbP> RP(F.k1, F.k2);
        u32 x = F(man<X>(W)), u = F(man<tbP>(W));
        // The black piece, numbered by f against u, x and the kings, is the base-60 digit under
        // the white piece and pawn; range_w is T2<X, tbP> × 60.
        return (E2<X, tbP>(F.kp()) + RX.r(x) * RP.n() + RP.r(u)) * 60 + f(F(man<Z>(B)), u, x, F.k1, F.k2);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<Z> R(F.k1, F.k2);
        u32 z = F(man<Z>(B)), x = F(man<X>(W)), u = F(man<tbP>(W));
        // The white pawn is the last digit, its square minus 8 in base 48. Above it, x is a
        // base-60 digit numbered against z, the pawn and the kings. 60 × 48 = 2880 is range_b's
        // multiplier.
        return ((E1<Z>(F.kp()) + R.r(z)) * 60 + f(x, z, u, F.k1, F.k2)) * 48 + (u - 8);
    }
    static u64 range_w() { return T2<X, tbP>() * 60; }
    static u64 range_b() { return T1<Z>() * 2880; }
};

template <int X, int, int, int>
struct KXXKp {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> R(F.k1, F.k2);
        u32 lo = F(man<X>(W, 0)), hi = F(man<X>(W, 1));
        sort2(lo, hi);
        // The black pawn, square minus 8, is the base-48 digit below the white pair; range_w is
        // T2<X, X> × 48.
        return (E2<X, X>(F.kp()) + C2(R.r(hi)) + R.r(lo)) * 48 + (F(man<tbP>(B)) - 8);
    }
    // The black pawn is restricted in the turned frame; the pieces are free
    // men among the normalised squares.
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        // Only the kings given to R are turned; the same kings are passed unturned to f on the
        // return line.
        Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
        u32 p = F(man<tbP>(B));
        u32 lo = F(man<X>(W, 0)), hi = F(man<X>(W, 1));
        sort2(lo, hi);
        // p goes through R turned but is passed unturned to f beside the plain kings; the pair
        // part is scaled into 1830 per base value, as in range_b.
        return (E1<tbP>(F.kp_turned()) + R.r(p ^ 56)) * 1830 + C2(f(hi, p, F.k1, F.k2)) + f(lo, p, F.k1, F.k2);
    }
    static u64 range_w() { return T2<X, X>() * 48; }
    static u64 range_b() { return T1<tbP>() * 1830; }
};

template <int X, int Y, int, int>
struct KXYKp {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> RX(F.k1, F.k2);
        Restricted<Y> RY(F.k1, F.k2);
        return (E2<X, Y>(F.kp()) + RX.r(F(man<X>(W))) * RY.n() + RY.r(F(man<Y>(W)))) * 48 +
               (F(man<tbP>(B)) - 8);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
        u32 p = F(man<tbP>(B)), x = F(man<X>(W)), y = F(man<Y>(W));
        // The nesting matches range_b's 3660 = 61 × 60: x in radix 61 against p and the kings,
        // then y in radix 60 against p, x and the kings.
        return ((E1<tbP>(F.kp_turned()) + R.r(p ^ 56)) * 61 + f(x, p, F.k1, F.k2)) * 60 + f(y, p, x, F.k1, F.k2);
    }
    static u64 range_w() { return T2<X, Y>() * 48; }
    static u64 range_b() { return T1<tbP>() * 3660; }
};

template <int, int, int, int>
struct KPPKp {
    static u64 w(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        u32 lo = F(man<tbP>(W, 0)), hi = F(man<tbP>(W, 1)), p = F(man<tbP>(B));
        sort2(lo, hi);
        if (ep == no_ep) {
            Restricted<tbP> R(F.k1, F.k2);
            // Ordinary positions use base 46, with the black pawn numbered by f against both white
            // pawns, minus 8.
            return (E2<tbP, tbP>(F.kp()) + C2(R.r(hi)) + R.r(lo)) * 46 + f(p, lo, hi) - 8;
        }
        // The en-passant square is mapped through F like every other square, so the steps e − 7, e
        // − 9 and e ± 8 below are taken in the frame.
        u32 e = F(ep);
        // With a pawn on each side of the moved pawn, the one toward a captures.
        bool lo_captures = (lo == e - 7 && file_of(lo) != 0) || (lo == e - 9 && file_of(lo) != 7);
        // v is the capturing pawn and o the other one. For example, with e = 44 and lo = 37 = e −
        // 7 on file 5, lo captures. With lo = 30, lo is neither 37 nor 35, so hi is taken.
        u32 v = lo_captures ? lo : hi, o = lo_captures ? hi : lo;
        // The en-passant block starts at T2<tbP, tbP> × 46, equal to ep_start_w, with 616 entries
        // per F.kp() value. Since the digit is multiplied by 14, f(o, …) − 8 must stay below 616 /
        // 14 = 44.
        return T2<tbP, tbP>() * 46 + u64(F.kp()) * 616 + (f(o, v, e + 8, e, p) - 8) * 14 + ep_code_white(v, e);
    }
    static u64 b(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        u32 lo = F(man<tbP>(W, 0)), hi = F(man<tbP>(W, 1)), p = F(man<tbP>(B));
        sort2(lo, hi);
        if (ep == no_ep) {
            Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
            // Black's ordinary part has 1081 entries per base value: the white pawns, numbered by
            // f against p minus 8, with the higher one through C2.
            return (E1<tbP>(F.kp_turned()) + R.r(p ^ 56)) * 1081 + C2(f(hi, p) - 8) + (f(lo, p) - 8);
        }
        u32 e = F(ep);
        // d is the white pawn that has just moved, found on e + 8; if lo is not on e + 8, hi is
        // taken as that pawn.
        u32 d = lo == e + 8 ? lo : hi, o = lo == e + 8 ? hi : lo;
        // The other pawn o is numbered against d, e − 8, e and p; the layout below ep_start_b is
        // 616 per F.kp() value, the same as in w.
        return T1<tbP>() * 1081 + u64(F.kp()) * 616 + (f(o, d, e - 8, e, p) - 8) * 14 + ep_code_black(p, e);
    }
    static u64 range_w() { return ep_start_w() + u64(tb_pawn_pairs) * 616; }
    static u64 range_b() { return ep_start_b() + u64(tb_pawn_pairs) * 616; }
    static u64 ep_start_w() { return T2<tbP, tbP>() * 46; }
    static u64 ep_start_b() { return T1<tbP>() * 1081; }
};

template <int X, int, int, int>
struct KXPKp {
    static u64 w(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> RX(F.k1, F.k2);
        u32 x = F(man<X>(W)), u = F(man<tbP>(W));
        if (ep == no_ep) {
            Restricted<tbP> RP(F.k1, F.k2);
            // Ordinary positions add the black pawn as a base-47 digit, f against the white pawn,
            // minus 8; ep_start_w is T2<X, tbP> × 47.
            return (E2<X, tbP>(F.kp()) + RX.r(x) * RP.n() + RP.r(u)) * 47 + f(F(man<tbP>(B)), u) - 8;
        }
        // The pawns enter only through the en-passant code.
        return T2<X, tbP>() * 47 + (E1<X>(F.kp()) + RX.r(x)) * 14 + ep_code_white(u, F(ep));
    }
    static u64 b(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        u32 x = F(man<X>(W)), u = F(man<tbP>(W)), p = F(man<tbP>(B));
        if (ep == no_ep) {
            Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
            // Without en passant the nesting is R.r of p, then x in radix 60, then the white pawn
            // in radix 47; 60 × 47 = 2820 is the offset multiplier in ep_start_b.
            return ((E1<tbP>(F.kp_turned()) + R.r(p ^ 56)) * 60 + f(x, p, u, F.k1, F.k2)) * 47 + f(u, p) - 8;
        }
        u32 e = F(ep);
        // In the en-passant part x is numbered by f against e − 8, e, p, u and the kings in radix
        // 58, under F.kp(); the black pawn is covered by ep_code_black.
        return T1<tbP>() * 2820 + (u64(F.kp()) * 58 + f(x, e - 8, e, p, u, F.k1, F.k2)) * 14 + ep_code_black(p, e);
    }
    // White's en-passant part numbers only the piece with E1<X>, so its size is T1<X> × 14, not
    // tb_pawn_pairs × 58 × 14 as for Black.
    static u64 range_w() { return ep_start_w() + T1<X>() * 14; }
    static u64 range_b() { return ep_start_b() + u64(tb_pawn_pairs) * 58 * 14; }
    static u64 ep_start_w() { return T2<X, tbP>() * 47; }
    static u64 ep_start_b() { return T1<tbP>() * 2820; }
};

} // namespace tb_scheme
