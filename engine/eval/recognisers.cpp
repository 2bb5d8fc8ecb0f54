// Which sides can still win, by material and by known drawn endings, and the
// king terms of pawnless endings with a clear material plus.
#include <cstdlib>
#include <initializer_list>

#include "engine/eval/colour.h"

using namespace evc;

// clang-format off
const int32_t bare_king_square[64] = {
    100,  96,  93,  90,  90,  93,  96, 100,
     96,  80,  70,  60,  60,  70,  80,  96,
     93,  70,  60,  50,  50,  60,  70,  93,
     90,  60,  50,  40,  40,  50,  60,  90,
     90,  60,  50,  40,  40,  50,  60,  90,
     93,  70,  60,  50,  50,  60,  70,  93,
     96,  80,  70,  60,  60,  70,  80,  96,
    100,  96,  93,  90,  90,  93,  96, 100,
};
const int32_t bishop_knight_light[64] = {
    100,  90,  80,  70,  60,  50,  40,  30,
     90,  85,  75,  65,  55,  45,  35,  40,
     80,  75,  70,  60,  50,  40,  45,  50,
     70,  65,  60,  50,  40,  50,  55,  60,
     60,  55,  50,  40,  50,  60,  65,  70,
     50,  45,  40,  50,  60,  70,  75,  80,
     40,  35,  45,  55,  65,  75,  85,  90,
     30,  40,  50,  60,  70,  80,  90, 100,
};
const int32_t bishop_knight_dark[64] = {
     30,  40,  50,  60,  70,  80,  90, 100,
     40,  35,  45,  55,  65,  75,  85,  90,
     50,  45,  40,  50,  60,  70,  75,  80,
     60,  55,  50,  40,  50,  60,  65,  70,
     70,  65,  60,  50,  40,  50,  55,  60,
     80,  75,  70,  60,  50,  40,  45,  50,
     90,  85,  75,  65,  55,  45,  35,  40,
    100,  90,  80,  70,  60,  50,  40,  30,
};
// clang-format on

