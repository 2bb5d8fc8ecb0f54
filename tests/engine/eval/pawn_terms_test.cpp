// The pawn terms scored on every full evaluation, on small king-and-pawn
// positions worked out by hand. Black has no pieces unless a row says so, so
// the opponent's class is 3: free pawn +6, doubled file -17, doubled and
// isolated -30, and the last row of the square table.
#include <gtest/gtest.h>

#include "engine/board/board.h"
#include "engine/eval/colour.h"
#include "engine/eval/eval.h"
#include "eval_support.h"

namespace {

// The White term of fen, and the Black term of its flip, which must agree.
void expect_pawn_terms(const char* fen, int expected)
{
    EXPECT_EQ(term_of(fen, eval_white_pawns), expected) << fen;
    const std::string flipped = flip_fen(fen);
    EXPECT_EQ(term_of(flipped.c_str(), eval_black_pawns), expected) << flipped;
}

}  // namespace

TEST(PawnTerms, ValuesBySquareBlockadeKingsAndFiles)
{
    struct Case {
        const char* fen;
        int value;
    } cases[] = {
        // e2 alone: square -4, free +6; weak (isolated) but nothing attacks
        // e3 or e4; kings seven ranks apart on one file with White to move:
        // opposition +5.
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", -4 + 6 + 5},
        // d4 blocked by d5 gets +10 for e4 beside it and no free value; e4 is
        // free (+6). d4/e4 against d5 is a majority: i = 4 + (4 + 4 - 6 - 2) / 2
        // = 4, the black king is inside the square of d4, bonus 8. Opposition +5.
        {"4k3/8/8/3p4/3PP3/8/8/4K3 w - - 0 1", -3 + 10 - 3 + 6 + 8 + 5},
        // The same with e4 blocked by e5 and d4 beside it on the left.
        {"4k3/8/8/4p3/3PP3/8/8/4K3 w - - 0 1", -3 + 6 - 3 + 10 + 8 + 5},
        // d2 behind d3: d2 is blocked by its own pawn (weak: -1), d3 free;
        // the doubled file -17 and doubled and isolated -30; opposition +5.
        {"4k3/8/8/8/8/3P4/3P4/4K3 w - - 0 1", -4 - 1 - 4 + 6 - 17 - 30 + 5},
        // a2 free (+5 + 6); the white king (7 steps) is more than one step
        // further from it than the black king (3): -9. With Black to move the
        // kings are on different files, so no opposition; with White to move
        // d = 3 > 2 gives +5 and the king test allows one step more, still -9.
        {"8/8/8/8/3k4/8/P7/7K b - - 0 1", 5 + 6 - 9},
        {"8/8/8/8/3k4/8/P7/7K w - - 0 1", 5 + 6 - 9 + 5},
        // Both kings four steps from a2, Black to move: not further, no -9;
        // the kings share a file at an even distance: opposition +5.
        {"8/8/8/4k3/8/8/P7/4K3 b - - 0 1", 5 + 6 + 5},
        // A weak d3 whose stop square two black pawns attack: -14, and 7 more
        // on rank 3; d3 free +6; no majority (c5 beside it); opposition +5.
        {"4k3/8/8/2p1p3/8/3P4/8/4K3 w - - 0 1", -4 + 6 - 21 + 5},
        // A weak e2 blockaded by a knight: -8, and 4 more on rank 2; no free
        // value, and with a black piece no opposition term.
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", -4 - 12},
        // A weak e2 whose double step would run into a black pawn on e4: -3;
        // opposition +5.
        {"4k3/8/8/8/4p3/8/4P3/4K3 w - - 0 1", -4 + 6 - 3 + 5},
        // A weak e2 on a file without black pawns against a rook: -4.
        {"4k2r/8/8/8/8/8/4P3/4K3 w - - 0 1", -4 + 6 - 4},
    };
    for (const Case& c : cases)
        expect_pawn_terms(c.fen, c.value);
}

// A pawn next to the enemy king's squares adds 2 attack points, 2 more on f6
// against a king on f8, g8 or h8 with f7 still there.
TEST(PawnTerms, AttackPointsAgainstTheKing)
{
    struct Case {
        const char* fen;
        int points;
    } cases[] = {
        {"5k2/5p2/5P2/8/8/8/8/4K3 w - - 0 1", 4},
        {"7k/5p2/5P2/8/8/8/8/4K3 w - - 0 1", 4},
        {"4k3/5p2/5P2/8/8/8/8/4K3 w - - 0 1", 2},
        {"5k2/8/5P2/8/8/8/8/4K3 w - - 0 1", 2},
        {"5k2/5p2/8/5P2/8/8/8/4K3 w - - 0 1", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(added_by(c.fen, eval_white_pawns, white_king_attack), c.points) << c.fen;
        const std::string flipped = flip_fen(c.fen);
        EXPECT_EQ(added_by(flipped.c_str(), eval_black_pawns, black_king_attack), c.points) << flipped;
    }
}

// The evaluation forms pawn attacks and stop squares of whole sets by shifts;
// they must agree with the per-square tables on every square, edges included.
TEST(PawnSets, ShiftsAgreeWithTheSquareTables)
{
    set_position("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    for (int sq = 0; sq < 64; sq++) {
        const uint64_t b = uint64_t(1) << sq;
        EXPECT_EQ(evc::pawn_attack_set<evc::W>(b), white_pawn_attacks[sq]) << sq;
        EXPECT_EQ(evc::pawn_attack_set<evc::B>(b), black_pawn_attacks[sq]) << sq;
        EXPECT_EQ(evc::step_back<evc::W>(b), sq < 56 ? uint64_t(1) << (sq + 8) : 0) << sq;
        EXPECT_EQ(evc::step_back<evc::B>(b), sq >= 8 ? uint64_t(1) << (sq - 8) : 0) << sq;
    }
}
