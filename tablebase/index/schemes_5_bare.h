// Index schemes of the five-man tables in which White has three men against
// the bare king. With White to move the white men are restricted; with Black
// to move White's pieces are free men and its pawns free pawns of the turned
// frame. The sum s of the white men, given the White king's frame, is shared
// with the six-man tables in which Black has one man more; the sums of the
// pieces serve the frames with and without pawns, so the tables with a white
// pawn take theirs with the pawn as one of the kinds.
#pragma once

#include "tablebase/index/scheme.h"

namespace tb_scheme {

template <int X, int, int, int>
struct KXXXK {
    // s reads the frame only through F.k1, F.k2, its call operator and E3F, so it works with both
    // PawnlessFrame and PawnFrame.
    template <class Frame>
    static u64 s(const Frame& F, const u32* W)
    {
        Restricted<X> R(F.k1, F.k2);
        u32 a = F(man<X>(W, 0)), b = F(man<X>(W, 1)), c = F(man<X>(W, 2));
        sort3(a, b, c);
        // After sort3 the three like men are combined as C3 of the highest, C2 of the middle and
        // the lowest itself, so their order in W does not matter.
        return E3F<X, X, X>(F) + C3(R.r(c)) + C2(R.r(b)) + R.r(a);
    }
    // w passes a temporary pawnless frame built with White's king first; the same s also serves
    // the six-man tables.
    static u64 w(const u32* W, const u32* B, u32, int32_t) { return s(PawnlessFrame(king(W), king(B)), W); }
    static u64 b(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(B), king(W));
        u32 a = F(man<X>(W, 0)), b = F(man<X>(W, 1)), c = F(man<X>(W, 2));
        sort3(a, b, c);
        // The three pieces are numbered by f against the kings only, and F.kp() is scaled by 37820
        // as in range_b; the C3 + C2 + f sum must stay below 37820.
        return u64(F.kp()) * 37820 + C3(f(c, F.k1, F.k2)) + C2(f(b, F.k1, F.k2)) + f(a, F.k1, F.k2);
    }
    static u64 range_w() { return T3L<X, X, X>(); }
    static u64 range_b() { return u64(tb_pawnless_pairs) * 37820; }
};

// X the single piece, Y the pair.
template <int X, int Y, int, int>
struct KXYYK {
    template <class Frame>
    static u64 s(const Frame& F, const u32* W)
    {
        Restricted<X> RX(F.k1, F.k2);
        Restricted<Y> RY(F.k1, F.k2);
        u32 a = F(man<Y>(W, 0)), b = F(man<Y>(W, 1));
        sort2(a, b);
        // The pair is the major digit and is scaled by RX.n(); the single piece X is added as the
        // minor digit.
        return E3F<X, Y, Y>(F) + (C2(RY.r(b)) + RY.r(a)) * RX.n() + RX.r(F(man<X>(W)));
    }
    static u64 w(const u32* W, const u32* B, u32, int32_t) { return s(PawnlessFrame(king(W), king(B)), W); }
    static u64 b(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(B), king(W));
        u32 x = F(man<X>(W));
        u32 a = F(man<Y>(W, 0)), b = F(man<Y>(W, 1));
        sort2(a, b);
        // x comes first, in radix 62, and the pair numbered against x follows with 1830 per value.
        // For example F.kp() = 1 and f(x) = 4 give a base of (62 + 4) × 1830 = 120780, to which
        // the pair part is added.
        return (u64(F.kp()) * 62 + f(x, F.k1, F.k2)) * 1830 + C2(f(b, x, F.k1, F.k2)) + f(a, x, F.k1, F.k2);
    }
    static u64 range_w() { return T3L<X, Y, Y>(); }
    static u64 range_b() { return u64(tb_pawnless_pairs) * 62 * 1830; }
};

// X the pair, Y the single piece.
template <int X, int Y, int, int>
struct KXXYK {
    template <class Frame>
    static u64 s(const Frame& F, const u32* W)
    {
        Restricted<X> RX(F.k1, F.k2);
        Restricted<Y> RY(F.k1, F.k2);
        u32 a = F(man<X>(W, 0)), b = F(man<X>(W, 1));
        sort2(a, b);
        // Here the pair is the major digit scaled by RY.n() and the single Y the minor one, the
        // reverse of KXYYK::s.
        return E3F<X, X, Y>(F) + (C2(RX.r(b)) + RX.r(a)) * RY.n() + RY.r(F(man<Y>(W)));
    }
    static u64 w(const u32* W, const u32* B, u32, int32_t) { return s(PawnlessFrame(king(W), king(B)), W); }
    static u64 b(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(B), king(W));
        u32 y = F(man<Y>(W));
        u32 a = F(man<X>(W, 0)), b = F(man<X>(W, 1));
        sort2(a, b);
        // With Black to move the pair, numbered against y, comes before y, and y, numbered against
        // the kings only, is the last base-62 digit.
        return (u64(F.kp()) * 1830 + C2(f(b, y, F.k1, F.k2)) + f(a, y, F.k1, F.k2)) * 62 + f(y, F.k1, F.k2);
    }
    static u64 range_w() { return T3L<X, X, Y>(); }
    static u64 range_b() { return u64(tb_pawnless_pairs) * 1830 * 62; }
};