namespace {

// Squares named as White sees them (a8 = 0).
enum : int {
    a8 = 0, b8, c8, d8, e8, f8, g8, h8,
    a7, b7, c7, d7, e7, f7, g7, h7,
    a6, b6, c6, d6, e6, f6, g6, h6,
    a5, b5, c5, d5, e5, f5, g5, h5,
    a4, b4, c4, d4, e4, f4, g4, h4,
    a3, b3, c3, d3, e3, f3, g3, h3,
    a2, b2, c2, d2, e2, f2, g2, h2,
    a1, b1, c1, d1, e1, f1, g1, h1,
};

inline int rank_of(int sq) { return 8 - (sq >> 3); }
inline int dist(int a, int b) { return distance[a][b]; }

// The rules are written for one colour and one wing. A frame maps the board so
// that the strong side C plays "White" and, with flip_lr, the wing is the
// a-file side; the frame's own squares are then compared with the names above.
template <int C> struct Frame {
    bool lr;
    int map(int sq) const { return rel<C>(sq) ^ (lr ? 7 : 0); }
    uint64_t map_set(uint64_t b) const {
        uint64_t r = 0;
        while (b) r |= square_bit(map(pop_lsb(b)));
        return r;
    }
};

bool in(int sq, std::initializer_list<int> list) {
    for (int q : list)
        if (q == sq) return true;
    return false;
}

// Queen against a pawn on its seventh rank. Returns -1 to go on, else the
// result. `bits` is the current result.
template <int C> [[gnu::noinline]] int queen_vs_pawn(int bits) {
    constexpr int E = 1 - C;
    if (!(piece_mat<C>() == piece_value[5] && !pawns<C>() && piece_mat<E>() == 0 && bit_count(pawns<E>()) == 1))
        return -1;
    const bool weak_to_move = to_move<E>();
    int p = rel<C>(lsb_index(pawns<E>()));
    const bool lr = p == h2 || p == f2;
    Frame<C> fr{lr};
    p ^= lr ? 7 : 0;
    const int wk = fr.map(king<C>()), bk = fr.map(king<E>());
    const int wf = wk & 7, wr = rank_of(wk);
    if (p == a2) {
        if (in(bk, {b2, b1})) {
            if (weak_to_move) return 0;
            if (wf >= 5 || wr >= 6 || wk == e5) return 0;
            return bits;
        }
        if (bk == a1) {
            if (weak_to_move) return (wf >= 5 || wr >= 6 || wk == e5) ? 0 : bits;
            return (wf >= 6 || wr >= 7 || in(wk, {e6, f6, f5})) ? 0 : bits;
        }
        return bits;
    }
    if (p == c2) {
        if (in(bk, {a1, a2, b1, b2})) return (wf >= 5 || wr >= 5 || in(wk, {d4, e4})) ? 0 : bits;
        if (in(bk, {c1, d1, d2})) return (wf >= 6 || wr >= 6 || in(wk, {e5, f5})) ? 0 : bits;
        return bits;
    }
    return bits;
}

// King and one pawn against king; the pawn's owner is C. -1 to go on.
template <int C> int king_pawn_king(int bits) {
    constexpr int E = 1 - C;
    int p0 = lsb_index(pawns<C>());
    const bool hfile = (p0 & 7) == 7;
    const bool rook_pawn = hfile || (p0 & 7) == 0;
    const int weak_move = to_move<E>() ? 1 : 0;
    if (rook_pawn) {
        // Written for the h-pawn; the a-pawn is its mirror image.
        Frame<C> fr{!hfile};
        const int p = fr.map(p0), wk = fr.map(king<C>()), bk = fr.map(king<E>());
        if (passed_mask_white[p] & square_bit(bk)) return 0;
        const int corner = h8;
        const int k = dist(bk, corner) - weak_move;
        const int q = dist(p, corner) - (p == h2 ? 1 : 0);
        const int w = dist(wk, corner);
        if (q < k) return bits;
        if (wk == g7) {
            int t = dist(bk, h5) - weak_move + (bk == e8 ? 2 : 0) + ((bk == e7 || bk == d8) ? 1 : 0);
            return t < q - 2 ? 0 : bits;
        }
        if (k < w) return 0;
        if (k == w && (wk & 7) == 7 && (bk & 7) + weak_move >= 5) return 0;
        return (k <= 2 && q >= 2 && rank_of(bk) >= 7) ? 0 : bits;
    }
    Frame<C> fr{false};
    const int p = fr.map(p0), wk = fr.map(king<C>()), bk = fr.map(king<E>());
    if ((front_span_white[p] & square_bit(bk)) && dist(p, bk) - weak_move <= dist(p, wk)) return 0;
    if (!(passed_mask_white[p] & square_bit(bk))) return bits;
    const bool beside = std::abs((wk & 7) - (p & 7)) <= 1;
    const bool level_or_behind = (wk >> 3) >= (p >> 3);
    if (!(beside && level_or_behind)) return bits;
    return dist(p, bk) - dist(p, wk) - weak_move < 3 ? 0 : bits;
}

// Bishop and pawn against the bare king with the bishop shut in by its own
// pawn. True when the strong side C cannot win.
template <int C> bool shut_in_bishop() {
    constexpr int E = 1 - C;
    if (!(piece_mat<C>() == piece_value[3] && bit_count(pawns<C>()) == 1 && piece_mat<E>() == 0 && !pawns<E>()))
        return false;
    for (int lr = 0; lr < 2; lr++) {
        Frame<C> fr{lr == 1};
        if (fr.map(lsb_index(pawns<C>())) != b6 || !(fr.map_set(bishops<C>()) & square_bit(a7))) continue;
        const int wk = fr.map(king<C>()), bk = fr.map(king<E>());
        const bool weak_move = to_move<E>();
        if (bk == a8 || bk == b7) return true;
        auto next_to = [&](int sq) { return (king_attacks[sq] & square_bit(wk)) != 0; };
        if (bk == c6 && !in(wk, {a6, a8, b8, c8}) && (weak_move || (!next_to(a6) && !next_to(c8)))) return true;
        if (bk == c8 && !in(wk, {a6, a8, c6}) && (weak_move || (!next_to(a6) && !next_to(c6)))) return true;
    }
    return false;
}

// A piece of C stops E's lone pawn. True when E cannot win.
template <int C> bool piece_stops_pawn() {
    constexpr int E = 1 - C;
    if (!(piece_mat<E>() == 0 && bit_count(pawns<E>()) == 1 && piece_mat<C>() > 0)) return false;
    const int q = lsb_index(pawns<E>());
    uint64_t path = front_span<E>(q);
    uint64_t knight_path = path;
    if ((q & 7) == 0 || (q & 7) == 7) {
        const int promo = C == W ? (q & 7) + 56 : (q & 7);
        const int strong_move = to_move<E>() ? 1 : 0;
        if (dist(king<C>(), promo) + strong_move >= dist(king<E>(), promo)) knight_path &= ~square_bit(promo);
    }
    for (uint64_t n = knights<C>(); n;) {
        int s = pop_lsb(n);
        if ((knight_attacks[s] & knight_path) || (knight_path & square_bit(s))) return true;
    }
    for (uint64_t b = bishops<C>(); b;) {
        int s = pop_lsb(b);
        if ((bishop_rays[s] & path) || (path & square_bit(s))) return true;
    }
    return false;
}

// Rook pawns with a knight or with the bishop of the wrong colour; C owns the
// pawns. True when C cannot win.
template <int C> bool rook_pawn_draw() {
    constexpr int E = 1 - C;
    const uint64_t own = pawns<C>();
    if (!own || (own & ~(file_mask[0] | file_mask[7])) || piece_mat<C>() > piece_value[3]) return false;
    const bool wmove = to_move<C>(), bmove = to_move<E>();
    if (piece_mat<C>() == piece_value[2] && bit_count(own) == 1) {
        for (int lr = 0; lr < 2; lr++) {
            Frame<C> fr{lr == 1};
            const int p = fr.map(lsb_index(own)), wk = fr.map(king<C>()), bk = fr.map(king<E>());
            const bool light_knight = (fr.map_set(knights<C>()) & light_squares) != 0;
            if (p == a7) {
                if (bk == a8 || bk == b7) return true;
                if (wk == a8) {
                    if (wmove && ((bk == c8 && light_knight) || (bk == c7 && !light_knight))) return true;
                    if (bmove && ((bk == c7 && light_knight) || (bk == c8 && !light_knight))) return true;
                }
            }
            if (p == a6 && (fr.map_set(pawns<E>()) & square_bit(a7)) && (bk == a8 || bk == b8)) return true;
        }
        return false;
    }
    if (knights<C>()) return false;
    if ((own & file_mask[0]) && (own & file_mask[7])) return false;
    Frame<C> fr{(own & file_mask[7]) != 0};
    const uint64_t wp = fr.map_set(own), bp = fr.map_set(pawns<E>()), wb = fr.map_set(bishops<C>());
    // The bishop that covers the queening square wins.
    if (wb & light_squares) return false;
    const int wk = fr.map(king<C>()), bk = fr.map(king<E>());
    const int k = dist(bk, a8);
    const int p = lsb_index(wp);  // the most advanced a-pawn
    if (k < 2) return true;
    // A black b-pawn ahead of the a-pawn (the b-file squares beyond its rank).
    if (bp & front_span_white[p + 1]) return false;
    if (bp & file_mask[0] & front_span_white[p]) {
        const int top = lsb_index(bp & file_mask[0]);
        if (top == a4 && k + (wmove ? 1 : 0) < dist(wk, a4) + 4) return true;
    }
    if ((wb & (bishop_rays[b8] | square_bit(b8))) && (bmove ? 1 : 0) + dist(p, a6) <= dist(bk, b7) &&
        dist(wk, b5) <= dist(bk, b5) + ((bp & square_bit(b5)) ? 1 : 0) + (wmove ? 1 : 0))
        return false;
    if (king_attacks[bk] & wp & light_squares) {
        if (bmove) return true;
        if (bk + 8 < 64 && (wp & square_bit(bk + 8))) return true;
    }
    if (!(p == a6 && bk == c6 && (wb & (square_bit(a5) | square_bit(d8))))) {
        const int t = k + (wmove ? 1 : 0);
        if (t <= dist(p, a8) && t < dist(wk, a8)) return true;
        if ((bk >> 3) <= (p >> 3) && (king_attacks[p] & square_bit(bk))) return true;
    }
    return false;
}

// Pawnless piece endings that the weaker side holds with its king off the rim.
// True when C cannot win.
template <int C> bool pawnless_hold() {
    constexpr int E = 1 - C;
    if (pawns<C>()) return false;
    if (!(inner_squares & square_bit(king<E>()))) return false;
    const int own_minors = bit_count(knights<C>() | bishops<C>());
    const int their_minors = bit_count(knights<E>() | bishops<E>());
    const int their_bishops = bit_count(bishops<E>());
    if (!(white_rooks | black_rooks)) {
        if (their_bishops == 1 && own_minors == 2) return true;
        if (their_bishops >= 1 && (own_minors == their_minors || own_minors == their_minors + 1)) return true;
    }
    if (bit_count(rooks<C>()) == 1 && own_minors == 1 && bit_count(rooks<E>()) == 1 && their_minors == 0)
        return true;
    return false;
}

// The rules for endings with little material, out of line: most positions
// are decided before them, and the common path then needs no saved registers.
[[gnu::noinline]] int32_t few_pieces_bits(int bits, int wp, int bp) {
    const int wpm = white_piece_material, bpm = black_piece_material;
    if (piece_count[8] + 2 * (piece_count[9] + piece_count[10]) > 2 && wp > 0) return bits;
    if (piece_count[4] + 2 * (piece_count[3] + piece_count[2]) >= 3 && bp > 0) return bits;

    if (wpm == 0 && bpm == 0) {
        if (bp == 0) {
            bits &= ~2;
            if (wp == 1) return king_pawn_king<W>(bits);
        }
        if (wp == 0) {
            bits &= ~1;
            if (bp == 1) return king_pawn_king<B>(bits);
        }
    }

    if (shut_in_bishop<W>() || shut_in_bishop<B>()) return 0;

    if (piece_stops_pawn<W>()) bits &= ~2;
    if (piece_stops_pawn<B>()) bits &= ~1;

    if (rook_pawn_draw<W>()) bits &= ~1;
    if (rook_pawn_draw<B>()) bits &= ~2;

    if (pawnless_hold<W>()) bits &= ~1;
    if (pawnless_hold<B>()) bits &= ~2;
    return bits;
}

}  // namespace

