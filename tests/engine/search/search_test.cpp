#include <gtest/gtest.h>

#include <cstdint>
// g++ 12 finds its own <regex> automaton "maybe uninitialized" once the
// sanitizers change the inlining: a false positive inside the library.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <sstream>
#include <string>
#include <vector>

#include "bench/search_positions.h"
#include "books/services.h"
#include "engine/board/board.h"
#include "engine/control/command.h"
#include "engine/control/state.h"
#include "engine/search/control_for_search.h"
#include "engine/search/search.h"
#include "engine/search/search_util.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"
#include "search_support.h"

namespace {

constexpr const char* start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
constexpr const char* middlegame_fen = "r3kn1r/pp2bpp1/2p1bn1p/q2p4/3P3B/2NBP2P/PPQ1NPP1/1K1R3R w kq -";
constexpr const char* bench_fen = "2rq1rk1/pb3ppp/1p2p3/n7/3PP3/3B1N2/P2Q1PPP/3RR1K1 w - -";
constexpr const char* max_moves_fen = "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - -";

struct Mate {
    const char* fen;
    const char* move;
    int moves;  // mate in this many moves
    int depth;  // iterations given: a little more than the 2N - 1 plies of the mate
};

// Public mate problems; the score of a mate in N is 32768 - 2N.
const Mate mates[] = {
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -", "d1d8", 1, 4},
    {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -", "g3g6", 2, 6},
    {"r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - -", "h6h7", 2, 6},
    {"5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - -", "c6c4", 2, 6},
    {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - -", "f6a6", 3, 7},
    {"1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - -", "d6d1", 3, 7},
    {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq -", "f8c5", 3, 7},
};

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quiet_search_setup();
    }
};

TEST_F(SearchTest, FindsMatesWithTheMateScore)
{
    for (const Mate& m : mates) {
        set_position(m.fen);
        think_to_depth(m.depth);
        EXPECT_STREQ(coord_move_text(best_move), m.move) << m.fen;
        EXPECT_EQ(root_score, 32768 - 2 * m.moves) << m.fen;
        EXPECT_EQ(ply, 0);
    }
}

TEST_F(SearchTest, MateInNStopsAtIteration4N)
{
    // The mate rule fires once s + d/2 passes 32767: a mate in N can be
    // bettered until iteration 4N. The rule on shallow trees may end the
    // search sooner, never later.
    for (const Mate& m : mates) {
        if (m.moves > 2)
            continue;
        set_position(m.fen);
        testing::internal::CaptureStdout();
        think_to_depth(20);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_LE(iteration_depth, 4 * m.moves) << m.fen;
        if (out.find("Search ends: No faster mate can be found\n") != std::string::npos) {
            EXPECT_EQ(iteration_depth, 4 * m.moves) << m.fen;
        } else {
            EXPECT_NE(out.find("Search ends: Deeper search will not change the move\n"), std::string::npos)
                << out;
        }
        if (m.moves == 1) {
            EXPECT_EQ(iteration_depth, 4) << out;
        }
    }
}

TEST_F(SearchTest, ConsoleLinesShowMatesAndTheLine)
{
    set_position(mates[0].fen);
    post = 1;
    testing::internal::CaptureStdout();
    think_to_depth(2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" ply       time        nodes   score  pv\n"), std::string::npos) << out;
    const std::regex line(R"(\r  1\( ?\d\)\.   0:\d\d\.\d\d +\d+  MATE1  Rd1-d8\+\n)");
    EXPECT_TRUE(std::regex_search(out, line)) << out;
}

TEST_F(SearchTest, OnlyMoveEndsTheSearchAfterTheFirstIteration)
{
    set_position("k7/8/8/8/8/8/6q1/7K w - -");
    testing::internal::CaptureStdout();
    think_to_depth(10);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(coord_move_text(best_move), "h1g2");
    EXPECT_EQ(iteration_depth, 1);
    EXPECT_NE(out.find("No search: Only move: h1g2\n"), std::string::npos) << out;
}

TEST_F(SearchTest, EasyMoveIsVerifiedAndPlayed)
{
    // Black has just put its queen en prise: taking it is the only sensible move.
    set_position("4k3/8/8/8/3q4/8/3R4/4K3 b - -");
    ASSERT_TRUE(makemove(move_stack[find_root_move_text("d4d5")].move));
    ply = 0;
    gen_moves();
    const int32_t saved = easymove;
    easymove = 100;
    fixed_depth = 0;
    depth_limit = max_depth = 10;
    start_time = search_start = now_ms();
    easy_stop_time = start_time - 1;
    min_stop_time = max_stop_time = start_time + 1000000;
    engine_state = state_think;
    post = 1;
    testing::internal::CaptureStdout();
    think();
    const std::string out = testing::internal::GetCapturedStdout();
    engine_state = state_idle;
    easymove = saved;
    EXPECT_STREQ(coord_move_text(best_move), "d2d5");
    EXPECT_NE(out.find("Potential easymove: Rd2xd5"), std::string::npos) << out;
    // The verification prints nothing of its own search and keeps the score.
    EXPECT_NE(out.find("Verifying easymove\nSearch ends: Making easymove\n"), std::string::npos) << out;
    EXPECT_EQ(iteration_depth, 1);
    EXPECT_GT(root_score, 500);
    EXPECT_EQ(last_score, root_score);
}

TEST_F(SearchTest, DrawRules)
{
    // Stalemate: no move, not in check.
    set_position("7k/5Q2/6K1/8/8/8/8/8 b - -");
    root_hply = hply;
    EXPECT_EQ(search(-50, 50, 1024, 0), 0);

    // The fifty-move draw is clipped to the window.
    set_position(start_fen);
    root_hply = hply;
    fifty = 100;
    EXPECT_EQ(search(-50, -10, 1024, 0), -10);
    EXPECT_EQ(search(10, 50, 1024, 0), 10);
    fifty = 0;

    // Knights out and back: the start position recurs.
    set_position(start_fen);
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int round = 0; round < 2; round++) {
        for (const char* text : shuffle) {
            ply = 0;
            gen_moves();
            ASSERT_TRUE(makemove(move_stack[find_root_move_text(text)].move)) << text;
        }
        ply = 0;
        root_hply = hply;
        // Once before the root: not yet a draw at the root's own ply; twice: a draw.
        EXPECT_EQ(repetition_scan(), round == 0 ? rep_seen_before : rep_draw) << round;
    }
    root_hply = 4;  // a repetition inside the search is a draw at once
    EXPECT_EQ(repetition_scan(), rep_draw);
    root_hply = hply;
    EXPECT_EQ(search(-50, 50, 1024, 0), 0);
}

