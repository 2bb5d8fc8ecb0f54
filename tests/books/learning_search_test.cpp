// What the search asks of the learning table and what it leaves there: the
// root lookup, the probes inside the tree and the store after an iteration.
#include <gtest/gtest.h>

#include "books/learning.h"
#include "books/services.h"
#include "books_support.h"
#include "engine/control/settings.h"
#include "engine/control/state.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"

namespace {

EngineMove root_move(const char* text)
{
    const int index = find_root_move_text(text);
    return index < 0 ? no_move : move_stack[index].move;
}

// An untimed search of the position on the board to the given depth.
void search_to(int32_t depth)
{
    ply = 0;
    gen_moves();
    max_depth = depth;
    engine_state = state_think;
    start_time = search_start = now_ms();
    max_stop_time = min_stop_time = easy_stop_time = start_time + no_time_limit;
    learn_probes = learn_hits = 0;
    testing::internal::CaptureStdout();
    think();
    testing::internal::GetCapturedStdout();
    engine_state = state_idle;
    ply = 0;
    gen_moves();
}

class LearningSearch : public testing::Test {
protected:
    void SetUp() override
    {
        init_engine_once();
        clear_learning();
        learning = 3;
        in_book = 0;
        out_of_book = 0;
        learn_mode = 0;
        use_book = 0;  // the book is not asked: in_book stays as set
        set_position(start_fen);
    }
    void TearDown() override
    {
        clear_learning();
        in_book = 1;
        out_of_book = 0;
        learn_mode = 0;
        use_book = 1;
    }
};

} // namespace

TEST_F(LearningSearch, TheTreeIsProbedOnlyBelowALearnedRoot)
{
    search_to(3);
    EXPECT_EQ(learn_probes, 0);

    // With the root learned the tree is probed; an entry answers when it was
    // searched at least as deep as what is left (in 1/256 ply, with a
    // quarter ply to spare).
    const struct {
        int16_t depth;  // of the entry after 1.e4
        bool hit;
    } cases[] = {{0, false}, {1, true}, {9, true}};
    for (const auto& c : cases) {
        clear_learning();
        set_position(start_fen);
        learn_add(0, hash_key, root_move("e2e4"), 0, 1);
        learn_add(1, key_after(start_fen, "e2e4"), make_engine_move(12, 28, 0, mf_pawn), 0, c.depth);
        // Iteration 2 leaves 320 (one ply and a quarter) after the root
        // move; iteration 1 leaves less than a ply, which the table never
        // answers.
        search_to(2);
        EXPECT_GT(learn_probes, 0) << c.depth;
        EXPECT_EQ(learn_hits > 0, c.hit) << c.depth;
    }
}

TEST_F(LearningSearch, ARepeatedRootIsNotLookedUp)
{
    play("g1f3 g8f6 f3g1 f6g8");
    ASSERT_NE(repetition_count(), 0);
    learn_add(0, hash_key, root_move("e2e4"), 0, 9);
    learn_add(1, key_after(start_fen, "e2e4"), make_engine_move(12, 28, 0, mf_pawn), 0, 9);
    set_position(start_fen);
    play("g1f3 g8f6 f3g1 f6g8");
    search_to(2);
    EXPECT_EQ(learn_probes, 0);
    EXPECT_EQ(learn_hits, 0);
}

TEST_F(LearningSearch, EveryFinishedIterationIsStoredOutOfTheBookOrWhileLearning)
{
    const struct {
        int32_t in_book, out_of_book, learn_mode;
        bool stored;
    } cases[] = {
        {0, 0, 0, true}, {0, 19, 0, true}, {0, 20, 0, false}, {1, 0, 0, false}, {1, 20, 1, true},
    };
    for (const auto& c : cases) {
        clear_learning();
        set_position(start_fen);
        in_book = c.in_book;
        out_of_book = c.out_of_book;
        learn_mode = c.learn_mode;
        search_to(3);
        const LearnEntry* e = learn_find(0, key_after(start_fen, ""));
        EXPECT_EQ(e != nullptr, c.stored) << c.in_book << " " << c.out_of_book << " " << c.learn_mode;
        if (e != nullptr) {
            EXPECT_EQ(e->depth, 3);
            EXPECT_EQ(learn_size[0] + learn_size[1], 1);
        }
    }
}
