// Index schemes of the six-man tables in which White has three men and Black
// a pawn. With White to move the white men are restricted; with Black to move
// the black pawn is restricted in the turned frame and the white men are free
// on the normalised squares. Where White has a pawn, positions with an
// en-passant capture follow all others, their pawns fixed by the capture code.
#pragma once

#include "tablebase/index/scheme.h"
#include "tablebase/index/schemes_5_bare.h"

namespace tb_scheme {

// The first of the sorted white pawns that can capture toward e; with two
// capturers, the lower one (on e - 9) is found first.
inline bool captures_white(u32 s, u32 e) { return (s == e - 7 && file_of(s) != 0) || (s == e - 9 && file_of(s) != 7); }

template <int, int, int, int>
struct KPPPKp {
    static u64 w(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        u32 q1 = F(man<tbP>(W, 0)), q2 = F(man<tbP>(W, 1)), q3 = F(man<tbP>(W, 2)), p = F(man<tbP>(B));
        sort3(q1, q2, q3);
        if (ep == no_ep) {
            Restricted<tbP> R(F.k1, F.k2);
            return (E3<tbP, tbP, tbP>(F.kp()) + C3(R.r(q3)) + C2(R.r(q2)) + R.r(q1)) * 45 + f(p, q1, q2, q3) - 8;
        }
        u32 e = F(ep);
        // The defaults take q3 as the capturer; only if q1 or q2 passes captures_white is that
        // replaced.
        u32 u = q3, o1 = q1, o2 = q2;
        // q1 is tested before q2, so with two capturers the lower one is chosen.
        if (captures_white(q1, e)) u = q1, o1 = q2, o2 = q3;
        else if (captures_white(q2, e)) u = q2, o1 = q1, o2 = q3;
        // Both remaining pawns are numbered by f against u, e − 8, e and e + 8, minus 8, and
        // combined as C2 of the higher plus the lower.
        u64 n1 = f(o1, u, e - 8, e, e + 8) - 8, n2 = f(o2, u, e - 8, e, e + 8) - 8;
        // Each F.kp() value gets 13244 entries, the step range_w also uses; the pair part times 14
        // plus the code must stay inside them, so C2(n2) + n1 must stay below 946.
        return ep_start_w() + u64(F.kp()) * 13244 + (C2(n2) + n1) * 14 + ep_code_white(u, e);
    }
    static u64 b(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        u32 q1 = F(man<tbP>(W, 0)), q2 = F(man<tbP>(W, 1)), q3 = F(man<tbP>(W, 2)), p = F(man<tbP>(B));
        sort3(q1, q2, q3);
        if (ep == no_ep) {
            Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
            // Black's ordinary part gives the three white pawns 16215 entries per base value, each
            // numbered against p minus 8.
            return (E1<tbP>(F.kp_turned()) + R.r(p ^ 56)) * 16215 + C3(f(q3, p) - 8) + C2(f(q2, p) - 8) +
                   (f(q1, p) - 8);
        }
        u32 e = F(ep);
        // The pawn that has just moved stands on e + 8; the other two are numbered.
        u32 o1 = q1, o2 = q2, d = q3;
        // q1 is checked before q2; if neither stands on e + 8, q3 is taken as the pawn that moved.
        if (q1 == e + 8) d = q1, o1 = q2, o2 = q3;
        else if (q2 == e + 8) d = q2, o1 = q1, o2 = q3;
        // The two remaining pawns are numbered against e − 8, e, d and p, in the same
        // C2-plus-lower shape as in w.
        u64 n1 = f(o1, e - 8, e, d, p) - 8, n2 = f(o2, e - 8, e, d, p) - 8;
        return ep_start_b() + u64(F.kp()) * 13244 + (C2(n2) + n1) * 14 + ep_code_black(p, e);
    }
    // The ordinary blocks end where the en-passant blocks begin, so range is ep_start plus
    // tb_pawn_pairs × 13244 for each side.
    static u64 ep_start_w() { return T3<tbP, tbP, tbP>() * 45; }
    static u64 ep_start_b() { return T1<tbP>() * 16215; }
    static u64 range_w() { return ep_start_w() + u64(tb_pawn_pairs) * 13244; }
    static u64 range_b() { return ep_start_b() + u64(tb_pawn_pairs) * 13244; }
};

template <int X, int, int, int>
struct KXPPKp {
    static u64 w(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> RX(F.k1, F.k2);
        u32 x = F(man<X>(W)), a = F(man<tbP>(W, 0)), b = F(man<tbP>(W, 1)), p = F(man<tbP>(B));
        sort2(a, b);
        if (ep == no_ep) {
            Restricted<tbP> RP(F.k1, F.k2);
            return (E3<X, tbP, tbP>(F.kp()) + (C2(RP.r(b)) + RP.r(a)) * RX.n() + RX.r(x)) * 46 + f(p, a, b) - 8;
        }
        u32 e = F(ep);
        // captures_white is tried on the lower pawn a first, so with two capturers a is chosen.
        u32 u = captures_white(a, e) ? a : b, o = captures_white(a, e) ? b : a;
        // The en-passant part numbers the piece with E1<X> + RX.r(x), scaled by 616. Since the
        // digit is multiplied by 14, the other pawn's digit must stay below 44; range_w adds T1<X>
        // × 616.
        return ep_start_w() + (E1<X>(F.kp()) + RX.r(x)) * 616 + (f(o, u, e + 8, e, p) - 8) * 14 + ep_code_white(u, e);
    }
    static u64 b(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        u32 x = F(man<X>(W)), a = F(man<tbP>(W, 0)), b = F(man<tbP>(W, 1)), p = F(man<tbP>(B));
        sort2(a, b);
        if (ep == no_ep) {
            Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
            // 63779 is 59 × 1081, so the piece, numbered by f against p, both pawns and the kings,
            // must stay below 59. The white pawns fill the 1081 below it, as in KPPKp's b.
            return (E1<tbP>(F.kp_turned()) + R.r(p ^ 56)) * 63779 + f(x, p, b, a, F.k1, F.k2) * 1081 +
                   C2(f(b, p) - 8) + (f(a, p) - 8);
        }
        u32 e = F(ep);
        // d is the pawn that has just moved, on e + 8; if a is not there, b is taken.
        u32 d = a == e + 8 ? a : b, o = a == e + 8 ? b : a;
        // The piece is the radix-57 digit under F.kp(), numbered against e − 8, e, p, both pawns
        // and the kings; range_b gives tb_pawn_pairs × 57 × 616.
        return ep_start_b() + (u64(F.kp()) * 57 + f(x, e - 8, e, p, b, a, F.k1, F.k2)) * 616 +
               (f(o, e - 8, e, d, p) - 8) * 14 + ep_code_black(p, e);
    }
    static u64 ep_start_w() { return T3<X, tbP, tbP>() * 46; }
    static u64 ep_start_b() { return T1<tbP>() * 63779; }
    static u64 range_w() { return ep_start_w() + T1<X>() * 616; }
    static u64 range_b() { return ep_start_b() + u64(tb_pawn_pairs) * 57 * 616; }
};

// Two pieces and a pawn against a pawn. With White to move in the
// en-passant part only the pieces are numbered: the capture code fixes the
// pawns.
template <int X, int, int, int>
struct KXXPKp {
    static u64 w(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> RX(F.k1, F.k2);
        u32 a = F(man<X>(W, 0)), b = F(man<X>(W, 1)), P = F(man<tbP>(W));
        sort2(a, b);
        // pair is computed once, before the branch, because both the ordinary and the en-passant
        // numbers use it.
        u64 pair = C2(RX.r(b)) + RX.r(a);
        if (ep == no_ep) {
            Restricted<tbP> RP(F.k1, F.k2);
            return (E3<X, X, tbP>(F.kp()) + pair * RP.n() + RP.r(P)) * 47 + f(F(man<tbP>(B)), P) - 8;
        }
        // The en-passant part adds E2<X, X>(F.kp()) and pair, scaled by 14, so range_w adds T2<X,
        // X> × 14.
        return ep_start_w() + (E2<X, X>(F.kp()) + pair) * 14 + ep_code_white(P, F(ep));
    }
    static u64 b(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        u32 a = F(man<X>(W, 0)), b = F(man<X>(W, 1)), P = F(man<tbP>(W)), p = F(man<tbP>(B));
        sort2(a, b);
        if (ep == no_ep) {
            Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
            // 83190 is 1770 × 47, so the pair part, numbered against P, p and the kings, must stay
            // below 1770; P against p is the last base-47 digit.
            return (E1<tbP>(F.kp_turned()) + R.r(p ^ 56)) * 83190 +
                   (C2(f(b, P, p, F.k1, F.k2)) + f(a, P, p, F.k1, F.k2)) * 47 + f(P, p) - 8;
        }
        u32 e = F(ep);
        // Each F.kp() value gets 1653 pair values, each times 14 codes, matching range_b's
        // tb_pawn_pairs × 1653 × 14.
        return ep_start_b() +
               (u64(F.kp()) * 1653 + C2(f(b, e, e - 8, p, P, F.k1, F.k2)) + f(a, e, e - 8, p, P, F.k1, F.k2)) * 14 +
               ep_code_black(p, e);
    }
    static u64 ep_start_w() { return T3<X, X, tbP>() * 47; }
    static u64 ep_start_b() { return T1<tbP>() * 83190; }
    static u64 range_w() { return ep_start_w() + T2<X, X>() * 14; }
    static u64 range_b() { return ep_start_b() + u64(tb_pawn_pairs) * 1653 * 14; }
};

template <int X, int Y, int, int>
struct KXYPKp {
    static u64 w(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        Restricted<X> RX(F.k1, F.k2);
        Restricted<Y> RY(F.k1, F.k2);
        u32 P = F(man<tbP>(W));
        u64 pair = RX.r(F(man<X>(W))) * RY.n() + RY.r(F(man<Y>(W)));
        if (ep == no_ep) {
            Restricted<tbP> RP(F.k1, F.k2);
            return (E3<X, Y, tbP>(F.kp()) + pair * RP.n() + RP.r(P)) * 47 + f(F(man<tbP>(B)), P) - 8;
        }
        // As in KXXPKp, only the pieces are numbered here; P and the black pawn are covered by
        // ep_code_white.
        return ep_start_w() + (E2<X, Y>(F.kp()) + pair) * 14 + ep_code_white(P, F(ep));
    }
    static u64 b(const u32* W, const u32* B, u32 ep, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        u32 x = F(man<X>(W)), y = F(man<Y>(W)), P = F(man<tbP>(W)), p = F(man<tbP>(B));
        if (ep == no_ep) {
            Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
            // 166380 is 60 × 59 × 47, so f(x, …) must stay below 60 and f(y, …) below 59, with P
            // against p last in base 47.
            return (E1<tbP>(F.kp_turned()) + R.r(p ^ 56)) * 166380 +
                   (f(x, p, P, F.k1, F.k2) * 59 + f(y, p, P, x, F.k1, F.k2)) * 47 + f(P, p) - 8;
        }
        u32 e = F(ep);
        // x is numbered in radix 58 and y in radix 57, both avoiding e − 8, e, p and P, then
        // scaled by 14 for ep_code_black.
        return ep_start_b() +
               ((u64(F.kp()) * 58 + f(x, e - 8, e, p, P, F.k1, F.k2)) * 57 + f(y, e - 8, e, p, P, x, F.k1, F.k2)) * 14 +
               ep_code_black(p, e);
    }
    static u64 ep_start_w() { return T3<X, Y, tbP>() * 47; }
    static u64 ep_start_b() { return T1<tbP>() * 166380; }
    static u64 range_w() { return ep_start_w() + T2<X, Y>() * 14; }
    static u64 range_b() { return ep_start_b() + u64(tb_pawn_pairs) * 58 * 57 * 14; }
};

// Three pieces against a pawn: no en passant. White to move: the pieces as in
// the five-man tables (their sums), but in the frame with pawns, and the black
// pawn last on its 48 squares. Black to move: the pawn restricted, the pieces free.
template <int X, int, int, int>
struct KXXXKp {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        // The white sum comes from KXXXK::s in a PawnFrame; the black pawn, square minus 8, is the
        // base-48 digit.
        return KXXXK<X, 0, 0, 0>::s(F, W) * 48 + (F(man<tbP>(B)) - 8);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
        u32 p = F(man<tbP>(B)), a = F(man<X>(W, 0)), b = F(man<X>(W, 1)), c = F(man<X>(W, 2));
        sort3(a, b, c);
        // A is the restricted black pawn's base, shared by the three free pieces below it.
        u64 A = E1<tbP>(F.kp_turned()) + R.r(p ^ 56);
        return A * 35990 + C3(f(c, p, F.k1, F.k2)) + C2(f(b, p, F.k1, F.k2)) + f(a, p, F.k1, F.k2);
    }
    static u64 range_w() { return T3<X, X, X>() * 48; }
    static u64 range_b() { return T1<tbP>() * 35990; }
};

