// Faults found by using the program as an interface and a person do, each
// driven through the real program (ZORVA_PROGRAM_PATH).
#include <gtest/gtest.h>

#include <chrono>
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
        ASSERT_TRUE(engine.wait_for([](const std::string& l) {
            return l.rfind("move ", 0) == 0 || l.rfind("Computer's move: ", 0) == 0;
        }));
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
