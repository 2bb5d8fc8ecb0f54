// Piece terms on positions where only a few of their rules fire.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/board/board.h"
#include "engine/eval/eval.h"
#include "eval_support.h"

namespace {

int white_rooks_of(const char* fen) { return term_of(fen, eval_white_rooks); }
int white_knights_of(const char* fen) { return term_of(fen, eval_white_knights); }
int white_queens_of(const char* fen) { return term_of(fen, eval_white_queens); }

// A routine of White's and its mirror for Black.
struct Pair {
    int32_t (*white)();
    int32_t (*black)();
};
const Pair knights{eval_white_knights, eval_black_knights};
const Pair bishops{eval_white_bishops, eval_black_bishops};
const Pair queens{eval_white_queens, eval_black_queens};

struct Added {
    const char* fen;
    int amount;
};
// What the White routine adds to White's accumulator on each position, and
// the Black one to Black's on the flip.
void expect_added(std::initializer_list<Added> cases, Pair routine, int32_t& white_sum, int32_t& black_sum)
{
    for (const Added& c : cases) {
        EXPECT_EQ(added_by(c.fen, routine.white, white_sum), c.amount) << c.fen;
        const std::string flipped = flip_fen(c.fen);
        EXPECT_EQ(added_by(flipped.c_str(), routine.black, black_sum), c.amount) << flipped;
    }
}

struct Change {
    const char* with;
    const char* without;
    int change;
};
// How much the White term changes between the two positions, and the Black
// term between their flips.
void expect_change(std::initializer_list<Change> cases, Pair term)
{
    for (const Change& c : cases) {
        EXPECT_EQ(term_of(c.with, term.white) - term_of(c.without, term.white), c.change) << c.with;
        const std::string fw = flip_fen(c.with), fo = flip_fen(c.without);
        EXPECT_EQ(term_of(fw.c_str(), term.black) - term_of(fo.c_str(), term.black), c.change) << fw;
    }
}

}  // namespace

TEST(Rooks, OpenFilesDoublingAndTheSeventh)
{
    // Black has no pieces, so the square tables are flat and only the file
    // terms count: the one open file is worth 35 ...
    EXPECT_EQ(white_rooks_of("6k1/ppp1pppp/8/8/8/8/PPP1PPPP/3R2K1 w - - 0 1"), 35);
    // ... and the rear of two doubled rooks 13 more.
    EXPECT_EQ(white_rooks_of("6k1/ppp1pppp/8/8/8/8/PPPRPPPP/3R2K1 w - - 0 1"), 35 + 35 + 13);
    // A rook on the seventh with the king on the eighth: two open files (25),
    // +20 for the seventh, and two pawns attacked on the rank (+3).
    EXPECT_EQ(white_rooks_of("6k1/ppp1Rppp/8/8/8/8/PPP2PPP/6K1 w - - 0 1"), 25 + 20 + 3);
}

TEST(Knights, OutpostSupportedByPawns)
{
    // d5 in class 0: square value 22, safe squares enough, nothing attacked;
    // the outpost (16) counts twice with a supporting pawn on e4, and still
    // twice with two (k = 3 becomes 3 / 2 + 1).
    EXPECT_EQ(white_knights_of("rnbqkbnr/pp3ppp/8/3N4/4P3/8/8/6K1 w - - 0 1"), 22 + 32);
    EXPECT_EQ(white_knights_of("rnbqkbnr/pp3ppp/8/3N4/2P1P3/8/8/6K1 w - - 0 1"), 22 + 32);
    EXPECT_EQ(white_knights_of("rnbqkbnr/pp3ppp/8/3N4/8/8/4P3/6K1 w - - 0 1"), 22 + 16);
    // The support is worth one more outpost value while Black is in class 2
    // (two rooks, bishop and knight) and nothing in class 3 (the knight gone).
    expect_change({{"r1b1k1nr/pp3ppp/8/3N4/4P3/8/8/6K1 w - - 0 1", "r1b1k1nr/pp3ppp/8/3N4/8/8/4P3/6K1 w - - 0 1", 16},
                   {"r1b1k2r/pp3ppp/8/3N4/4P3/8/8/6K1 w - - 0 1", "r1b1k2r/pp3ppp/8/3N4/8/8/4P3/6K1 w - - 0 1", 0}},
                  knights);
}

