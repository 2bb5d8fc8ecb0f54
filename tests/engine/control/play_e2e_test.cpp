// The engine as an interface and a person at the console use it: the real
// program in a directory of its own, commands written to it, replies read
// with time-outs. Searches are kept to low depths so the suite stays fast.
#include <gtest/gtest.h>

#include "engine_driver.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

using engine_driver::any_line_contains;
using engine_driver::Engine;
using engine_driver::Workdir;

namespace {

void start_xboard2(Engine& engine)
{
    engine.send("xboard");
    engine.send("protover 2");
    ASSERT_TRUE(engine.wait_for_line("feature done=1"));
}

// Sends "ping n" and waits for its "pong n": every earlier command has then
// been handled.
void sync(Engine& engine, int n)
{
    engine.send("ping " + std::to_string(n));
    ASSERT_TRUE(engine.wait_for_line("pong " + std::to_string(n))) << engine.raw();
}

void quit_cleanly(Engine& engine)
{
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
}

std::vector<std::string> lines_starting(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l);
    return out;
}

} // namespace

TEST(PlayProtocol, HandshakeGivesTheFeatureListAndPingIsProtocolTwoOnly)
{
    Workdir dir;
    Engine engine(dir);
    ASSERT_TRUE(engine.started());
    engine.send("xboard");
    engine.send("ping 1");
    ASSERT_TRUE(engine.wait_for_line("Error (Command not accepted):  "));
    engine.send("protover 2");
    const std::vector<std::string> features = {
        "feature done=0",     "feature analyze=1",  "feature colors=0",
        "feature draw=1",     "feature ics=1",      "feature myname=\"The Zorva 2.23 x64\"",
        "feature ping=1",     "feature playother=1", "feature setboard=1",
        "feature time=1",     "feature usermove=0", "feature variants=\"normal\"",
        "feature done=1"};
    for (const std::string& f : features) {
        std::string expected = f;
        if (sizeof(void*) == 4 && f.find("myname") != std::string::npos)
            expected = "feature myname=\"The Zorva 2.23\"";
        ASSERT_TRUE(engine.wait_for_line(expected)) << expected << "\n" << engine.raw();
    }
    sync(engine, 2);
    // A second "protover" changes nothing and lists no features again.
    engine.send("protover 2");
    sync(engine, 3);
    quit_cleanly(engine);
    EXPECT_EQ(lines_starting(engine.lines(), "feature done=1").size(), 1u);
    EXPECT_FALSE(any_line_contains(engine.lines(), "pong 1"));
}

struct GameEnd {
    const char* name;
    // "@move" waits for the engine's move before the next command.
    std::vector<std::string> commands;
    const char* move;    // the engine's move before the result, or null
    const char* result;
};

class PlayGameEnd : public ::testing::TestWithParam<GameEnd> {};

TEST_P(PlayGameEnd, AnnouncesTheResult)
{
    const GameEnd& c = GetParam();
    Workdir dir;
    Engine engine(dir);
    start_xboard2(engine);
    engine.send("new");
    for (const std::string& command : c.commands) {
        if (command == "@move") {
            ASSERT_TRUE(engine.wait_for_prefix("move ")) << engine.raw();
        } else {
            engine.send(command);
        }
    }
    if (c.move) {
        EXPECT_TRUE(engine.wait_for_line(std::string("move ") + c.move)) << engine.raw();
    }
    EXPECT_TRUE(engine.wait_for_line(c.result)) << engine.raw();
    // The game is over: a later result from the interface is only taken note of.
    engine.send("result 1-0 {White mates}");
    sync(engine, 9);
    quit_cleanly(engine);
    EXPECT_FALSE(any_line_contains(engine.lines(), "Error"));
    EXPECT_FALSE(any_line_contains(engine.lines(), "Illegal"));
}

