// The book and the learning files through the real program (ZORVA_PROGRAM_PATH),
// driven at its console: files written here from the engine's own keys, the
// program's answers read line by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "books/learning.h"
#include "books_support.h"
#include "tests/engine/control/engine_driver.h"

using engine_driver::any_line_contains;
using engine_driver::Engine;
using engine_driver::Workdir;

namespace {

// Each move sequence is played from start_fen through key_after, and the resulting position key is
// appended as eight bytes from le_bytes, so a book file is a flat run of 8-byte keys with one per
// line. Two lines give 16 bytes, which the engine reports as "2 entries".
std::string book_keys(const std::vector<const char*>& lines)
{
    std::string bytes;
    for (const char* moves : lines)
        bytes += le_bytes(key_after(start_fen, moves), 8);
    return bytes;
}

// The program is expected to exit with status 0 after quit, and the raw console transcript is
// printed if it does not. Lines written while quitting, such as the learning-file totals, can be
// checked in engine.lines() once this returns.
void quit_cleanly(Engine& engine)
{
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
}

// One learning-file record as this test decodes it; bytes 8 to 11 of each 16-byte record are not
// read.
struct FileEntry {
    uint64_t key;
    int16_t score;
    int16_t depth;
};

// After a 32-byte header, each full 16-byte record is decoded little-endian: the key from bytes 0
// to 7, the score from bytes 12 and 13, and the depth from bytes 14 and 15. The loop bound drops a
// trailing partial record, so a 48-byte file yields exactly one entry.
std::vector<FileEntry> entries_of(const std::string& bytes)
{
    std::vector<FileEntry> out;
    for (size_t at = 32; at + 16 <= bytes.size(); at += 16) {
        FileEntry e{};
        // The key is built from byte 7 down to byte 0, shifting the earlier bytes up, so byte 0
        // ends as the lowest.
        for (int i = 7; i >= 0; i--)
            e.key = e.key << 8 | uint8_t(bytes[at + size_t(i)]);
        // Each byte goes through uint8_t before shifting so a negative char does not sign-extend;
        // the int16_t cast then turns 0xFF9C into -100.
        e.score = int16_t(uint8_t(bytes[at + 12]) | uint8_t(bytes[at + 13]) << 8);
        e.depth = int16_t(uint8_t(bytes[at + 14]) | uint8_t(bytes[at + 15]) << 8);
        out.push_back(e);
    }
    return out;
}

} // namespace

TEST(BookProgram, PlaysItsBookLinesAndLeavesTheBookWhereTheyEnd)
{
    init_engine_once();
    // With bookfile book, the engine loads bookW.obp and bookB.obp, as the size lines below
    // confirm.
    Workdir dir("learning 0\nbookfile book\n");
    // White's book: 1.e4, and 2.Nf3 after 1...e5; Black's: 1...e5.
    dir.write("bookW.obp", book_keys({"e2e4", "e2e4 e7e5 g1f3"}));
    dir.write("bookB.obp", book_keys({"e2e4 e7e5"}));
    Engine engine(dir);
    ASSERT_TRUE(engine.wait_for_line("Size of White book: 2 entries"));
    ASSERT_TRUE(engine.wait_for_line("Size of Black book: 1 entries"));

    // bk lists the book moves for the current position, here the start, where only e2e4 reaches a
    // stored key.
    engine.send("bk");
    ASSERT_TRUE(engine.wait_for_line(" e2e4"));
    ASSERT_TRUE(engine.wait_for_line(" 1 bookmoves found"));
    // The book is keyed by the position after the move: 1.e4 and, after 1...e5, 2.Nf3 are played
    // from it; the depth limit only applies once the book runs out.
    engine.send("sd 2");
    engine.send("go");
    ASSERT_TRUE(engine.wait_for_line("bookmove: e2e4")) << engine.raw();
    ASSERT_TRUE(engine.wait_for_line("Computer's move: e2e4")) << engine.raw();
    engine.send("e7e5");
    ASSERT_TRUE(engine.wait_for_line("bookmove: g1f3")) << engine.raw();
    ASSERT_TRUE(engine.wait_for_line("Computer's move: g1f3")) << engine.raw();
    // The position after 2...Nc6 has no book key, so this move comes from search and bk then
    // reports the book left.
    engine.send("b8c6");
    ASSERT_TRUE(engine.wait_for_prefix("Computer's move: ")) << engine.raw();
    engine.send("bk");
    ASSERT_TRUE(engine.wait_for_line(" Out of book")) << engine.raw();
    quit_cleanly(engine);
    // rfind at position 0 is a prefix test; exactly two book lines means the third move was
    // searched.
    size_t book_lines = 0;
    for (const std::string& line : engine.lines())
        book_lines += line.rfind("bookmove: ", 0) == 0;
    EXPECT_EQ(book_lines, 2u) << engine.raw();
}

