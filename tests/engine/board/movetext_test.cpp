// Coordinate text, root-move lookup and the algebraic texts.
#include <gtest/gtest.h>

#include "board_support.h"

namespace {

// The promotion letter comes out only when the flags hold the 0x20 bit: piece 2 with 0x30 gives
// "e7e8n", but piece 2 with 0x10 gives plain "e7e8".
TEST(CoordinateText, WordsToText)
{
    init_board_once();
    struct {
        EngineMove move;
        const char* text;
    } cases[] = {
        {make_engine_move(sq("e7"), sq("e8"), 2, 0x30), "e7e8n"},
        {make_engine_move(sq("e7"), sq("e8"), 2, 0x10), "e7e8"},  // no promotion flag
        {make_engine_move(sq("e7"), sq("e8"), 9, 0x30), "e7e8q"},
        {make_engine_move(sq("a1"), sq("h8"), 0, 0), "a1h8"},
        {null_move, "null"},
        {0xC0123456u, "null"},  // any negative word
        {0x00FFFFFFu, "h-23h-23"},  // from a file: odd but bounded
    };
    // The word is printed in hex when a case fails.
    for (auto c : cases)
        EXPECT_STREQ(coord_move_text(c.move), c.text) << std::hex << c.move;
}

// Parsed moves carry flags 0, and promotion letters are read in either case: "N" gives 2 and "q"
// gives 5. A wrong length, an unknown letter or a square off the board gives no_move, as does a
// null pointer.
TEST(CoordinateText, Parse)
{
    struct {
        const char* text;
        EngineMove move;
    } cases[] = {
        {"e1g1", make_engine_move(60, 62, 0, 0)},
        {"a7a8N", make_engine_move(sq("a7"), sq("a8"), 2, 0)},
        {"a7a8q", make_engine_move(sq("a7"), sq("a8"), 5, 0)},
        {"a7a8x", no_move},
        {"e2e", no_move},
        {"e2e4e5", no_move},
        {"i8a1", no_move},  // would alias a7 if only the sum were checked
        {"`7a1", no_move},
        {"e9e4", no_move},
        {"", no_move},
    };
    for (auto c : cases)
        EXPECT_EQ(parse_coordinate_move(c.text), c.move) << c.text;
    EXPECT_EQ(parse_coordinate_move(nullptr), no_move);
}

// find_root_move ignores flags: the castling entry stored with 0x02 is found from a parsed word
// whose flags are 0.
TEST(RootMoves, Lookup)
{
    set_position("4k3/P7/8/8/8/8/8/4K2R w K -");
    // The flags are not compared: the castling entry is found from the text.
    const int castle = find_root_move(parse_coordinate_move("e1g1"));
    ASSERT_GE(castle, 0);
    EXPECT_EQ(move_flags(move_stack[castle].move), 0x02u);

    const int queen = find_root_move(make_engine_move(sq("a7"), sq("a8"), 5, 0));
    const int knight = find_root_move(make_engine_move(sq("a7"), sq("a8"), 2, 0));
    ASSERT_GE(queen, 0);
    ASSERT_GE(knight, 0);
    // Text lookup with no promotion letter, or with an unknown one such as "x", falls back to the
    // queen entry; only "n" selects the knight.
    EXPECT_EQ(find_root_move_text("a7a8"), queen);
    EXPECT_EQ(find_root_move_text("a7a8q"), queen);
    EXPECT_EQ(find_root_move_text("a7a8x"), queen);
    EXPECT_EQ(find_root_move_text("a7a8n"), knight);
    EXPECT_EQ(find_root_move_text("a7a8q"), queen);
    // Lookup by word needs the exact promotion piece: 0 on a promoting move matches no entry,
    // unlike the text form.
    EXPECT_EQ(find_root_move(make_engine_move(sq("a7"), sq("a8"), 0, 0)), -1);
    // The other side's moves, short and impossible texts.
    EXPECT_EQ(find_root_move(parse_coordinate_move("e8d8")), -1);
    EXPECT_EQ(find_root_move_text("e8d8"), -1);
    EXPECT_EQ(find_root_move_text("e1"), -1);
    EXPECT_EQ(find_root_move_text("z9z9"), -1);
}

// Standard algebraic text before the move, long algebraic text after it.
TEST(AlgebraicText, SanAndLongForms)
{
    struct {
        const char* fen;
        const char* move;
        const char* san;
        const char* text;
    } cases[] = {
        {"4k3/8/8/8/R7/8/8/R3K3 w - -", "a1a3", "R1a3", "Ra1-a3"},
        {"4k3/8/8/8/R7/8/8/R3K3 w - -", "a4a3", "R4a3", "Ra4-a3"},
        {"4k3/8/8/8/8/8/4K3/R6R w - -", "a1d1", "Rad1", "Ra1-d1"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -", "a1c3", "Qa1c3", "Qa1-c3"},
        // A pinned knight still makes the other's text carry its file.
        {"1k2r3/8/8/8/8/8/2N1N3/4K3 w - -", "c2d4", "Ncd4", "Nc2-d4"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", "exd6ep", "e5xd6"},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - -", "e7d8n", "exd8=N", "e7xd8N"},
        {"4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8q", "a8=Q", "a7-a8Q"},
        {"4k3/8/8/8/8/8/4p3/4K3 w - -", "e1e2", "Kxe2", "Ke1xe2"},
        {"r3k3/8/8/8/8/8/8/4K3 b q -", "e8c8", "O-O-O", "O-O-O"},
        {"4k3/8/8/8/8/8/8/4K2R w K -", "e1g1", "O-O", "O-O"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1f3", "Nf3", "Ng1-f3"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4", "e4", "e2-e4"},
    };
    // The SAN form is taken before makemove and the long form after it; takeback then restores the
    // position.
    for (auto c : cases) {
        set_position(c.fen);
        const EngineMove m = root_move(c.move);
        ASSERT_NE(m, no_move) << c.move;
        EXPECT_STREQ(engine_move_san(m), c.san) << c.fen;
        ASSERT_EQ(makemove(m), 1) << c.move;
        EXPECT_STREQ(engine_move_text(m), c.text) << c.fen;
        takeback();
    }
    // After the loop the opening position stands again, since the last case's e2e4 was taken back.
    // d4 is empty there, so SAN for a move from d4 is "XXX".
    EXPECT_STREQ(engine_move_san(make_engine_move(sq("d4"), sq("d5"), 0, 0)), "XXX");
}

}  // namespace
