// Endgame scaling: once little material is left, endings that are drawn or
// harder to win than the material says are pulled toward zero.
#include <algorithm>
#include <cstdlib>

#include "engine/eval/colour.h"

using namespace evc;

namespace {

// A plus in pieces of more than a pawn, for the stronger side C; s in C's view.
template <int C> int piece_plus(int s, int d) {
    // d is the piece-material lead, above 100 here. Example: s = 300, no pawns of C, two of E, d =
    // 399: 300 - 30 = 270, then 270 - min(135, 100) = 170, then halved to 85.
    constexpr int E = 1 - C;
    const int P = piece_value[1];
    const int wp = bit_count(pawns<C>()), bp = bit_count(pawns<E>());
    // With no enemy pawns, s grows by half of itself, capped at one pawn.
    if (bp == 0) s += std::min(s / 2, P);
    s += 21 * wp - 15 * bp;
    if (wp == 0) {
        if (bp >= 1 && s > 0) s -= std::min(s / 2, P);
        // A lead of at most a bishop, with no pawn to promote, is halved again.
        if (d <= piece_value[3] && s > 0) s /= 2;
    }
    if (wp == 1) {
        if (bp >= 2 && s > 0) s -= std::min(P / 2, s / 4);
        // Only C with a lone knight and E with no pieces.
        if (piece_mat<C>() == piece_value[2] && knights<C>() && piece_mat<E>() == 0) {
            // A knight that cannot get round the blockade of its own pawn.
            const int p = lsb_index(pawns<C>());
            const int ek = king<E>(), ok = king<C>();
            const int n = lsb_index(knights<C>());
            const int front = p + fwd<C>();
            // All must hold: E's king next to the pawn, an E pawn on the square straight ahead
            // (checked to be on the board first), the knight on or beyond the pawn's row, and C's
            // king not next to the pawn.
            if ((king_attacks[p] & square_bit(ek)) && front >= 0 && front < 64 && (pawns<E>() & square_bit(front)) &&
                rrow<C>(n) >= rrow<C>(p) && !(king_attacks[p] & square_bit(ok)) && s > 0)
                s = s * 3 / 4;
        }
    }
    return s;
}

// A lone isolated passer with the defending king in front of it.
template <int C> bool king_blocks_lone_passer() {
    constexpr int E = 1 - C;
    PawnEntry* e = pawn_entry_ptr;
    // The files where C has a passed, candidate or majority pawn; exactly one is allowed, and it
    // must be passed and isolated.
    const uint8_t files = uint8_t(pe_passed<C>(e) | pe_candidate<C>(e) | pe_majority<C>(e));
    if (bit_count(files) != 1 || !(files & pe_passed<C>(e)) || !(files & pe_isolated<C>(e))) return false;
    const uint64_t onf = pawns<C>() & file_mask[std::countr_zero(files)];
    // W takes the lowest square on that file and B the highest; E's king must be one step ahead of
    // that pawn.
    const int p = C == W ? lsb_index(onf) : msb_index(onf);
    return king<E>() == p + fwd<C>();
}

// Same-coloured bishops with one pawn against none. Returns s unchanged when
// the rule does not fit.
template <int C> int same_bishops(int s, bool* done) {
    constexpr int E = 1 - C;
    // Fits only with one pawn of C and none of E; otherwise done is left as it was.
    if (bit_count(pawns<C>()) != 1 || pawns<E>()) return s;
    *done = true;
    const int p = lsb_index(pawns<C>());
    const uint64_t path = front_span<C>(p);
    const uint64_t bishop_colour = (bishops<C>() & light_squares) ? light_squares : dark_squares;
    // E's king on the pawn's path, on a square the bishop cannot reach, gives a fifth of s; a path
    // free of all men and of E's minor attacks doubles s.
    if ((path & square_bit(king<E>())) && !(bishop_colour & square_bit(king<E>()))) return s / 5;
    if (!(path & (occupied | minor_attacks<E>()))) return 2 * s;
    return s;
}

// C's pawns, if any, all on one rook file, with the defending king on that
// file and none of them ahead of it.
template <int C> bool king_before_rook_pawns() {
    constexpr int E = 1 - C;
    const uint64_t own = pawns<C>();
    if (own & files_b_to_g) return false;
    const int ek = king<E>(), ef = ek & 7;
    // No pawn on the a-file (also true with no pawns) means the pawns are on the h-file, so E's
    // king must be on file 7; the next line mirrors this.
    if (!(own & file_mask[0])) return ef == 7 && !(own & front_span<C>(ek));
    if (!(own & file_mask[7])) return ef == 0 && !(own & front_span<C>(ek));
    return false;
}

// Rook and pawn against rook, C owning the pawn: the defences that hold.
template <int C> bool rook_pawn_holds() {
    constexpr int E = 1 - C;
    // Squares from here on are in C's frame via rel, so one set of rules covers both colours.
    const int p = rel<C>(lsb_index(pawns<C>()));
    const int f = p & 7, row = p >> 3;
    const int bk = rel<C>(king<E>()), wk = rel<C>(king<C>());
    const int br = rel<C>(lsb_index(rooks<E>()));
    const int brf = br & 7, brrow = br >> 3;
    const bool bmove = to_move<E>();
    const uint64_t occ = frame_set<C>(occupied) & ~square_bit(wk);
    const int dist_bk = distance[bk][p];
    if (row == 1) {
        // Edge files hold only with E's king on the square just below the pawn and E's rook on row
        // 0.
        if (f <= 1 || f >= 6) return bk == p - 8 && brrow == 0;
        uint64_t files = 0;
        if (f <= 3) {
            for (int g = f + 1; g <= f + 3; g++) files |= file_mask[g];
            // Files 2 and 3 need the three files to the right empty apart from C's king, E's king
            // within two squares and to move, and E's rook on a higher file; files 4 and 5 mirror
            // this.
            return !(occ & files) && dist_bk <= 2 && bmove && brf > f;
        }
        for (int g = f - 3; g <= f - 1; g++) files |= file_mask[g];
        return !(occ & files) && dist_bk <= 2 && bmove && brf < f;
    }
    if (row == 2) {
        if (f <= 1) return (bk == 0 || bk == 1) && brrow == 0 && brf >= 4;
        if (f >= 6) return (bk == 6 || bk == 7) && brrow == 0 && brf <= 3;
        if (f <= 3 && dist_bk <= 2 && bmove && brf >= f + 4) return true;
        if (f >= 4 && dist_bk <= 2 && bmove && brf <= f - 4) return true;
        // Otherwise E's king must be on the pawn's file below it and its rook on row 6 or 7,
        // holding if C's king is on row 3 or higher or E is to move.
        return (bk & 7) == f && bk < p && brrow >= 6 && ((wk >> 3) >= 3 || bmove);
    }
    return false;
}

}  // namespace

