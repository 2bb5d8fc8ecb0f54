// Commands that reach the program while it searches, ponders, analyses or
// edits a position, driven through the real program (ZORVA_PROGRAM_PATH) as an
// interface drives it.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_driver.h"

using engine_driver::Engine;
using engine_driver::Workdir;
using engine_driver::is_thinking_line;
using engine_driver::log_shows;
using engine_driver::log_value_after;

namespace {

// The long searches below get the most seconds "st" takes, so that the
// engine stops them by itself only long after any wait of these tests ends:
// a move or a stop seen within a wait came from a command. The tests that
// stop such a search also read the log to make sure of it.
constexpr int long_search_s = 32767;

// The fritz-mode search has a level of 300 minutes, whose earliest stop (an
// easy move) the engine puts at over 90 seconds; its replies are waited for
// a minute (a quarter of it under the emulator, whose waits are scaled).
constexpr int before_the_fritz_search_ends_ms = 60000 / program_command::time_scale;

int iteration_of(const std::string& line)
{
    return std::atoi(line.c_str());
}

bool is_move(const std::string& line)
{
    return line.rfind("move ", 0) == 0;
}

// Index of the first line at or after `from` that equals the text, or -1.
int find_line(const std::vector<std::string>& lines, const std::string& text, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); i++)
        if (lines[i] == text)
            return static_cast<int>(i);
    return -1;
}

int count_moves(const std::vector<std::string>& lines)
{
    int n = 0;
    for (const std::string& l : lines)
        n += is_move(l) ? 1 : 0;
    return n;
}

void handshake(Engine& engine)
{
    engine.send("xboard");
    engine.send("protover 2");
    ASSERT_TRUE(engine.wait_for_line("feature done=1"));
}

// The engine plays White from the start position with time for a long
// search; returns once its thinking lines show that the search runs. The
// search's own stops log "Search ends: ..." (see expect_stopped_by), all but
// the one at the maximal time: that one must come well after the longest
// wait of the tests, the safety net of a wait for a line or an exit (twice
// it leaves room for the time the search ran before the wait began).
void start_long_search(const Workdir& dir, Engine& engine)
{
    handshake(engine);
    engine.send("new");
    engine.send("post");
    engine.send("st " + std::to_string(long_search_s));
    engine.send("go");
    ASSERT_TRUE(engine.wait_for(is_thinking_line));
    ASSERT_TRUE(log_shows(dir, "Maximal move time"));
    const std::string maximal_ms = log_value_after(dir, "Maximal move time");
    EXPECT_GT(std::atoll(maximal_ms.c_str()), 2LL * program_command::scaled_ms(program_command::patience_ms))
        << maximal_ms;
}

// The log from the "go" that started a search up to the move it played
// (`move_line` as standard output showed it); empty when the log holds no
// such stretch. The log is written behind standard output, so it is waited
// for.
std::string log_of_the_search(const Workdir& dir, const std::string& move_line)
{
    if (!log_shows(dir, move_line + "\n"))
        return "";
    const std::string log = dir.read("zorva.log");
    const size_t move = log.rfind(move_line + "\n");
    const size_t go = log.rfind("Command received: go\n", move);
    if (go == std::string::npos)
        return "";
    return log.substr(go, move - go);
}

// The search that played `move_line` stopped on the command: the command was
// handled during the search, before its move, and the search gave no reason
// of its own to stop ("Search ends: ..." is logged for every one of them but
// the maximum time, which start_long_search put beyond the waits).
void expect_stopped_by(const Workdir& dir, const std::string& move_line, const std::string& command)
{
    const std::string search = log_of_the_search(dir, move_line);
    ASSERT_FALSE(search.empty()) << move_line;
    // The commands and the stops, without the thinking lines between them.
    std::string events;
    std::istringstream lines(search);
    for (std::string line; std::getline(lines, line);)
        if (line.find("Command received: ") != std::string::npos || line.find("Search ends:") != std::string::npos)
            events += line + "\n";
    EXPECT_NE(events.find("Command received: " + command + "\n"), std::string::npos) << events;
    EXPECT_EQ(events.find("Search ends:"), std::string::npos) << events;
}

} // namespace

