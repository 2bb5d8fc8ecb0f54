// Protocol output built from the state of the engine.
#include "engine/control/output.h"

#include "books/services.h"
#include "engine/board/board.h"
#include "engine/control/game.h"
#include "engine/control/state.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"
#include "tablebase/probe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void play(const char* text)
{
    const int index = find_root_move_text(text);
    ASSERT_GE(index, 0) << text;
    ASSERT_TRUE(makemove(move_stack[index].move)) << text;
    ply = 0;
    gen_moves();
}

// The kibitz line after a search whose best move is the given root move.
std::string kibitz_line_for(const char* best)
{
    const int index = find_root_move_text(best);
    EXPECT_GE(index, 0) << best;
    best_move = index >= 0 ? move_stack[index].move : no_move;
    pv[0][0].move = best_move;
    pv_length[0] = 1;
    best_move_depth = 0;  // no walk through the table
    sel_depth = 0;
    tb_probes = 0;
    last_score = 12;
    in_book = 0;
    kibitz = 1;
    root_hply = hply;
    search_start = now_ms();
    testing::internal::CaptureStdout();
    kibitz_result();
    return testing::internal::GetCapturedStdout();
}

// The kings' placement after the move is one the game had twice with the
// other side to move (a triangulation): that is no repetition.
TEST(Kibitz, TheSamePlacementWithTheOtherSideToMoveIsNoRepetition)
{
    init_hash_keys();
    init_bitboards();
    init_attack_tables();
    protocol_mode = proto_xboard2;
    setboard("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    build_repetition_table();
    ply = 0;
    gen_moves();
    for (const char* move : {"e1f1", "e8f8", "f1e1", "f8e8", "e1d1", "e8d8", "d1d2", "d8e8"})
        play(move);
    const std::string line = kibitz_line_for("d2e1");
    EXPECT_NE(line.find("tellall 0(0). +0.12"), std::string::npos) << line;
    EXPECT_NE(line.find(" Kd2-e1"), std::string::npos) << line;
    EXPECT_EQ(line.find("<rep>"), std::string::npos) << line;
    EXPECT_EQ(line.find("<REP>"), std::string::npos) << line;

    // A true repetition is still marked: the position after f8e8 a third time.
    setboard("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    build_repetition_table();
    ply = 0;
    gen_moves();
    for (const char* move : {"e1f1", "e8f8", "f1e1", "f8e8", "e1f1", "e8f8", "f1e1"})
        play(move);
    const std::string again = kibitz_line_for("f8e8");
    EXPECT_NE(again.find(" 4... Kf8-e8 <REP>"), std::string::npos) << again;
    protocol_mode = proto_console;
}

} // namespace
