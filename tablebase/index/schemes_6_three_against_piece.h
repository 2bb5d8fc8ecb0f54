// Index schemes of the six-man tables in which White has three men and Black
// one piece. With White to move the white men are counted as against the bare
// king and the black piece is the last digit, free among the 59 squares the
// other men leave. With Black to move the black piece is the restricted man
// and the white men are free.
#pragma once

#include "tablebase/index/scheme.h"
#include "tablebase/index/schemes_5_bare.h"

namespace tb_scheme {

// Template kinds: the white pieces (X, Y, Z), then the black piece x.

template <int X, int x, int, int>
struct KXXXKx {
    static u64 w(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(W), king(B));
        u64 S = KXXXK<X, 0, 0, 0>::s(F, W);
        return S * 59 + f(F(man<x>(B)), F(man<X>(W, 0)), F(man<X>(W, 1)), F(man<X>(W, 2)), F.k1, F.k2);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(B), king(W));
        Restricted<x> R(F.k1, F.k2);
        u32 z = F(man<x>(B));
        u32 a = F(man<X>(W, 0)), b = F(man<X>(W, 1)), c = F(man<X>(W, 2));
        sort3(a, b, c);
        u64 A = E1L<x>(F.kp()) + R.r(z);
        return A * 35990 + C3(f(c, z, F.k1, F.k2)) + C2(f(b, z, F.k1, F.k2)) + f(a, z, F.k1, F.k2);
    }
    static u64 range_w() { return T3L<X, X, X>() * 59; }
    static u64 range_b() { return T1L<x>() * 35990; }
};

// X the single piece, Y the pair.
template <int X, int Y, int x, int>
struct KXYYKx {
    static u64 w(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(W), king(B));
        u64 S = KXYYK<X, Y, 0, 0>::s(F, W);
        return S * 59 + f(F(man<x>(B)), F(man<X>(W)), F(man<Y>(W, 0)), F(man<Y>(W, 1)), F.k1, F.k2);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(B), king(W));
        Restricted<x> R(F.k1, F.k2);
        u32 z = F(man<x>(B)), s = F(man<X>(W));
        u32 a = F(man<Y>(W, 0)), b = F(man<Y>(W, 1));
        sort2(a, b);
        u64 A = E1L<x>(F.kp()) + R.r(z);
        // The single piece leads; the pair counts it below them.
        return (A * 61 + f(s, z, F.k1, F.k2)) * 1770 + C2(f(b, s, z, F.k1, F.k2)) + f(a, s, z, F.k1, F.k2);
    }
    static u64 range_w() { return T3L<X, Y, Y>() * 59; }
    static u64 range_b() { return T1L<x>() * 107970; }
};

// X the pair, Y the single piece.
template <int X, int Y, int x, int>
struct KXXYKx {
    static u64 w(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(W), king(B));
        u64 S = KXXYK<X, Y, 0, 0>::s(F, W);
        return S * 59 + f(F(man<x>(B)), F(man<X>(W, 0)), F(man<X>(W, 1)), F(man<Y>(W)), F.k1, F.k2);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(B), king(W));
        Restricted<x> R(F.k1, F.k2);
        u32 z = F(man<x>(B)), y = F(man<Y>(W));
        u32 a = F(man<X>(W, 0)), b = F(man<X>(W, 1));
        sort2(a, b);
        u64 A = E1L<x>(F.kp()) + R.r(z);
        // The pair leads, counting the single piece below it; the single piece
        // comes last among 61.
        return (A * 1770 + C2(f(b, y, z, F.k1, F.k2)) + f(a, y, z, F.k1, F.k2)) * 61 + f(y, z, F.k1, F.k2);
    }
    static u64 range_w() { return T3L<X, X, Y>() * 59; }
    static u64 range_b() { return T1L<x>() * 107970; }
};

