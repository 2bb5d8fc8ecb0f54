// Faults found by using the program as an interface and a person do, each
// driven through the real program (ZORVA_PROGRAM_PATH).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_driver.h"

using engine_driver::Engine;
using engine_driver::Workdir;

namespace {

void handshake(Engine& engine)
{
    engine.send("xboard");
    engine.send("protover 2");
    ASSERT_TRUE(engine.wait_for_line("feature done=1"));
}

// Commands an interface sends, and a line of the engine's that must follow.
struct SideCase {
    const char* name;
    std::vector<std::string> commands;
    const char* expected;
};

} // namespace

// More pings than the command queue holds, all sent while the engine is on
// move: the peer waits for each pong, so none may be lost and they keep
// their order.
TEST(QaPings, AFloodDuringTheOwnSearchLosesNoPong)
{
    Workdir dir;
    Engine engine(dir);
    handshake(engine);
    engine.send("new");
    engine.send("st 1");
    engine.send("go");
    constexpr int pings = 1500;
    for (int i = 1; i <= pings; i++)
        engine.send("ping " + std::to_string(i));
    ASSERT_TRUE(engine.wait_for_line("pong " + std::to_string(pings)));

    std::vector<int> pongs;
    size_t pongs_before_move = 0;
    bool moved = false;
    for (const std::string& l : engine.lines()) {
        moved = moved || l.rfind("move ", 0) == 0;
        if (l.rfind("pong ", 0) == 0) {
            pongs.push_back(std::stoi(l.substr(5)));
            pongs_before_move += moved ? 0 : 1;
        }
    }
    ASSERT_TRUE(moved);
    // The ones the search could hold wait for the move.
    EXPECT_LT(pongs_before_move, pongs.size());
    ASSERT_EQ(pongs.size(), static_cast<size_t>(pings));
    for (int i = 0; i < pings; i++)
        ASSERT_EQ(pongs[i], i + 1);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

// "edit" while pondering stops the ponder search; a "quit" typed in edit
// mode leaves the squares changed. The main loop may start pondering again
// before it reaches that quit, so the board must be whole by then (the
// sanitizer build reports a search over squares and piece sets that
// disagree). Both protocols go through the same edit loop.
TEST(QaEdit, QuitFromEditModeEnteredWhilePonderingLeavesAWholeBoard)
{
    for (const bool console : {false, true}) {
        SCOPED_TRACE(console ? "console" : "xboard");
        Workdir dir;
        Engine engine(dir);
        if (!console)
            handshake(engine);
        engine.send("hard");
        engine.send("sd 4");
        engine.send("go");
        ASSERT_TRUE(engine.wait_for(engine_driver::is_engine_move));
        engine.send("edit");
        engine.send("Pa8");
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0);
        EXPECT_FALSE(engine_driver::any_line_contains(engine.lines(), "runtime error"));
        EXPECT_FALSE(engine_driver::any_line_contains(engine.lines(), "AddressSanitizer"));
    }
}

// A legal position crowded with queens whose quiescence tree runs for
// minutes: commands must still be heard while it is searched without a
// clock, in analysis and under a depth limit. Heard means long before the
// tree could end by itself: a minute at most (four under the emulator, which
// is slower by more than that).
TEST(QaSearch, CommandsAreHeardInsideALongQuiescenceSearch)
{
    constexpr int heard_ms = 60000;
    Workdir dir;
    Engine engine(dir);
    handshake(engine);
    engine.send("setboard rQN2bQ1/B1bQ4/NNKp2q1/B4Br1/6r1/1p1RP3/1k6/2N4R b - - 0 1");
    engine.send("force");
    engine.send("analyze");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    engine.send("exit");
    engine.send("ping 1");
    EXPECT_TRUE(engine.wait_for_line("pong 1", heard_ms));

    engine.send("sd 4");
    engine.send("go");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    engine.send("?");
    EXPECT_TRUE(engine.wait_for_prefix("move ", heard_ms));
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(heard_ms), 0);
}

// The console's quiescence score of a position crowded with queens runs for
// minutes: it hears a "quit" as the searches do, and gives no score then.
TEST(QaSearch, TheConsoleQuiescenceScoreHearsQuit)
{
    Workdir dir;
    Engine engine(dir);
    engine.send("setboard k7/qqqqqqqq/qqqqqqq1/8/8/1QQQQQQQ/QQQQQQQQ/K7 w - - 0 1");
    engine.send("debq");
    ASSERT_TRUE(engine.wait_for_line("Analyzing quiescense search:")) << engine.raw();
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
    EXPECT_FALSE(engine_driver::any_line_contains(engine.lines(), "Quiescense score")) << engine.raw();
}