TEST(BookProgram, LearnedPositionsOutliveTheRun)
{
    Workdir dir("learnfile t\nlearning 3\n");
    {
        Engine engine(dir);
        ASSERT_TRUE(engine.wait_for_line("Size of white learnfile: 0 positions"));
        engine.send("sd 3");
        engine.send("go");
        ASSERT_TRUE(engine.wait_for_prefix("Computer's move: ")) << engine.raw();
        quit_cleanly(engine);
        EXPECT_TRUE(any_line_contains(engine.lines(), "White learning file: 1 positions")) << engine.raw();
    }
    // The 48 bytes are the 32-byte header plus one 16-byte record for the single root position the
    // engine searched as White.
    const std::string saved = dir.read("t.wlp");
    ASSERT_EQ(saved.size(), 48u);
    EXPECT_EQ(saved.substr(0, 32), learn_header());
    // The engine moved only for White, so no black learning file is written.
    EXPECT_FALSE(dir.exists("t.blp"));
    {
        Engine engine(dir);
        ASSERT_TRUE(engine.wait_for_line("Size of white learnfile: 1 positions")) << engine.raw();
        engine.send("sd 3");
        engine.send("go");
        ASSERT_TRUE(engine.wait_for_prefix("Computer's move: ")) << engine.raw();
        quit_cleanly(engine);
    }
    // The second run finds the saved root position at the depth of the first run's sd 3.
    EXPECT_NE(dir.read("zorva.log").find("Rootposition found in learnfile: depth=3, score="), std::string::npos);
}

TEST(BookProgram, AFinishedGameIsLearnedBackwardsAndStaysOnTheBoard)
{
    init_engine_once();
    Workdir dir("learnfile t\nlearning 7\n");
    // Positions of the game f3 e5 g4 Qh4#: p0 and p2 have White to move and sit in the white file;
    // p1 and p3 have Black to move and sit in the black file.
    const uint64_t p0 = key_after(start_fen, ""), p1 = key_after(start_fen, "f2f3"),
                   p2 = key_after(start_fen, "f2f3 e7e5"), p3 = key_after(start_fen, "f2f3 e7e5 g2g4");
    // The last two learn_record arguments land as score and depth, as the decoded checks below
    // show.
    dir.write("t.wlp", learn_header() + learn_record(p0, 1, 30, 8) + learn_record(p2, 1, -100, 4));
    dir.write("t.blp", learn_header() + learn_record(p1, 1, 0, 4) + learn_record(p3, 1, 500, 6));
    Engine engine(dir);
    // In force mode the engine only records the moves; d8h4 is mate and ends the game.
    engine.send("force");
    for (const char* move : {"f2f3", "e7e5", "g2g4", "d8h4"})
        engine.send(move);
    // Force mode: the engine watched the game, which is learned from but
    // not stored as its own.
    ASSERT_TRUE(engine.wait_for_line("Game not stored: the engine played neither side")) << engine.raw();
    ASSERT_TRUE(engine.wait_for_line("Error while writing game to the book"));
    ASSERT_TRUE(engine.wait_for_line("Writing game to the learnfile"));
    // The FEN is the position after 2...Qh4 with White to move, so the finished game is still on
    // the board.
    engine.send("d");
    ASSERT_TRUE(engine.wait_for_line("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -")) << engine.raw();
    quit_cleanly(engine);

    // Black won. From the end: 500 + 4300/600; -100 - 4200/500; 0 + 4100/400
    // raised to the 108 the reply left; 30 - 4000/370, searched deeper than
    // its reply.
    const std::vector<FileEntry> white = entries_of(dir.read("t.wlp")), black = entries_of(dir.read("t.blp"));
    ASSERT_EQ(white.size(), 2u);
    ASSERT_EQ(black.size(), 2u);
    // Integer division gives the steps: 4300/600 = 7, so 500 becomes 507; 4200/500 = 8, so -100
    // becomes -108; 4100/400 = 10; 4000/370 = 10, so 30 becomes 20.
    for (const FileEntry& e : white)
        EXPECT_EQ(e.score, e.key == p0 ? 20 : -108) << std::hex << e.key;
    for (const FileEntry& e : black)
        EXPECT_EQ(e.score, e.key == p1 ? 108 : 507) << std::hex << e.key;
}

