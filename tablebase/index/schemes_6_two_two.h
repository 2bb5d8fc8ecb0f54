// Index schemes of the six-man tables in which each side has two men besides
// its king.
#pragma once

#include "tablebase/index/scheme.h"

namespace tb_scheme {

// Pawnless, two pieces each: the mover's pair restricted (an alike pair as an
// unordered pair, an unlike one with the higher kind leading), the other pair
// free among the 60 squares the four men leave.
template <int A, int B>
inline u64 mover_pair_pawnless(const PawnlessFrame& F, const u32* men)
{
    Restricted<A> RA(F.k1, F.k2);
    if constexpr (A == B) {
        u32 lo = F(man<A>(men, 0)), hi = F(man<A>(men, 1));
        sort2(lo, hi);
        return E2L<A, A>(F.kp()) + C2(RA.r(hi)) + RA.r(lo);
    } else {
        Restricted<B> RB(F.k1, F.k2);
        return E2L<A, B>(F.kp()) + RA.r(F(man<A>(men))) * RB.n() + RB.r(F(man<B>(men)));
    }
}

template <int MA, int MB, int OA, int OB>
inline u64 two_against_two_pawnless(const u32* mover, const u32* other)
{
    PawnlessFrame F(king(mover), king(other));
    u32 ma = F(man<MA>(mover, 0)), mb = F(man<MB>(mover, MA == MB ? 1 : 0));
    u64 A = mover_pair_pawnless<MA, MB>(F, mover);
    if constexpr (OA == OB) {
        u32 lo = F(man<OA>(other, 0)), hi = F(man<OA>(other, 1));
        sort2(lo, hi);
        // The free number of hi does not count lo.
        return A * 1770 + C2(f(hi, F.k1, F.k2, ma, mb)) + f(lo, F.k1, F.k2, ma, mb);
    } else {
        u32 x = F(man<OA>(other)), y = F(man<OB>(other));
        return A * 3540 + f(x, F.k1, F.k2, ma, mb) * 59 + f(y, F.k1, F.k2, ma, mb, x);
    }
}

template <int X, int Y, int x, int y>
struct TwoAgainstTwoPawnless {
    static u64 w(const u32* W, const u32* B, u32, int32_t) { return two_against_two_pawnless<X, Y, x, y>(W, B); }
    static u64 b(const u32* W, const u32* B, u32, int32_t) { return two_against_two_pawnless<x, y, X, Y>(B, W); }
    static u64 range_w() { return tb_enum2_pawnless_total[X][Y] * u64(x == y ? 1770 : 3540); }
    static u64 range_b() { return tb_enum2_pawnless_total[x][y] * u64(X == Y ? 1770 : 3540); }
};

template <int X, int x, int, int>
struct KXXKxx : TwoAgainstTwoPawnless<X, X, x, x> {};
template <int X, int Y, int x, int y>
struct KXYKxy : TwoAgainstTwoPawnless<X, Y, x, y> {};
template <int X, int Y, int x, int>
struct KXYKxx : TwoAgainstTwoPawnless<X, Y, x, x> {};
template <int X, int x, int y, int>
struct KXXKxy : TwoAgainstTwoPawnless<X, X, x, y> {};

// A white piece and pawn against two unlike black pieces (x the higher).
template <int X, int x, int y, int>
struct KXPKxy {
    // The lower black kind leads among the free men.
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> RX(F.k1, F.k2);
        Restricted<tbP> RP(F.k1, F.k2);
        u32 a = F(man<X>(W)), u = F(man<tbP>(W)), hi = F(man<x>(B)), lo = F(man<y>(B));
        u64 A = E2<X, tbP>(F.kp()) + RX.r(a) * RP.n() + RP.r(u);
        return A * 3540 + f(lo, F.k2, u, a, F.k1) * 59 + f(hi, F.k2, u, a, F.k1, lo);
    }
    // Nothing is turned: the black pieces are counted on the normalised squares.
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<x> Rx(F.k1, F.k2);
        Restricted<y> Ry(F.k1, F.k2);
        u32 hi = F(man<x>(B)), lo = F(man<y>(B)), u = F(man<tbP>(W));
        u64 A = E2<x, y>(F.kp()) + Rx.r(hi) * Ry.n() + Ry.r(lo);
        return A * 2832 + (u64(u) - 8) * 59 + f(F(man<X>(W)), F.k1, F.k2, lo, hi, u);
    }
    static u64 range_w() { return T2<X, tbP>() * 3540; }
    static u64 range_b() { return T2<x, y>() * 2832; }
};

