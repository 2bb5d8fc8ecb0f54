// Repetition detection.
#include <gtest/gtest.h>

#include "board_support.h"

namespace {

void play_all(std::initializer_list<const char*> moves)
{
    for (const char* m : moves)
        ASSERT_TRUE(play(m)) << m;
}

TEST(Repetition, KnightTourCountsAndPawnMovesHideEarlierPositions)
{
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    play_all({"g1f3", "g8f6", "f3g1"});
    EXPECT_EQ(fifty, 3);
    EXPECT_EQ(repetition_count(), 0);
    play_all({"f6g8"});
    EXPECT_EQ(repetition_count(), 1);
    play_all({"g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_EQ(repetition_count(), 2);

    // A pawn move in between resets fifty: the earlier positions are out of reach.
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    play_all({"g1f3", "g8f6", "f3g1", "f6g8", "e2e3", "e7e6", "g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_EQ(repetition_count(), 1);
    int32_t count = -1;
    root_hply = hply;
    EXPECT_FALSE(repetition_in_game(count));
    EXPECT_EQ(count, 1);
}

// Positions before the search's root count once for the game scan deep in
// the search, twice for the search scan.
TEST(Repetition, SearchAndGameScans)
{
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    play_all({"g1f3", "g8f6", "f3g1"});
    root_hply = hply;
    // f6g8 leads back to the start position, which lies before the root.
    uint64_t key = 0;
    key_after_move(root_move("f6g8"), key);
    EXPECT_FALSE(repetition_in_search(key));
    ASSERT_TRUE(play("f6g8"));
    int32_t count = 0;
    EXPECT_FALSE(repetition_in_game(count));  // only 1 ply below the root
    EXPECT_EQ(count, 1);
    play_all({"g1f3", "g8f6", "f3g1"});  // 4 plies below the root
    key_after_move(root_move("f6g8"), key);
    EXPECT_TRUE(repetition_in_search(key));  // occurred twice before
    ASSERT_TRUE(play("f6g8"));
    EXPECT_TRUE(repetition_in_game(count));
    EXPECT_EQ(count, 1);
    root_hply = 0;
}

TEST(Repetition, ClockAboveTheGameLengthAndTableRebuild)
{
    set_position("4k3/8/8/8/8/8/8/4K1N1 w - - 60 80");
    play_all({"g1f3", "e8d8", "f3g1", "d8e8"});
    EXPECT_EQ(repetition_count(), 1);  // the scans stop at record 0
    int32_t before[4096];
    std::copy(rep_table, rep_table + 4096, before);
    build_repetition_table();
    EXPECT_TRUE(std::equal(rep_table, rep_table + 4096, before));
    // Taking the game back keeps the counts as a rebuild finds them, none
    // below zero (the rebuild itself starts from zero, so compare before it).
    for (int i = 0; i < 4; i++)
        takeback();
    std::copy(rep_table, rep_table + 4096, before);
    EXPECT_EQ(*std::min_element(before, before + 4096), 0);
    build_repetition_table();
    EXPECT_TRUE(std::equal(rep_table, rep_table + 4096, before));
}

}  // namespace