// A knight on d5 has six safe squares (b6 and f6 are held by black pawns),
// three of them in the centre block: 10 + 3, doubled on ranks 5 to 8 while
// Black is below the last class.
TEST(Knights, ForwardMobilityDoubledBelowTheLastClass)
{
    expect_added({{"r1b1k1nr/pp3ppp/8/3N4/4P3/8/8/6K1 w - - 0 1", 2 * (10 + 3)},  // class 2
                  {"r1b1k2r/pp3ppp/8/3N4/4P3/8/8/6K1 w - - 0 1", 10 + 3}},       // class 3
                 knights, white_mobility, black_mobility);
}

// A knight counts one defence point for its own king up to two steps away.
TEST(Knights, DefendsItsKingFromTwoSteps)
{
    expect_added({{"4k3/8/8/8/8/4N3/8/4K3 w - - 0 1", 1}, {"4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", 0}}, knights,
                 white_king_defence, black_king_defence);
}

TEST(Knights, TrappedOnTheRim)
{
    // Every square of the knight is taken by its own men; Black has no
    // pieces (class 3: square value -20 on a6 and a3, -30 on a2) and all
    // pawns stand on one wing (+5).
    EXPECT_EQ(white_knights_of("1B2k3/2R5/N7/2P5/1P6/8/8/4K3 w - - 0 1"), -20 - 110 + 5);
    EXPECT_EQ(white_knights_of("4k3/8/8/1P6/2P5/N7/2B5/1R2K3 w - - 0 1"), -20 - 55 + 5);
    EXPECT_EQ(white_knights_of("4k3/8/8/8/1P6/2P5/N7/2B1K3 w - - 0 1"), -30 + 5);
}

TEST(Queens, EarlyQueenWithMinorsAtHome)
{
    // Class 0, four minor pieces still on rank 1: -16 on d4, nothing on d3.
    EXPECT_EQ(white_queens_of("kqr1brb1/8/7n/8/3Q4/8/PPPP4/1NB1KBN1 w - - 0 1"), 8 - 16);
    EXPECT_EQ(white_queens_of("kqr1brb1/8/7n/8/8/3Q4/PPPP4/1NB1KBN1 w - - 0 1"), 6);
}

// A queen reaching a square next to the enemy king (d8 or d6 beside e7, not
// h7's) gets 12 while the opponent is in class 1 or 2, not in class 3.
TEST(Queens, ReachingTheKingsRing)
{
    expect_change({{"rnb4r/4k3/8/8/8/8/8/3QK3 w - - 0 1", "rnb4r/7k/8/8/8/8/8/3QK3 w - - 0 1", 12},  // class 2
                   {"r7/4k3/8/8/8/8/8/3QK3 w - - 0 1", "r7/7k/8/8/8/8/8/3QK3 w - - 0 1", 0}},         // class 3
                  queens);
}

// A queen on a half-open file (the black pawn behind it) takes the file's
// attack points up to two files from the enemy king: 2 on the c-file, and
// on the b-file only the tropism of its four steps (1).
TEST(Queens, HalfOpenFileNearTheKing)
{
    expect_added({{"4k3/8/8/8/2Q5/2p5/8/4K3 w - - 0 1", 2}, {"4k3/8/8/8/1Q6/1p6/8/4K3 w - - 0 1", 1}}, queens,
                 white_king_attack, black_king_attack);
}

