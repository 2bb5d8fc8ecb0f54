// A search depends on the position, the settings and the table alone: nothing
// an earlier search or an aborted one left behind may change what the next
// one does or reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bench/search_positions.h"
#include "books/services.h"
#include "engine/board/board.h"
#include "engine/search/control_for_search.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "search_support.h"

namespace {

class BetweenSearches : public ::testing::Test {
protected:
    void SetUp() override
    {
        quiet_search_setup();
    }
};

// The position after a move of the game (the first of the list), so that the
// root move's record is one that searches of other positions write into.
void set_position_after_a_move(const char* fen)
{
    set_position(fen);
    ASSERT_TRUE(makemove(move_stack[first_move[0]].move));
    ply = 0;
    gen_moves();
}

// Marks in the game-stack records from the root on, as a search or a ponder
// move of an earlier game could have left them.
void leave_marks(int32_t value)
{
    for (int h = hply; h < game_stack_size; h++) {
        game_stack[h].good_capture = value;
        game_stack[h].check_unextended = value;
        game_stack[h].forced = value;
    }
}

int64_t nodes_to_depth(int depth)
{
    think_to_depth(depth);
    return nodes;
}

TEST_F(BetweenSearches, SameNodesWhateverEarlierSearchesLeftInTheGameStack)
{
    // Positions where the replies to checks at ply 1 read the root move's marks.
    for (const char* fen : {search_positions[0], search_positions[3], search_positions[9]}) {
        set_position_after_a_move(fen);
        leave_marks(0);
        const int64_t clean = nodes_to_depth(5);

        // A search of another position first.
        set_position(search_positions[2]);
        think_to_depth(5);
        set_position_after_a_move(fen);
        EXPECT_EQ(nodes_to_depth(5), clean) << fen << " after another search";

        set_position_after_a_move(fen);
        leave_marks(1);
        EXPECT_EQ(nodes_to_depth(5), clean) << fen << " with marks left";
    }
}

TEST_F(BetweenSearches, AStaleRootStateGrantsNoExtraTime)
{
    // The pawn walls make the pre-scoring alone pass the first time check;
    // an aborted search left the root flags of a move being resolved.
    set_position("rnbqkbnr/8/pppppppp/PPPPPPPP/8/8/8/RNBQKBNR w KQkq -");
    root_resolving = root_fail_low = first_root_move = 1;
    fixed_depth = 0;
    depth_limit = max_depth = 64;
    const uint32_t p = 1 | 1 << 16;
    time_set_control(p, p, p);
    sudden_death = 1;
    time_left = 5000;
    start_time = search_start = now_ms();
    easy_stop_time = min_stop_time = start_time + no_time_limit;
    max_stop_time = start_time;  // due already
    engine_state = state_think;
    testing::internal::CaptureStdout();
    think();
    testing::internal::GetCapturedStdout();
    engine_state = state_idle;
    EXPECT_EQ(time_extended, 0);
    EXPECT_EQ(max_stop_time, start_time);
    EXPECT_NE(best_move, no_move);
}

TEST_F(BetweenSearches, ProgressLineComesBackAfterALargerSearch)
{
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    last_progress_nodes = 5000000;  // as a larger search left it
    think_to_depth(2);
    post = 1;
    nodes = 2000000;
    testing::internal::CaptureStdout();
    print_root_progress(move_stack[find_root_move_text("e2e4")].move, 1, 20, 3);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "(1/20) e2e4\r");
}

// A pawn move that leaves a passed pawn its exchange does not lose counts as
// a push whether or not its rank earns an extension.
TEST_F(BetweenSearches, PawnPushesAreCountedAsWrittenEvenWithoutAnExtension)
{
    struct Case {
        const char* fen;
        int64_t pushes;
    };
    const Case cases[] = {
        {"7k/8/8/8/8/8/P7/K7 w - -", 2},    // a3 and a4, far from promotion
        {"7k/8/P7/8/8/8/8/K7 w - -", 1},    // a7
        {"7k/1p6/8/8/8/8/P7/K7 w - -", 0},  // b7 guards the a-file ahead
        {"7k/8/8/8/1p6/8/P7/K7 w - -", 1},  // a3 meets b4; a4 is past it
    };
    for (const Case& c : cases) {
        set_position(c.fen);
        root_hply = hply;
        clear_search_statistics();
        search(-32000, 32000, 256, 0);
        EXPECT_EQ(passed_exts, c.pushes) << c.fen;
    }
}

}  // namespace