// ---------------------------------------------------------------- thinking

TEST(Thinking, PingsWaitForTheMoveAndAreAnsweredInOrderAfterMoveNow)
{
    Workdir dir;
    Engine engine(dir);
    start_long_search(dir, engine);
    engine.send("ping 1");
    engine.send("ping 2");
    engine.send("?");
    const auto move_line = engine.wait_for(is_move);
    ASSERT_TRUE(move_line);
    expect_stopped_by(dir, *move_line, "?");
    ASSERT_TRUE(engine.wait_for_line("pong 2"));
    const auto& lines = engine.lines();
    int move = -1;
    for (size_t i = 0; i < lines.size() && move < 0; i++)
        if (is_move(lines[i]))
            move = static_cast<int>(i);
    const int pong1 = find_line(lines, "pong 1");
    const int pong2 = find_line(lines, "pong 2");
    EXPECT_GT(pong1, move);
    EXPECT_GT(pong2, pong1);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(Thinking, CommandsThatGoOnOrAreRefusedDuringTheSearch)
{
    Workdir dir;
    Engine engine(dir);
    start_long_search(dir, engine);
    engine.send("e7e5");
    engine.send("undo");
    engine.send("draw");
    engine.send("?");
    ASSERT_TRUE(engine.wait_for_line("Error (It is not your turn): e7e5"));
    ASSERT_TRUE(engine.wait_for_line("Error (Command not accepted during search):  "));
    const auto move_line = engine.wait_for(is_move);
    ASSERT_TRUE(move_line);
    expect_stopped_by(dir, *move_line, "?");
    engine.send("ping 3");
    ASSERT_TRUE(engine.wait_for_line("pong 3"));
    EXPECT_EQ(count_moves(engine.lines()), 1);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(Thinking, ForcePlaysTheFoundMoveAndLeavesForceMode)
{
    Workdir dir;
    Engine engine(dir);
    start_long_search(dir, engine);
    engine.send("force");
    const auto move_line = engine.wait_for(is_move);
    ASSERT_TRUE(move_line);
    expect_stopped_by(dir, *move_line, "force");
    // In force mode the engine takes the reply and answers nothing.
    engine.send("e7e5");
    engine.send("ping 4");
    ASSERT_TRUE(engine.wait_for_line("pong 4"));
    EXPECT_EQ(count_moves(engine.lines()), 1);
    EXPECT_FALSE(engine_driver::any_line_contains(engine.lines(), "Illegal move"));
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

// "new" and "result" end the search without a move, and a ping that came
// during the search is still answered first; "quit" ends the program.
TEST(Thinking, NewResultAndQuitStopWithoutAMove)
{
    for (const char* command : {"new", "result 1-0 {White wins}"}) {
        Workdir dir;
        Engine engine(dir);
        start_long_search(dir, engine);
        engine.send("ping 5");
        engine.send(command);
        engine.send("ping 6");
        ASSERT_TRUE(engine.wait_for_line("pong 6")) << command;
        const int pong5 = find_line(engine.lines(), "pong 5");
        EXPECT_NE(pong5, -1) << command;
        EXPECT_LT(pong5, find_line(engine.lines(), "pong 6")) << command;
        // Nothing left to play: no move comes later either.
        engine.send("ping 7");
        ASSERT_TRUE(engine.wait_for_line("pong 7")) << command;
        EXPECT_EQ(count_moves(engine.lines()), 0) << command;
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0) << command;
    }
    Workdir dir;
    Engine engine(dir);
    start_long_search(dir, engine);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(count_moves(engine.lines()), 0);
}

// In fritz mode "result" and "quit" end the search but its move is still
// played; "ping" is not taken during a search there.
TEST(Thinking, FritzModePlaysTheFoundMoveOnResultAndQuit)
{
    Workdir dir;
    Engine engine(dir);
    engine.send("fritz");
    engine.send("post");
    engine.send("level 0 300 0");
    engine.send("go");
    ASSERT_TRUE(engine.wait_for(is_thinking_line));
    engine.send("ping 1");
    engine.send("result 1-0");
    ASSERT_TRUE(engine.wait_for_line("Error (Command not accepted during search):  "));
    ASSERT_TRUE(engine.wait_for(is_move, before_the_fritz_search_ends_ms));
    engine.send("e7e5");
    engine.send("go");
    ASSERT_TRUE(engine.wait_for(is_thinking_line));
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(before_the_fritz_search_ends_ms), 0);
    EXPECT_EQ(count_moves(engine.lines()), 2);
    EXPECT_EQ(find_line(engine.lines(), "pong 1"), -1);
}

// ---------------------------------------------------------------- pondering

class Pondering : public ::testing::Test {
protected:
    // The engine opens as White with pondering on and then ponders on the
    // reply it expects. Its first search has a depth, not a time: a search
    // cut short after its first iteration (a busy machine, an emulator still
    // translating the program) knows no reply, and the engine rightly
    // ponders on none.
    void open_and_ponder()
    {
        handshake(engine);
        engine.send("new");
        engine.send("hard");
        engine.send("post");
        engine.send("sd 4");
        engine.send("go");
        ASSERT_TRUE(engine.wait_for(is_move));
        ASSERT_TRUE(log_shows(dir, "Pondermove selected: "));
        ponder_move = log_value_after(dir, "Pondermove selected: ");
        ASSERT_EQ(ponder_move.size(), 4u);
    }

    Workdir dir;
    Engine engine{dir};
    std::string ponder_move;
};

TEST_F(Pondering, TheExpectedReplyTurnsThePonderSearchIntoTheRealOne)
{
    open_and_ponder();
    // Let the ponder search get a few iterations deep first.
    ASSERT_TRUE(engine.wait_for([](const std::string& l) { return is_thinking_line(l) && iteration_of(l) >= 3; }));
    engine.send(ponder_move);
    ASSERT_TRUE(engine.wait_for(is_move));
    // The same search goes on: its iterations never start again from 1.
    const auto& lines = engine.lines();
    int first_move = -1, second_move = -1;
    for (size_t i = 0; i < lines.size(); i++)
        if (is_move(lines[i]))
            (first_move < 0 ? first_move : second_move) = static_cast<int>(i);
    int last = 0;
    for (int i = first_move + 1; i < second_move; i++) {
        if (!is_thinking_line(lines[i]))
            continue;
        EXPECT_GE(iteration_of(lines[i]), last) << lines[i];
        last = iteration_of(lines[i]);
    }
    EXPECT_TRUE(log_shows(dir, "Ponderhit"));
    EXPECT_TRUE(log_shows(dir, "New start_time="));
    EXPECT_EQ(dir.read("zorva.log").find("Pondermiss"), std::string::npos);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

TEST_F(Pondering, AnotherReplyStopsThePonderSearchAndIsAnswered)
{
    open_and_ponder();
    // A ping while pondering is answered at once.
    engine.send("ping 7");
    ASSERT_TRUE(engine.wait_for_line("pong 7"));
    std::string reply;
    for (const char* candidate : {"g8f6", "e7e5", "d7d5"})
        if (ponder_move != candidate) {
            reply = candidate;
            break;
        }
    engine.send(reply);
    ASSERT_TRUE(engine.wait_for(is_move));
    EXPECT_TRUE(log_shows(dir, "Pondermiss"));
    EXPECT_FALSE(engine_driver::any_line_contains(engine.lines(), "Illegal move"));
    EXPECT_FALSE(engine_driver::any_line_contains(engine.lines(), "Error"));
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

// ---------------------------------------------------------------- analysis

namespace {

// "stat01: time nodes depth left count move" of protocol 2.
struct Status {
    long long time, nodes;
    int depth, left, count;
    std::string move;
};

bool is_integer(const std::string& text)
{
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); i++)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

bool is_coordinate_move(const std::string& text)
{
    return (text.size() == 4 || (text.size() == 5 && std::strchr("qrbn", text[4]))) && text[0] >= 'a' &&
           text[0] <= 'h' && text[1] >= '1' && text[1] <= '8' && text[2] >= 'a' && text[2] <= 'h' &&
           text[3] >= '1' && text[3] <= '8';
}

// The fields of a status line after "stat01:"; false unless the first
// `numbers` are integers.
bool status_fields(const std::string& line, size_t numbers, std::vector<std::string>& fields)
{
    std::istringstream in(line.substr(std::strlen("stat01:")));
    fields.clear();
    for (std::string field; in >> field;)
        fields.push_back(field);
    if (fields.size() < numbers)
        return false;
    for (size_t i = 0; i < numbers; i++)
        if (!is_integer(fields[i]))
            return false;
    return true;
}

bool read_status(Engine& engine, Status& status)
{
    const auto line = engine.wait_for_prefix("stat01: ");
    std::vector<std::string> f;
    if (!line || !status_fields(*line, 5, f) || f.size() > 6 || (f.size() == 6 && !is_coordinate_move(f[5])))
        return false;
    status = {std::stoll(f[0]), std::stoll(f[1]), std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]),
              f.size() == 6 ? f[5] : ""};
    return true;
}

// Asks for status lines until one names a root move being searched.
bool status_of_running_analysis(Engine& engine, Status& status)
{
    for (int i = 0; i < 50; i++) {
        engine.send(".");
        if (!read_status(engine, status))
            return false;
        if (!status.move.empty() && status.nodes > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

TEST(Analysis, StatusLinesUserMovesSetboardAndExit)
{
    Workdir dir;
    Engine engine(dir);
    handshake(engine);
    engine.send("force");
    engine.send("analyze");
    Status status;
    ASSERT_TRUE(status_of_running_analysis(engine, status));
    EXPECT_EQ(status.count, 20);
    // A pawn from the second rank or a knight from the first.
    EXPECT_TRUE(status.move[1] == '1' || status.move[1] == '2') << "a White move at the start: " << status.move;

    // A move interrupts the analysis, is played, and the analysis resumes
    // on the new position; a ping is answered while it runs.
    engine.send("e2e4");
    engine.send("ping 1");
    ASSERT_TRUE(engine.wait_for_line("pong 1"));
    ASSERT_TRUE(status_of_running_analysis(engine, status));
    EXPECT_EQ(status.count, 20);
    EXPECT_TRUE(status.move[1] == '7' || status.move[1] == '8') << status.move;

    // "setboard" ends the analysis; analysed again, the new position has
    // three king moves.
    engine.send("setboard 7k/8/8/8/8/8/8/K7 w - - 0 1");
    engine.send("analyze");
    ASSERT_TRUE(status_of_running_analysis(engine, status));
    EXPECT_EQ(status.count, 3);
    EXPECT_EQ(status.move.substr(0, 2), "a1");

    engine.send("exit");
    engine.send("ping 2");
    ASSERT_TRUE(engine.wait_for_line("pong 2"));
    EXPECT_FALSE(engine_driver::any_line_contains(engine.lines(), "Error"));
    EXPECT_FALSE(engine_driver::any_line_contains(engine.lines(), "Illegal"));
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(Analysis, ProtocolOneStatusLineAndUndo)
{
    Workdir dir;
    Engine engine(dir);
    engine.send("xboard");
    engine.send("force");
    engine.send("e2e4");
    engine.send("e7e5");
    engine.send("analyze");
    // White has 29 moves after 1.e4 e5, Black 20 after 1.e4: a line with
    // 20 shows the analysis running on the position "undo" left.
    auto wait_for_count = [&](const std::string& count) {
        for (int i = 0; i < 100; i++) {
            engine.send(".");
            const auto line = engine.wait_for_prefix("stat01: ");
            std::vector<std::string> f;
            // Five numbers and no move in protocol 1.
            if (!line || !status_fields(*line, 5, f) || f.size() != 5)
                return false;
            if (f[4] == count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    EXPECT_TRUE(wait_for_count("29"));
    engine.send("undo");
    EXPECT_TRUE(wait_for_count("20"));
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
    const std::string log = dir.read("zorva.log");
    EXPECT_NE(log.find("Interrupting analysis for handling a command"), std::string::npos);
}

// An analysis that ended by itself (a mate is found at once) waits for a
// command; one that interrupts analysis is applied to the root position, not
// inside a search started for it.
TEST(Analysis, CommandsAfterTheAnalysisEndedByItself)
{
    Workdir dir;
    Engine engine(dir);
    handshake(engine);
    engine.send("force");
    engine.send("setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    engine.send("analyze");
    ASSERT_TRUE(log_shows(dir, "Search ends: No faster mate can be found"));
    engine.send("d1d8");
    ASSERT_TRUE(engine.wait_for_line("1-0 {White mates, Zorva is sad}"));
    engine.send("undo");
    Status status;
    ASSERT_TRUE(status_of_running_analysis(engine, status));
    EXPECT_EQ(status.count, 20);
    EXPECT_TRUE(status.move[1] == '1' || status.move[1] == '2') << status.move;
    engine.send("exit");
    engine.send("ping 1");
    ASSERT_TRUE(engine.wait_for_line("pong 1"));
    EXPECT_FALSE(engine_driver::any_line_contains(engine.lines(), "Error"));
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

// The tables are resized only once the analysis search has unwound; under
// the sanitizers a table freed beneath the search would be caught here.
TEST(Analysis, HashResizeInterruptsAndResumes)
{
    Workdir dir;
    Engine engine(dir);
    handshake(engine);
    engine.send("force");
    engine.send("analyze");
    Status status;
    ASSERT_TRUE(status_of_running_analysis(engine, status));
    engine.send("hash 4096");
    engine.send("shash 512");
    engine.send("hash 16");
    ASSERT_TRUE(engine.wait_for_line("Error (Hashtable size out of range): hash"));
    ASSERT_TRUE(status_of_running_analysis(engine, status));
    EXPECT_EQ(status.count, 20);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
    const std::string log = dir.read("zorva.log");
    const size_t interrupted = log.find("Interrupting analysis for handling a command");
    ASSERT_NE(interrupted, std::string::npos);
    EXPECT_NE(log.find("Transposition Hashtables set to", interrupted), std::string::npos);
    EXPECT_NE(log.find("Pawn Evaluation Hashtables set to", interrupted), std::string::npos);
}

// ---------------------------------------------------------------- editing

TEST(Editing, LeavesEditModeOnlyWithAValidPosition)
{
    Workdir dir;
    Engine engine(dir);
    handshake(engine);
    engine.send("force");
    // Without kings the position check keeps edit mode, where a ping is
    // only an edit command without effect.
    engine.send("edit");
    engine.send("#");
    engine.send(".");
    engine.send("ping 1");
    ASSERT_TRUE(engine.wait_for_line("Error (Illegal position, no white king): edit"));
    ASSERT_TRUE(engine.wait_for_line("Error (Illegal position, no black king): edit"));
    ASSERT_TRUE(engine.wait_for_line("Error (2 errors found): edit"));
    // A second white king is refused too.
    engine.send("Ke1");
    engine.send("Kd1");
    engine.send("c");
    engine.send("Ke8");
    engine.send(".");
    ASSERT_TRUE(engine.wait_for_line("Error (Illegal position, more than one white king): edit"));
    // King and rook on their squares give the castling right back.
    engine.send("xd1");
    engine.send("c");
    engine.send("Rh1");
    engine.send(".");
    engine.send("e1g1");
    engine.send("ping 2");
    ASSERT_TRUE(engine.wait_for_line("pong 2"));
    const auto& lines = engine.lines();
    EXPECT_EQ(find_line(lines, "pong 1"), -1);
    EXPECT_FALSE(engine_driver::any_line_contains(lines, "Illegal move"));
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(Editing, EditDuringAnalysisResumesOnTheEditedPosition)
{
    Workdir dir;
    Engine engine(dir);
    handshake(engine);
    engine.send("force");
    engine.send("analyze");
    Status status;
    ASSERT_TRUE(status_of_running_analysis(engine, status));
    engine.send("edit");
    engine.send("#");
    engine.send("Ka1");
    engine.send("c");
    engine.send("Kh8");
    engine.send(".");
    ASSERT_TRUE(status_of_running_analysis(engine, status));
    EXPECT_EQ(status.count, 3);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}