// "white" and "black" outside a move give a position that no move led to:
// the game record starts again from it, so that a takeback, a saved game and
// the pass over the game at its end never replay moves from the wrong side.
TEST(QaGameFlow, ASideChangeStartsTheGameRecordAfresh)
{
    Workdir dir;
    Engine engine(dir);
    const std::string after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -";
    for (const char* c : {"force", "e2e4", "white", "undo", "d"})
        engine.send(c);
    EXPECT_TRUE(engine.wait_for_line(after_e4)) << engine.raw();

    for (const char* c : {"force", "d2d4", "save side.pgn", "d"})
        engine.send(c);
    EXPECT_TRUE(engine.wait_for_prefix("rnbqkbnr/pppppppp/8/8/3PP3/8/PPP2PPP/RNBQKBNR b KQkq")) << engine.raw();

    // The game ends by repetition: the pass over it goes back to where the
    // record began and plays it again, and the board stays at its end.
    for (const char* c : {"new", "force", "e2e4", "white", "force", "g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6",
                          "f3g1", "f6g8"})
        engine.send(c);
    EXPECT_TRUE(engine.wait_for_line("1/2-1/2 {Zorva claims draw by repetition}")) << engine.raw();
    engine.send("d");
    EXPECT_TRUE(engine.wait_for_line(after_e4)) << engine.raw();
    engine.send("undo");
    engine.send("d");
    EXPECT_TRUE(engine.wait_for_line("rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -")) << engine.raw();
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
    EXPECT_FALSE(engine_driver::any_line_contains(engine.lines(), "Move not found")) << engine.raw();

    EXPECT_EQ(dir.read("side.pgn"),
              "[Event \"ORVCC\"]\n[Site \"Varnholt\"]\n[Date \"????.??.??\"]\n[Round \"\"]\n"
              "[White \"*\"]\n[Black \"The Zorva\"]\n[Result \"*\"]\n"
              "[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1\"]\n"
              "\n1. d4 *\n\n");
}