template <int X, int Y, int Z, int>
struct KXYZK {
    template <class Frame>
    static u64 s(const Frame& F, const u32* W)
    {
        Restricted<X> RX(F.k1, F.k2);
        Restricted<Y> RY(F.k1, F.k2);
        Restricted<Z> RZ(F.k1, F.k2);
        return E3F<X, Y, Z>(F) + (RX.r(F(man<X>(W))) * RY.n() + RY.r(F(man<Y>(W)))) * RZ.n() +
               RZ.r(F(man<Z>(W)));
    }
    static u64 w(const u32* W, const u32* B, u32, int32_t) { return s(PawnlessFrame(king(W), king(B)), W); }
    static u64 b(const u32* W, const u32* B, u32, int32_t)
    {
        PawnlessFrame F(king(B), king(W));
        u32 x = F(man<X>(W)), y = F(man<Y>(W)), z = F(man<Z>(W));
        // Digits nest as F.kp(), then x (radix 62), y (61) and z (60), each numbered against the
        // men before it. For example 1, 2, 3, 4 give ((62 + 2) × 61 + 3) × 60 + 4 = 234424.
        return ((u64(F.kp()) * 62 + f(x, F.k1, F.k2)) * 61 + f(y, x, F.k1, F.k2)) * 60 + f(z, y, x, F.k1, F.k2);
    }
    static u64 range_w() { return T3L<X, Y, Z>(); }
    static u64 range_b() { return u64(tb_pawnless_pairs) * 62 * 61 * 60; }
};

template <int, int, int, int>
struct KPPPK {
    // KXXXK::s is a template over the frame, so calling it with kind tbP and a PawnFrame gives the
    // three-pawn sum the pawn tables need.
    static u64 s(const PawnFrame& F, const u32* W) { return KXXXK<tbP, 0, 0, 0>::s(F, W); }
    static u64 w(const u32* W, const u32* B, u32, int32_t inv) { return s(PawnFrame(king(W), king(B), inv), W); }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        // All three pawns are turned before sort3 for the reason given in KPPK's b: turning
        // reverses the order of squares on different ranks.
        Restricted<tbp> R(F.k1 ^ 56, F.k2 ^ 56);
        u32 a = F(man<tbP>(W, 0)) ^ 56, b = F(man<tbP>(W, 1)) ^ 56, c = F(man<tbP>(W, 2)) ^ 56;
        sort3(a, b, c);
        return E3<tbp, tbp, tbp>(F.kp_turned()) + C3(R.r(c)) + C2(R.r(b)) + R.r(a);
    }
    static u64 range_w() { return T3<tbP, tbP, tbP>(); }
    static u64 range_b() { return T3<tbp, tbp, tbp>(); }
};

template <int X, int, int, int>
struct KXPPK {
    static u64 s(const PawnFrame& F, const u32* W) { return KXYYK<X, tbP, 0, 0>::s(F, W); }
    static u64 w(const u32* W, const u32* B, u32, int32_t inv) { return s(PawnFrame(king(W), king(B), inv), W); }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<tbp> R(F.k1 ^ 56, F.k2 ^ 56);
        // p1 and p2 keep the plain squares for f, while a and b are turned copies used with R.
        u32 p1 = F(man<tbP>(W, 0)), p2 = F(man<tbP>(W, 1));
        u32 a = p1 ^ 56, b = p2 ^ 56;
        sort2(a, b);
        // The white piece is the base-60 digit, numbered against both unturned pawns and the
        // kings.
        return (E2<tbp, tbp>(F.kp_turned()) + C2(R.r(b)) + R.r(a)) * 60 + f(F(man<X>(W)), p1, p2, F.k1, F.k2);
    }
    static u64 range_w() { return T3<X, tbP, tbP>(); }
    static u64 range_b() { return T2<tbp, tbp>() * 60; }
};

template <int X, int, int, int>
struct KXXPK {
    // The pawn fills KXXYK's single-piece slot, so in this scheme the pawn is the minor digit
    // under the pair.
    static u64 s(const PawnFrame& F, const u32* W) { return KXXYK<X, tbP, 0, 0>::s(F, W); }
    static u64 w(const u32* W, const u32* B, u32, int32_t inv) { return s(PawnFrame(king(W), king(B), inv), W); }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<tbp> R(F.k1 ^ 56, F.k2 ^ 56);
        u32 P = F(man<tbP>(W));
        u32 a = F(man<X>(W, 0)), b = F(man<X>(W, 1));
        sort2(a, b);
        // P is turned for R but passed unturned to f, next to the plain kings; the pair gets 1830
        // per base value.
        return (E1<tbp>(F.kp_turned()) + R.r(P ^ 56)) * 1830 + C2(f(b, P, F.k1, F.k2)) + f(a, P, F.k1, F.k2);
    }
    static u64 range_w() { return T3<X, X, tbP>(); }
    static u64 range_b() { return T1<tbp>() * 1830; }
};

template <int X, int Y, int, int>
struct KXYPK {
    static u64 s(const PawnFrame& F, const u32* W) { return KXYZK<X, Y, tbP, 0>::s(F, W); }
    static u64 w(const u32* W, const u32* B, u32, int32_t inv) { return s(PawnFrame(king(W), king(B), inv), W); }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<tbp> R(F.k1 ^ 56, F.k2 ^ 56);
        u32 P = F(man<tbP>(W)), x = F(man<X>(W)), y = F(man<Y>(W));
        // The nesting mirrors KXYZK's b, with the restricted pawn replacing F.kp() × 62: x in
        // radix 61, then y in radix 60.
        return ((E1<tbp>(F.kp_turned()) + R.r(P ^ 56)) * 61 + f(x, P, F.k1, F.k2)) * 60 + f(y, P, x, F.k1, F.k2);
    }
    static u64 range_w() { return T3<X, Y, tbP>(); }
    static u64 range_b() { return T1<tbp>() * 61 * 60; }
};

} // namespace tb_scheme