// Bishop terms that one change of the position turns on, everything else
// alike (the pieces moved stand off the bishops' diagonals).
TEST(Bishops, BoxedRookPairAndPawnColours)
{
    expect_change({
        // A bishop on b1 with the rook on a1 shut in by the a2 pawn: -10; with
        // the rook on a2 shut in by a3 and b2: -10.
        {"6k1/5ppp/8/8/8/8/P4PPP/RB4K1 w - - 0 1", "6k1/5ppp/8/8/8/8/P4PPP/1B2R1K1 w - - 0 1", -10},
        {"6k1/5ppp/8/8/8/P7/RP3PPP/1B4K1 w - - 0 1", "6k1/5ppp/8/8/8/P7/1P3PPP/1B2R1K1 w - - 0 1", -10},
        // The pair gets 10 more when Black has no minor piece (a rook in
        // place of the knight keeps Black in the last class).
        {"r5k1/5ppp/8/8/8/8/5PPP/2B2BK1 w - - 0 1", "n5k1/5ppp/8/8/8/8/5PPP/2B2BK1 w - - 0 1", 10},
        // A lone dark bishop in the last class (zone: the whole board, weight
        // 5): two own pawns on light squares (a2, h3) give +2 * 5, the same
        // pawns on dark squares (a3, h2) -2 * 5.
        {"6k1/8/8/8/8/7P/P2B4/6K1 w - - 0 1", "6k1/8/8/8/8/P7/3B3P/6K1 w - - 0 1", 20},
        // A bishop on e3 in front of its own e2 pawn: -19 (the pawn on e4
        // instead is off both diagonals and on a light square too).
        {"4k3/8/8/8/8/4B3/4P3/4K3 w - - 0 1", "4k3/8/8/8/4P3/4B3/8/4K3 w - - 0 1", -19},
        // A long diagonal counts from five squares: the knight on f6 leaves
        // b2 to f6, on e5 only four (class 2: 6 * (3 - 2)).
        {"rrb5/7k/5n2/8/8/8/8/B3K3 w - - 0 1", "rrb5/7k/8/4n3/8/8/8/B3K3 w - - 0 1", 6},
    }, bishops);
}

// Own blocked centre pawns a bishop runs into cost it mobility: with few safe
// squares 4 per such pawn, with more they count as squares lost. Black has
// no pieces (class 3: 4 for four squares, 8 for five); each bishop also
// sees one square of the centre block (+1).
TEST(Bishops, BlockedCentrePawnsCostMobility)
{
    expect_added({
        // b2 reaches a1, c1, a3, c3 and its own d4, blocked by d5: -4 + 4 + 1.
        {"4k3/7p/8/3p4/3P4/8/1B6/7K w - - 0 1", -4 + 4 + 1},
        {"4k3/7p/8/8/3P4/8/1B6/7K w - - 0 1", 4 + 1},
        // f2 reaches e1, g1, e3, g3, h4 and d4: five squares less one.
        {"4k3/7p/8/3p4/3P4/8/5B2/7K w - - 0 1", 4 + 1},
        {"4k3/7p/8/8/3P4/8/5B2/7K w - - 0 1", 8 + 1},
    }, bishops, white_mobility, black_mobility);
}

// A far bishop that reaches a square next to the enemy king counts at
// least 2 attack points from class 1 on. The bishop on a2 is six steps from
// the king (tropism 0) and pins f7 (a pawn: 1 point).
TEST(Bishops, FarBishopOnTheKingsRing)
{
    expect_added({{"rnbqnrk1/5ppp/8/8/8/8/B7/6K1 w - - 0 1", 0 + 1},  // Black in class 0
                  {"r1bq1rk1/5ppp/8/8/8/8/B7/6K1 w - - 0 1", 2 + 1}},  // class 1
                 bishops, white_king_attack, black_king_attack);
}

// The pair bonus falls with the pawns in the centre block: four pawns on e5,
// f5, e6 and f6, off both bishops' diagonals and on the wing the other pawns
// stand on, take it from 45 to 28 and change nothing else the two bishops
// score.
TEST(Bishops, PairBonusByCentrePawns)
{
    const int open = term_of("n5k1/5ppp/8/8/8/8/5PPP/2B2BK1 w - - 0 1", eval_white_bishops);
    const int centre = term_of("n5k1/5ppp/4pp2/4PP2/8/8/5PPP/2B2BK1 w - - 0 1", eval_white_bishops);
    EXPECT_EQ(centre - open, 28 - 45);
}

// A knight with its own pawn directly behind it and another diagonally in
// front of it: -7. The e-pawn moved from e4 to e2 leaves both wings with
// pawns and the knight's squares as they were.
TEST(Knights, OwnPawnsBehindAndDiagonallyInFront)
{
    expect_change({{"4k3/8/8/8/4P3/3N4/3P4/4K3 w - - 0 1", "4k3/8/8/8/8/3N4/3PP3/4K3 w - - 0 1", -7}}, knights);
}
