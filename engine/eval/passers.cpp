// Passed pawns and candidates against the pieces and kings on the board, the
// races between unstoppable passers, and pawn endings with one side pawnless.
#include <algorithm>
#include <bit>
#include <cstdlib>

#include "engine/board/see.h"
#include "engine/eval/colour.h"

using namespace evc;

namespace {

// Indexed by r, the steps the pawn still has to go to queen (rrow), so r = 1 is a pawn one step
// from queening.
const int32_t passer_base[8] = {240, 150, 91, 47, 18, 2, 3, 0};
// Shifted right by the own king's distance to the pawn: each extra step halves it.
const int32_t own_king_near[8] = {0, 95, 60, 30, 10, 0, 0, 0};
const int32_t enemy_king_near[8] = {0, 50, 34, 20, 8, 0, 0, 0};
// Indexed by r; half of it is used when a queen, rather than a rook, stands behind the passer.
const int32_t rook_behind_passer[8] = {0, 10, 10, 8, 5, 2, 2, 0};
// Row by phase<E>, column by r. It is used directly when the square ahead is occupied, and halved
// along the path for each square further on in loop_enemy_pieces.
const int32_t passer_blocked[4][8] = {
    {0, -44, -32, -16, -6, -2, -3, 0},
    {0, -46, -30, -18, -10, -2, -3, 0},
    {0, -46, -40, -20, -11, -3, -4, 0},
    {0, -54, -42, -21, -11, -4, -5, 0},
};
// Scaled by /128. Example: 100 on the b-file becomes 113.
const int32_t passer_file_weight[8] = {137, 145, 128, 110, 110, 128, 145, 137};
// Indexed by piece_class<E>() (0, 1 or 2); support_bonus gives half per neighbouring pawn, plus
// the full value when the file is connected.
const int32_t passer_support[3] = {48, 24, 18};
// Indexed by the unstoppable index; passer_terms and pawn_ending add it to the winning side.
const int32_t unstoppable_bonus[8] = {50, 50, 42, 36, 24, 12, 4, 0};
// Indexed by the phase of the side that lacks the outside passer; passer_terms uses half of it.
const int32_t outside_passer[4] = {1, 4, 16, 32};

// Per-call records, one per colour.
struct Records {
    // Value per file, summed and maxed in passer_terms.
    int acc[8];
    int unstoppable;  // table index of the fastest unstoppable passer, 8 = none
    int unstoppable_sq;
    int fastest;      // fewest moves to queen of any passer or candidate, 8 = none
    int bonus;        // connected passers
};
// Reset at the start of each passer_terms call before any loop writes to it.
Records rec[2];

// x / 2^j rounded toward zero, as the division operator does, without the
// processor's slow divide.
inline int div_pow2(int x, int j) { return (x + ((x >> 31) & ((1 << j) - 1))) >> j; }

// Row 0 is White's queening row and row 7 Black's, so only the file changes.
template <int C> inline int queening_square(int s) { return C == W ? (s & 7) : 56 + (s & 7); }
// The king's flight squares together with the square it stands on.
template <int C> inline uint64_t room() { return king_flight<C>() | square_bit(king<C>()); }
template <int C> inline int moving() { return to_move<C>() ? 1 : 0; }

// The enemy king catches a pawn on sq: inside its square, counting the room
// it can step to when it is its move.
template <int C> bool in_square(int sq) {
    constexpr int E = 1 - C;
    const uint64_t sqs = pawn_square<C>(sq);
    return to_move<E>() ? (sqs & room<E>()) != 0 : (sqs & square_bit(king<E>())) != 0;
}

// The most advanced pawn of C on a file.
template <int C> int front_pawn(int f) {
    // White's most advanced pawn has the lowest index, because index rows run from White's far
    // rank down; for Black it is the highest.
    const uint64_t p = pawns<C>() & file_mask[f];
    return C == W ? lsb_index(p) : msb_index(p);
}

// Keeps the lowest index, so the fastest passer wins. With replace set, the new record is taken
// even if it is slower.
template <int C> void record_unstoppable(int index, int sq, bool replace = false) {
    if (replace || index < rec[C].unstoppable) {
        rec[C].unstoppable = index;
        rec[C].unstoppable_sq = sq;
    }
}

// 2 with a bishop and a rook or queen, 1 with bishops or a queen alone.
template <int C> int piece_class() {
    const bool b = bishops<C>() != 0, heavy = (rooks<C>() | queens<C>()) != 0;
    if (b && heavy) return 2;
    if ((b && !heavy) || (queens<C>() && !b)) return 1;
    // Knights alone, rooks alone or no pieces give 0.
    return 0;
}

template <int C> int support_bonus(int s, int f, int b) {
    int v = 0;
    // The pawn's square and those just behind and ahead of it; their
    // neighbours on the files beside it, shifts dropping what leaves the board.
    const uint64_t x = square_bit(s), column = x | (x << 8) | (x >> 8);
    const bool connected = (pe_connected<C>(pawn_entry_ptr) >> f) & 1;
    if (pawns<C>() & (column >> 1) & ~file_mask[7]) v += b / 2 + (connected ? b : 0);
    if (pawns<C>() & (column << 1) & ~file_mask[0]) v += b / 2 + (connected ? b : 0);
    return v;
}

// The kings against a passer (or candidate) on s, valued at index i: our king
// d steps off, one less where it can step onto the path, and the enemy king
// when it stands in the pawn's square.
template <int C> int king_nearness(int s, int i, int d) {
    constexpr int E = 1 - C;
    // The distance is cut by one when our king can step onto the pawn's path.
    if (room<C>() & front_span<C>(s)) d -= 1;
    int v = own_king_near[i] >> std::max(d, 0);
    // The enemy king's penalty is shifted by its distance to the square in front of the pawn, one
    // less when it is E's move.
    if (pe_passer_squares<C>(pawn_entry_ptr) & square_bit(king<E>()))
        v -= enemy_king_near[i] >> std::max(0, distance[king<E>()][s + fwd<C>()] - moving<E>());
    return v;
}

// Whether E's lone knight gets to the pawn in time.
template <int C> bool knight_in_time(int s) {
    constexpr int E = 1 - C;
    const int up = fwd<C>();
    const int K = king<C>();
    const uint64_t notk = ~square_bit(K);
    // Squares the knight may cross: those C does not attack, or those E attacks that C's pawns do
    // not cover, but never a square with one of E's other men or C's king.
    const uint64_t safe = (~attacks<C>() | (attacks<E>() & ~pawn_cover<C>())) &
                          ~(men<E>() & ~knights<E>()) & notk;
    const uint64_t nk = knight_attacks[K];
    int x = queening_square<C>(s);
    uint64_t R = knight_attacks[x] & safe & nk;
    // R grows by one knight move per pass. x walks from the queening square back along the pawn's
    // file, adding squares one knight move from x. The walk ends when x passes behind s; at s
    // itself it stops unless it is E's move, which gives one more step.
    for (;;) {
        uint64_t add = knight_attacks[x] & safe;
        for (uint64_t y = R; y;) add |= knight_attacks[pop_lsb(y)] & safe;
        R |= add;
        const int left = x;
        x -= up;
        if (rrow<C>(x) > rrow<C>(s)) break;
        R |= square_bit(left) & notk;
        add = knight_attacks[x] & safe & nk;
        for (uint64_t y = R; y;) add |= knight_attacks[pop_lsb(y)] & safe & nk;
        R |= add;
        if (rrow<C>(x) < rrow<C>(s)) continue;
        if (!to_move<E>()) break;
    }
    // The knight is in time when its own square lies in the reached set.
    return (R & knights<E>()) != 0;
}

template <int C> void loop_no_enemy_pieces() {
    constexpr int E = 1 - C;
    PawnEntry* e = pawn_entry_ptr;
    const int up = fwd<C>();
    const int cls = phase<E>();
    const int ok = king<C>(), ek = king<E>();
    const int wmove = moving<C>(), bmove = moving<E>();
    Records& R = rec[C];

    // The passed files are taken lowest first, clearing each bit as it is used.
    for (unsigned files = pe_passed<C>(e); files; files &= files - 1) {
        const int f = std::countr_zero(files);
        const int s = front_pawn<C>(f);
        const int r = rrow<C>(s);
        const uint64_t path = front_span<C>(s);
        const bool blocked = (path & occupied) != 0;
        // A blocked passer needs one move more.
        R.fastest = std::min(R.fastest, r + (blocked ? 1 : 0));
        int v = passer_base[r];

        // Without C pieces, a rook-file pawn whose path holds our own king, with the enemy king on
        // (or able to reach) the square two files in, loses the value of the next step. Example: r
        // = 2 gives 91 - 47 = 44.
        if (piece_mat<C>() == 0 && (f == 0 || f == 7)) {
            const int side_sq = f == 0 ? s + 2 : s - 2;
            const bool caught = to_move<E>() ? (room<E>() & square_bit(side_sq)) != 0 : ek == side_sq;
            if (caught && (path & square_bit(ok))) v -= passer_base[r + 1];
        }

        if (!blocked) {
            const int Q = queening_square<C>(s);
            const uint64_t ps = pe_passer_squares<C>(e);
            // The tests are tried in turn; the first that holds decides.
            bool unstoppable = !in_square<C>(s) ||
                               (!(ps & square_bit(Q)) && (!(room<E>() & ps) || (wmove && !(ps & square_bit(ek)))));
            // With our king on the row just short of queening (or on the queening row), on the
            // next file, the pawn races to a square of its own file on row 3 (row 2). It wins if
            // it arrives first counting E's move, or if it is already closer to queening than that
            // row.
            const bool beside = std::abs((ok & 7) - f) == 1;
            if (!unstoppable && rrow<C>(ok) == 1 && beside) {
                const int x = rel<C>(3 * 8 + f);
                unstoppable = bmove + distance[s][x] < distance[ek][x] || r < 3;
            }
            if (!unstoppable && rrow<C>(ok) == 0 && beside) {
                const int x = rel<C>(2 * 8 + f);
                unstoppable = bmove + distance[s][x] < distance[ek][x] || r < 2;
            }
            // Our king, ahead of the pawn and on the file next to it, shuts out an enemy king that
            // is more than two files off on that side and no further up the board, allowing for
            // C's move.
            if (!unstoppable && rrow<C>(ok) < r) {
                const bool rank_ok = rrow<C>(ek) >= rrow<C>(ok) - wmove;
                if (((ok & 7) == f + 1 && (ek & 7) > f + 2 && rank_ok) ||
                    ((ok & 7) == f - 1 && (ek & 7) < f - 2 && rank_ok))
                    unstoppable = true;
            }
            if (!unstoppable) {
                // The enemy king cut off by our rooks and queens.
                const int lo = std::min(f, ek & 7), hi = std::max(f, ek & 7);
                const uint64_t heavy = rooks<C>() | queens<C>();
                for (int g = lo + 1; g < hi && !unstoppable; g++) {
                    const uint64_t onf = occupied & file_mask[g];
                    // A file between the pawn and the enemy king counts when its only men are C's
                    // rooks and queens.
                    if ((onf & heavy) && !(onf & ~heavy)) unstoppable = true;
                }
            }
            if (unstoppable) record_unstoppable<C>(r, s);
        } else if ((path & occupied) == square_bit(ok)) {
            const int ef = ek & 7;
            if ((ef > f + bmove + 2 || ef < f - bmove - 2) && rrow<C>(ek) >= rrow<C>(ok) - wmove) {
                // The remaining passers get no value; the candidates below
                // are still scored.
                record_unstoppable<C>(r + 1, s);
                break;
            }
        }

        const uint64_t behind = back_span<C>(s);
        if (rooks<C>() & behind) v += rook_behind_passer[r];
        else if (queens<C>() & behind) v += rook_behind_passer[r] / 2;

        v += king_nearness<C>(s, r, distance[ok][s] - 1);
        v += support_bonus<C>(s, f, passer_support[piece_class<E>()]);
        // A man of either side on the square in front costs the blocked value.
        if (occupied & square_bit(s + up)) v += passer_blocked[cls][r];
        // Negative values are dropped, not taken from the file.
        if (v > 0) R.acc[f] += v;
    }

    for (unsigned files = pe_candidate<C>(e); files; files &= files - 1) {
        const int f = std::countr_zero(files);
        // A rook-file candidate is skipped when C has exactly two pawns.
        if ((f == 0 || f == 7) && bit_count(pawns<C>()) == 2) continue;
        const int s = front_pawn<C>(f);
        const int t = rrow<C>(s) + 1;
        // t is the candidate's steps to queen after it first becomes a passer, with one move more;
        // t > 7 would fall off the tables.
        if (t > 7) continue;
        R.fastest = std::min(R.fastest, t);
        int v = passer_base[t];
        const int back = s - up;
        // The square test is taken from the square behind the pawn, matching the extra move.
        const bool caught = to_move<E>() ? (pawn_square<C>(back) & room<E>()) != 0
                                         : (pawn_square<C>(back) & square_bit(ek)) != 0;
        if (!(front_span<C>(s + up) & occupied) && !caught) record_unstoppable<C>(t, s);
        v += king_nearness<C>(s, t, distance[ok][s] - 1);
        if (v > 0) R.acc[f] += v;
    }
}

template <int C> void loop_enemy_pieces() {
    constexpr int E = 1 - C;
    PawnEntry* e = pawn_entry_ptr;
    const int up = fwd<C>();
    const int cls = phase<E>();
    const int ok = king<C>(), ek = king<E>();
    const int bmove = moving<E>();
    Records& R = rec[C];

    for (unsigned files = pe_passed<C>(e); files; files &= files - 1) {
        const int f = std::countr_zero(files);
        const int s = front_pawn<C>(f);
        const int r = rrow<C>(s);
        const uint64_t path = front_span<C>(s);
        const bool blocked = (path & occupied) != 0;
        const int Q = queening_square<C>(s);
        R.fastest = std::min(R.fastest, r + (blocked ? 1 : 0));
        int v = passer_base[r];
        const int blk = passer_blocked[cls][r];

        // Walk the path: a man on it or a square the enemy holds costs the
        // pawn; squares we hold add a share of the steps' base values.
        {
            int p = 0;
            int q = s + up;
            // A pawn on its first square (r = 6) with the square ahead empty can move two steps,
            // so the walk starts on the second.
            if (r == 6 && !(occupied & square_bit(q))) q += up;
            // The step's weight halves along the path: 1 / 2^j.
            int j = 1;
            bool stopped = false;
            for (;; q += up, j++) {
                const uint64_t b = square_bit(q);
                // An enemy man that E defends, or that C does not attack, stops the pawn. The cost
                // is blk halved (j - 1) times, so the first square costs blk in full. An own man
                // costs one halving more but does not stop the walk. An empty square E attacks,
                // where the push loses material, also stops it.
                if (men<E>() & b) {
                    if ((attacks<E>() & b) || !(attacks<C>() & b)) {
                        p += div_pow2(blk, j - 1);
                        stopped = true;
                        break;
                    }
                } else if (men<C>() & b) {
                    p += div_pow2(blk, j);
                    break;
                } else if ((attacks<E>() & b) && !see_at_least(s, q, 0)) {
                    p += div_pow2(blk, j - 1);
                    stopped = true;
                    break;
                }
                // A square C holds adds part of that step's drop in base value, scaled by (cls +
                // 1) / 4. Example: i = 2, j = 1, cls = 3 gives (91 - 47) / 2 = 22.
                const bool ours = (attacks<C>() & b) && (!(attacks<E>() & b) || (men<E>() & b));
                const bool contested_ok = !(men<E>() & b) && (attacks<E>() & b);
                if (ours || contested_ok) {
                    const int i = rrow<C>(q);
                    p += (div_pow2(passer_base[i] - passer_base[i + 1], j) * (cls + 1)) / 4;
                }
                if (q == Q) break;
            }
            // When a stopping cost takes the passer below half its value, the cost becomes p / 2 -
            // v / 4. Example: v = 91, p = -60 gives -52, so 39 remains instead of 31.
            if (stopped && v + p < v / 2) p = p / 2 - v / 4;
            v += p;
        }

        // Inside the enemy king's square the passer keeps 4/5 of its value.
        if (in_square<C>(s)) v = v * 4 / 5;
        v = v * passer_file_weight[f] / 128;

        // Each side's piece material equals piece_value[3], both sides have bishops on squares of
        // different colour, and E's king reaches the queening square no later: the value is
        // halved.
        if (piece_mat<C>() == piece_value[3] && bishops<C>() && piece_mat<E>() == piece_value[3] && bishops<E>() &&
            light_sq(lsb_index(bishops<C>())) != light_sq(lsb_index(bishops<E>())) &&
            bmove + distance[ok][Q] >= distance[ek][Q])
            v /= 2;

        // Against a lone knight that cannot reach the path in time, the pawn is recorded as
        // unstoppable, replacing any earlier record, and the later terms are skipped.
        if (!blocked && piece_mat<E>() == piece_value[2] && knights<E>() && !in_square<C>(s)) {
            if (!knight_in_time<C>(s)) {
                record_unstoppable<C>(r, s, true);
                if (v >= 1) R.acc[f] += v;
                continue;
            }
        }

        if (r == 1) {
            if (blocked) {
                // With E's king on the queening square, each neighbouring file whose first man
                // from the queening side is C's rook or queen adds 79, if that piece can go to the
                // queening row of that file without losing material on the exchange. With any
                // other unattacked blocker, the value adds a sixteenth of that man's piece value.
                if (men<E>() & square_bit(Q)) {
                    if (Q == ek) {
                        for (int g = f - 1; g <= f + 1; g += 2) {
                            if (g < 0 || g > 7) continue;
                            const uint64_t onf = occupied & file_mask[g];
                            if (!onf) continue;
                            const int top = C == W ? lsb_index(onf) : msb_index(onf);
                            if (!((rooks<C>() | queens<C>()) & square_bit(top))) continue;
                            const int to = queening_square<C>(s) - f + g;
                            if (see_quiet(top, to, 0, pinned, pinners) >= 0) v += 79;
                        }
                    } else if (!(attacks<E>() & square_bit(Q))) {
                        v += piece_value[std::abs(board[Q])] / 16;
                    }
                }
            } else if (to_move<E>()) {
                const int t = see_pinned(s, Q, 5, pinned, pinners);
                if (t >= 1) {
                    v += t / 8;
                    if (v > 0) R.acc[f] += v;
                    continue;
                }
            } else {
                // With C to move, a queening square E does not attack, and no E rook or queen on
                // the file, the pawn queens: it is unstoppable at index 1.
                if (!(attacks<E>() & square_bit(Q)) && !((rooks<E>() | queens<E>()) & file_mask[f])) {
                    record_unstoppable<C>(1, s);
                    if (v >= 1) R.acc[f] += v;
                    continue;
                }
                const int t = see_pinned(s, Q, 5, pinned, pinners);
                if (t >= 1) {
                    v += t / 2;
                    if (v > 0) R.acc[f] += v;
                    continue;
                }
            }
        }

        const uint64_t behind = back_span<C>(s);
        // backed needs the file to be connected and an own pawn in passed_mask<C>(s). A rook ahead
        // of a backed passer counts as one behind it. An enemy rook behind an unbacked passer
        // costs twice.
        const bool connected = (pe_connected<C>(e) >> f) & 1;
        const bool backed = connected && (pawns<C>() & passed_mask<C>(s));
        if (rooks<C>() & behind) v += rook_behind_passer[r];
        else if ((rooks<C>() & path) && backed) v += rook_behind_passer[r];
        else if (queens<C>() & behind) v += rook_behind_passer[r] / 2;
        if (rooks<E>() & behind) {
            v -= rook_behind_passer[r];
            if (!backed) v -= rook_behind_passer[r];
        } else if ((rooks<E>() & path) && !connected) {
            v -= rook_behind_passer[r] / 2;
        } else if (queens<E>() & behind) {
            v -= rook_behind_passer[r] / 2;
        }

        // Our king's distance is one less when it can step onto the path, and one more when it
        // stands further from the queening row than the pawn; it is never below 0. Its bonus
        // counts only when our king is closer than the enemy king is to the square in front of the
        // pawn.
        int dW = distance[ok][s] - 1;
        if (room<C>() & path) dW -= 1;
        if (rrow<C>(ok) > r) dW += 1;
        if (dW < 0) dW = 0;
        const int dB = distance[ek][s + up];
        if (dW < dB) v += own_king_near[r] >> dW;
        if (pe_passer_squares<C>(e) & square_bit(ek)) v -= enemy_king_near[r] >> dB;

        int b = passer_support[piece_class<E>()];
        // The support bonus is halved at r >= 4 and again at r >= 5. Example: 48 becomes 24 and
        // then 12.
        if (r >= 4) b /= 2;
        if (r >= 5) b /= 2;
        v += support_bonus<C>(s, f, b);

        // With only a bishop's material, an enemy king on the path on the colour the bishop does
        // not cover halves the value.
        if (piece_mat<C>() == piece_value[3] && bishops<C>() && (path & square_bit(ek)) &&
            light_sq(ek) != light_sq(lsb_index(bishops<C>())))
            v /= 2;

        // A pawn one step from queening gains 20 when C has a rook, the enemy king is on the
        // queening row but not on the queening square, and E has no rook on that row.
        if (r == 1 && rooks<C>() && rrow<C>(ek) == 0 && ek != Q && !(rooks<E>() & rank_n<C>(8))) v += 20;

        if (piece_mat<C>() != 0) {
            // When E has more than 350 more piece material, including a minor piece, the value is
            // halved but loses at most 40. Example: 120 becomes 80, and 70 becomes 35. A C with no
            // pieces always halves.
            if (piece_mat<E>() > piece_mat<C>() + 350 && (knights<E>() | bishops<E>())) v = v / 2 <= 40 ? v / 2 : v - 40;
        } else {
            v /= 2;
        }
        if (v > 0) R.acc[f] += v;
    }
}

template <int C> void connected_passers() {
    constexpr int E = 1 - C;
    PawnEntry* e = pawn_entry_ptr;
    const int ok = king<C>(), ek = king<E>();
    Records& R = rec[C];
    const uint8_t cp = pe_connected<C>(e);
    // Each file whose right-hand neighbour holds a connected passer too.
    for (unsigned pairs = cp & (cp >> 1); pairs; pairs &= pairs - 1) {
        const int f = std::countr_zero(pairs);
        const int p1 = front_pawn<C>(f), p2 = front_pawn<C>(f + 1);
        const int r1 = rrow<C>(p1), r2 = rrow<C>(p2);
        // Against a pieceless E with no passer, candidate or majority, each pair gains 198 and the
        // other tests are skipped.
        if (piece_mat<E>() == 0 && !pe_passed<E>(e) && !pe_candidate<E>(e) && !pe_majority<E>(e)) {
            R.bonus += 198;
            continue;
        }
        const uint64_t path1 = front_span<C>(p1), path2 = front_span<C>(p2);
        // A pair counts no further when the enemy king stands on either path, when either pawn is
        // more than three steps from queening, or when one is at three steps and the other is not
        // at one.
        if ((path1 | path2) & square_bit(ek)) continue;
        if (r1 > 3 || r2 > 3) continue;
        if ((r1 == 3 && r2 != 1) || (r2 == 3 && r1 != 1)) continue;
        const int q1 = queening_square<C>(p1), q2 = queening_square<C>(p2);
        // Our king, nearer than the enemy king to both queening squares and to both pawns, adds
        // 99.
        if (distance[ok][q1] < distance[ek][q1] && distance[ok][q2] < distance[ek][q2] &&
            distance[ok][p1] < distance[ek][p1] && distance[ok][p2] < distance[ek][p2])
            R.bonus += 99;
        if (piece_mat<E>() >= 1255) continue;
        // The squares in front of both pawns hold no enemy man: another 99, but only while E's
        // piece material is below 1255.
        if (!(men<E>() & (square_bit(p1 + fwd<C>()) | square_bit(p2 + fwd<C>())))) R.bonus += 99;
        if (piece_mat<E>() != 635) continue;
        // The pair race runs only when E's piece material is exactly 635, there is no faster
        // unstoppable record, and both paths are clear. t is the pair's steps to queen.
        const int t = r1 + r2 - 1;
        if (R.unstoppable <= t || ((path1 | path2) & occupied)) continue;
        const uint64_t er = frame_set<C>(rooks<E>());
        if (!er) continue;
        const int rsq = rel<C>(lsb_index(er));
        const int rf = rsq & 7;
        uint64_t S;
        int sel, idx;
        auto sq_at = [&](int file, int row) { return rel<C>(row * 8 + file); };
        // An enemy rook on one pawn's file leaves the other pawn to outrun the king. A rook on the
        // queening row (row 0 in White's frame) tests squares t2 steps out on both files, one step
        // nearer when the rook stands within files f-1 to f+2. Otherwise both pawns' squares
        // apply, and the more advanced pawn is recorded.
        if (rf == f) {
            S = pawn_square<C>(p2);
            if (r1 == 1) S &= pawn_square<C>(sq_at(f, r2));
            sel = p2;
            idx = r2;
        } else if (rf == f + 1) {
            S = pawn_square<C>(p1);
            if (r2 == 1) S &= pawn_square<C>(sq_at(f + 1, r1));
            sel = p1;
            idx = r1;
        } else if ((rsq >> 3) == 0) {
            int t2 = t;
            if (rf >= f - 1 && rf <= f + 2) t2 -= 1;
            S = pawn_square<C>(sq_at(f + 1, t2)) & pawn_square<C>(sq_at(f, t2));
            sel = p1;
            idx = t2;
        } else {
            S = pawn_square<C>(p1) & pawn_square<C>(p2);
            sel = r1 > r2 ? p2 : p1;
            idx = r1 > r2 ? r2 : r1;
        }
        const bool escapes = to_move<E>() ? !(S & room<E>()) : !(S & square_bit(ek));
        // An escape from S replaces any earlier record with this pair's index.
        if (escapes) record_unstoppable<C>(idx, sel, true);
    }
}

// A queen arriving on `q` would check the king on k; the promoting side's
// own pawn does not shield the file it is leaving.
bool queen_would_attack(int q, int k, int own_pawn) {
    // The queen's rays from q give a quick rejection before the occupancy tests.
    if (!(queen_rays[q] & square_bit(k))) return false;
    if ((bishop_attacks_of(q) | rank_attacks_of(q)) & square_bit(k)) return true;
    // The file test removes the promoting pawn's bit from the rotated occupancy and looks up the
    // six inner squares of q's file.
    const uint64_t r90 = occupied_r90 & ~set_r90[own_pawn];
    return (file_attacks[q][(r90 >> (8 * (q & 7) + 1)) & 63] & square_bit(k)) != 0;
}

// Pawn ending in which E has no pawns; C owns the pawns. White's view of C.
template <int C> int pawn_ending() {
    constexpr int E = 1 - C;
    PawnEntry* e = pawn_entry_ptr;
    const int ok = king<C>(), ek = king<E>();
    const int wmove = moving<C>(), bmove = moving<E>();
    int acc[8] = {0};
    for (unsigned files = pe_passed<C>(e); files; files &= files - 1) {
        const int f = std::countr_zero(files);
        const int s = front_pawn<C>(f);
        const int r = rrow<C>(s);
        const uint64_t path = front_span<C>(s);
        int v = passer_base[r];
        // A passer that is free and outside the enemy king's square returns at once, with no other
        // passer counted.
        if (!(path & occupied) && !in_square<C>(s)) return 1005 + unstoppable_bonus[r];
        const int okr = rrow<C>(ok), ekr = rrow<C>(ek);
        if (okr <= r) {
            // Rook-file pawn with our king no further back: it queens when our king on the next
            // file reaches the corner first, or stands on the pawn's file with E to move, the
            // enemy king off the square two files in, and more than two steps faster to the
            // corner.
            if (f == 0 || f == 7) {
                const int corner = queening_square<C>(s);
                const int inner = f == 0 ? 1 : 6;
                const int dir = f == 0 ? 2 : -2;
                if ((ok & 7) == inner && distance[ok][corner] + bmove < distance[ek][corner])
                    return 1005 + unstoppable_bonus[r];
                if ((ok & 7) == f && bmove && !(king_attacks[ok + dir] & square_bit(ek)) &&
                    distance[ok][corner] + 2 < distance[ek][corner])
                    return 1005 + unstoppable_bonus[std::min(r + 1, 7)];
                if (v > 0) acc[f] += v;
                continue;
            }
            const int dw = distance[ok][s], db = distance[ek][s];
            // The escort holds when our king reaches the pawn no later than the enemy king,
            // counting E's move, or stands next to it. Otherwise it holds only with equal
            // distances after C's move and the kings on files mirrored about f, k shifting our
            // king one file toward the pawn when C is to move.
            bool escort = true;
            if (dw + bmove > db && dw != 1) {
                int k = 0;
                if (wmove) k = (ok & 7) < f ? 1 : -1;
                escort = dw - wmove == db && (ek & 7) + (ok & 7) + k == 2 * f;
            }
            if (escort) {
                const int a = std::abs(f - (ok & 7));
                const int b = std::abs(f - (ek & 7)) + wmove;
                const bool near = a < 2 || a <= b;
                const bool opp = C == W ? white_has_opposition() : black_has_opposition();
                if ((okr < r - 1 && near) ||
                    (okr == r - 1 && ((okr < 3 && near) || opp || !(passed_mask<C>(ok) & square_bit(ek)) ||
                                      rel<C>(ok) < rel<C>(ek))) ||
                    (okr == r && ekr >= r && near))
                    return 1005 + unstoppable_bonus[r];
            }
            // Here the full king distance is used, not one less as in the other loops.
            v += king_nearness<C>(s, r, dw);
            if (v > 0) acc[f] += v;
        } else if (v > 0) {
            acc[f] += v;
        }
    }
    int mx = 0, sum = 0;
    for (int f = 0; f < 8; f++) {
        mx = std::max(mx, acc[f]);
        sum += acc[f];
    }
    // Example: files worth 40 and 20 give (40 + 60) / 2 = 50.
    return (mx + sum) / 2;
}

// The king on ksq stands on the path of the recorded passer of C.
template <int C> bool king_on_path(int ksq) { return (front_span<C>(rec[C].unstoppable_sq) & square_bit(ksq)) != 0; }

int race(int score) {
    Records& RW = rec[W];
    Records& RB = rec[B];
    // An index of 8 means no unstoppable passer. The Wany and Bany values are the fewest moves to
    // queen of any passer or candidate.
    int Wi = RW.unstoppable, Bi = RB.unstoppable;
    const int Wany = RW.fastest, Bany = RB.fastest;
    const int wmove = side > 0 ? 1 : 0, bmove = side < 0 ? 1 : 0;
    // When one side wins the race, the result is a quarter of the score plus that side's bonus and
    // a fixed amount, larger when the loser has no pieces.
    const int q = score / 4;
    const bool white_bare = white_piece_material == 0, black_bare = black_piece_material == 0;
    const int* U = unstoppable_bonus;
    if (Wi == 8 && Bi == 8) return score;
    if (Bi == 8) {
        // Only White has an unstoppable passer: if Black, after its move, can queen some pawn
        // first, the score only gains U[Wi].
        if (Bany - bmove < Wi) return score + U[Wi];
        return U[Wi] + q + (black_bare ? 1005 : 753);
    }
    if (Wi == 8) {
        if (Wany - wmove < Bi) return score - U[Bi];
        return q - U[Bi] - (white_bare ? 1005 : 753);
    }
    // Bfull keeps Black's index before the move adjustment; it picks the bonus in U.
    const int Bfull = Bi;
    if (bmove) Bi -= 1;
    const int wsq = RW.unstoppable_sq, bsq = RB.unstoppable_sq;
    const int wq = queening_square<W>(wsq), bq = queening_square<B>(bsq);
    auto same_file_or_diagonal = [&]() {
        // The passers stand on the same file with nothing between them, or on opposite rook files
        // with the diagonal between squares 0 and 63 (or 7 and 56) empty.
        if ((wsq & 7) == (bsq & 7) && !(between[wsq][bsq] & occupied)) return true;
        if ((wsq & 7) == 0 && (bsq & 7) == 7 && !(between[0][63] & occupied)) return true;
        if ((wsq & 7) == 7 && (bsq & 7) == 0 && !(between[7][56] & occupied)) return true;
        return false;
    };
    if (Wi < Bi) {
        if (Bany < Wi) return U[Wi] + score;
        // A White passer only one step ahead lets Black queen right after with a check on White's
        // king, when that king is not on White's own path; the score then gains only the bonus.
        if (Wi + 1 == Bi && !king_on_path<W>(white_king_sq) && queen_would_attack(bq, white_king_sq, bsq))
            return U[Wi] + score;
        return U[Wi] + q + (black_bare ? 1005 : 753);
    }
    if (Bi < Wi - 1) {
        if (Wany <= Bi) return score - U[Bfull];
        if (Bi == Wi - 2 && !king_on_path<B>(black_king_sq) && queen_would_attack(wq, black_king_sq, wsq))
            return score - U[Bfull];
        return q - U[Bfull] - (white_bare ? 1005 : 753);
    }
    if (Wi == Bi) {
        // In an even race, Black's fastest pawn queening first keeps the score. White's new queen
        // checking Black's king wins the race for White, and so does, with Black bare, a pair on
        // the same file or opposite corners.
        if (Bany < Wi) return score;
        if (!king_on_path<B>(black_king_sq) && queen_would_attack(wq, black_king_sq, wsq))
            return U[Wi] + q + (black_bare ? 1005 : 753);
        if (black_bare && same_file_or_diagonal()) return U[Wi] + q + 1005;
        return score;
    }
    // Bi == Wi - 1: Black queens first.
    if (Wany <= Bi) return score;
    if (!king_on_path<W>(white_king_sq) && queen_would_attack(bq, white_king_sq, bsq))
        return q - U[Bfull] - (white_bare ? 1005 : 753);
    if (white_bare && same_file_or_diagonal()) return q - U[Bfull] - 1005;
    return score;
}

// The terms of a position with a passer or a candidate; out of line, so that
// the common call without one saves no registers.
[[gnu::noinline]] int32_t passer_terms() {
    if (white_piece_material == 0 && black_piece_material == 0) {
        if (!black_pawns && white_pawns) return pawn_ending<W>();
        if (!white_pawns && black_pawns) return -pawn_ending<B>();
    }
    for (int c = 0; c < 2; c++) {
        // Every record starts empty: no value, no unstoppable passer (8) and no fastest pawn (8).
        for (int f = 0; f < 8; f++) rec[c].acc[f] = 0;
        rec[c].unstoppable = 8;
        rec[c].unstoppable_sq = -1;
        rec[c].fastest = 8;
        rec[c].bonus = 0;
    }
    if (black_piece_material == 0) loop_no_enemy_pieces<W>();
    else loop_enemy_pieces<W>();
    if (white_piece_material == 0) loop_no_enemy_pieces<B>();
    else loop_enemy_pieces<B>();
    connected_passers<W>();
    connected_passers<B>();

    const PawnEntry* e = pawn_entry_ptr;
    const int Wi = rec[W].unstoppable, Bi = rec[B].unstoppable;
    const int Wany = rec[W].fastest, Bany = rec[B].fastest;
    int score = 0;
    // The side whose unstoppable passer is no slower keeps its connected-pair bonus, shifted right
    // by one more than the number of moves it is slower. Example: Wany = 3, Bany = 2 gives
    // rec[W].bonus >> 2.
    if (Wi <= Bi) score = Wany >= Bany ? rec[W].bonus >> (Wany - Bany + 1) : rec[W].bonus;
    if (Wi >= Bi) score -= Wany <= Bany ? rec[B].bonus >> (Bany - Wany + 1) : rec[B].bonus;

    // Outside passers count only when neither side has an unstoppable passer. Bits 0-1 of
    // outside_passers add for White when Black has fewer than two passed files; bits 2-3 subtract
    // for Black.
    if (Wi == 8 && Bi == 8) {
        if (bit_count(e->passed_files_black) < 2) {
            const int add = outside_passer[black_phase] / 2 + (black_piece_material == 0 ? 32 : 0);
            if (e->outside_passers & 1) score += add;
            if (e->outside_passers & 2) score += add;
        }
        if (bit_count(e->passed_files_white) < 2) {
            const int sub = outside_passer[white_phase] / 2 + (white_piece_material == 0 ? 32 : 0);
            if (e->outside_passers & 4) score -= sub;
            if (e->outside_passers & 8) score -= sub;
        }
    }

    // Only the files of passers and candidates gather values; the rest hold 0.
    int mW = 0, sW = 0, mB = 0, sB = 0;
    for (unsigned m = e->passed_files_white | e->candidate_files_white; m; m &= m - 1) {
        const int v = rec[W].acc[std::countr_zero(m)];
        mW = std::max(mW, v);
        sW += v;
    }
    for (unsigned m = e->passed_files_black | e->candidate_files_black; m; m &= m - 1) {
        const int v = rec[B].acc[std::countr_zero(m)];
        mB = std::max(mB, v);
        sB += v;
    }
    if (mW + mB > 0) {
        // The side with the higher best file gets its best plus its sum less the other's best, and
        // equal bests leave the difference of the sums; half goes in. Example: mW = 80, sW = 120,
        // mB = 50 adds 75.
        int x = mW > mB ? mW + sW - mB : mW == mB ? sW - sB : mW - mB - sB;
        score += x / 2;
    }
    // The race decides last, and it may replace the whole score.
    return race(score);
}

}  // namespace

int32_t eval_passed_pawns() {
    // Without a passer or a candidate on the board every term is 0.
    const PawnEntry* e = pawn_entry_ptr;
    if (!(e->passed_files_white | e->passed_files_black | e->candidate_files_white | e->candidate_files_black))
        return 0;
    return passer_terms();
}