TEST_F(SearchTest, StalemateRootLeavesNoMoveAndEndsItsLines)
{
    set_position("7k/5Q2/6K1/8/8/8/8/8 b - -");
    post = 1;
    protocol_mode = proto_xboard;
    testing::internal::CaptureStdout();
    think_to_depth(3);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(best_move, no_move);
    EXPECT_EQ(root_score, 0);
    std::istringstream lines(out);
    std::string line;
    int count = 0;
    const std::regex head(R"(\d+[.&+-] -?\d+ \d+ \d+( .*)?)");
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line, head)) << line;
        count++;
    }
    EXPECT_GE(count, 3);
}

TEST_F(SearchTest, NodeCountsPastThirtyTwoBitsPrintWhole)
{
    set_position("7k/5Q2/6K1/8/8/8/8/8 b - -");
    best_move = no_move;
    post = 1;
    protocol_mode = proto_xboard;
    nodes = 3000000000LL;
    start_time = now_ms();
    testing::internal::CaptureStdout();
    print_search_line(5, 35, '.');
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(5\. 35 \d 3000000000\n)"))) << out;
    EXPECT_EQ(last_score, 35);
}

TEST_F(SearchTest, SameSearchSameNodes)
{
    int64_t counts[2];
    for (int64_t& n : counts) {
        set_position(middlegame_fen);
        think_to_depth(5);
        n = nodes;
    }
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_GT(counts[0], 1000);
}