// The first protocol's idiom "white", "time", "otim", "black", "go" (and
// any other pair of side commands that leaves the side to move as it was)
// changes nothing in the game: the record, the en-passant right and the
// repetition history stay. A side change still standing when play goes on
// starts the record afresh, as before.
TEST(QaGameFlow, SideCommandsThatLeaveTheSideToMoveChangeNothing)
{
    const SideCase cases[] = {
        {"flipped twice, the engine replies, three moves taken back",
         {"new", "force", "e2e4", "e7e5", "g1f3", "white", "time 30000", "otim 30000", "black", "sd 4", "go",
          "force", "undo", "undo", "undo", "e7e5", "d"},
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -"},
        {"the same with pondering on",
         {"hard", "new", "force", "e2e4", "e7e5", "g1f3", "white", "time 30000", "otim 30000", "black",
          "sd 4", "go", "force", "undo", "undo", "undo", "e7e5", "d"},
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -"},
        {"the side already to move keeps the en-passant right",
         {"new", "force", "e2e4", "a7a6", "e4e5", "d7d5", "white", "force", "e5d6", "d"},
         "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq -"},
        {"flipped and back, the en-passant right returns",
         {"new", "force", "e2e4", "a7a6", "e4e5", "d7d5", "black", "white", "force", "e5d6", "d"},
         "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq -"},
        {"flipped and back, the repetition history stays",
         {"new", "force", "g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "white", "black", "force", "f6g8"},
         "1/2-1/2 {Zorva claims draw by repetition}"},
        {"a change still standing at the next move starts the record afresh",
         {"new", "force", "e2e4", "white", "black", "white", "force", "d2d4", "undo", "undo", "d"},
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -"},
    };
    for (const SideCase& c : cases) {
        SCOPED_TRACE(c.name);
        Workdir dir;
        Engine engine(dir);
        for (const std::string& command : c.commands) {
            engine.send(command);
            // The engine's reply comes before the interface goes on.
            if (command == "go") {
                ASSERT_TRUE(engine.wait_for_prefix("Computer's move: ")) << engine.raw();
            }
        }
        EXPECT_TRUE(engine.wait_for_line(c.expected)) << engine.raw();
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
        EXPECT_FALSE(engine_driver::any_line_contains(engine.lines(), "Move not found")) << engine.raw();
    }
}

// A side change belongs to the board it was made on. After a new position
// ("setboard", whose board may even be the flipped one exactly, or edit
// mode), side
// commands act on the new board alone: none of them may bring back the
// earlier board's en-passant right. In the position below Black has no
// move but an en-passant capture d4e3, so it is stalemate unless that
// right comes back.
TEST(QaGameFlow, ASideChangeDoesNotOutliveItsBoard)
{
    const std::string stalemate = "7k/4N2p/7P/8/3pP3/3B4/8/3K4";
    const SideCase cases[] = {
        {"a side command that changes nothing, then a flip",
         {"new", "force", "setboard 4k3/8/8/8/3pP3/8/8/4K3 b - e3", "white", "setboard " + stalemate + " w - -",
          "white", "black", "force", "go"},
         "1/2-1/2 {Stalemate, Zorva escapes}"},
        {"a new board equal to the flipped one",
         {"new", "force", "setboard " + stalemate + " b - e3", "white", "setboard " + stalemate + " w - -", "black",
          "force", "go"},
         "1/2-1/2 {Stalemate, Zorva escapes}"},
        {"the interface's move after the flip",
         {"new", "force", "setboard 4k3/8/8/8/3pP3/8/8/4K3 b - e3", "white",
          "setboard 4k3/8/8/8/3pP3/8/8/3K4 w - -", "white", "black", "usermove d4e3"},
         "Illegal move (Move not found): d4e3"},
        {"a board set up in edit mode",
         {"new", "force", "setboard 4k3/8/8/8/3pP3/8/8/4K3 b - e3", "white", "edit", "#", "Kd1", "Bd3", "Ne7",
          "Pe4", "Ph6", "c", "Kh8", "Ph7", "Pd4", ".", "white", "black", "force", "go"},
         "1/2-1/2 {Stalemate, Zorva escapes}"},
    };
    for (const SideCase& c : cases) {
        SCOPED_TRACE(c.name);
        Workdir dir;
        Engine engine(dir);
        handshake(engine);
        for (const std::string& command : c.commands)
            engine.send(command);
        // A move instead is the fault: no need to wait any longer.
        const auto reply = engine.wait_for(
            [&](const std::string& l) { return l == c.expected || l.rfind("move ", 0) == 0; });
        EXPECT_EQ(reply.value_or("(nothing)"), c.expected) << engine.raw();
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
        EXPECT_FALSE(engine_driver::any_line_contains(engine.lines(), "move d4e3")) << engine.raw();
    }
}

// The engine resigns only right after a move of its own, and then names its
// opponent as the winner. A game reopened after its resignation (a takeback,
// the interface's result and a takeback, a board set up in edit mode) gets
// no resignation on the user's move; a new board starts the count of bad
// searches afresh, so the engine does not resign there after one search.
// In both start positions the engine's king stands alone against a rook and
// four pawns and its fourth search resigns.
TEST(QaGameFlow, AResignationBelongsToTheEngineOwnMoveAndItsBoard)
{
    struct Side {
        const char* fen;
        std::vector<std::string> user_moves;
        const char* resigns;
        const char* wrong;
    };
    const Side white = {"7k/pppp4/8/8/8/8/7r/K7 w - - 0 1", {"h8g7", "g7f6", "f6e5"}, "0-1 {Zorva resigns}",
                        "1-0 {Zorva resigns}"};
    const Side black = {"k7/7R/8/8/8/8/PPPP4/7K b - - 0 1", {"h1g2", "g2f3", "f3e4"}, "1-0 {Zorva resigns}",
                        "0-1 {Zorva resigns}"};
    struct Case {
        const char* name;
        const Side& engine;
        std::vector<std::string> reopen;  // ends with the engine on move
        bool new_board;
    };
    const Case cases[] = {
        {"remove", white, {"remove", "f6f5"}, false},
        {"remove, the engine playing Black", black, {"remove", "f3f4"}, false},
        {"undo twice", white, {"force", "undo", "undo", "f6f5", "go"}, false},
        {"the interface's result, then remove", white, {"result 0-1 {Zorva resigns}", "remove", "f6f5", "go"}, false},
        {"edit mode, a king-and-pawn board", white, {"edit", "#", "Ke1", "Pa2", "c", "Ke8", "Pa7", ".", "a7a6"}, true},
        {"edit mode, a board as lost as the first",
         white,
         {"edit", "#", "Ka1", "c", "Kh8", "Rh2", "Pa7", "Pb7", "Pc7", "Pd7", ".", "h8g8"},
         true},
    };
    const auto is_move = [](const std::string& l) { return l.rfind("move ", 0) == 0; };
    const auto is_resignation = [](const std::string& l) { return l.find("{Zorva resigns}") != std::string::npos; };
    const auto move_or_resignation = [&](const std::string& l) { return is_move(l) || is_resignation(l); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workdir dir;
        Engine engine(dir);
        handshake(engine);
        engine.send("sd 2");
        engine.send(std::string("setboard ") + c.engine.fen);
        engine.send("go");
        for (const std::string& move : c.engine.user_moves) {
            ASSERT_TRUE(engine.wait_for(is_move)) << engine.raw();
            engine.send(move);
        }
        ASSERT_TRUE(engine.wait_for(is_move)) << engine.raw();
        const auto first = engine.wait_for(move_or_resignation);
        ASSERT_EQ(first.value_or("(nothing)"), c.engine.resigns) << engine.raw();

        for (const std::string& command : c.reopen)
            engine.send(command);
        // The user's move ends nothing: the engine answers it with a move.
        const auto next = engine.wait_for(move_or_resignation);
        EXPECT_TRUE(next && is_move(*next)) << next.value_or("(nothing)") << "\n" << engine.raw();
        // "quit" is heard only once the engine's move has been adjudicated.
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();

        const auto& lines = engine.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.engine.wrong)), 0) << engine.raw();
        if (c.new_board) {
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(), is_resignation), 1) << engine.raw();
        }
    }
}

