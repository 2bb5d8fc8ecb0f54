#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "books/services.h"
#include "engine/board/board.h"
#include "engine/control/command.h"
#include "engine/control/game.h"
#include "engine/control/settings.h"
#include "engine/search/control_for_search.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "search_support.h"

namespace {

constexpr const char* start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

uint32_t period(uint32_t seconds, uint32_t moves, uint32_t increment)
{
    return seconds | moves << 16 | increment << 24;
}

class TimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_position(start_fen);
        out_of_book = 0;
        ponder = 0;
        last_ponder_hit = 1;
        opponent_time = 0;
        sudden_death = 0;  // as at the start of a game
        start_time = 1000;
    }
    // Runs the allotment and returns what it printed.
    std::string allot()
    {
        testing::internal::CaptureStdout();
        allot_time();
        return testing::internal::GetCapturedStdout();
    }
    // The "st" command, through the queue and the console's handler.
    void st(int32_t seconds)
    {
        CommandEntry entry{};
        entry.code = cmd_st;
        entry.arg[0] = seconds;
        push_command(entry);
        testing::internal::CaptureStdout();
        EXPECT_EQ(handle_console_command(entry), 1);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(command_pending.load(), 0);
    }
};

struct Allotment {
    const char* name;
    uint32_t level_seconds, level_moves, level_increment;
    int32_t time_cs, otim_cs;  // otim 0: none given
    int64_t easy, min, max;
    const char* lines;          // lines that must be printed
};

TEST_F(TimeTest, AllotmentMatchesTheWorkedFigures)
{
    const Allotment cases[] = {
        {"level 40 5 0, otim 30000", 300, 40, 0, 30000, 30000, 5000, 9639, 48197,
         "Moves Remaining:             40\nTime Remaining:          296629\n"
         "Nominal move time:        19279\nNext nominal move time:   12429\n"
         "Opponent time correction      0\nEasy move time             5000\n"
         "Minimal move time          9639\nMaximal move time         48197\n"},
        {"level 40 5 0, otim 20000", 300, 40, 0, 30000, 20000, 5000, 19278, 86755,
         "Opponent time correction  77116\n"},
        {"level 0 5 0", 300, 0, 0, 30000, 0, 5000, 8043, 40215, "Nominal move time:        16086\n"},
        // An increment near and above half the clock: the clock less the
        // increment is small or negative, and the allotment stays between a
        // small positive floor and what the clock holds.
        {"level 0 1 12, time 3000", 60, 0, 12, 3000, 0, 5000, 1500, 7500, "Nominal move time:         3000\n"},
        {"level 0 1 30, time 3000", 60, 0, 30, 3000, 0, 5000, 50, 250, "Nominal move time:          100\n"},
        {"level 0 1 100, time 6000", 60, 0, 100, 6000, 0, 5000, 50, 250, "Nominal move time:          100\n"},
        {"level 0 1 30, time 500", 60, 0, 30, 500, 0, 2000, 50, 250, "Nominal move time:          100\n"},
        // Two seconds on the clock, less than the reserve: nothing to spend.
        {"level 0 1 30, time 200", 60, 0, 30, 200, 0, 0, 0, 0, "Nominal move time:            0\n"},
        {"level 40 1 30, time 2000", 60, 40, 30, 2000, 0, 5000, 0, 100, "Nominal move time:          100\n"},
        // Sudden death near the flag: below the reserve the move comes at
        // the first time check; just above it the floor fits the clock.
        {"level 0 0:30 0, time 7", 30, 0, 0, 7, 1000, 0, 0, 0, "Nominal move time:            0\n"},
        {"level 0 0:30 0, time 50", 30, 0, 0, 50, 1000, 0, 0, 0, "Maximal move time             0\n"},
        {"level 0 0:30 0, time 300", 30, 0, 0, 300, 1000, 0, 0, 0, "Maximal move time             0\n"},
        {"level 0 0:30 0, time 305", 30, 0, 0, 305, 1000, 50, 25, 50, "Nominal move time:           50\n"},
        {"level 0 0:30 0, time 400", 30, 0, 0, 400, 1000, 1000, 50, 250, "Nominal move time:          100\n"},
    };
    for (const Allotment& c : cases) {
        SetUp();
        const uint32_t p = period(c.level_seconds, c.level_moves, c.level_increment);
        time_set_control(p, p, p);
        time_update(c.time_cs);
        if (c.otim_cs)
            opponent_time = int64_t(c.otim_cs) * 10;
        time_go();
        const std::string out = allot();
        // No deadline lies beyond what the clock holds after its reserve.
        const int64_t clock = std::max<int64_t>(time_left, 0);
        EXPECT_LE(easy_stop_time - start_time, clock) << c.name;
        EXPECT_LE(min_stop_time - start_time, clock) << c.name;
        EXPECT_LE(max_stop_time - start_time, clock) << c.name;
        EXPECT_EQ(easy_stop_time - start_time, c.easy) << c.name;
        EXPECT_EQ(min_stop_time - start_time, c.min) << c.name;
        EXPECT_EQ(max_stop_time - start_time, c.max) << c.name;
        EXPECT_NE(out.find(c.lines), std::string::npos) << c.name << "\n" << out;
        if (c.level_moves == 0) {
            EXPECT_EQ(out.find("Next nominal"), std::string::npos) << c.name;
        }
    }
}