TEST_F(SearchTest, LargestRootListIsSearched)
{
    set_position(max_moves_fen);
    ASSERT_EQ(first_move[1], 218);
    think_to_depth(2);
    EXPECT_NE(best_move, no_move);
    EXPECT_EQ(root_move_count, 218);
}

// Deadlines that fall somewhere inside the search.
void set_deadline(int64_t ms)
{
    fixed_depth = 0;
    depth_limit = 64;
    max_depth = 64;
    const uint32_t p = 1 | 1 << 16;
    time_set_control(p, p, p);
    sudden_death = 1;
    time_left = ms;
    start_time = search_start = now_ms();
    // Only the hard deadline is near: the search must be stopped by the time
    // check, not end by the minimum-time rule between iterations.
    easy_stop_time = min_stop_time = start_time + no_time_limit;
    max_stop_time = start_time + ms;
}

bool is_root_move(EngineMove m)
{
    for (int i = first_move[0]; i < first_move[1]; i++)
        if (move_stack[i].move == m)
            return true;
    return false;
}

TEST_F(SearchTest, TimeAbortRestoresTheRoot)
{
    // The pawn walls make the pre-scoring alone pass the first time check.
    std::vector<const char*> fens(std::begin(search_positions), std::end(search_positions));
    fens.push_back("rnbqkbnr/8/pppppppp/PPPPPPPP/8/8/8/RNBQKBNR w KQkq -");
    for (const char* fen : fens) {
        for (int64_t ms : {0, 2, 10}) {
            set_position(fen);
            const BoardSnapshot before = snapshot();
            set_deadline(ms);
            engine_state = state_think;
            testing::internal::CaptureStdout();
            think();
            const std::string out = testing::internal::GetCapturedStdout();
            engine_state = state_idle;
            EXPECT_EQ(out.find("Search ends"), std::string::npos) << out;
            EXPECT_TRUE(snapshot() == before) << fen << " after " << ms << " ms";
            // Even with no time at all a legal move comes out.
            EXPECT_TRUE(is_root_move(best_move)) << fen << " after " << ms << " ms";
            EXPECT_EQ(stop_search, 1);
        }
    }
}

int polls_left;
int stop_after_polls(CommandEntry&)
{
    if (--polls_left > 0)
        return 0;  // left pending: polled again at the next node
    consume_command();
    return 1;
}


// Each round queues a command that stops the search after a pseudo-random
// number of nodes, and checks that think put everything back.
void abort_by_command(int rounds, int max_polls)
{
    const CommandHandler saved = command_handlers.handle_thinking;
    command_handlers.handle_thinking = stop_after_polls;
    uint32_t seed = 12345;
    for (int round = 0; round < rounds; round++) {
        set_position(search_positions[round % 10]);
        const BoardSnapshot before = snapshot();
        seed = seed * 1103515245u + 12345u;
        polls_left = 1 + static_cast<int>((seed >> 8) % max_polls);
        CommandEntry entry{};
        entry.code = cmd_movenow;
        push_command(entry);
        set_deadline(int64_t(1) << 30);
        engine_state = state_think;
        think();
        engine_state = state_idle;
        EXPECT_TRUE(snapshot() == before) << "round " << round;
        EXPECT_EQ(polls_left, 0) << "round " << round;  // the command, not the search, ended it
        clear_command_queue();
    }
    command_handlers.handle_thinking = saved;
}

TEST_F(SearchTest, QueuedCommandAbortRestoresTheRoot)
{
    abort_by_command(24, 20000);
}

TEST_F(SearchTest, DISABLED_ManyQueuedCommandAborts)
{
    abort_by_command(1000, 200000);
}

int resizes_left;
int resize_table(CommandEntry&)
{
    // Like "hash" while analysing: the table changes under the running search.
    set_hash_size(resizes_left % 2 ? 4096 : tt_min_kb);
    consume_command();
    if (--resizes_left > 0) {
        CommandEntry entry{};
        entry.code = cmd_hash;
        push_command(entry);
    }
    return 0;
}