// A clock sent below zero once the flag has fallen is a clock with nothing
// left: the next move comes at once instead of on the stale clock.
TEST(QaClock, ANegativeClockIsEmpty)
{
    Workdir dir;
    Engine engine(dir);
    handshake(engine);
    for (const char* c : {"new", "level 0 5 0", "post", "time -100", "otim -5", "go"})
        engine.send(c);
    EXPECT_TRUE(engine.wait_for_prefix("move ")) << engine.raw();
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
    EXPECT_FALSE(engine_driver::any_line_contains(engine.lines(), "rror")) << engine.raw();
    const std::string log = dir.read("zorva.log");
    EXPECT_NE(log.find("Maximal move time             0\n"), std::string::npos) << log;
}

// Fritz mode: a position set up after a finished game is a game of its own
// that the engine plays; and "quit" in edit mode ends only edit mode, the
// commands after it are still read. The end-of-file line is logged only
// when the input really ended.
TEST(QaFritz, EditModeAfterAGameAndQuitInsideIt)
{
    const std::vector<const char*> set_up = {"edit", "#", "Ke1", "Ra1", "c", "Ke8"};
    for (const bool quit_edit : {false, true}) {
        SCOPED_TRACE(quit_edit ? "quit in edit mode" : "after a finished game");
        Workdir dir;
        Engine engine(dir);
        engine.send("fritz");
        if (!quit_edit) {
            for (const char* c : {"force", "f2f3", "e7e5", "g2g4", "d8h4"})
                engine.send(c);
        }
        for (const char* c : set_up)
            engine.send(c);
        engine.send(quit_edit ? "quit" : ".");
        engine.send("level 0 1 0");
        engine.send("time 1000");
        engine.send("go");
        EXPECT_TRUE(engine.wait_for_prefix("move ")) << engine.raw();
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
        EXPECT_EQ(dir.read("zorva.log").find("end-of-file"), std::string::npos) << dir.read("zorva.log");
    }
}

// "." during analysis of a position without a move: no move is left to
// search, never fewer than none.
TEST(QaAnalysis, StatusOfAPositionWithoutMovesCountsNoneLeft)
{
    for (const char* fen : {"R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", "k7/8/1Q6/8/8/8/8/7K b - - 0 1"}) {
        SCOPED_TRACE(fen);
        Workdir dir;
        Engine engine(dir);
        handshake(engine);
        engine.send(std::string("setboard ") + fen);
        engine.send("analyze");
        engine.send(".");
        const auto status = engine.wait_for_prefix("stat01: ");
        ASSERT_TRUE(status) << engine.raw();
        std::istringstream fields(status->substr(8));
        long long centiseconds = 0, nodes = 0;
        int depth = 0, left = -1, total = -1;
        fields >> centiseconds >> nodes >> depth >> left >> total;
        EXPECT_EQ(left, 0) << *status;
        EXPECT_EQ(total, 0) << *status;
        engine.send("exit");
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
    }
}

