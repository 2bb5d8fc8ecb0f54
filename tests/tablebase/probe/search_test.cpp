// The search with tables: a won KRK position is announced as the table's mate
// and played out in exactly the table's number of moves against the longest
// defence.
#include "probe_support.h"
#include "tb_generator.h"

#include "engine/board/board.h"
#include "engine/control/clock.h"
#include "engine/control/state.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"

#include <gtest/gtest.h>

using namespace tbtest;

namespace {

TEST(SearchWithTables, PlaysTheTableMateAgainstTheLongestDefence)
{
    TempDir dir;
    const tbgen::Solved s = tbgen::solve("krk", 4);
    ASSERT_EQ(s.error, "");
    write_bytes(dir.file("krk.nbw"), s.file[0]);
    write_bytes(dir.file("krk.nbb"), s.file[1]);
    start_tables(dir.path);
    ASSERT_EQ(tb_max_men, 3);
    set_hash_size(tt_min_kb);
    set_pawn_hash_size(pawn_min_kb);

    // A White-to-move position of the longest mate.
    int start = -1;
    for (int code = 0; code < int(s.outcomes.size()) && start < 0; code++)
        if (s.outcomes[code].legal && s.outcomes[code].decided && code < (1 << 18) &&
            s.outcomes[code].moves == s.longest_win)
            start = code;
    ASSERT_GE(start, 0);
    const tbgen::Placement p = tbgen::Solved::placement(start);
    place({{6, p.wk}, {-6, p.bk}, {4, p.piece}}, 1);
    // A set-up through the board's own reader, so that every derived field
    // is right for the search.
    std::string fen = board_to_fen();
    set_fen((fen + " 0 1").c_str());
    reset_hash();

    int moves = 0;
    for (int remaining = s.longest_win; remaining > 0; remaining--) {
        ply = 0;
        gen_moves();
        fixed_depth = 1;
        depth_limit = 3;
        start_time = search_start = get_time();
        allot_time();
        engine_state = state_think;
        think();
        engine_state = state_idle;
        ASSERT_EQ(root_score, 32768 - 2 * remaining) << "move " << moves + 1;
        ASSERT_EQ(makemove(best_move), 1);
        moves++;
        const tbgen::Outcome& after = s.outcomes[krk_code_of_board()];
        ASSERT_TRUE(after.decided);
        ASSERT_EQ(after.moves, remaining - 1) << "move " << moves;

        const EngineMove reply = longest_defence(s);
        if (remaining == 1) {
            EXPECT_EQ(reply, no_move) << "checkmate";
            break;
        }
        ASSERT_NE(reply, no_move);
        ASSERT_EQ(makemove(reply), 1);
    }
    EXPECT_EQ(moves, s.longest_win);
    stop_tables();
}

} // namespace
