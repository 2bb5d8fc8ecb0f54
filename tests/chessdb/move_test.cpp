/*
 * Tests the Move value type and its PlayedMove wrapper. Lowercase coordinate text is read into
 * from and to squares and a promotion code, and the packed 16-bit form round-trips. The tests also
 * cover the validity limits and the display text, including castling. A PlayedMove copied from a
 * move played in a Position keeps its list index and piece until a plain Move is assigned to it.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "chessdb/Move.h"
#include "chessdb/PlayedMove.h"
#include "chessdb/Position.h"

namespace {

// Renders a move through Display into a string so the text can be compared.
std::string shown(const Move& move)
{
    std::ostringstream os;
    move.Display(os);
    return os.str();
}

TEST(Move, CoordinateText)
{
    struct Case
    {
        const char* text;
        bool valid;
        int from, to, promotion;
    };
    // Squares count from a8 as 0 to h1 as 63, so e2 is 52 and e4 is 36. Promotion codes are knight
    // 2, bishop 5, rook 6 and queen 7.
    const Case cases[] = {
        {"e7e8q", true, 12, 4, 7},  {"e7e8n", true, 12, 4, 2}, {"e7e8b", true, 12, 4, 5},
        {"e7e8r", true, 12, 4, 6},  {"e2e4", true, 52, 36, 0}, {"e2e4 ", true, 52, 36, 0},
        {"h1h1", true, 63, 63, 0},  {"e7e8Q", false, 0, 0, 0}, {"e7e8k", false, 0, 0, 0},
        {"e2e4x", false, 0, 0, 0},  {"e2", false, 0, 0, 0},    {"e2e", false, 0, 0, 0},
        {"", false, 0, 0, 0},       {"i2e4", false, 0, 0, 0},  {"e9e4", false, 0, 0, 0},
        {"E2E4", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Move move(c.text);
        EXPECT_EQ(move.Initialized(), c.valid);
        if (c.valid) {
            EXPECT_EQ(move.From(), c.from);
            EXPECT_EQ(move.To(), c.to);
            EXPECT_EQ(move.Promotion(), c.promotion);
        }
    }
    EXPECT_FALSE(Move(static_cast<const char*>(nullptr)).Initialized());
    EXPECT_TRUE(Move("e2e4 ") == Move("e2e4"));
}

TEST(Move, NumbersAndText)
{
    // The packed value is from + to*64 + promotion*4096: e2e4 gives 52 + 36*64 = 2356, and e7e8q
    // gives 12 + 4*64 + 7*4096 = 28940.
    EXPECT_EQ(Move("e2e4").Packed(), 2356);
    EXPECT_EQ(Move("e7e8q").Packed(), 28940);
    EXPECT_TRUE(Move(uint16_t{28940}) == Move("e7e8q"));
    EXPECT_TRUE(Move(uint16_t{28940}).Initialized());
    EXPECT_EQ(Move("e2e4").Hash32(), 5300u);

    EXPECT_TRUE(Move(63, 63, 0).Initialized());
    EXPECT_FALSE(Move(64, 0, 0).Initialized());
    EXPECT_FALSE(Move(0, -1, 0).Initialized());
    EXPECT_FALSE(Move(12, 4, 3).Initialized());
    // The flag takes no part in comparisons.
    EXPECT_TRUE(Move() == Move(0, 0, 0));

    EXPECT_EQ(shown(Move("e7e8q")), "e7e8q");
    // Equal squares show as O-O on h1 and h8 and as O-O-O on a1 and a8; any other square shows as
    // coordinates.
    EXPECT_EQ(shown(Move(63, 63, 0)), "O-O");
    EXPECT_EQ(shown(Move(7, 7, 0)), "O-O");
    EXPECT_EQ(shown(Move(0, 0, 0)), "O-O-O");
    EXPECT_EQ(shown(Move(56, 56, 0)), "O-O-O");
    EXPECT_EQ(shown(Move(36, 36, 0)), "e4e4");

    PlayedMove pm(Move("g1f3"));
    EXPECT_EQ(pm.Index(), 0);
    EXPECT_EQ(shown(pm), "g1f3");
    const Move& asMove = pm;
    EXPECT_EQ(shown(asMove), "g1f3");
}

TEST(Move, PlayedMoveTakesANewMove)
{
    InitializePosition();
    Position pos;
    PlayedMove pm;
    // PlayMove returns the move's place in the start list, where g1f3 is 19th.
    ASSERT_EQ(pos.PlayMove(Move("g1f3"), pm), 19);
    PlayedMove copy(pm);
    EXPECT_EQ(copy.Index(), 19);
    EXPECT_STREQ(copy.SAN(), "Nf3");
    // Assigning a plain Move resets the index to 0.
    copy = Move("b1c3");
    EXPECT_EQ(copy.Index(), 0);
    EXPECT_TRUE(copy == Move("b1c3"));
    // The piece is kept, so the text still names the knight.
    EXPECT_STREQ(copy.SAN(), "Nc3");
}

} // namespace