namespace {

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The text of the engine's move in a move line of any mode.
std::string move_in(const std::string& line)
{
    return line.substr(line.rfind(' ') + 1);
}

long count_lines(const std::vector<std::string>& lines, bool (*test)(const std::string&))
{
    return std::count_if(lines.begin(), lines.end(), test);
}

long count_in(const std::string& text, const std::string& part)
{
    long n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// White's queen checks for ever from h5 and e8 against a king that has one
// square each time, while Black's queen and rooks win everything else. The
// cycle has been played twice but for White's check from h5 and the king's
// answer, which brings its first position for the third time.
const std::string perpetual_check = "setboard 6k1/6p1/8/7Q/8/rr6/1q3PPP/6K1 w - - 0 1";
const std::vector<std::string> perpetual_cycle = {"force", "h5e8", "g8h7", "e8h5", "h7g8", "h5e8", "g8h7", "go"};

// Ninety-eight plies without a capture or a pawn move, White in check with
// two king moves, and Black's king and rook with no capture: Black's answer,
// whatever it is, is the hundredth ply. White's pawns give the search after
// it something to search for a long time.
const std::string fifty_moves = "setboard 4k3/8/8/8/8/8/1PPPPP2/r6K w - - 98 60";

// The knights go out and back, then out again and White's back: Black's
// return, f6g8, brings the start position for the third time.
const std::vector<std::string> knights_out_and_back = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"};

} // namespace

// A user's move that ends the game ends it whatever the engine does when it
// comes: a ponder hit gets the game-end check of every user's move, the
// result comes at once and once, and no own move follows. Each row has the
// engine ponder on a reply that ends the game (its own choice, read from
// the log, or the one the fritz host names) and sends that reply while the
// search after it runs, which it would for minutes.
TEST(QaPonder, AReplyThatEndsTheGameEndsItOnAPonderHit)
{
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        const char* engine_move;  // the engine's move the fixture counts on; "" any; nullptr none
        const char* host_reply;   // the reply the fritz host names; nullptr: the engine's ponder move
        const char* result;
    };
    const std::vector<std::string> protocol2 = {"xboard", "protover 2", "hard", "sd 3"};
    const Case cases[] = {
        {"protocol 2, the fifty-move rule", joined(protocol2, {fifty_moves, "go"}), "", nullptr,
         "1/2-1/2 {Zorva claims draw by fifty move rule}"},
        {"protocol 2, a third repetition", joined(joined(protocol2, {perpetual_check}), perpetual_cycle), "e8h5",
         nullptr, "1/2-1/2 {Zorva claims draw by repetition}"},
        {"protocol 1, a third repetition", joined({"hard", "sd 3", perpetual_check, "xboard"}, perpetual_cycle),
         "e8h5", nullptr, "1/2-1/2 {Zorva claims draw by repetition}"},
        {"console, the fifty-move rule", {"hard", "sd 3", fifty_moves, "go"}, "", nullptr,
         "1/2-1/2 {Zorva claims draw by fifty move rule}"},
        {"console, a third repetition", joined({"hard", "sd 3", perpetual_check}, perpetual_cycle), "e8h5", nullptr,
         "1/2-1/2 {Zorva claims draw by repetition}"},
        {"fritz mode, the host's ponder move",
         joined(joined({"sd 3", "fritz", "force"}, knights_out_and_back), {"ponder f6g8"}),
         nullptr,
         "f6g8",
         "1/2-1/2 {Zorva claims draw by repetition}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workdir dir;
        Engine engine(dir);
        for (const std::string& command : c.commands)
            engine.send(command);
        std::string reply = c.host_reply ? c.host_reply : "";
        if (c.engine_move) {
            const auto move = engine.wait_for(engine_driver::is_engine_move);
            ASSERT_TRUE(move) << engine.raw();
            if (*c.engine_move) {
                ASSERT_EQ(move_in(*move), c.engine_move) << engine.raw();
            }
            ASSERT_TRUE(engine_driver::log_shows(dir, "Pondermove selected: ")) << engine.raw();
            reply = engine_driver::log_value_after(dir, "Pondermove selected: ");
        }
        engine.send(reply);
        const auto next = engine.wait_for([](const std::string& l) {
            return engine_driver::is_engine_move(l) || engine_driver::is_result(l);
        });
        EXPECT_EQ(next.value_or("(nothing)"), c.result) << engine.raw();
        // Whatever the engine prints after the reply is read before it exits.
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
        EXPECT_EQ(count_lines(engine.lines(), engine_driver::is_engine_move), c.engine_move ? 1 : 0) << engine.raw();
        EXPECT_EQ(count_lines(engine.lines(), engine_driver::is_result), 1) << engine.raw();
        const std::string log = dir.read("zorva.log");
        // The reply came while the engine pondered on it.
        EXPECT_NE(log.find("Ponderhit"), std::string::npos) << log;
        EXPECT_EQ(count_in(log, "Writing game to the book"), 1) << log;
    }
}

// In fritz mode the host alone asks for pondering. "hard", sent while the
// engine thinks or typed at the console before "fritz", must not have the
// engine ponder on a reply of its own choosing, which would refuse the
// host's "ponder". In a finished game "ponder" is refused, so that the
// host's move never brings an own move.
TEST(QaFritz, TheHostAloneAsksForPonderingAndNeverInAFinishedGame)
{
    struct Case {
        const char* name;
        std::vector<std::string> set_up;
        std::vector<std::string> while_thinking;  // ends with the engine's move
        const char* reply;                        // the host's next move
        bool finished;
    };
    const Case cases[] = {
        {"hard while the engine thinks", {"sd 20", "post", "fritz", "go"}, {"hard", "?"}, "g8f6", false},
        {"hard at the console before fritz", {"hard", "sd 20", "post", "fritz", "go"}, {"?"}, "g8f6", false},
        {"a game ended by a third repetition",
         joined(joined({"sd 20", "fritz", "force"}, knights_out_and_back), {"f6g8"}),
         {},
         "e2e4",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workdir dir;
        Engine engine(dir);
        for (const std::string& command : c.set_up)
            engine.send(command);
        if (c.finished) {
            ASSERT_TRUE(engine.wait_for_line("1/2-1/2 {Zorva claims draw by repetition}")) << engine.raw();
        } else {
            ASSERT_TRUE(engine.wait_for(engine_driver::is_thinking_line)) << engine.raw();
            for (const std::string& command : c.while_thinking)
                engine.send(command);
            ASSERT_TRUE(engine.wait_for(engine_driver::is_engine_move)) << engine.raw();
        }
        // Hosts send more than moves between two moves.
        engine.send("post");
        engine.send(std::string("ponder ") + c.reply);
        engine.send(c.reply);
        // A hit makes the search of the engine's move, which "?" ends.
        if (!c.finished)
            engine.send("?");
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();

        const auto& lines = engine.lines();
        EXPECT_FALSE(engine_driver::any_line_contains(lines, "Command not accepted")) << engine.raw();
        EXPECT_EQ(engine_driver::any_line_contains(lines, "Error (Pondermove not possible): ponder"), c.finished)
            << engine.raw();
        EXPECT_EQ(count_lines(lines, engine_driver::is_engine_move), c.finished ? 0 : 2) << engine.raw();
        if (!c.finished) {
            EXPECT_NE(dir.read("zorva.log").find("Start Pondering"), std::string::npos);
        }
    }
}

// The console's quiescence score is a diagnostic: the game goes on as if it
// had never been asked for. The next legal move is accepted, a quiet one
// too where a capture stands on the board, and "go" plays a move.
TEST(QaConsole, AQuiescenceScoreLeavesTheGameAsItWas)
{
    struct Case {
        const char* name;
        std::vector<std::string> set_up;
        const char* next;  // the command after "debq"; the engine answers it with a move
    };
    const std::string after_e4_d5 = "setboard rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2";
    const Case cases[] = {
        {"start position, a move", {}, "h2h4"},
        {"start position, go", {}, "go"},
        {"a capture on the board, a quiet move", {after_e4_d5}, "g1f3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workdir dir;
        Engine engine(dir);
        engine.send("sd 2");
        for (const std::string& command : c.set_up)
            engine.send(command);
        engine.send("debq");
        ASSERT_TRUE(engine.wait_for_prefix("Quiescense score: ")) << engine.raw();
        engine.send(c.next);
        const auto answer = engine.wait_for([](const std::string& l) {
            return engine_driver::is_engine_move(l) || engine_driver::is_result(l) ||
                   l.find("Move not found") != std::string::npos;
        });
        EXPECT_TRUE(answer && engine_driver::is_engine_move(*answer)) << answer.value_or("(nothing)") << "\n"
                                                                       << engine.raw();
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
        EXPECT_EQ(count_lines(engine.lines(), engine_driver::is_result), 0) << engine.raw();
    }
}