TEST(BookProgram, LearnRunSavesEveryPassAndEndsOnQuitOrEndOfInput)
{
    Workdir dir("learnfile t\nlearning 3\n");
    {
        Engine engine(dir);
        // learn N runs N passes, each announced as "Iteration N-i"; both learning files exist
        // after a single pass.
        engine.send("learn 1");
        ASSERT_TRUE(engine.wait_for_line("Iteration 1-1")) << engine.raw();
        ASSERT_TRUE(engine.wait_for_prefix("White learning file: ")) << engine.raw();
        quit_cleanly(engine);
        EXPECT_TRUE(dir.exists("t.wlp"));
        EXPECT_TRUE(dir.exists("t.blp"));
        EXPECT_TRUE(any_line_contains(engine.lines(), "Saving learned positions ... ")) << engine.raw();
    }
    {
        // A command during the run waits until the run has ended, then is
        // handled on the board the run left.
        Engine engine(dir);
        engine.send("learn 3");
        ASSERT_TRUE(engine.wait_for_line("Iteration 3-1")) << engine.raw();
        engine.send("new");
        engine.send("d");
        ASSERT_TRUE(engine.wait_for_line("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"))
            << engine.raw();
        engine.send("learn 2");
        ASSERT_TRUE(engine.wait_for_line("Iteration 2-1")) << engine.raw();
        // Closing standard input ends the running learn 2 and the program, which must still exit
        // with status 0.
        engine.close_input();
        EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
    }
}

TEST(BookProgram, DamagedAndMissingFilesAreReportedAndSkipped)
{
    init_engine_once();
    // Fourteen characters and 18 NUL bytes give a 32-byte header that is not learn_header().
    const std::string old_header = "July 25th 2008" + std::string(18, '\0');
    const std::string record = learn_record(key_after(start_fen, ""), 1, 5, 2);
    // An empty wlp, blp or book string means that file is not written at all.
    struct Case {
        const char* name;
        std::string ini;
        std::string wlp, blp, book;
        std::vector<std::string> expected;
    } cases[] = {
        {"missing", "learnfile t\n", "", "", "",
         {"Not able to open the openingbook: zorvaW.obp", "Not able to open the position file: t.wlp",
          "Not able to open the position file: t.blp", "Size of white learnfile: 0 positions"}},
        {"truncated", "learnfile t\n", learn_header() + record + record.substr(0, 9), learn_header().substr(0, 10),
         book_keys({"e2e4"}) + "\x01\x02\x03",
         {"Size of White book: 1 entries", "Position file belongs to different version: t.blp",
          "Size of white learnfile: 1 positions", "Size of black learnfile: 0 positions"}},
        {"other version", "learnfile t\n", old_header + record, "", "",
         {"Position file belongs to different version: t.wlp", "Size of white learnfile: 0 positions"}},
        {"other version accepted", "learnfile t\nacceptoldlrn on\n", old_header + record, "", "",
         {"Size of white learnfile: 1 positions"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workdir dir(c.ini);
        if (!c.wlp.empty())
            dir.write("t.wlp", c.wlp);
        if (!c.blp.empty())
            dir.write("t.blp", c.blp);
        if (!c.book.empty()) {
            // Whenever a White book is given, the Black book is written empty beside it.
            dir.write("zorvaW.obp", c.book);
            dir.write("zorvaB.obp", "");
        }
        Engine engine(dir);
        for (const std::string& line : c.expected)
            EXPECT_TRUE(engine.wait_for_line(line)) << line << "\n" << engine.raw();
        // The engine goes on as usual.
        engine.send("sd 1");
        engine.send("go");
        EXPECT_TRUE(engine.wait_for_prefix("Computer's move: ")) << engine.raw();
        quit_cleanly(engine);
        // The main pair is written anew in the current version.
        EXPECT_EQ(dir.read("t.wlp").substr(0, 32), learn_header());
    }
}
