// Single-square tests shared by the evaluation and the search: who controls a
// square, what an exchange there costs, and the kings' opposition.
#include <cstdlib>

#include "engine/board/see.h"
#include "engine/eval/colour.h"

using namespace evc;

namespace {

// Sliders of one group count through each other, as doubled rooks do.
int group_count(uint64_t group, int sq) {
    int n = 0;
    for (uint64_t g = group; g;) {
        int from = pop_lsb(g);
        if ((between[from][sq] & occupied & ~group) == 0) n++;
    }
    return n;
}

}  // namespace

int32_t attack_balance(int sq) {
    int w = bit_count(black_pawn_attacks[sq] & white_pawns);
    int b = bit_count(white_pawn_attacks[sq] & black_pawns);
    w += bit_count(white_knights & knight_attacks[sq]);
    b += bit_count(black_knights & knight_attacks[sq]);
    if (white_king_sq >= 0 && (king_attacks[sq] & square_bit(white_king_sq))) w++;
    if (black_king_sq >= 0 && (king_attacks[sq] & square_bit(black_king_sq))) b++;
    w += group_count((white_bishops | white_queens) & bishop_rays[sq], sq);
    b += group_count((black_bishops | black_queens) & bishop_rays[sq], sq);
    w += group_count((white_rooks | white_queens) & rook_rays[sq], sq);
    b += group_count((black_rooks | black_queens) & rook_rays[sq], sq);
    return w - b;
}

int32_t swap_off(int sq) {
    uint64_t att;
    attackers_of(sq, &att);
    // 33 would do: one entry per man plus the start.
    int32_t list[64];
    int n = 1;
    list[0] = 0;
    int occupant = board[sq];
    int v = see_value[std::abs(occupant)];
    int mover = occupant > 0 ? -1 : 1;  // side to capture next
    const uint64_t kinds_w[5] = {white_pawns, white_knights, white_bishops, white_rooks, white_queens};
    const uint64_t kinds_b[5] = {black_pawns, black_knights, black_bishops, black_rooks, black_queens};
    while (att) {
        const uint64_t* kinds = mover > 0 ? kinds_w : kinds_b;
        int from = -1, type = 0;
        for (int k = 0; k < 5; k++) {
            uint64_t c = att & kinds[k];
            if (c) {
                from = lsb_index(c);
                type = k + 1;
                break;
            }
        }
        if (from < 0) {
            int ksq = mover > 0 ? white_king_sq : black_king_sq;
            uint64_t others = att & (mover > 0 ? black_men : white_men);
            if (ksq >= 0 && (att & square_bit(ksq)) && !others) {
                from = ksq;
                type = 6;
            } else {
                break;
            }
        }
        list[n] = v - list[n - 1];
        n++;
        v = see_value[type];
        att &= ~square_bit(from);
        if (queen_rays[sq] & square_bit(from)) add_xrays(from, sq, &att);
        mover = -mover;
        if (n >= 64) break;
    }
    for (int i = n - 1; i >= 1; i--)
        if (list[i] > -list[i - 1]) list[i - 1] = -list[i];
    return list[0];
}

namespace {

// A man of C on sq (a pawn where the square is empty) is lost: the enemy
// holds the square, or an even fight for it ends in C's loss.
template <int C> int32_t unsafe_for(int sq) {
    const int b = attack_balance(sq) * sgn<C>();
    if (b < 0) return 1;
    if (b > 0) return 0;
    const int old = board[sq];
    board[sq] = pc<C>(old == 0 ? 1 : std::abs(old));
    const int r = swap_off(sq) < 0;
    board[sq] = old;
    return r;
}

// Opposition of C's king, counted only with White's king at least two rows
// below Black's.
template <int C> int32_t has_opposition() {
    if (white_king_sq < 0 || black_king_sq < 0) return 0;
    const int d = (white_king_sq >> 3) - (black_king_sq >> 3);
    const int f = (white_king_sq & 7) - (black_king_sq & 7);
    if (d < 2) return 0;
    if (to_move<1 - C>()) return f == 0 && (d & 1) == 0;
    if (f == 0) return d > 2;
    if (d > 2) return 1;
    return std::abs(f) == 1;
}

}  // namespace

int32_t unsafe_for_white(int sq) { return unsafe_for<W>(sq); }
int32_t unsafe_for_black(int sq) { return unsafe_for<B>(sq); }

int32_t black_pawn_can_move() {
    for (uint64_t p = black_pawns; p;) {
        int s = pop_lsb(p);
        if (s + 8 < 64 && board[s + 8] == 0) return 1;
        if ((s & 7) > 0 && s + 7 < 64 && board[s + 7] > 0) return 1;
        if ((s & 7) < 7 && s + 9 < 64 && board[s + 9] > 0) return 1;
    }
    return 0;
}

int32_t msb64(uint64_t bits) {
    if (bits & bits48_63) return 48 + msb16[bits >> 48];
    if (bits & bits32_47) return 32 + msb16[(bits >> 32) & 0xFFFF];
    if (bits & bits16_31) return 16 + msb16[(bits >> 16) & 0xFFFF];
    return msb16[bits & 0xFFFF];
}

int32_t white_has_opposition() { return has_opposition<W>(); }
int32_t black_has_opposition() { return has_opposition<B>(); }