// Two pawns against two pawns. Black to move reads the White-to-move form
// with the colours exchanged and the board turned.
template <int, int, int, int>
struct KPPKpp {
    static u64 w(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        u32 lo = F(man<tbP>(W, 0)), hi = F(man<tbP>(W, 1));
        u32 p0 = F(man<tbP>(B, 0)), p1 = F(man<tbP>(B, 1));
        sort2(lo, hi);
        if (ep == no_ep) {
            Restricted<tbP> R(F.k1, F.k2);
            u32 b0 = p0, b1 = p1;
            sort2(b0, b1);
            return (E2<tbP, tbP>(F.kp()) + C2(R.r(hi)) + R.r(lo)) * 1035 + C2(f(b1, lo, hi) - 8) + f(b0, lo, hi) - 8;
        }
        u32 e = F(ep);
        u32 d = p1 == e - 8 ? p1 : p0, o = p1 == e - 8 ? p0 : p1;
        // With a pawn on each side of the moved pawn, the one toward a captures.
        bool lo_captures = (lo == e - 7 && file_of(lo) != 0) || (lo == e - 9 && file_of(lo) != 7);
        u32 v = lo_captures ? lo : hi, w = lo_captures ? hi : lo;
        return ep_start() + u64(F.kp()) * 26488 +
               ((f(o, e + 8, e, d, lo, hi) - 8) * 44 + f(w, e + 8, e, d, v) - 8) * 14 + ep_code_white(v, e);
    }
    static u64 b(const u32* W, const u32* B, u32 ep, int32_t inv) { return w(B, W, ep, 1 - (inv & 1)); }
    static u64 ep_start() { return T2<tbP, tbP>() * 1035; }
    static u64 ep_start_w() { return ep_start(); }
    static u64 ep_start_b() { return ep_start(); }
    static u64 range_w() { return ep_start() + u64(tb_pawn_pairs) * 26488; }
    static u64 range_b() { return range_w(); }
};

template <int X, int, int, int>
struct KXPKpp {
    static u64 w(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> RX(F.k1, F.k2);
        u32 a = F(man<X>(W)), u = F(man<tbP>(W));
        u32 p0 = F(man<tbP>(B, 0)), p1 = F(man<tbP>(B, 1));
        if (ep == no_ep) {
            Restricted<tbP> RP(F.k1, F.k2);
            u32 b0 = p0, b1 = p1;
            sort2(b0, b1);
            return (E2<X, tbP>(F.kp()) + RX.r(a) * RP.n() + RP.r(u)) * 1081 + C2(f(b1, u) - 8) + f(b0, u) - 8;
        }
        u32 e = F(ep);
        u32 d = p1 == e - 8 ? p1 : p0, o = p1 == e - 8 ? p0 : p1;
        return ep_start_w() + (E1<X>(F.kp()) + RX.r(a)) * 616 + (f(o, e + 8, e, u, d) - 8) * 14 + ep_code_white(u, e);
    }
    static u64 b(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        u32 a = F(man<X>(W)), u = F(man<tbP>(W));
        u32 p0 = F(man<tbP>(B, 0)), p1 = F(man<tbP>(B, 1));
        if (ep == no_ep) {
            Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
            u32 t0 = p0 ^ 56, t1 = p1 ^ 56;
            sort2(t0, t1);
            return (E2<tbP, tbP>(F.kp_turned()) + C2(R.r(t1)) + R.r(t0)) * 2714 + (f(u, p0, p1) - 8) * 59 +
                   f(a, F.k1, F.k2, p0, p1, u);
        }
        u32 e = F(ep);
        u32 b0 = p0, b1 = p1;
        sort2(b0, b1);
        // With a pawn on each side of the moved pawn, the one on e + 7 captures.
        bool b0_captures = (b0 == e + 9 && file_of(b0) != 0) || (b0 == e + 7 && file_of(b0) != 7);
        u32 v = b0_captures ? b0 : b1, o = b0_captures ? b1 : b0;
        return ep_start_b() + u64(F.kp()) * 35112 + f(a, e - 8, e, F.k1, F.k2, p0, p1, u) * 616 +
               (f(o, e - 8, e, u, v) - 8) * 14 + ep_code_black(v, e);
    }
    static u64 ep_start_w() { return T2<X, tbP>() * 1081; }
    static u64 ep_start_b() { return T2<tbP, tbP>() * 2714; }
    static u64 range_w() { return ep_start_w() + T1<X>() * 616; }
    static u64 range_b() { return ep_start_b() + u64(tb_pawn_pairs) * 35112; }
};