// Leaving the book the nominal time (7415 for "level 40 5 0" with 296629 ms
// left) is raised by 2.6, 1.8, 1.4 and 1.2; from the fifth search on it stays.
TEST_F(TimeTest, BookExitFactorEndsAfterTheFourthSearch)
{
    const struct {
        int32_t searches_out;
        const char* line;
    } cases[] = {
        {3, "Nominal move time:         8898\n"},
        {4, "Nominal move time:         7415\n"},
    };
    for (const auto& c : cases) {
        SetUp();
        const uint32_t p = period(300, 40, 0);
        time_set_control(p, p, p);
        time_update(30000);
        time_go();
        out_of_book = c.searches_out;
        const std::string out = allot();
        EXPECT_NE(out.find(c.line), std::string::npos) << c.searches_out << "\n" << out;
    }
}

// The opponent's clock corrects the allotment only with more than two moves
// to go in the period: then by the whole lead over its 200000 ms (the
// correction stays below its cap here), and its time is used up.
TEST_F(TimeTest, OpponentTimeCountsWithMoreThanTwoMovesToGo)
{
    for (uint32_t moves : {2u, 3u}) {
        SetUp();
        const uint32_t p = period(300, moves, 0);
        time_set_control(p, p, p);
        time_update(30000);
        opponent_time = 200000;
        time_go();
        const std::string out = allot();
        char line[64];
        std::snprintf(line, sizeof line, "Opponent time correction %6lld\n",
                      static_cast<long long>(moves > 2 ? time_left - 200000 : 0));
        EXPECT_NE(out.find(line), std::string::npos) << moves << "\n" << out;
        EXPECT_EQ(opponent_time, moves > 2 ? 0 : 200000) << moves;
    }
}

TEST_F(TimeTest, MoveTimeCommandGivesAboutHalfTheSeconds)
{
    st(5);
    const std::string out = allot();
    EXPECT_EQ(max_stop_time - start_time, 2500);
    EXPECT_EQ(min_stop_time - start_time, 500);
    EXPECT_EQ(easy_stop_time - start_time, 5000);
    EXPECT_NE(out.find("Maximal move time          2500\n"), std::string::npos) << out;
    EXPECT_EQ(max_depth, 64);
}

// "level 2 0:10 0" after two own moves: the clock the interface sends holds
// the new period already, in fritz mode as in xboard mode.
TEST_F(TimeTest, AClockSentAtAPeriodBoundaryIsNotGivenThePeriodAgain)
{
    for (const int32_t mode : {proto_xboard, proto_fritz}) {
        SetUp();
        const uint32_t p = period(10, 2, 0);
        time_set_control(p, p, p);
        time_go();
        moves_to_go -= 2;
        hply = 4;
        CommandEntry entry{};
        entry.code = cmd_time;
        entry.arg[0] = 1400;
        push_command(entry);
        protocol_mode = mode;
        testing::internal::CaptureStdout();
        EXPECT_EQ(mode == proto_fritz ? handle_fritz(entry) : handle_xboard(entry), 1);
        testing::internal::GetCapturedStdout();
        protocol_mode = proto_console;
        const std::string out = allot();
        // 14 s less the 3 s reserve and a twentieth of a move's share.
        EXPECT_NE(out.find("Time Remaining:           10725\n"), std::string::npos) << mode << "\n" << out;
        EXPECT_EQ(max_stop_time - start_time, 5362) << mode;
        hply = 0;
    }
}