template <int X, int Y, int Z, int x>
struct KXYZKx {
    static u64 w(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(W), king(B));
        u64 S = KXYZK<X, Y, Z, 0>::s(F, W);
        return S * 59 + f(F(man<x>(B)), F(man<X>(W)), F(man<Y>(W)), F(man<Z>(W)), F.k1, F.k2);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(B), king(W));
        Restricted<x> R(F.k1, F.k2);
        u32 z = F(man<x>(B)), a = F(man<X>(W)), b = F(man<Y>(W)), c = F(man<Z>(W));
        u64 A = E1L<x>(F.kp()) + R.r(z);
        return A * 215940 + f(a, z, F.k1, F.k2) * 3540 + f(b, z, a, F.k1, F.k2) * 59 + f(c, z, a, b, F.k1, F.k2);
    }
    static u64 range_w() { return T3L<X, Y, Z>() * 59; }
    static u64 range_b() { return T1L<x>() * 215940; }
};

template <int x, int, int, int>
struct KPPPKx {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        u64 S = KPPPK<0, 0, 0, 0>::s(F, W);
        return S * 59 + f(F(man<x>(B)), F(man<tbP>(W, 0)), F(man<tbP>(W, 1)), F(man<tbP>(W, 2)), F.k1, F.k2);
    }
    // The pawns are numbered on the 48 pawn squares, whatever the other men.
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<x> R(F.k1, F.k2);
        u32 a = F(man<tbP>(W, 0)), b = F(man<tbP>(W, 1)), c = F(man<tbP>(W, 2));
        sort3(a, b, c);
        u64 A = E1<x>(F.kp()) + R.r(F(man<x>(B)));
        return A * 17296 + C3(u64(c) - 8) + C2(u64(b) - 8) + (a - 8);
    }
    static u64 range_w() { return T3<tbP, tbP, tbP>() * 59; }
    static u64 range_b() { return T1<x>() * 17296; }
};

template <int X, int x, int, int>
struct KXPPKx {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        u64 S = KXPPK<X, 0, 0, 0>::s(F, W);
        return S * 59 + f(F(man<x>(B)), F(man<tbP>(W, 0)), F(man<tbP>(W, 1)), F(man<X>(W)), F.k1, F.k2);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<x> R(F.k1, F.k2);
        u32 z = F(man<x>(B));
        u32 lo = F(man<tbP>(W, 0)), hi = F(man<tbP>(W, 1));
        sort2(lo, hi);
        u64 A = E1<x>(F.kp()) + R.r(z);
        return A * 66552 + f(F(man<X>(W)), lo, hi, z, F.k1, F.k2) * 1128 + C2(u64(hi) - 8) + (lo - 8);
    }
    static u64 range_w() { return T3<X, tbP, tbP>() * 59; }
    static u64 range_b() { return T1<x>() * 66552; }
};

template <int X, int x, int, int>
struct KXXPKx {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        u64 S = KXXPK<X, 0, 0, 0>::s(F, W);
        return S * 59 + f(F(man<x>(B)), F(man<tbP>(W)), F(man<X>(W, 0)), F(man<X>(W, 1)), F.k1, F.k2);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<x> R(F.k1, F.k2);
        u32 z = F(man<x>(B)), p = F(man<tbP>(W));
        u32 lo = F(man<X>(W, 0)), hi = F(man<X>(W, 1));
        sort2(lo, hi);
        u64 A = E1<x>(F.kp()) + R.r(z);
        // Each of the pair counts the four other squares, not its partner.
        return A * 84960 + 48 * (C2(f(hi, z, p, F.k1, F.k2)) + f(lo, z, p, F.k1, F.k2)) + (p - 8);
    }
    static u64 range_w() { return T3<X, X, tbP>() * 59; }
    static u64 range_b() { return T1<x>() * 84960; }
};

template <int X, int Y, int x, int>
struct KXYPKx {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        u64 S = KXYPK<X, Y, 0, 0>::s(F, W);
        return S * 59 + f(F(man<x>(B)), F(man<tbP>(W)), F(man<X>(W)), F(man<Y>(W)), F.k1, F.k2);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<x> R(F.k1, F.k2);
        u32 z = F(man<x>(B)), p = F(man<tbP>(W)), a = F(man<X>(W)), b = F(man<Y>(W));
        u64 A = E1<x>(F.kp()) + R.r(z);
        return A * 169920 + 48 * (59 * f(a, p, z, F.k1, F.k2) + f(b, p, a, z, F.k1, F.k2)) + (p - 8);
    }
    static u64 range_w() { return T3<X, Y, tbP>() * 59; }
    static u64 range_b() { return T1<x>() * 169920; }
};

} // namespace tb_scheme