// A piece and pawn each. Where both sides have the same men, Black to move
// reads the White-to-move form with the colours exchanged.
template <int X, int x, int, int>
struct KXPKxp {
    static u64 w(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> RX(F.k1, F.k2);
        u32 a = F(man<X>(W)), u = F(man<tbP>(W)), z = F(man<x>(B)), p = F(man<tbP>(B));
        if (ep == no_ep) {
            Restricted<tbP> RP(F.k1, F.k2);
            return (E2<X, tbP>(F.kp()) + RX.r(a) * RP.n() + RP.r(u)) * 2773 + (f(p, u) - 8) * 59 +
                   f(z, F.k1, F.k2, a, u, p);
        }
        u32 e = F(ep);
        return ep_start_w() + ((E1<X>(F.kp()) + RX.r(a)) * 57 + f(z, e + 8, e, F.k1, F.k2, a, u, p)) * 14 +
               ep_code_white(u, e);
    }
    static u64 b(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        if constexpr (X == x) {
            return w(B, W, ep, 1 - (inv & 1));
        } else {
            PawnFrame F(king(B), king(W), inv);
            u32 a = F(man<X>(W)), u = F(man<tbP>(W)), z = F(man<x>(B)), p = F(man<tbP>(B));
            if (ep == no_ep) {
                Restricted<x> Rx(F.k1 ^ 56, F.k2 ^ 56);
                Restricted<tbP> RP(F.k1 ^ 56, F.k2 ^ 56);
                return (E2<x, tbP>(F.kp_turned()) + Rx.r(z ^ 56) * RP.n() + RP.r(p ^ 56)) * 2773 +
                       (f(u, p) - 8) * 59 + f(a, F.k1, F.k2, z, p, u);
            }
            // Nothing is turned in the en-passant part.
            u32 e = F(ep);
            Restricted<x> Rx(F.k1, F.k2);
            return ep_start_b() + ((E1<x>(F.kp()) + Rx.r(z)) * 57 + f(a, e - 8, e, F.k1, F.k2, z, p, u)) * 14 +
                   ep_code_black(p, e);
        }
    }
    static u64 ep_start_w() { return T2<X, tbP>() * 2773; }
    static u64 ep_start_b() { return T2<x, tbP>() * 2773; }
    static u64 range_w() { return ep_start_w() + T1<X>() * 798; }
    static u64 range_b() { return ep_start_b() + T1<x>() * 798; }
};

// Two white pieces against two pawns or a piece and a pawn: no en passant.
// With White to move the black pawns are numbered on the 48 pawn squares
// whatever the other men; with Black to move the black men are restricted in
// the turned frame and the white pieces free on the normalised squares.
template <int X, int, int, int>
struct KXXKpp {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> R(F.k1, F.k2);
        u32 lo = F(man<X>(W, 0)), hi = F(man<X>(W, 1)), b0 = F(man<tbP>(B, 0)), b1 = F(man<tbP>(B, 1));
        sort2(lo, hi);
        sort2(b0, b1);
        return (E2<X, X>(F.kp()) + C2(R.r(hi)) + R.r(lo)) * 1128 + C2(u64(b1) - 8) + (b0 - 8);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
        u32 p0 = F(man<tbP>(B, 0)), p1 = F(man<tbP>(B, 1)), t0 = p0 ^ 56, t1 = p1 ^ 56;
        u32 lo = F(man<X>(W, 0)), hi = F(man<X>(W, 1));
        sort2(t0, t1);
        sort2(lo, hi);
        return (E2<tbP, tbP>(F.kp_turned()) + C2(R.r(t1)) + R.r(t0)) * 1770 + C2(f(hi, F.k1, F.k2, p0, p1)) +
               f(lo, F.k1, F.k2, p0, p1);
    }
    static u64 range_w() { return T2<X, X>() * 1128; }
    static u64 range_b() { return T2<tbP, tbP>() * 1770; }
};