int32_t eval_endgame_scaling(int32_t s) {
    // s is from White's view; a lead for Black is scaled from Black's view with the signs flipped.
    const int d = white_piece_material - black_piece_material;
    if (d > 100) s = piece_plus<W>(s, d);
    else if (d < -100) s = -piece_plus<B>(-s, -d);

    const PawnEntry* e = pawn_entry_ptr;
    // Pawn endings return here: a quarter of the pawn-material difference, plus Black's
    // passer-square count less White's, and 15 for a king blocking the other side's lone passer.
    if (white_piece_material == 0 && black_piece_material == 0) {
        s += (white_pawn_material - black_pawn_material) * 25 / 100;
        s += bit_count(e->passer_squares_black) - bit_count(e->passer_squares_white);
        if (king_blocks_lone_passer<W>()) s -= 15;
        if (king_blocks_lone_passer<B>()) s += 15;
        return s;
    }

    const int wn = bit_count(white_knights), bn = bit_count(black_knights);
    const int wb = bit_count(white_bishops), bb = bit_count(black_bishops);
    const int wr = bit_count(white_rooks), br = bit_count(black_rooks);
    const int wq = bit_count(white_queens), bq = bit_count(black_queens);

    // One bishop each, no knights or queens; rooks may be present.
    if (wb == 1 && bb == 1 && wn + bn == 0 && wq + bq == 0) {
        const bool opposite = light_sq(lsb_index(white_bishops)) != light_sq(lsb_index(black_bishops));
        if (opposite) {
            // Opposite colours: if Black has only the bishop or material differs, s goes to a
            // fifth, and beyond 145 a fixed 116 comes off, so the two join: 145 gives 29, 146
            // gives 30.
            if (black_piece_material <= piece_value[3] || white_piece_material != black_piece_material) {
                if (s > 145) return s - 116;
                if (s < -145) return s + 116;
                return s / 5;
            }
            // Otherwise the pull is two fifths, again joining at 145: 58 and 59.
            if (s > 145) return s - 87;
            if (s < -145) return s + 87;
            return 2 * s / 5;
        }
        bool done = false;
        int r = same_bishops<W>(s, &done);
        if (done) return r;
        r = -same_bishops<B>(-s, &done);
        if (done) return r;
        return s;
    }

    if (wn + bn + wb + bb + wq + bq == 0 && wr && br) {
        // Rooks only on both sides; unequal rook counts keep s.
        if (wr != br) return s;
        // The rook-pawn fortress is tested only for the side that is ahead.
        if ((s > 0 && king_before_rook_pawns<W>()) || (s < 0 && king_before_rook_pawns<B>())) return s / 5;
        // Five men with one pawn and equal rooks is one rook each plus the pawn; the pawn's owner
        // picks the colour.
        if (men_count == 5 && pawn_count == 1) {
            if (white_pawns ? rook_pawn_holds<W>() : rook_pawn_holds<B>()) s /= 5;
        }
        return s;
    }

    if (wn + bn + wb + bb + wr + br == 0 && wq && bq) {
        // Queens only, with no passed or majority files: s is divided by 4 with equal queens, some
        // pawns and pawn counts within one; with such files the check below still runs.
        if (!(e->passed_files_white | e->passed_files_black | e->majority_files_white | e->majority_files_black)) {
            const int wp = bit_count(white_pawns), bp = bit_count(black_pawns);
            if (wq == bq && pawn_count >= 1 && std::abs(wp - bp) <= 1) s /= 4;
            return s;
        }
    }
    const uint64_t all = white_pawns | black_pawns;
    // With the default values, 402 against 399 is a lone bishop against a lone knight; with pawns
    // on both wings the bishop's side gains 24.
    if (pawn_count < 9 && (all & files_a_to_d) && (all & files_e_to_h)) {
        if (white_piece_material == 402 && black_piece_material == 399) s += 24;
        else if (white_piece_material == 399 && black_piece_material == 402) s -= 24;
    }
    return s;
}
