// The console's measuring commands, "test" and "bench", through the real
// program (ZORVA_PROGRAM_PATH); and the commands typed while they run.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "engine_driver.h"

using engine_driver::Engine;
using engine_driver::Workdir;

namespace {

// The test run below gives its position this many seconds; what a command
// must cut short is waited for a fifth of that at most (a quarter of it under
// the emulator, whose waits are scaled).
constexpr int long_position_s = 300;
constexpr int before_the_run_ends_ms = long_position_s * 1000 / 5 / program_command::time_scale;

// Index of the first line at or after `from` that ends with the text, or -1:
// the first line of a command's output follows the console prompt.
int find_ending(const std::vector<std::string>& lines, const std::string& text, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); i++)
        if (lines[i].size() >= text.size() && lines[i].compare(lines[i].size() - text.size(), text.size(), text) == 0)
            return static_cast<int>(i);
    return -1;
}

// The console answers "ping" with a refusal: a marker that every command
// before it has been handled.
void sync(Engine& engine)
{
    engine.send("ping 1");
    ASSERT_TRUE(engine.wait_for([](const std::string& l) { return l.find("  - Command not accepted") != std::string::npos; }));
}

// Runs "bench 0" (and any commands typed right behind it) and returns its
// total node count, after checking the layout of its output.
std::string run_bench(Engine& engine, const std::vector<std::string>& typed = {})
{
    const size_t before = engine.lines().size();
    engine.send("bench 0");
    for (const std::string& line : typed)
        engine.send(line);
    if (!engine.wait_for_prefix("REP: ETC: "))
        return "";
    const auto& lines = engine.lines();
    int times = 0;
    for (size_t i = before; i < lines.size(); i++)
        times += lines[i].find("Time: ") != std::string::npos && lines[i].find(" ms") != std::string::npos;
    EXPECT_EQ(times, 10);
    const char* summary[] = {"Test summary", "------------", "Time used: ", "kNodes per second: ", "Total nodes=",
                             "Total qnodes=", "ETC cut ratio: ", "LMR cut ratio: ", "Extensions:", "\tMate Threat: ",
                             "\tRecapture:   ", "\tPawn Push:   ", "\tCheck Evasion: ", "\tSingle Reply:  ",
                             "REP: ETC: "};
    size_t at = before;
    std::string total;
    for (const char* head : summary) {
        while (at < lines.size() && lines[at].rfind(head, 0) != 0)
            at++;
        EXPECT_LT(at, lines.size()) << head;
        if (at < lines.size() && std::string(head) == "Total nodes=")
            total = lines[at].substr(12);
    }
    return total;
}

} // namespace

