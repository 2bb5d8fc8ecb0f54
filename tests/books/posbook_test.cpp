// The position book, the book-move and ponder-move choice, and the
// conversion of the database-style book's moves to root moves.
#include <gtest/gtest.h>

#include <set>

#include "books/bookmove.h"
#include "books/posbook.h"
#include "books/services.h"
#include "books_support.h"
#include "engine/control/settings.h"
#include "engine/search/search.h"
#include "engine/search/tt.h"

namespace {

// Every test starts with the position book asked (dbbook 0), the book state flags cleared, an
// empty book and the start position. dir holds the .obp files each test writes by name.
class PositionBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_engine_once();
        dbbook = 0;
        in_book = 0;
        out_of_book = 0;
        clear_position_book();
        set_position(start_fen);
    }
    // Resets dbbook so a value of 1 set by one test does not carry into the next.
    void TearDown() override
    {
        dbbook = 0;
        clear_position_book();
    }
    ScratchDir dir;
};

// Builds the contents of an .obp file: each key as 8 little-endian bytes, in the order given, with
// nothing between or around them.
std::string keys(std::initializer_list<uint64_t> list)
{
    std::string bytes;
    for (uint64_t key : list)
        bytes += le_bytes(key, 8);
    return bytes;
}

// Runs the action and returns what it printed to stdout. It is also used just to keep open_book's
// messages out of the log.
std::string captured(void (*action)())
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST_F(PositionBook, FilesLoadWholeDistinctKeysPerHalf)
{
    const uint64_t e4 = key_after(start_fen, "e2e4"), d4 = key_after(start_fen, "d2d4");
    // A duplicate, and a last record cut short.
    write_bytes("bW.obp", keys({e4, d4, e4}) + "\x01\x02\x03");
    write_bytes("bB.obp", keys({e4}));
    testing::internal::CaptureStdout();
    // Both halves load. The White file's repeated e4 key is counted once, as a duplicate, and its
    // three trailing bytes, too few for a key, are dropped.
    EXPECT_EQ(open_book("b"), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Size of White book: 2 entries\nSize of Black book: 1 entries\n"), std::string::npos) << out;
    EXPECT_EQ(position_book_size[0], 2);
    EXPECT_EQ(position_book_size[1], 1);
    EXPECT_EQ(position_book_duplicates, 1);

    // After 1.e4 the White half decides; after a Black reply the Black half.
    play("e2e4");
    EXPECT_EQ(in_position_book(), 1);
    // This gives the same key as after 1.e4 with the side to move flipped, so the lookup goes to
    // the Black half, which also holds it.
    set_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -");  // same key, Black just moved
    EXPECT_EQ(hash_key, e4);
    EXPECT_EQ(in_position_book(), 1);
    set_position(start_fen);
    // Neither half holds the position after 1.Nf3 Nf6.
    play("g1f3 g8f6");
    EXPECT_EQ(in_position_book(), 0);

    // With dbbook set, the position book is not consulted, even for a stored key.
    dbbook = 1;
    set_position(start_fen);
    play("e2e4");
    EXPECT_EQ(in_position_book(), 0);
}

TEST_F(PositionBook, MissingWhiteFileStopsLoading)
{
    // Only the Black file exists. Loading stops at the White one, so the Black half stays empty.
    write_bytes("bB.obp", keys({1}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_book("b"), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Not able to open the openingbook: bW.obp\n");
    EXPECT_EQ(position_book_size[1], 0);

    // An empty White file loads as 0 entries; the failure then comes from the missing Black file.
    write_bytes("cW.obp", "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_book("c"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Size of White book: 0 entries\nNot able to open the openingbook: cB.obp\n");

    // A folder of the book's name is no book, not an empty one.
    std::filesystem::create_directory("dW.obp");
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_book("d"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not able to read the openingbook: dW.obp\n");
}

TEST_F(PositionBook, BookMoveDrawsAmongTheMovesIntoTheBook)
{
    write_bytes("bW.obp", keys({key_after(start_fen, "e2e4"), key_after(start_fen, "d2d4")}));
    write_bytes("bB.obp", "");
    captured([] { open_book("b"); });

    // Lists the start position's moves whose resulting keys are in the book, d2d4 before e2e4.
    EXPECT_EQ(captured(list_book_moves), " d2d4\n e2e4\n 2 bookmoves found\n\n");
    std::set<std::string> chosen;
    // Each call prints both candidates before choosing, and over 60 calls both must be chosen at
    // least once.
    for (int i = 0; i < 60; i++) {
        testing::internal::CaptureStdout();
        const EngineMove move = bookmove();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "bookmove: d2d4\nbookmove: e2e4\n") << i;
        chosen.insert(coord_move_text(move));
    }
    EXPECT_EQ(chosen, (std::set<std::string>{"d2d4", "e2e4"}));

    // With Black to move, the empty Black half has nothing, so bookmove returns no_move and prints
    // nothing.
    play("e2e4");
    testing::internal::CaptureStdout();
    EXPECT_EQ(bookmove(), no_move);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(captured(list_book_moves), " Out of book\n\n");
}

TEST_F(PositionBook, ARepeatedPositionIsListedButNeverPlayed)
{
    write_bytes("bW.obp", "");
    // The Black half holds only the start position's key.
    write_bytes("bB.obp", keys({key_after(start_fen, "")}));
    captured([] { open_book("b"); });
    // After Ng1, the Black reply f6g8 returns to the start position, which the game has already
    // had.
    play("g1f3 g8f6 f3g1");
    EXPECT_EQ(captured(list_book_moves), " f6g8 (repeated position)\n 1 bookmoves found\n\n");
    // A move into a repeated position is never chosen, so no_move comes back.
    EXPECT_EQ(bookmove(), no_move);
}

TEST_F(PositionBook, EveryMoveOfARichPositionCanBeABookMove)
{
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
    set_position(fen);
    std::string book;
    int legal = 0;
    // Keys of every legal move's position: makemove is nonzero only for a legal move, and each one
    // is taken back before the next.
    for (int i = first_move[0]; i < first_move[1]; i++)
        if (makemove(move_stack[i].move)) {
            book += le_bytes(hash_key, 8);
            legal++;
            takeback();
        }
    ASSERT_EQ(legal, 48);
    write_bytes("bW.obp", book);
    write_bytes("bB.obp", "");
    captured([] { open_book("b"); });
    set_position(fen);
    EXPECT_NE(captured(list_book_moves).find(" 48 bookmoves found\n"), std::string::npos);
    testing::internal::CaptureStdout();
    const EngineMove move = bookmove();
    const std::string out = testing::internal::GetCapturedStdout();
    // The chosen move is one of the root moves, and each of the 48 moves was printed as a
    // candidate.
    EXPECT_GE(find_root_move(move), 0);
    size_t lines = 0;
    for (size_t at = 0; (at = out.find("bookmove: ", at)) != std::string::npos; at++)
        lines++;
    EXPECT_EQ(lines, 48u);
}

TEST_F(PositionBook, DatabaseStyleBookWithoutAnOpenBook)
{
    // The position book is not asked, whatever it holds.
    write_bytes("bW.obp", keys({key_after(start_fen, "e2e4")}));
    write_bytes("bB.obp", "");
    captured([] { open_book("b"); });
    dbbook = 1;
    testing::internal::CaptureStdout();
    // With dbbook set, bookmove reports not found and the listing is refused, though the position
    // book holds 1.e4.
    EXPECT_EQ(bookmove(), no_move);
    list_book_moves();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "bookmove: not found\n Function not supported for the new book format\n\n");
}

TEST(BookMoves, PackedMovesBecomeLegalRootMoves)
{
    // packed holds the from square in bits 0-5, the to square in bits 6-11 and a promotion piece
    // from bit 12, with squares counted from a8 as 0, so e2 is 52 and e4 is 36. Castling goes from
    // and to the rook's corner: 63 (h1) gives e1g1, 56 (a1) gives e1c1, and 7 and 0 give the Black
    // ones. Piece 7 gives a queen and 2 a knight. A pawn reaching e8 without a piece gives no
    // move, as does an illegal or pinned move.
    const struct {
        const char* fen;
        uint32_t packed;
        const char* expected;  // null: no move
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", 63 | 63 << 6, "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", 56 | 56 << 6, "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", 7 | 7 << 6, "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", 0, "e8c8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", 20 | 20 << 6, nullptr},  // no corner
        {"r3k2r/8/8/8/8/8/8/R3K2R w - -", 63 | 63 << 6, nullptr},      // no right to castle
        {"7k/4P3/8/8/8/8/8/K7 w - -", 12 | 4 << 6 | 7 << 12, "e7e8q"},
        {"7k/4P3/8/8/8/8/8/K7 w - -", 12 | 4 << 6 | 2 << 12, "e7e8n"},
        {"7k/4P3/8/8/8/8/8/K7 w - -", 12 | 4 << 6, nullptr},  // a promotion needs its piece
        {start_fen, 52 | 36 << 6, "e2e4"},
        {start_fen, 52 | 28 << 6, nullptr},
        {"4r2k/8/8/8/8/8/4R3/4K3 w - -", 52 | 51 << 6, nullptr},  // pinned rook
    };
    for (const auto& c : cases) {
        set_position(c.fen);
        const EngineMove move = root_move_of_packed(c.packed);
        if (c.expected == nullptr)
            EXPECT_EQ(move, no_move) << c.fen << " " << c.packed;
        else
            EXPECT_STREQ(move == no_move ? "none" : coord_move_text(move), c.expected) << c.fen;
    }
}

TEST(PonderMove, ChoiceAfterBookAndSearchMoves)
{
    // The ponder move is the candidate reply in the position after 1.e4, with Black to move.
    set_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
    const uint64_t before = hash_key;
    dbbook = 0;

    // While in book, pondermove returns 0 without printing, even for a legal candidate.
    in_book = 1;
    expected_reply = move_stack[find_root_move_text("e7e5")].move;
    testing::internal::CaptureStdout();
    EXPECT_EQ(pondermove(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    in_book = 0;
    out_of_book = 1;
    expected_reply = no_move;
    reset_hash();
    testing::internal::CaptureStdout();
    EXPECT_EQ(pondermove(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No pondermove selected\n");
    EXPECT_EQ(hash_key, before);

    // A candidate that is no move of this position (a colliding table entry)
    // is dropped without a word.
    expected_reply = make_engine_move(52, 36, 0, mf_pawn);  // e2e4: White's move
    testing::internal::CaptureStdout();
    EXPECT_EQ(pondermove(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(hash_key, before);

    // A legal candidate is played on the board and kept in pondering_move; the caller takes it
    // back.
    expected_reply = move_stack[find_root_move_text("e7e5")].move;
    testing::internal::CaptureStdout();
    EXPECT_EQ(pondermove(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pondermove selected: e7e5\n");
    EXPECT_EQ(pondering_move, expected_reply);
    EXPECT_EQ(hply, 1);
    takeback();
    EXPECT_EQ(hash_key, before);
}
