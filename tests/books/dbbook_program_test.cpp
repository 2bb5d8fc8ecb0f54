// The program with "dbbook on", started as an interface starts it, in a
// directory holding its book: the book opens, answers, learns from the
// reference database and keeps every finished game, from one run to the next.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "books/BookPositionFile.h"
#include "chessdb/Position.h"
#include "dbbook_fixture.h"
#include "tests/program_command.h"

using namespace dbbook_test;

namespace {

struct ProgramRun {
    std::string out, err;
};

std::string text_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ProgramRun run_program(const std::string& dir, const std::string& input)
{
    std::filesystem::copy_file(ZORVA_PROGRAM_PATH, dir + "/zorva", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(std::string(ZORVA_SOURCE_DIR) + "/data/english.lng", dir + "/english.lng",
                               std::filesystem::copy_options::overwrite_existing);
    {
        std::ofstream ini(dir + "/zorva.ini");
        ini << "dbbook on\nlearning 0\n";
        std::ofstream in(dir + "/input.txt");
        in << input;
    }
    const std::string command =
        "cd '" + dir + "' && timeout 120 " + program_command::shell("./zorva") + " < input.txt > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return ProgramRun{text_of(dir + "/out.txt"), text_of(dir + "/err.txt")};
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

int games_in(const std::string& base)
{
    Database db;
    if (db.Open(base.c_str(), false))
        return -1;
    const int n = db.GetNrGames();
    db.Close();
    return n;
}

} // namespace

TEST(DatabaseBookProgram, AnswersLearnsAndKeepsItsGamesAcrossRuns)
{
    const std::string dir = fresh_dir("program");
    BookParameters p;
    p.minGames = 1;
    p.whiteMinWeight = 55;
    write_description(dir + "/zorva.bdf", 4, "ref", "own", "", "", p);
    make_reference_from_pgn(dir + "/ref", 30);

    // More than ten seconds allotted: the start position is counted from
    // the reference database, and only 1.e4 clears White's floor.
    ProgramRun first = run_program(dir, "bk\nst 30\ngo\nquit\n");
    EXPECT_TRUE(has(first.out, "Database Book zorva loaded\n")) << first.out << first.err;
    EXPECT_TRUE(has(first.out, " Function not supported for the new book format\n")) << first.out;
    EXPECT_TRUE(has(first.out, "bookmove: e2e4\n")) << first.out;
    EXPECT_EQ(first.err, "");
    EXPECT_TRUE(std::filesystem::exists(dir + "/own.fdb"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/zorva.bci"));
    Bytes bpf = read_bytes(dir + "/zorva.bpf");
    ASSERT_GE(bpf.size(), 6u);
    EXPECT_EQ(le32(bpf, 2), 2u);
    EXPECT_EQ(le32(read_bytes(dir + "/zorva.bdf"), 156), 2u);

    // A game only watched in force mode is not the engine's own game.
    ProgramRun second = run_program(dir, "force\nf2f3\ne7e5\ng2g4\nd8h4\nquit\n");
    EXPECT_TRUE(has(second.out, "Database Book zorva loaded\n"));
    EXPECT_TRUE(has(second.out, "Game not stored: the engine played neither side\n")) << second.out << second.err;
    EXPECT_EQ(games_in(dir + "/own"), 0);
    // One the engine lost as White, stored as the engine stores its games.
    {
        Database own;
        ASSERT_FALSE(own.Open((dir + "/own").c_str(), true));
        Game game;
        game.AddTag(Tag(kTagWhite, "Computer"));
        game.AddTag(Tag(kTagBlack, "Opponent"));
        game.AddTag(Tag(kTagResult, "0-1"));
        for (const char* move : {"f2f3", "e7e5", "g2g4", "d8h4"})
            ASSERT_FALSE(game.PlayMove(move));
        own.UnGet();
        ASSERT_FALSE(own.Save(game));
        ASSERT_FALSE(own.Close());
    }
    EXPECT_EQ(games_in(dir + "/own"), 1);

    // A short time control: no update, the stored records answer.
    ProgramRun third = run_program(dir, "st 1\ngo\nquit\n");
    EXPECT_TRUE(has(third.out, "bookmove: e2e4\n")) << third.out << third.err;
    EXPECT_EQ(games_in(dir + "/own"), 1);
    EXPECT_EQ(le32(read_bytes(dir + "/zorva.bpf"), 2), 2u);

    // The next update counts the stored game: the engine as White lost
    // after 1.f3.
    ProgramRun fourth = run_program(dir, "st 30\ngo\nquit\n");
    EXPECT_TRUE(has(fourth.out, "bookmove: e2e4\n")) << fourth.out << fourth.err;
    BookPositionFile positions;
    ASSERT_FALSE(positions.Open((dir + "/zorva").c_str()));
    EXPECT_EQ(positions.Count(), 3);
    Position start;
    ASSERT_FALSE(start.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    ASSERT_FALSE(positions.Find(start.Hash64(), Move("f2f3")));
    ASSERT_FALSE(positions.StartSearch(start.Hash64()));
    int ownLosses = -1;
    while (const BookPosition* r = positions.FindNext())
        if (r->move == Move("f2f3"))
            ownLosses = r->ownLosses;
    EXPECT_EQ(ownLosses, 1);
}

TEST(DatabaseBookProgram, ABookThatCannotWorkIsNotOpened)
{
    const std::string dir = fresh_dir("program_bad");
    write_description(dir + "/zorva.bdf", 5, "ref", "own", "", "");
    ProgramRun run = run_program(dir, "bk\nforce\nf2f3\ne7e5\ng2g4\nd8h4\nquit\n");
    EXPECT_TRUE(has(run.out, "Could not open database style book zorva\n")) << run.out;
    EXPECT_TRUE(has(run.out, "Error while writing game to the book\n")) << run.out;
    EXPECT_EQ(run.err, "Error (BookDescription): Book version cannot be read by this version of the program\n"
                       "Error (Book): Could not open book zorva\n");
    EXPECT_EQ(read_bytes(dir + "/zorva.bdf")[0], 5);
    EXPECT_FALSE(std::filesystem::exists(dir + "/own.fdb"));
}