int32_t can_win() {
    int bits = 3;
    const int Bv = piece_value[3], Qv = piece_value[5];
    const int wpm = white_piece_material, bpm = black_piece_material;
    const int wp = bit_count(white_pawns), bp = bit_count(black_pawns);

    if (!(white_pawns | black_pawns) && !(white_rooks | black_rooks | white_queens | black_queens)) {
        if (men_count <= 3) return 0;
        if (men_count == 4) {
            if (white_bishops) return (black_knights | black_bishops) ? 0 : 1;
            if (!black_bishops) return 0;
            return white_knights ? 0 : 2;
        }
    }
    if (wpm <= Bv && wp == 0) bits &= ~1;
    if (bpm <= Bv && bp == 0) bits &= ~2;

    // Queen against pawn needs one side without pieces; most positions
    // have pieces on both.
    if (wpm == 0 || bpm == 0) {
        int r = queen_vs_pawn<W>(bits);
        if (r >= 0) return r;
        r = queen_vs_pawn<B>(bits);
        if (r >= 0) return r;
    }

    if (wpm >= Qv || bpm >= Qv) return bits;
    return few_pieces_bits(bits, wp, bp);
}

int32_t eval_bare_king() {
    const int m = material_score;
    if (m == 0) return side;
    const bool white_ahead = m > 0;
    const int weak = white_ahead ? black_king_sq : white_king_sq;
    bool boxed = true;
    for (uint64_t n = king_attacks[weak]; n;) {
        int q = pop_lsb(n);
        if (!(white_ahead ? attacked_by_white(q) : attacked_by_black(q))) {
            boxed = false;
            break;
        }
    }
    if (boxed) return 0;
    const int e = distance[white_king_sq][black_king_sq];
    const uint64_t kn = white_ahead ? white_knights : black_knights;
    const uint64_t bi = white_ahead ? white_bishops : black_bishops;
    const int32_t* table = bare_king_square;
    if (men_count == 4 && bit_count(kn) == 1 && bit_count(bi) == 1)
        table = (bi & light_squares) ? bishop_knight_light : bishop_knight_dark;
    int v = white_ahead ? table[black_king_sq] + (2 - e) * 15 : (e - 2) * 15 - table[white_king_sq];
    return v == 0 ? side : v;
}