TEST_F(SearchTest, TableResizedDuringTheSearch)
{
    const CommandHandler saved = command_handlers.handle_thinking;
    command_handlers.handle_thinking = resize_table;
    set_position(search_positions[2]);
    resizes_left = 40;
    CommandEntry entry{};
    entry.code = cmd_hash;
    push_command(entry);
    testing::internal::CaptureStdout();
    think_to_depth(6);
    testing::internal::GetCapturedStdout();
    command_handlers.handle_thinking = saved;
    EXPECT_EQ(resizes_left, 0);
    EXPECT_NE(best_move, no_move);
    clear_command_queue();
    set_hash_size(tt_min_kb);
}

TEST_F(SearchTest, PonderSearchTakesThePonderMoveBack)
{
    for (int64_t deadline : {int64_t(1) << 30, int64_t(0)}) {
        set_position(middlegame_fen);
        const BoardSnapshot before = snapshot();
        pondering_move = move_stack[find_root_move_text("h4f6")].move;
        ASSERT_TRUE(makemove(pondering_move));
        ply = 0;
        gen_moves();
        set_deadline(deadline);
        if (deadline > 0)
            depth_limit = max_depth = 4;
        post = 1;
        protocol_mode = proto_xboard;
        engine_state = state_ponder;
        ponder_allowed = 1;
        testing::internal::CaptureStdout();
        think();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(engine_state, state_idle);
        EXPECT_TRUE(snapshot() == before) << deadline;
        if (deadline > 0) {
            // Thinking lines name the ponder move before the line searched.
            EXPECT_TRUE(std::regex_search(out, std::regex(R"(\n?4\. -?\d+ \d+ \d+ Bh4xf6 )"))) << out;
            EXPECT_EQ(expected_reply, no_move);
            EXPECT_EQ(ponder_allowed, 0);
        } else {
            // Stopped: pondering may start again on the reply found.
            EXPECT_EQ(ponder_allowed, 1);
            EXPECT_EQ(stop_search, 1);
        }
        pondering_move = no_move;
    }
}

TEST_F(SearchTest, QuiescenceOutsideAThinkNeverJumps)
{
    // "debq" runs the quiescence search on its own: a time check there has
    // no set-jump point to go back to.
    set_position(middlegame_fen);
    max_stop_time = 0;
    nodes = 16383;
    qsearch_root_ply = 0;
    const BoardSnapshot before = snapshot();
    const int32_t s = quiesce(-32000, 32000);
    EXPECT_GT(s, -32000);
    gen_moves();  // the quiescence search used the root's ply
    EXPECT_TRUE(snapshot() == before);
}

// A ply whose moves do not fit on the move stack is a leaf: an empty or cut
// list must never read as mate or stalemate.
TEST_F(SearchTest, AFullMoveStackMakesALeafNotAMate)
{
    // White in check with a free capture of the checker; Black is far ahead
    // on the board too, so no score here comes near a mate.
    const char* in_check_fen = "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1";
    const char* quiet_fen = "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1";
    max_stop_time = now_ms() + 60000;
    for (const char* fen : {in_check_fen, quiet_fen}) {
        for (int room : {0, 1}) {
            set_position(fen);
            qsearch_root_ply = 0;
            first_move[0] = move_stack_size - room;
            const int32_t q = quiesce(-32000, 32000);
            EXPECT_GT(q, -30000) << fen << " room " << room;
            EXPECT_LT(q, 30000) << fen << " room " << room;
            first_move[0] = move_stack_size - room;
            const int32_t s = search(-32000, 32000, 2 * 256, 0);
            EXPECT_GT(s, -30000) << fen << " room " << room;
            EXPECT_LT(s, 30000) << fen << " room " << room;
            first_move[0] = 0;
            ply = 0;
            gen_moves();
        }
    }
}

TEST_F(SearchTest, ThinkingLinesNearTheEndOfTheGameStack)
{
    set_position(start_fen);
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    while (hply < game_stack_size - 6) {
        ply = 0;
        gen_moves();
        ASSERT_TRUE(makemove(move_stack[find_root_move_text(shuffle[hply % 4])].move));
    }
    ply = 0;
    gen_moves();
    post = 1;
    protocol_mode = proto_xboard;
    testing::internal::CaptureStdout();
    think_to_depth(4);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(hply, game_stack_size - 6);
    EXPECT_EQ(ply, 0);
}

}  // namespace