INSTANTIATE_TEST_SUITE_P(
    Results, PlayGameEnd,
    ::testing::Values(
        GameEnd{"EngineMates", {"setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "sd 3", "go"}, "a1a8",
                "1-0 {White mates, Zorva is happy}"},
        GameEnd{"MatedInForceMode", {"force", "setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "a1a8"}, nullptr,
                "1-0 {White mates, Zorva is sad}"},
        // Fool's mate, against an engine that plays White and in force mode.
        GameEnd{"FoolsMateAgainstTheEngine", {"force", "f2f3", "e7e5", "g2g4", "black", "d8h4"}, nullptr,
                "0-1 {Black mates, Zorva is sad}"},
        GameEnd{"FoolsMateInForceMode", {"force", "f2f3", "e7e5", "g2g4", "d8h4"}, nullptr,
                "0-1 {Black mates, Zorva is happy}"},
        GameEnd{"Stalemate", {"force", "setboard k7/8/8/2Q5/8/8/8/7K w - - 0 1", "c5b6"}, nullptr,
                "1/2-1/2 {Stalemate, Zorva escapes}"},
        GameEnd{"ThirdRepetition",
                {"force", "g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"},
                nullptr, "1/2-1/2 {Zorva claims draw by repetition}"},
        GameEnd{"FiftyMoves", {"force", "setboard 8/8/8/4k3/8/8/3RK3/8 w - - 99 80", "d2d1"}, nullptr,
                "1/2-1/2 {Zorva claims draw by fifty move rule}"},
        GameEnd{"InsufficientMaterial", {"force", "setboard 8/8/8/4k3/8/8/3pK3/2N5 w - - 0 1", "e2d2"}, nullptr,
                "1/2-1/2 {Zorva claims draw by Insufficient material}"},
        // Four own searches far below the resignation score: the engine, Black,
        // searches the same position again after each "undo".
        GameEnd{"Resignation",
                {"setboard 7k/8/8/8/8/8/P7/R1B1K3 b - - 0 1", "sd 2", "go", "@move", "undo", "go", "@move", "undo",
                 "go", "@move", "undo", "go"},
                nullptr, "1-0 {Zorva resigns}"}),
    [](const ::testing::TestParamInfo<GameEnd>& info) { return std::string(info.param.name); });

TEST(PlayGame, BoardStaysAtTheLastPositionAfterTheResult)
{
    Workdir dir;
    Engine engine(dir);
    // At the console the engine takes the side not to move: White mates it.
    engine.send("setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1");
    engine.send("a1a8");
    ASSERT_TRUE(engine.wait_for_line("1-0 {White mates, Zorva is sad}")) << engine.raw();
    engine.send("d");
    EXPECT_TRUE(engine.wait_for_line("R5k1/5ppp/8/8/8/8/5PPP/6K1 b - -")) << engine.raw();
    // The move can still be taken back and played again.
    engine.send("undo");
    engine.send("a1a7");
    engine.send("d");
    EXPECT_TRUE(engine.wait_for_line("6k1/R4ppp/8/8/8/8/5PPP/6K1 b - -")) << engine.raw();
    quit_cleanly(engine);
}

// A takeback reopens a finished game: the engine plays on in it.
TEST(PlayGame, ATakebackReopensAFinishedGame)
{
    Workdir dir;
    Engine engine(dir);
    start_xboard2(engine);
    for (const char* c : {"new", "force", "f2f3", "e7e5", "g2g4", "d8h4"})
        engine.send(c);
    ASSERT_TRUE(engine.wait_for_line("0-1 {Black mates, Zorva is happy}")) << engine.raw();
    engine.send("undo");
    engine.send("sd 2");
    engine.send("go");
    EXPECT_TRUE(engine.wait_for_line("move d8h4")) << engine.raw();
    EXPECT_TRUE(engine.wait_for_line("0-1 {Black mates, Zorva is happy}")) << engine.raw();
    // "remove" takes back a move of each side; the engine then mates again.
    engine.send("remove");
    engine.send("g2g4");
    EXPECT_TRUE(engine.wait_for_line("move d8h4")) << engine.raw();
    EXPECT_TRUE(engine.wait_for_line("0-1 {Black mates, Zorva is happy}")) << engine.raw();
    quit_cleanly(engine);
    // The game went to the learning table when it first ended, not again.
    const std::string log = dir.read("zorva.log");
    size_t writes = 0;
    for (size_t at = log.find("Writing game to the learnfile"); at != std::string::npos;
         at = log.find("Writing game to the learnfile", at + 1))
        writes++;
    EXPECT_EQ(writes, 1u) << log;
}

TEST(PlayCommands, ForceUndoAndRemoveKeepTheGameInStep)
{
    Workdir dir;
    Engine engine(dir);
    start_xboard2(engine);
    for (const char* c : {"undo", "force", "e2e4", "e7e5", "undo", "e7e5", "remove", "remove", "e2e4", "e7e5"})
        engine.send(c);
    sync(engine, 4);
    quit_cleanly(engine);
    EXPECT_FALSE(any_line_contains(engine.lines(), "Error"));
    EXPECT_FALSE(any_line_contains(engine.lines(), "Illegal"));
    const std::string log = dir.read("zorva.log");
    EXPECT_NE(log.find("2 Undoing a move not possible, no move played yet\n"), std::string::npos) << log;
    EXPECT_NE(log.find("2 Removing not possible, no move played yet\n"), std::string::npos) << log;
}

TEST(PlayCommands, RefusedMovesInTheFormOfTheProtocol)
{
    const std::vector<std::string> moves = {"e2e5", "O-O", "setboard 4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3"};
    {
        Workdir dir;
        Engine engine(dir);
        start_xboard2(engine);
        engine.send("force");
        for (const std::string& m : moves)
            engine.send(m);
        sync(engine, 1);
        quit_cleanly(engine);
        EXPECT_TRUE(any_line_contains(engine.lines(), "Illegal move (Move not found): e2e5"));
        EXPECT_TRUE(any_line_contains(engine.lines(), "Error (Move parse error): O-O"));
        EXPECT_TRUE(any_line_contains(engine.lines(), "Illegal move (Move is illegal): e2d3"));
    }
    {
        Workdir dir;
        Engine engine(dir);
        for (const std::string& m : moves)
            engine.send(m);
        quit_cleanly(engine);
        EXPECT_TRUE(any_line_contains(engine.lines(), "e2e5 - Move not found")) << engine.raw();
        EXPECT_TRUE(any_line_contains(engine.lines(), "O-O - Move parse error"));
        EXPECT_TRUE(any_line_contains(engine.lines(), "e2d3 - Move is illegal"));
    }
}

// Only a position that cannot be played blocks moves and searches; castling
// rights that the men do not support are reported, cleared, and play goes on.
TEST(PlayCommands, OnlyUnplayablePositionsAreRefused)
{
    struct Row {
        const char* fen;
        const char* message;
        bool playable;
    };
    const Row rows[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1",
         "Error (White king-side castle flag set, but rook not on h1): setboard", true},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/1NBQKBNR w KQkq - 0 1",
         "Error (White queen-side castle flag set, but rook not on a1): setboard", true},
        {"rnbqkbn1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "Error (Black king-side castle flag set, but rook not on h8): setboard", true},
        {"1nbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "Error (Black queen-side castle flag set, but rook not on a8): setboard", true},
        {"8/8/8/8/8/8/4P3/4K3 w - - 0 1", "Error (Illegal position, no black king): setboard", false},
        {"4k3/8/8/8/8/8/4P3/3KK3 w - - 0 1", "Error (Illegal position, more than one white king): setboard",
         false},
        {"4k2P/8/8/8/8/8/4P3/4K3 w - - 0 1", "Error (Illegal position, pawn on first or last rank): setboard",
         false},
        {"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", "Error (Illegal position, white to move gives check): setboard",
         false},
    };
    Workdir dir;
    Engine engine(dir);
    start_xboard2(engine);
    engine.send("setboard hello");
    ASSERT_TRUE(engine.wait_for_line("Fen string has illegal format")) << engine.raw();
    engine.send("sd 1");
    int n = 10;
    for (const Row& r : rows) {
        engine.send(std::string("setboard ") + r.fen);
        EXPECT_TRUE(engine.wait_for_line(r.message)) << r.fen << "\n" << engine.raw();
        sync(engine, n++);
        if (r.playable) {
            // The user's move and the engine's reply.
            engine.send("e2e4");
            engine.send("go");
            EXPECT_TRUE(engine.wait_for_prefix("move ")) << r.fen << "\n" << engine.raw();
            sync(engine, n++);
            continue;
        }
        engine.send("e2e3");
        EXPECT_TRUE(engine.wait_for_line("Illegal move (Illegal position): e2e3")) << r.fen;
        for (const char* c : {"go", "playother", "analyze"}) {
            engine.send(c);
            EXPECT_TRUE(engine.wait_for_line(std::string("Error (Illegal position): ") + c)) << c << " " << r.fen;
        }
        sync(engine, n++);
    }
    // A valid set-up makes the engine playable again.
    engine.send("setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    engine.send("go");
    EXPECT_TRUE(engine.wait_for_prefix("move ")) << engine.raw();
    quit_cleanly(engine);
    EXPECT_FALSE(any_line_contains(engine.lines(), "move e1e2"));
    EXPECT_EQ(lines_starting(engine.lines(), "Error (Illegal position)").size(), 3u * 4u) << engine.raw();
}

// The same during analysis and in a test suite: a repaired castling field is
// analysed and its position solved.
TEST(PlayCommands, RepairedCastlingIsAnalysedAndSolved)
{
    const char* fen = "6k1/5ppp/8/8/8/8/5PPP/R3K1N1 w KQ - 0 1";
    Workdir dir;
    dir.write("mate.epd", std::string("title Back rank\nsetboard ") + fen + "\nsolution a1a8\nend\n");
    Engine engine(dir);
    engine.send("test 1 mate.epd");
    const auto right = engine.wait_for_prefix("number right");
    ASSERT_TRUE(right) << engine.raw();
    EXPECT_EQ(right->back(), '1') << *right;
    start_xboard2(engine);
    engine.send("analyze");
    engine.send(std::string("setboard ") + fen);
    // The set-up ends the analysis; the engine answers the next move.
    engine.send("sd 1");
    engine.send("g2g3");
    EXPECT_TRUE(engine.wait_for_prefix("move ")) << engine.raw();
    quit_cleanly(engine);
    EXPECT_FALSE(any_line_contains(engine.lines(), "Illegal position")) << engine.raw();
}

// "white" and "black" change only the side to move; everything derived from
// it follows, and a side change can make the position unplayable.
TEST(PlayCommands, SideChangesKeepThePositionSound)
{
    Workdir dir;
    Engine engine(dir);
    start_xboard2(engine);
    // Black in check after d1h5: White to move would take the king.
    for (const char* c : {"new", "force", "e2e4", "f7f6", "d1h5", "white", "force", "h5e8"})
        engine.send(c);
    EXPECT_TRUE(engine.wait_for_line("Illegal move (Illegal position): h5e8")) << engine.raw();
    engine.send("go");
    EXPECT_TRUE(engine.wait_for_line("Error (Illegal position): go")) << engine.raw();
    // Back to Black: playable again.
    engine.send("black");
    engine.send("sd 1");
    engine.send("go");
    EXPECT_TRUE(engine.wait_for_prefix("move ")) << engine.raw();
    // White to move in check after the side change: no castling out of it.
    engine.send("setboard 4k3/8/8/8/8/8/8/r3K2R b K - 0 1");
    engine.send("white");
    engine.send("force");
    engine.send("e1g1");
    EXPECT_TRUE(engine.wait_for_line("Illegal move (Move not found): e1g1")) << engine.raw();
    // "playother": the engine takes the side not to move and answers.
    engine.send("new");
    engine.send("sd 1");
    engine.send("force");
    engine.send("playother");
    engine.send("e2e4");
    EXPECT_TRUE(engine.wait_for_prefix("move ")) << engine.raw();
    quit_cleanly(engine);

    // The en-passant square goes with the side that could use it: White
    // to move has none, and Black to move again has it back.
    Workdir console_dir;
    Engine console(console_dir);
    console.send("setboard rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    console.send("white");
    console.send("d");
    EXPECT_TRUE(console.wait_for_line("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR w KQkq -")) << console.raw();
    console.send("black");
    console.send("force");
    console.send("d");
    EXPECT_TRUE(console.wait_for_line("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3")) << console.raw();
    console.send("d4e3");
    console.send("d");
    EXPECT_TRUE(console.wait_for_line("rnbqkbnr/ppp1pppp/8/8/8/4p3/PPPP1PPP/RNBQKBNR w KQkq -")) << console.raw();
    quit_cleanly(console);
    EXPECT_FALSE(engine_driver::any_line_contains(console.lines(), "Move not found")) << console.raw();
}

// The game stack keeps room for the deepest search line: a game that reaches
// that length ends as a draw the engine claims, and no further move is taken.
TEST(PlayCommands, AGameAtTheGameStackLimitEndsInADraw)
{
    Workdir dir;
    Engine engine(dir);
    start_xboard2(engine);
    engine.send("force");
    const char* shuffle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    const int longest = 800 - 2 * 64 - 8;
    for (int i = 0; i < longest; i++)
        engine.send(shuffle[i % 4]);
    sync(engine, 1);
    engine.send("g1f3");
    EXPECT_TRUE(engine.wait_for_line("Illegal move (Game too long): g1f3")) << engine.raw();
    // Two moves back, a fresh pawn move, and the engine's reply fills the
    // stack: the engine ends the game instead of falling silent.
    engine.send("undo");
    engine.send("undo");
    engine.send("e2e4");
    engine.send("sd 1");
    engine.send("go");
    EXPECT_TRUE(engine.wait_for_prefix("move ")) << engine.raw();
    EXPECT_TRUE(engine.wait_for_line("1/2-1/2 {Zorva claims draw by game length}")) << engine.raw();
    engine.send("go");
    sync(engine, 2);
    quit_cleanly(engine);
    EXPECT_EQ(lines_starting(engine.lines(), "Illegal move").size(), 1u);
    EXPECT_FALSE(any_line_contains(engine.lines(), "Error")) << engine.raw();
    EXPECT_EQ(lines_starting(engine.lines(), "move ").size(), 1u);
}

TEST(PlayCommands, ClockCommandsLimitTheSearch)
{
    Workdir dir;
    Engine engine(dir);
    start_xboard2(engine);
    const auto timed_move = [&](const std::vector<std::string>& commands) {
        engine.send("new");
        for (const std::string& c : commands)
            engine.send(c);
        engine.send("go");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(engine.wait_for_prefix("move ")) << commands.front() << "\n" << engine.raw();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    };
    // A fixed time per move, a fixed depth, and a clock with little left.
    EXPECT_LT(timed_move({"st 1"}), 2500);
    timed_move({"sd 2"});
    // Three seconds for forty moves: well under a second for this one.
    EXPECT_LT(timed_move({"level 40 0:05 0", "time 300", "otim 300"}), 2500);
    quit_cleanly(engine);
    const std::string log = dir.read("zorva.log");
    for (const char* word : {"st", "sd", "level", "time", "otime"})
        EXPECT_NE(log.find(std::string("2 Responding to command: ") + word + "\n"), std::string::npos) << word;
}

TEST(PlayCommands, HintIsTheBestMoveOfTheLastOwnSearch)
{
    Workdir dir;
    Engine engine(dir);
    start_xboard2(engine);
    engine.send("hint");
    EXPECT_TRUE(engine.wait_for_line("No hint available"));
    engine.send("sd 2");
    engine.send("go");
    const auto move = engine.wait_for_prefix("move ");
    ASSERT_TRUE(move) << engine.raw();
    engine.send("hint");
    EXPECT_TRUE(engine.wait_for_line("Hint: " + move->substr(5))) << engine.raw();
    quit_cleanly(engine);
}

TEST(PlayConsole, PromptAndBoardDisplay)
{
    Workdir dir;
    Engine engine(dir);
    engine.send("d");
    const std::vector<std::string> board = {
        "8  r n b q k b n r", "7  p p p p p p p p", "6  . . . . . . . .", "5  . . . . . . . .",
        "4  . . . . . . . .", "3  . . . . . . . .", "2  P P P P P P P P", "1  R N B Q K B N R",
        "   a b c d e f g h    White to move", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"};
    for (const std::string& line : board)
        EXPECT_TRUE(engine.wait_for_line(line)) << line << "\n" << engine.raw();
    // The prompt comes only while no command is waiting: let each come first.
    EXPECT_TRUE(engine.wait_for_text("W<1>-> ")) << engine.raw();
    engine.send("force");
    engine.send("e2e4");
    EXPECT_TRUE(engine.wait_for_text("B<1>-> ")) << engine.raw();
    engine.send("protover 2");
    EXPECT_TRUE(engine.wait_for_line("  - Command not accepted")) << engine.raw();
    quit_cleanly(engine);
}

// Leaving edit mode by "quit" says nothing about the position left behind.
TEST(PlayConsole, QuitOutOfEditModeIsSilent)
{
    Workdir dir;
    Engine engine(dir);
    for (const char* c : {"edit", "#", "Ke1"})
        engine.send(c);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
    EXPECT_FALSE(any_line_contains(engine.lines(), "Illegal position")) << engine.raw();
    EXPECT_FALSE(any_line_contains(engine.lines(), "errors found")) << engine.raw();
}

// The prompt asks for a command only while none is waiting: lines that come
// in one go get one prompt between them at most, never one each.
TEST(PlayConsole, NoPromptWhileACommandIsPending)
{
    Workdir dir;
    Engine engine(dir);
    std::string batch;
    for (int i = 0; i < 40; i++)
        batch += "force\n";
    engine.send(batch + "d");
    ASSERT_TRUE(engine.wait_for_prefix("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -")) << engine.raw();
    quit_cleanly(engine);
    size_t prompts = 0;
    for (size_t at = engine.raw().find("W<1>-> "); at != std::string::npos; at = engine.raw().find("W<1>-> ", at + 1))
        prompts++;
    EXPECT_LT(prompts, 20u) << engine.raw();
}

// After its own move the engine books the time it used: the clock loses the
// elapsed time and 200 ms, gains the increment, and one move less is left.
TEST(PlayConsole, ClockBookingAfterTheEnginesMove)
{
    Workdir dir;
    Engine engine(dir);
    engine.send("post");
    engine.send("level 40 1 3");
    // Start-up must not count as thinking time: wait until the engine reads.
    engine.send("d");
    ASSERT_TRUE(engine.wait_for_prefix("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -")) << engine.raw();
    const auto start = std::chrono::steady_clock::now();
    engine.send("go");
    ASSERT_TRUE(engine.wait_for_prefix("Computer's move: ")) << engine.raw();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto left = engine.wait_for_prefix("Moves left: ");
    ASSERT_TRUE(left) << engine.raw();
    EXPECT_EQ(*left, "Moves left: 39");
    const auto clock = engine.wait_for_prefix("Clock: ");
    ASSERT_TRUE(clock) << engine.raw();
    int minutes = 0, seconds = 0;
    ASSERT_EQ(std::sscanf(clock->c_str(), "Clock: %d:%d", &minutes, &seconds), 2) << *clock;
    const double expected = 60.0 - elapsed - 0.2 + 3.0;
    EXPECT_NEAR(minutes * 60 + seconds, expected, 2.0) << *clock;
    quit_cleanly(engine);
}

// A draw offer from the opponent while the engine stands worse is accepted:
// an interface gets "offer draw" before the move, a server "tellics draw",
// the console the acceptance.
TEST(PlayProtocol, DrawOfferOutput)
{
    const char* lost = "setboard 4k3/8/8/8/8/8/4q3/K7 w - - 0 1";
    {
        Workdir dir;
        Engine engine(dir);
        start_xboard2(engine);
        for (const char* c : {lost, "draw", "sd 2", "go"})
            engine.send(c);
        EXPECT_TRUE(engine.wait_for_line("offer draw")) << engine.raw();
        EXPECT_TRUE(engine.wait_for_prefix("move ")) << engine.raw();
        // Without an offer nothing is offered.
        for (const char* c : {"force", lost, "go"})
            engine.send(c);
        EXPECT_TRUE(engine.wait_for_prefix("move ")) << engine.raw();
        engine.send("ics freechess.org");
        for (const char* c : {"force", lost, "draw", "go"})
            engine.send(c);
        EXPECT_TRUE(engine.wait_for_line("tellics draw")) << engine.raw();
        quit_cleanly(engine);
        EXPECT_EQ(lines_starting(engine.lines(), "offer draw").size(), 1u) << engine.raw();
    }
    Workdir dir;
    Engine engine(dir);
    for (const char* c : {lost, "draw", "sd 2", "go"})
        engine.send(c);
    EXPECT_TRUE(engine.wait_for_line("Draw offer accepted")) << engine.raw();
    quit_cleanly(engine);
}

TEST(PlayConsole, CommandsOfTheConsoleOnly)
{
    Workdir dir;
    Engine engine(dir);
    engine.send("help");
    EXPECT_TRUE(engine.wait_for_line("analyze - Enter analyze mode (<exit> to quit)"));
    EXPECT_TRUE(engine.wait_for_line("Enter moves in coordinate notation, e.g., e2e4, e7e8Q"));
    for (const char* c : {"testpos", "debq"})
        engine.send(c);
    const auto eval = engine.wait_for_prefix("Evaluation score=");
    const auto quiet = engine.wait_for_prefix("Quiescense score: ");
    ASSERT_TRUE(eval && quiet) << engine.raw();
    // The start position is level.
    EXPECT_LT(std::abs(std::stoi(eval->substr(17))), 100);
    EXPECT_LT(std::abs(std::stoi(quiet->substr(18))), 100);
    engine.send("save no/such/folder/game.pgn");
    EXPECT_TRUE(engine.wait_for_line("Could not open file no/such/folder/game.pgn")) << engine.raw();
    // The interface commands have no place at the console.
    for (const char* c : {"ping 1", "playother", "."})
        engine.send(c);
    quit_cleanly(engine);
    EXPECT_EQ(lines_starting(engine.lines(), "  - Command not accepted").size(), 3u) << engine.raw();
}

TEST(PlayFritz, MovesAndErrorsInItsOwnForm)
{
    Workdir dir;
    Engine engine(dir);
    engine.send("fritz");
    engine.send("e2e5");
    EXPECT_TRUE(engine.wait_for_line("Error (Move not found): e2e5")) << engine.raw();
    engine.send("e2e4");
    engine.send("level 0 1 0");
    engine.send("go");
    EXPECT_TRUE(engine.wait_for_prefix("move ")) << engine.raw();
    quit_cleanly(engine);
}

TEST(PlayConsole, OwnMoveWithBoardAndStatistics)
{
    for (const bool posting : {false, true}) {
        Workdir dir;
        Engine engine(dir);
        if (posting)
            engine.send("post");
        engine.send("e2e4");
        engine.send("sd 2");
        engine.send("go");
        const auto move = engine.wait_for_prefix("Computer's move: ");
        ASSERT_TRUE(move) << engine.raw();
        // The prompt comes only while no command is waiting: let it come first.
        EXPECT_TRUE(engine.wait_for_text("W<2>-> ")) << engine.raw();
        engine.send("bk");
        EXPECT_TRUE(engine.wait_for_line(" Out of book")) << engine.raw();
        quit_cleanly(engine);
        EXPECT_TRUE(any_line_contains(engine.lines(), "   a b c d e f g h    White to move"));
        EXPECT_NE(engine.raw().find("W<2>-> "), std::string::npos);
        EXPECT_EQ(any_line_contains(engine.lines(), "Nodes:"), posting) << engine.raw();
        EXPECT_NE(dir.read("zorva.log").find("Nodes:"), std::string::npos);
    }
}

TEST(PlayProtocol, KibitzOnAChessServer)
{
    Workdir dir;
    Engine engine(dir);
    start_xboard2(engine);
    engine.send("new");
    engine.send("ics freechess.org");
    engine.send("name ZorvaTest");
    engine.send("sd 3");
    engine.send("go");
    const std::string greeting = std::string("tellall Hi there, I'm The Zorva 2.23") + (sizeof(void*) == 8 ? " x64" : "");
    EXPECT_TRUE(engine.wait_for_line(greeting)) << engine.raw();
    // Depth, selective depth, score in pawns, speed, then the line from move 1.
    const auto line = engine.wait_for_prefix("tellall 3(");
    ASSERT_TRUE(line) << engine.raw();
    EXPECT_NE(line->find(" knps) 1. "), std::string::npos) << *line;
    EXPECT_TRUE(engine.wait_for_prefix("move ")) << engine.raw();
    // Off the server the engine keeps quiet.
    engine.send("ics -");
    engine.send("go");
    EXPECT_TRUE(engine.wait_for_prefix("move ")) << engine.raw();
    quit_cleanly(engine);
    EXPECT_EQ(lines_starting(engine.lines(), "tellall").size(), 2u) << engine.raw();
}

// The kibitz line of a mate: the mate distance in moves and the markers of
// the position (the fifty-move count).
TEST(PlayProtocol, KibitzOfAMate)
{
    Workdir dir;
    Engine engine(dir);
    start_xboard2(engine);
    engine.send("setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 70 80");
    engine.send("ics freechess.org");
    engine.send("name ZorvaTest");
    engine.send("sd 3");
    engine.send("go");
    const auto line = engine.wait_for(
        [](const std::string& l) { return l.rfind("tellall ", 0) == 0 && l.find(" knps)") != std::string::npos; });
    ASSERT_TRUE(line) << engine.raw();
    EXPECT_NE(line->find("). MATE1 ("), std::string::npos) << *line;
    EXPECT_NE(line->find(" knps) Fifty=35 1. Ra1-a8"), std::string::npos) << *line;
    EXPECT_EQ(line->find("<rep>"), std::string::npos) << *line;
    EXPECT_TRUE(engine.wait_for_line("move a1a8")) << engine.raw();
    quit_cleanly(engine);
}

TEST(PlaySave, AppendsGamesThatStayValidPgn)
{
    Workdir dir;
    Engine engine(dir);
    for (const char* c : {"force", "e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5c6", "d7c6", "e1g1", "f7f6",
                          "d2d4", "save game.pgn"})
        engine.send(c);
    // A game set up from a position records it, and is replayed from there.
    engine.send("setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 3 40");
    engine.send("force");
    engine.send("e8d7");
    engine.send("e2e4");
    engine.send("save game.pgn");
    // Saving leaves the game as it was: the next move is found.
    engine.send("d7e6");
    engine.send("d");
    EXPECT_TRUE(engine.wait_for_line("8/8/4k3/8/4P3/8/8/4K3 w - -")) << engine.raw();
    quit_cleanly(engine);
    EXPECT_FALSE(any_line_contains(engine.lines(), "- Move"));

    const std::string expected =
        "[Event \"ORVCC\"]\n[Site \"Varnholt\"]\n[Date \"????.??.??\"]\n[Round \"\"]\n"
        "[White \"*\"]\n[Black \"The Zorva\"]\n[Result \"*\"]\n"
        "\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Bxc6 dxc6 5. O-O f6 "
        "\n6. d4 *\n\n"
        "[Event \"ORVCC\"]\n[Site \"Varnholt\"]\n[Date \"????.??.??\"]\n[Round \"\"]\n"
        "[White \"*\"]\n[Black \"The Zorva\"]\n[Result \"*\"]\n"
        "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 3 1\"]\n"
        "\n1... Kd7 2. e4 *\n\n";
    EXPECT_EQ(dir.read("game.pgn"), expected);

    // Another program reads both games back, where one is installed.
    std::string reader = "pgn-extract";
    if (std::system("command -v pgn-extract > /dev/null 2>&1") != 0) {
        reader = "/usr/games/pgn-extract";
        if (::access(reader.c_str(), X_OK) != 0)
            GTEST_SKIP() << "pgn-extract is not installed";
    }
    const std::string command = "cd '" + dir.path().string() + "' && " + reader +
                                " -s -Wlalg -ocheck.pgn game.pgn > extract.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << dir.read("extract.txt");
    const std::string check = dir.read("check.pgn");
    EXPECT_NE(check.find("1. e2e4 e7e5 2. g1f3 b8c6 3. f1b5 a7a6 4. b5c6 d7c6 5. e1g1 f7f6 6. d2d4 *"), std::string::npos) << check;
    EXPECT_NE(check.find("e8d7 2. e2e4"), std::string::npos) << check;
}

TEST(PlayProgram, LogHoldsReceivedCommandsAndRepliesWithTheirKinds)
{
    Workdir dir;
    Engine engine(dir);
    start_xboard2(engine);
    // Received text is data, never a format.
    engine.send("name %s%s%n%s");
    sync(engine, 7);
    // No quit: the end of the input acts as one.
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_FALSE(any_line_contains(engine.lines(), "Command received"));
    const std::string log = dir.read("zorva.log");
    size_t at = 0;
    for (const char* line : {"2 Command received: name %s%s%n%s\n", "2 Responding to command: name\n",
                             "2 Command received: ping 7\n", "2 Responding to command: ping\n", "0 pong 7\n",
                             "2 end-of-file encountered: Simulating quit command\n",
                             "2 Responding to command: quit\n"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
    EXPECT_NE(log.find("\n--- at "), std::string::npos);
    const std::string end = "Normal Termination\n";
    ASSERT_GE(log.size(), end.size());
    EXPECT_EQ(log.substr(log.size() - end.size()), end);
}

TEST(PlayProgram, SettingsFileFromTheFirstArgument)
{
    Workdir dir("");
    dir.write("other.ini", "learning 0\nlog off\n");
    Engine engine(dir, {"other", "ignored"});
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_TRUE(any_line_contains(engine.lines(), "No logfile used")) << engine.raw();
    EXPECT_FALSE(any_line_contains(engine.lines(), "No setup file"));
    EXPECT_FALSE(dir.exists("zorva.log"));
}

TEST(PlayFaults, FritzModeAnswersCommandsOutsideItsTable)
{
    Workdir dir;
    Engine engine(dir);
    engine.send("fritz");
    for (const char* c : {"st 5", "sd 3", "ping 1", "setboard 8/8/8/8/8/8/8/8 w - -", "undo"})
        engine.send(c);
    engine.send("?");
    ASSERT_TRUE(engine.wait_for_line("Error (Zorva is not thinking on a move right now): ?")) << engine.raw();
    quit_cleanly(engine);
    std::vector<std::string> refused = lines_starting(engine.lines(), "Error (Command not accepted):");
    EXPECT_EQ(refused.size(), 5u) << engine.raw();
}

TEST(PlayFaults, TableSizesOutOfRangeAreRefusedAtRunTime)
{
    Workdir dir;
    Engine engine(dir);
    engine.send("hash 64");
    engine.send("shash 1");
    engine.send("force");
    engine.send("e2e4");
    engine.send("d");
    EXPECT_TRUE(engine.wait_for_line("hash - Hashtable size out of range")) << engine.raw();
    EXPECT_TRUE(engine.wait_for_line("shash - Hashtable size out of range")) << engine.raw();
    EXPECT_TRUE(engine.wait_for_prefix("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq")) << engine.raw();
    quit_cleanly(engine);
}

// A table the machine cannot give at run time is refused; the engine keeps
// the table it had and plays on.
// Bounds the address space of the programs started while it lives, from
// outside the program: a resource limit for a program the kernel runs, the
// emulator's reserved guest space for an emulated one (the emulator ignores
// the guest's resource limits), the sanitizer's allocation cap under the
// sanitizer (whose shadow memory no address space limit leaves room for).
class ProgramAddressSpace {
public:
    explicit ProgramAddressSpace(unsigned megabytes)
    {
#if defined(__SANITIZE_ADDRESS__)
        const char* old = std::getenv("ASAN_OPTIONS");
        saved_env_ = old ? old : "";
        const std::string capped = saved_env_ + ":allocator_may_return_null=1:max_allocation_size_mb=" +
                                   std::to_string(megabytes);
        ::setenv("ASAN_OPTIONS", capped.c_str(), 1);
#else
        if (program_command::emulated) {
            ::setenv("QEMU_RESERVED_VA", std::to_string(std::uint64_t(megabytes) << 20).c_str(), 1);
        } else {
            limited_ = getrlimit(RLIMIT_AS, &saved_) == 0;
            rlimit low = saved_;
            low.rlim_cur = rlim_t(megabytes) << 20;
            limited_ = limited_ && setrlimit(RLIMIT_AS, &low) == 0;
        }
#endif
    }
    ~ProgramAddressSpace()
    {
#if defined(__SANITIZE_ADDRESS__)
        ::setenv("ASAN_OPTIONS", saved_env_.c_str(), 1);
#else
        if (program_command::emulated)
            ::unsetenv("QEMU_RESERVED_VA");
        else if (limited_)
            setrlimit(RLIMIT_AS, &saved_);
#endif
    }
    ProgramAddressSpace(const ProgramAddressSpace&) = delete;
    ProgramAddressSpace& operator=(const ProgramAddressSpace&) = delete;

private:
    std::string saved_env_;
    rlimit saved_{};
    bool limited_ = false;
};

// Sizes that pass the size check but lie beyond the address space the
// program is given are refused at once, with the old tables kept: nothing
// large is ever written, so no machine needs the memory and no clock is raced.
TEST(PlayFaults, AHashSizeTheMachineCannotGiveKeepsTheOldTable)
{
    Workdir dir;
    // A 32-bit program's sizes stop near 2 GB; tables of 1.5 GB and 768 MB
    // pass its size check and are far beyond 512 MB of address space.
    constexpr bool narrow = sizeof(void*) == 4;
    const unsigned limit_mb = narrow ? 512 : 3000;
    const std::string hash_kb = narrow ? "2000000" : "8000000";
    const std::string shash_kb = narrow ? "1500000" : "8000000";
    std::optional<ProgramAddressSpace> limit(std::in_place, limit_mb);
    Engine engine(dir);
    limit.reset();
    engine.send("hash " + hash_kb);
    EXPECT_TRUE(engine.wait_for_line("hash - Memory allocation failed")) << engine.raw();
    engine.send("shash " + shash_kb);
    EXPECT_TRUE(engine.wait_for_line("shash - Memory allocation failed")) << engine.raw();
    // The tables the program started with still serve a search.
    engine.send("sd 3");
    engine.send("go");
    EXPECT_TRUE(engine.wait_for_prefix("Computer's move: ")) << engine.raw();
    EXPECT_FALSE(any_line_contains(engine.lines(), "Hashtable size out of range")) << engine.raw();
    quit_cleanly(engine);
}

TEST(PlayFaults, RefusedVariantEndsTheEngineCleanly)
{
    Workdir dir;
    Engine engine(dir);
    start_xboard2(engine);
    engine.send("variant normal");
    engine.send("variant crazyhouse");
    engine.send("ping 1");
    ASSERT_TRUE(engine.wait_for_line("Error (Variant not supported): variant crazyhouse")) << engine.raw();
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
    EXPECT_FALSE(any_line_contains(engine.lines(), "pong 1"));
    EXPECT_EQ(lines_starting(engine.lines(), "Error").size(), 1u);
}

TEST(PlayFaults, FatalStartUpWritesTheLogFirst)
{
    const struct {
        const char* settings;
        const char* message;
    } cases[] = {
        {"learning 0\nhash 100\n", "1 Transposition Hashtables require at least 2048 kbytes"},
        {"learning 0\nshash 2000000000\n", "1 Pawn Evaluation Hashtables of 2000000000 kbytes are too large"},
    };
    for (const auto& c : cases) {
        Workdir dir(c.settings);
        Engine engine(dir);
        EXPECT_EQ(engine.wait_exit(), 1) << engine.raw();
        EXPECT_NE(dir.read("zorva.log").find(c.message), std::string::npos) << dir.read("zorva.log");
    }
}

TEST(PlayFaults, InterruptsAndAVanishedReaderDoNotKill)
{
    {
        Workdir dir;
        Engine engine(dir);
        start_xboard2(engine);
        ::kill(engine.pid(), SIGINT);
        sync(engine, 1);
        quit_cleanly(engine);
    }
    {
        Workdir dir;
        Engine engine(dir);
        start_xboard2(engine);
        engine.close_output();
        for (int i = 0; i < 50; i++)
            engine.send("ping " + std::to_string(i));
        engine.close_input();
        EXPECT_EQ(engine.wait_exit(), 0);
    }
}
