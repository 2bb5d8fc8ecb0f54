// Index schemes of the three- and four-man tables.
//
// Each scheme is a struct template over the piece kinds of its tables (X, Y
// white pieces; x a black piece; unused kinds are 0) with the function of
// each side to move and the index range of each side.
#pragma once

#include "tablebase/index/scheme.h"

namespace tb_scheme {

// KPK has no piece kind of its own, so all four template parameters go unnamed; both sides index
// the same single white pawn, read from W.
template <int, int, int, int>
struct KPK {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        // The frame is built with White's king passed first, and inv is handed on to it; every
        // square used below goes through F, so the kings and the pawn are all read in one frame.
        PawnFrame F(king(W), king(B), inv);
        Restricted<tbP> P(F.k1, F.k2);
        // The value is E1<tbP>(F.kp()) plus P.r of the pawn; range_w gives T1<tbP> as the size of
        // this side's index.
        return E1<tbP>(F.kp()) + P.r(F(man<tbP>(W)));
    }
    // Black to move: the white pawn is counted as a free pawn in the turned
    // frame, where Black's king is the first king.
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        // XOR with 56 flips the three rank bits of a square numbered 8 × rank + file (the
        // numbering the ±8 steps and file_of elsewhere rely on), so the file stays and the rank is
        // mirrored. The pawn is turned the same way on the next line so that R sees all three men
        // in one frame.
        Restricted<tbp> P(F.k1 ^ 56, F.k2 ^ 56);
        return E1<tbp>(F.kp_turned()) + P.r(F(man<tbP>(W)) ^ 56);
    }
    static u64 range_w() { return T1<tbP>(); }
    static u64 range_b() { return T1<tbp>(); }
};

template <int X, int, int, int>
struct KXK {
    static u64 w(const u32* W, const u32* B, u32, int32_t)
    {
        // The pawnless frame takes no inv, which is why this struct leaves its last parameter
        // unnamed.
        PawnlessFrame F(king(W), king(B));
        Restricted<X> R(F.k1, F.k2);
        return E1L<X>(F.kp()) + R.r(F(man<X>(W)));
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(B), king(W));
        // With Black to move the white piece goes through f, not through a Restricted, and F.kp()
        // is scaled by 62, matching range_b = tb_pawnless_pairs × 62. For indices to stay
        // distinct, f must return below 62; for example F.kp() = 3 and f = 10 give 3 × 62 + 10 =
        // 196.
        return u64(F.kp()) * 62 + f(F(man<X>(W)), F.k1, F.k2);
    }
    static u64 range_w() { return T1L<X>(); }
    static u64 range_b() { return u64(tb_pawnless_pairs) * 62; }
};

template <int, int, int, int>
struct KPKp {
    static u64 w(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        u32 P = F(man<tbP>(W));
        // Positions without an en-passant capture fill the indices below T1<tbP> × 47; those with
        // one start at exactly that value, which is what ep_start_w returns.
        if (ep == no_ep) {
            Restricted<tbP> R(F.k1, F.k2);
            u32 p = F(man<tbP>(B));
            // The black pawn is the low base-47 digit, f(p, P) − 8, so that digit must lie in
            // 0..46. For example a base of 5 and f = 20 give 5 × 47 + 12 = 247.
            return (E1<tbP>(F.kp()) + R.r(P)) * 47 + f(p, P) - 8;
        }
        // The black pawn's square follows from the en-passant square.
        return T1<tbP>() * 47 + u64(F.kp()) * 14 + ep_code_white(P, F(ep));
    }
    static u64 b(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        u32 p = F(man<tbP>(B));
        if (ep == no_ep) {
            Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
            u32 P = F(man<tbP>(W));
            // Black's own pawn is the one passed through R, turned to match R's turned kings,
            // while the white pawn is numbered by f against the unturned p. The result has the
            // same base-47 shape as w.
            return (E1<tbP>(F.kp_turned()) + R.r(p ^ 56)) * 47 + f(P, p) - 8;
        }
        // In the en-passant branch the base uses F.kp() rather than kp_turned(), and the offset
        // T1<tbP> × 47 is the same for both sides, so ep_start_b equals ep_start_w.
        return T1<tbP>() * 47 + u64(F.kp()) * 14 + ep_code_black(p, F(ep));
    }
    // Each F.kp() value gets 14 en-passant entries after the T1<tbP> × 47 ordinary ones; range_b
    // returns range_w because both sides use the same layout and size.
    static u64 range_w() { return T1<tbP>() * 47 + u64(tb_pawn_pairs) * 14; }
    static u64 range_b() { return range_w(); }
    static u64 ep_start_w() { return T1<tbP>() * 47; }
    static u64 ep_start_b() { return T1<tbP>() * 47; }
};

template <int X, int, int, int>
struct KXKp {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> R(F.k1, F.k2);
        // The black pawn is appended as a base-48 digit, its square minus 8; for example a pawn on
        // square 20 adds 12. range_w is T1<X> × 48 to match.
        return (E1<X>(F.kp()) + R.r(F(man<X>(W)))) * 48 + F(man<tbP>(B)) - 8;
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        // Here the black pawn is the one passed through R, so R's kings are turned; the white
        // piece is left to f in the plain frame.
        Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
        u32 p = F(man<tbP>(B));
        // The white piece is the low base-61 digit, numbered by f against p and both kings;
        // range_b is T1<tbP> × 61, so f must return below 61.
        return (E1<tbP>(F.kp_turned()) + R.r(p ^ 56)) * 61 + f(F(man<X>(W)), p, F.k1, F.k2);
    }
    static u64 range_w() { return T1<X>() * 48; }
    static u64 range_b() { return T1<tbP>() * 61; }
};

