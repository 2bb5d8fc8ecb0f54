// The terms the full evaluation adds itself: undefended and hanging men,
// space, kings on the edge and the halving of a big plus when the king has
// no flight square. Each is read as what is left of the full score once the
// quick score, the piece and pawn routines, mobility and passed pawns are
// taken off, with king safety weighed at 0 percent.
#include <gtest/gtest.h>

#include "engine/board/board.h"
#include "engine/control/settings.h"
#include "engine/eval/eval.h"
#include "eval_support.h"

namespace {

struct Rest {
    int before_king;  // the score as the flight-square rule sees it
    int rest;         // what the full evaluation adds beyond the routines
};

Rest rest_of_full(const char* fen)
{
    const int saved = kingsafety;
    kingsafety = 0;
    set_position(fen);
    const int full = fresh_full_evaluation();
    const int quick = eval_quick();
    const int mobility = white_mobility - black_mobility;
    // The routines read only what the full evaluation left unchanged since
    // it called them, so calling them again gives the same values.
    const int passers = eval_passed_pawns();
    int pieces = eval_white_pawns() - eval_black_pawns();
    pieces += eval_white_knights() - eval_black_knights();
    pieces += eval_white_bishops() - eval_black_bishops();
    pieces += eval_white_rooks() - eval_black_rooks();
    pieces += eval_white_queens() - eval_black_queens();
    kingsafety = saved;
    return {quick + pieces, full - quick - pieces - mobility - passers};
}

// What the full evaluation adds on fen, and on its flip, which must be its
// negation.
void expect_rest(const char* fen, int rest)
{
    EXPECT_EQ(rest_of_full(fen).rest, rest) << fen;
    const std::string flipped = flip_fen(fen);
    EXPECT_EQ(rest_of_full(flipped.c_str()).rest, -rest) << flipped;
}

}  // namespace

// Both sides hold a queen, two rooks and a knight (class 1, space weight 12)
// behind full pawn walls, so every black pawn attack lies on rank 6 and
// every white one on rank 3.
TEST(FullTerms, UndefendedHangingSpaceAndEdgeKings)
{
    struct Case {
        const char* fen;
        int rest;
    } cases[] = {
        // Undefended: b2 and the knight on e5 for White, a8 (the knight on
        // b8 shields it from the queen) and b7 for Black: -2 + 2. White's
        // space: of the knight's squares on ranks 5 to 8, c6 and g6 are held
        // by black pawns, d7 and f7 count: 12 * 2 / 4.
        {"rn1q1rk1/pppppppp/8/4N3/8/8/PPPPPPPP/R2Q1RK1 w - - 0 1", -2 + 2 + 6},
        // d6 attacks the knight on e5, which is now hanging as well: -5.
        {"rn1q1rk1/ppp1pppp/3p4/4N3/8/8/PPPPPPPP/R2Q1RK1 w - - 0 1", -2 - 5 + 2 + 6},
        // The king on h1 behind g1, g2 and h2; Black's knight on f4 covers g2,
        // its one inner neighbour: -8. Undefended: b2, f2 and e5 (-3), b7
        // and f4 (+2). Black's space: e2 and g2 (d3 and h3 are held by white
        // pawns), 12 * 2 / 4 the other way.
        {"r2q1rk1/pppppppp/8/4N3/5n2/8/PPPPPPPP/R2Q2RK w - - 0 1", -3 + 2 - 8 + 6 - 6},
        // The same with the knight on b8 covering nothing of White's: no edge
        // term and no black space; a8 is shielded again.
        {"rn1q1rk1/pppppppp/8/4N3/8/8/PPPPPPPP/R2Q2RK w - - 0 1", -3 + 2 + 6},
        // Space counts only while both sides are below the last class: Black
        // with two rooks and a knight is in it (White, queen and knight, is
        // not), so d7 and f7 count nothing. Undefended: a2, b2, g2, h2 and
        // e5 (-5), a8, h8, b7, c7 and g7 (+5).
        {"r1n1k2r/pppppppp/8/4N3/8/8/PPPPPPPP/3QK3 w - - 0 1", -5 + 5},
    };
    for (const Case& c : cases)
        expect_rest(c.fen, c.rest);
}

// Without a flight square, a plus above 300 loses half of what it has beyond
// 300. Black lacks its a8 rook here (class 2: space weight 6, so 6 * 2 / 4 =
// 3 for d7 and f7); a7 and b7 are undefended (+2), b2, f2 and e5 (-3).
TEST(FullTerms, NoFlightSquareHalvesABigPlus)
{
    const Rest r = rest_of_full("1n1q1rk1/pppppppp/8/4N3/8/8/PPPPPPPP/R2Q2RK w - - 0 1");
    ASSERT_GT(r.before_king, 300);
    EXPECT_EQ(r.rest, -(r.before_king - 300) / 2 - 3 + 2 + 3);
    // With a flight square on h1 the plus stays whole.
    const Rest free = rest_of_full("1n1q1rk1/pppppppp/8/4N3/8/8/PPPPPPPP/R2Q1RK1 w - - 0 1");
    ASSERT_GT(free.before_king, 300);
    EXPECT_EQ(free.rest, -2 + 2 + 3);
}

// A rook each, so Black is in the last class and the rook ending keeps the
// score as it is. The black king on e3, two steps from the white king on e1
// and off the rim, covers d2, e2 and f2: -8 and -20 more. Undefended: h1, a2
// and b2 for White, e3, a8 and b7 for Black.
TEST(FullTerms, EdgeKingFacingTheKingInTheLastClass)
{
    struct Case {
        const char* fen;
        int rest;
    } cases[] = {
        {"r7/pp6/8/8/8/4k3/PP6/4K2R w - - 0 1", -3 + 3 - 8 - 20},
        // Three squares apart the 20 is not paid: the rook on c2 alone covers
        // d2, e2 and f2 (-8). Undefended: b2 (hanging, -1 - 5) and h1 for
        // White, b7, e4 and c2 for Black.
        {"8/1p6/8/8/4k3/8/1Pr5/4K2R w - - 0 1", -2 - 5 + 3 - 8},
        // Two apart but Black in class 2 (queen and knight, as White): only
        // the 8. Undefended a1, a2, b2, h1 for White, a8 and e3 for Black.
        // Space at weight 6: the white queen holds d5, b7 and h5 to h8
        // (c6 is Black's pawn square), the black king its eight squares.
        {"q6n/pp6/8/8/8/4k3/PP6/N3K2Q w - - 0 1", -4 + 2 + 6 * 6 / 4 - 6 * 8 / 4 - 8},
    };
    for (const Case& c : cases)
        expect_rest(c.fen, c.rest);
}

// Without pawns the bare-king terms replace the evaluation only when the
// piece plus is above a bishop's value: queen and bishop against a queen is
// exactly a bishop up (and the queen keeps the material rule from calling it
// a draw), so every term still runs and leaves its sets.
TEST(FullTerms, BareKingTermsOnlyBeyondABishopUp)
{
    set_position("k7/8/8/3q4/8/8/8/2B1K2Q w - - 0 1");
    ASSERT_EQ(white_piece_material - black_piece_material, 402);
    fresh_full_evaluation();
    EXPECT_NE(white_attacks_before_king, 0u);
    EXPECT_NE(white_king_flight, 0u);
}