// X the single piece, Y the pair.
template <int X, int Y, int, int>
struct KXYYKp {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        return KXYYK<X, Y, 0, 0>::s(F, W) * 48 + (F(man<tbP>(B)) - 8);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
        u32 p = F(man<tbP>(B)), x = F(man<X>(W)), a = F(man<Y>(W, 0)), b = F(man<Y>(W, 1));
        sort2(a, b);
        u64 A = E1<tbP>(F.kp_turned()) + R.r(p ^ 56);
        // 107970 is 61 × 1770: x, numbered against p and the kings, must stay below 61, and the
        // pair, numbered against x and p, fills the 1770 below it.
        return A * 107970 + f(x, p, F.k1, F.k2) * 1770 + C2(f(b, x, p, F.k1, F.k2)) + f(a, x, p, F.k1, F.k2);
    }
    static u64 range_w() { return T3<X, Y, Y>() * 48; }
    static u64 range_b() { return T1<tbP>() * 107970; }
};

// X the pair, Y the single piece.
template <int X, int Y, int, int>
struct KXXYKp {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        return KXXYK<X, Y, 0, 0>::s(F, W) * 48 + (F(man<tbP>(B)) - 8);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
        u32 p = F(man<tbP>(B)), y = F(man<Y>(W)), a = F(man<X>(W, 0)), b = F(man<X>(W, 1));
        sort2(a, b);
        u64 A = E1<tbP>(F.kp_turned()) + R.r(p ^ 56);
        // 107970 is 1830 × 59, so the pair part must stay below 1830; y, numbered against b, p, a
        // and the kings, is the last base-59 digit.
        return A * 107970 + (C2(f(b, p, F.k1, F.k2)) + f(a, p, F.k1, F.k2)) * 59 + f(y, b, p, a, F.k1, F.k2);
    }
    static u64 range_w() { return T3<X, X, Y>() * 48; }
    static u64 range_b() { return T1<tbP>() * 107970; }
};

template <int X, int Y, int Z, int>
struct KXYZKp {
    static u64 w(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(W), king(B), inv);
        return KXYZK<X, Y, Z, 0>::s(F, W) * 48 + (F(man<tbP>(B)) - 8);
    }
    static u64 b(const u32* W, const u32* B, u32, int32_t inv)
    {
        PawnFrame F(king(B), king(W), inv);
        Restricted<tbP> R(F.k1 ^ 56, F.k2 ^ 56);
        u32 p = F(man<tbP>(B)), x = F(man<X>(W)), y = F(man<Y>(W)), z = F(man<Z>(W));
        u64 A = E1<tbP>(F.kp_turned()) + R.r(p ^ 56);
        // 215940 is 61 × 60 × 59: x in radix 61 scaled by 60, then y scaled by 59, then z numbered
        // against p, y, x and the kings.
        return A * 215940 + (f(x, p, F.k1, F.k2) * 60 + f(y, p, x, F.k1, F.k2)) * 59 + f(z, p, y, x, F.k1, F.k2);
    }
    static u64 range_w() { return T3<X, Y, Z>() * 48; }
    static u64 range_b() { return T1<tbP>() * 215940; }
};

} // namespace tb_scheme