TEST(TestSuite, SolvesTheMatesAndPrintsTheSummary)
{
    Workdir dir;
    Engine engine(dir);
    engine.send(std::string("test 2 ") + ZORVA_TEST_DATA + "/mate_suite.txt");
    ASSERT_TRUE(engine.wait_for_prefix("time used........................."));
    const auto& lines = engine.lines();
    const std::vector<std::string> expected = {
        "Mates in one and two",
        std::string(70, '='),
        "solution d1d8 ",
        "Move played:  d1d8 ----------------------> solution correct (1/1).",
        "solution g3g6 ",
        "Move played:  g3g6 ----------------------> solution correct (2/2).",
        "solution c6c4 ",
        "Move played:  c6c4 ----------------------> solution correct (3/3).",
        "solution h6h7 ",
        "Move played:  h6h7 ----------------------> solution correct (4/4).",
        // Avoid mode: the first move is the one not to play.
        "solution d1d2 d1d8 ",
        "Move played:  d1d8 ----------------------> solution correct (5/5).",
        "test results summary:",
        "time per position.................           2",
        "total positions searched..........           5",
        "number right......................           5",
        "number wrong......................           0",
        "percentage right..................         100",
        "percentage wrong..................           0",
        "total nodes searched..............",
        "nodes per second..................",
        "time used.........................",
    };
    size_t at = 0;
    for (const std::string& text : expected) {
        while (at < lines.size() && lines[at].find(text) == std::string::npos)
            at++;
        ASSERT_LT(at, lines.size()) << "missing or out of order: " << text;
    }
    // Nothing after "end" is searched.
    EXPECT_EQ(find_ending(lines, "solution d1d1 "), -1);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(TestSuite, MissingFileAndMoveNotInThePosition)
{
    Workdir dir;
    dir.write("bad.txt",
              "setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -\r\n"
              "solution d1d1\r\n"
              "setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -\r\n"
              "solution d1d8\r\n");
    Engine engine(dir);
    engine.send("test 1 nosuch.txt");
    sync(engine);
    EXPECT_NE(find_ending(engine.lines(), "file nosuch.txt does not exist."), -1);

    engine.send("test 1 bad.txt");
    sync(engine);
    const auto& lines = engine.lines();
    const int error = find_ending(lines, "d1d1 - unknown command");
    ASSERT_NE(error, -1);
    ASSERT_LT(static_cast<size_t>(error + 2), lines.size());
    EXPECT_EQ(lines[error + 1], "Legal moves are:");
    // Rook 12, king 2, pawns 6.
    std::istringstream moves(lines[error + 2]);
    std::string move;
    int count = 0;
    while (moves >> move)
        count++;
    EXPECT_EQ(count, 20) << lines[error + 2];
    EXPECT_EQ(find_ending(lines, "test results summary:"), -1);
    EXPECT_EQ(find_ending(lines, "solution d1d8 "), -1);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

// A file name is the rest of the line after the seconds, even when it
// begins with a command word ("on", "off") or is one.
TEST(TestSuite, FileNamesThatBeginWithACommandWord)
{
    Workdir dir;
    const std::string mate = "setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -\nsolution d1d8\n";
    const char* names[] = {"one.txt", "offside.txt", "on"};
    for (const char* name : names)
        dir.write(name, mate);
    Engine engine(dir);
    for (const char* name : names) {
        const size_t before = engine.lines().size();
        engine.send(std::string("test 1 ") + name);
        const auto end = engine.wait_for(
            [](const std::string& l) {
                return l.rfind("time used....", 0) == 0 || l.find("does not exist.") != std::string::npos ||
                       l.find("Error") != std::string::npos;
            });
        ASSERT_TRUE(end.has_value()) << name;
        EXPECT_EQ(end->rfind("time used....", 0), 0u) << name << ": " << *end;
        EXPECT_NE(find_ending(engine.lines(), "solution correct (1/1).", before), -1) << name;
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

// Commands typed during a test run are those of a running search: a move is
// refused, "new" ends the run and then starts the new game on an intact
// board, "quit" ends the run and the program.
TEST(TestSuite, CommandsDuringTheRun)
{
    Workdir dir;
    dir.write("long.txt", "setboard 2rq1rk1/pb3ppp/1p2p3/n7/3PP3/3B1N2/P2Q1PPP/3RR1K1 w - -\nsolution d4d5\n");
    {
        Engine engine(dir);
        engine.send("test " + std::to_string(long_position_s) + " long.txt");
        ASSERT_TRUE(engine.wait_for([](const std::string& l) { return l.find("solution d4d5 ") != std::string::npos; }));
        engine.send("e7e5");
        engine.send("new");
        engine.send("d");
        ASSERT_TRUE(engine.wait_for_line("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", before_the_run_ends_ms));
        EXPECT_NE(find_ending(engine.lines(), "e7e5 - It is not your turn"), -1);
        EXPECT_EQ(find_ending(engine.lines(), "test results summary:"), -1);
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0);
    }
    Engine engine(dir);
    engine.send("test " + std::to_string(long_position_s) + " long.txt");
    ASSERT_TRUE(engine.wait_for([](const std::string& l) { return l.find("solution d4d5 ") != std::string::npos; }));
    const auto start = std::chrono::steady_clock::now();
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(before_the_run_ends_ms), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(long_position_s / 5));
}

// With nothing typed, or only commands that let the search go on, the
// benchmark counts the same nodes every time.
TEST(Bench, SameTotalsEveryRunAndAMoveTypedMeanwhileChangesNothing)
{
    Workdir dir;
    Engine engine(dir);
    const std::string first = run_bench(engine, {"e2e4"});
    ASSERT_FALSE(first.empty());
    EXPECT_NE(find_ending(engine.lines(), "e2e4 - It is not your turn"), -1);
    const std::string second = run_bench(engine);
    EXPECT_EQ(first, second);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(Bench, QuitEndsTheRunAndTheProgram)
{
    Workdir dir;
    Engine engine(dir);
    engine.send("bench 0");
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_FALSE(engine_driver::any_line_contains(engine.lines(), "Test summary"));
}

// The suite plays neither side; afterwards the engine plays the side it
// played before, here Black as after start-up.
TEST(TestSuite, TheEngineKeepsItsSideAfterTheRun)
{
    Workdir dir;
    dir.write("pawn.txt", "setboard 4k3/8/8/8/8/8/4P3/4K3 w - -\nsolution e2e4\n");
    Engine engine(dir);
    engine.send("test 1 pawn.txt");
    ASSERT_TRUE(engine.wait_for_prefix("time used........................."));
    engine.send("sd 2");
    engine.send("e1d1");
    EXPECT_TRUE(engine.wait_for([](const std::string& l) { return l.find("Computer's move: ") != std::string::npos; },
                                20000))
        << engine.raw();
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}