template <int X, int x, int, int>
struct KXKx {
    static u64 w(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(W), king(B));
        Restricted<X> R(F.k1, F.k2);
        u32 a = F(man<X>(W));
        // The black piece is a base-61 digit numbered by f against a and the kings. a is read once
        // and used both in R.r and in f, so the two terms see the same square.
        return (E1L<X>(F.kp()) + R.r(a)) * 61 + f(F(man<x>(B)), a, F.k2, F.k1);
    }
    // For the symmetric tables this is the white-to-move formula with the
    // colours exchanged, which is how those tables are read for Black.
    static u64 b(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(B), king(W));
        Restricted<x> R(F.k1, F.k2);
        u32 a = F(man<x>(B));
        return (E1L<x>(F.kp()) + R.r(a)) * 61 + f(F(man<X>(W)), a, F.k1, F.k2);
    }
    // Each side's size depends only on the kind of that side's own piece, so range_w and range_b
    // differ when X and x differ.
    static u64 range_w() { return T1L<X>() * 61; }
    static u64 range_b() { return T1L<x>() * 61; }
};

template <int, int, int, int>
struct KPPK {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<tbP> R(F.k1, F.k2);
        u32 a = F(man<tbP>(W, 0)), b = F(man<tbP>(W, 1));
        // Sorting the two like pawns makes the index the same whichever of them is stored first in
        // W. R.r of the higher one goes through C2, and R.r of the lower one is added.
        sort2(a, b);
        return E2<tbP, tbP>(F.kp()) + C2(R.r(b)) + R.r(a);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<tbp> R(F.k1 ^ 56, F.k2 ^ 56);
        // The pawns are turned before sort2, because XOR with 56 reverses the order of squares on
        // different ranks. For example, squares 12 and 20 become 52 and 44, so the pawn that is
        // lower in the plain frame is higher once turned.
        u32 a = F(man<tbP>(W, 0)) ^ 56, b = F(man<tbP>(W, 1)) ^ 56;
        sort2(a, b);
        return E2<tbp, tbp>(F.kp_turned()) + C2(R.r(b)) + R.r(a);
    }
    static u64 range_w() { return T2<tbP, tbP>(); }
    static u64 range_b() { return T2<tbp, tbp>(); }
};

template <int X, int, int, int>
struct KXPK {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> RX(F.k1, F.k2);
        Restricted<tbP> RP(F.k1, F.k2);
        // The piece is the major digit, scaled by RP.n(), and the pawn the minor one; both are
        // added to E2<X, tbP>(F.kp()).
        return E2<X, tbP>(F.kp()) + RX.r(F(man<X>(W))) * RP.n() + RP.r(F(man<tbP>(W)));
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<tbp> R(F.k1 ^ 56, F.k2 ^ 56);
        // P is turned only where it meets R's turned kings; f gets it unturned, beside the
        // unturned F.k1 and F.k2.
        u32 P = F(man<tbP>(W));
        return (E1<tbp>(F.kp_turned()) + R.r(P ^ 56)) * 61 + f(F(man<X>(W)), P, F.k1, F.k2);
    }
    static u64 range_w() { return T2<X, tbP>(); }
    static u64 range_b() { return T1<tbp>() * 61; }
};

template <int X, int, int, int>
struct KXXK {
    static u64 w(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(W), king(B));
        Restricted<X> R(F.k1, F.k2);
        u32 a = F(man<X>(W, 0)), b = F(man<X>(W, 1));
        sort2(a, b);
        return E2L<X, X>(F.kp()) + C2(R.r(b)) + R.r(a);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(B), king(W));
        u32 a = F(man<X>(W, 0)), b = F(man<X>(W, 1));
        sort2(a, b);
        // Both pieces are numbered by f against the kings alone, the higher one through C2, and
        // F.kp() is scaled by 1891 as in range_b. So C2(f(b, …)) + f(a, …) must stay below 1891.
        return u64(F.kp()) * 1891 + C2(f(b, F.k1, F.k2)) + f(a, F.k1, F.k2);
    }
    static u64 range_w() { return T2L<X, X>(); }
    static u64 range_b() { return u64(tb_pawnless_pairs) * 1891; }
};

template <int X, int Y, int, int>
struct KXYK {
    static u64 w(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(W), king(B));
        Restricted<X> RX(F.k1, F.k2);
        Restricted<Y> RY(F.k1, F.k2);
        return E2L<X, Y>(F.kp()) + RX.r(F(man<X>(W))) * RY.n() + RY.r(F(man<Y>(W)));
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(B), king(W));
        u32 x = F(man<X>(W)), y = F(man<Y>(W));
        // Digits nest from the outside in: F.kp(), then x with radix 62, then y (numbered by f
        // against x as well) with radix 61. For example F.kp() = 2, f(x) = 5 and f(y) = 7 give (2
        // × 62 + 5) × 61 + 7 = 7876.
        return (u64(F.kp()) * 62 + f(x, F.k1, F.k2)) * 61 + f(y, x, F.k1, F.k2);
    }
    static u64 range_w() { return T2L<X, Y>(); }
    static u64 range_b() { return u64(tb_pawnless_pairs) * 62 * 61; }
};

} // namespace tb_scheme