template <int X, int Y, int, int>
struct KXYKpp {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> RX(F.k1, F.k2);
        Restricted<Y> RY(F.k1, F.k2);
        u32 b0 = F(man<tbP>(B, 0)), b1 = F(man<tbP>(B, 1));
        sort2(b0, b1);
        return (E2<X, Y>(F.kp()) + RX.r(F(man<X>(W))) * RY.n() + RY.r(F(man<Y>(W)))) * 1128 + C2(u64(b1) - 8) +
               (b0 - 8);
    }
    // The lower white piece leads among the free men.
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
        u32 p0 = F(man<tbP>(B, 0)), p1 = F(man<tbP>(B, 1)), t0 = p0 ^ 56, t1 = p1 ^ 56;
        u32 x = F(man<X>(W)), y = F(man<Y>(W));
        sort2(t0, t1);
        return (E2<tbP, tbP>(F.kp_turned()) + C2(R.r(t1)) + R.r(t0)) * 3540 + f(y, F.k1, F.k2, p0, p1) * 59 +
               f(x, F.k1, F.k2, p0, p1, y);
    }
    static u64 range_w() { return T2<X, Y>() * 1128; }
    static u64 range_b() { return T2<tbP, tbP>() * 3540; }
};

template <int X, int x, int, int>
struct KXXKxp {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> R(F.k1, F.k2);
        u32 lo = F(man<X>(W, 0)), hi = F(man<X>(W, 1)), p = F(man<tbP>(B));
        sort2(lo, hi);
        return (E2<X, X>(F.kp()) + C2(R.r(hi)) + R.r(lo)) * 2832 + (u64(p) - 8) * 59 +
               f(F(man<x>(B)), F.k1, F.k2, lo, hi, p);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<x> Rx(F.k1 ^ 56, F.k2 ^ 56);
        Restricted<tbP> RP(F.k1 ^ 56, F.k2 ^ 56);
        u32 z = F(man<x>(B)), p = F(man<tbP>(B));
        u32 lo = F(man<X>(W, 0)), hi = F(man<X>(W, 1));
        sort2(lo, hi);
        return (E2<x, tbP>(F.kp_turned()) + Rx.r(z ^ 56) * RP.n() + RP.r(p ^ 56)) * 1770 +
               C2(f(hi, F.k1, F.k2, z, p)) + f(lo, F.k1, F.k2, z, p);
    }
    static u64 range_w() { return T2<X, X>() * 2832; }
    static u64 range_b() { return T2<x, tbP>() * 1770; }
};

// A white piece and pawn against two like black pieces: no en passant, and
// nothing turned with Black to move.
template <int X, int x, int, int>
struct KXPKxx {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> RX(F.k1, F.k2);
        Restricted<tbP> RP(F.k1, F.k2);
        u32 a = F(man<X>(W)), u = F(man<tbP>(W)), lo = F(man<x>(B, 0)), hi = F(man<x>(B, 1));
        sort2(lo, hi);
        return (E2<X, tbP>(F.kp()) + RX.r(a) * RP.n() + RP.r(u)) * 1770 + C2(f(hi, F.k1, F.k2, a, u)) +
               f(lo, F.k1, F.k2, a, u);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<x> R(F.k1, F.k2);
        u32 u = F(man<tbP>(W)), lo = F(man<x>(B, 0)), hi = F(man<x>(B, 1));
        sort2(lo, hi);
        return (E2<x, x>(F.kp()) + C2(R.r(hi)) + R.r(lo)) * 2832 + (u64(u) - 8) * 59 +
               f(F(man<X>(W)), F.k1, F.k2, lo, hi, u);
    }
    static u64 range_w() { return T2<X, tbP>() * 1770; }
    static u64 range_b() { return T2<x, x>() * 2832; }
};

// Two unlike white pieces against a piece and a pawn.
template <int X, int Y, int x, int>
struct KXYKxp {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> RX(F.k1, F.k2);
        Restricted<Y> RY(F.k1, F.k2);
        u32 a = F(man<X>(W)), c = F(man<Y>(W)), p = F(man<tbP>(B));
        u64 A = E2<X, Y>(F.kp()) + RX.r(a) * RY.n() + RY.r(c);
        return A * 2832 + (u64(p) - 8) * 59 + f(F(man<x>(B)), F.k2, c, a, F.k1, p);
    }
    // The second white piece of the name leads among the free men.
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<x> Rx(F.k1 ^ 56, F.k2 ^ 56);
        Restricted<tbP> RP(F.k1 ^ 56, F.k2 ^ 56);
        u32 z = F(man<x>(B)), p = F(man<tbP>(B)), a = F(man<X>(W)), c = F(man<Y>(W));
        u64 A = E2<x, tbP>(F.kp_turned()) + Rx.r(z ^ 56) * RP.n() + RP.r(p ^ 56);
        return A * 3540 + f(c, F.k1, F.k2, p, z) * 59 + f(a, F.k1, F.k2, p, z, c);
    }
    static u64 range_w() { return T2<X, Y>() * 2832; }
    static u64 range_b() { return T2<x, tbP>() * 3540; }
};

} // namespace tb_scheme