TEST_F(TimeTest, FixedDepthHasNoDeadlineAndPrintsNothing)
{
    depth_limit = 7;
    fixed_depth = 1;
    // Late in a long run: the "no limit" deadline must still lie ahead.
    start_time = (int64_t(1) << 31) - 5;
    const std::string out = allot();
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_EQ(max_depth, 7);
    EXPECT_GT(max_stop_time, start_time);
    EXPECT_EQ(max_stop_time, min_stop_time);
}

TEST_F(TimeTest, TimeCommandKeepsAReserve)
{
    moves_to_go = 20;
    time_update(6000);
    EXPECT_EQ(time_left, 56858);
    moves_to_go = 0;
    current_control = 0;
    time_controls[1] = unpack_time_control(period(60, 0, 0));
    time_update(6000);
    EXPECT_EQ(time_left, 57000);
}

TEST_F(TimeTest, ExtremeSettingsStayDefined)
{
    // blitzmin 1 in a long sudden-death game with Black to move lowered the
    // move estimate to zero before dividing by it.
    const int32_t saved_base = blitzbase, saved_min = blitzmin;
    blitzbase = 1;
    blitzmin = 1;
    const uint32_t p = period(300, 0, 0);
    time_set_control(p, p, p);
    time_left = 100000;
    opponent_time = 50000;
    side = -1;
    allot();
    EXPECT_GE(max_stop_time, start_time);
    side = 1;
    blitzbase = saved_base;
    blitzmin = saved_min;

    // 32767 s per 255 moves: seconds x moves x 1000 passes 32 bits.
    const uint32_t big = period(32767, 255, 0);
    time_set_control(big, big, big);
    time_left = int64_t(32767) * 1000;
    moves_to_go = 255;
    sudden_death = 0;
    max_stop_time = start_time + 1000;
    testing::internal::CaptureStdout();
    add_time();
    testing::internal::GetCapturedStdout();
    EXPECT_GE(max_stop_time, start_time);
    EXPECT_LE(max_stop_time, start_time + time_left);
}

TEST_F(TimeTest, GoCountsTheMovesLeftInThePeriod)
{
    const uint32_t p = period(300, 40, 0);
    time_set_control(p, p, p);
    for (int i = 0; i < 90; i++)
        game_stack[i].move = no_move;
    hply = 90;  // move 46: six moves into the second period
    time_go();
    EXPECT_EQ(moves_to_go, 35);
    EXPECT_EQ(current_control, 1);
    EXPECT_EQ(computer_side, side);
    hply = 0;
}

TEST_F(TimeTest, ScoreTrendResignsOnlyAgainstMatingMaterial)
{
    struct Case {
        const char* fen;
        int32_t engine;
        bool resigns;
    };
    // The opponent keeps a queen (1255): the losing engine plays on; with
    // only a rook left to the opponent it gives up.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/Q3K3 w - -", -1, false},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", -1, true},
        {"q3k3/8/8/8/8/8/8/4K3 w - -", 1, false},
        {"r3k3/8/8/8/8/8/8/4K3 w - -", 1, true},
    };
    for (const Case& c : cases) {
        set_position(c.fen);
        computer_side = c.engine;
        resign_count = 0;
        ponder_allowed = 1;
        last_score = -1000;
        for (int i = 0; i < 4; i++)
            track_score_trend();
        EXPECT_EQ(ponder_allowed, c.resigns ? 0 : 1) << c.fen;
        EXPECT_EQ(resign_count, c.resigns ? 4 : 3) << c.fen;
    }
    // A mate seen against the engine resigns whatever is left.
    set_position(cases[0].fen);
    computer_side = -1;
    resign_count = 3;
    last_score = -31000;
    track_score_trend();
    EXPECT_EQ(resign_count, 4);
}

TEST_F(TimeTest, DrawOfferAfterDrawishScores)
{
    in_book = 0;
    draw_offered = 0;
    drawish_count = 0;
    last_score = 0;
    for (int i = 1; i <= 5; i++) {
        track_score_trend();
        EXPECT_EQ(offer_draw, i == 5 ? 1 : 0) << i;
    }
    // An offered draw is taken up once three searches scored level.
    drawish_count = 2;
    draw_offered = 1;
    track_score_trend();
    EXPECT_EQ(offer_draw, 1);
    EXPECT_EQ(draw_offered, 0);
    last_score = 50;
    draw_offered = 1;
    track_score_trend();
    EXPECT_EQ(offer_draw, 0);
}

}  // namespace
