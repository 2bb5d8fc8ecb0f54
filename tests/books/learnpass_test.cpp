// What a finished game leaves in the learning table, the game handed to the
// book, and the learning run on positions without a line to play.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "books/learning.h"
#include "books/services.h"
#include "books_support.h"
#include "engine/control/game.h"
#include "engine/control/settings.h"
#include "engine/control/state.h"
#include "engine/search/search.h"

namespace {

// One learning-table entry per position, laid down before the game is written and checked after
// it: score is what learn_add stores, and expected is what the entry must hold once
// write_learn_game has run. The depth must come back unchanged.
struct Learned {
    const char* moves;  // from the game's first position to the learned one
    int16_t score;
    int16_t depth;
    int16_t expected;
};

// A game to write: the position it starts from, the moves played, the learning setting and result
// in force, and the entries the table holds beforehand.
struct GameCase {
    const char* name;
    const char* fen;
    const char* moves;
    int32_t learning;
    int32_t result;
    std::vector<Learned> entries;
};

// Returns the table half for the position reached, the value learn_add and learn_find take
// alongside key_after's key. It leaves that position on the board, so callers set the board again
// before playing the game.
int half_after(const char* fen, const char* moves)
{
    set_position(fen);
    play(moves);
    return learn_half();
}

} // namespace

TEST(LearnGame, ScoresAreBackedUpAndAdjustedByTheResult)
{
    init_engine_once();
    const char* after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
    // In the first four cases, with learning 3, a score changes only when the reply's entry was
    // searched deeper. At the start, 20 at depth 5 becomes 50 when 1.e4 holds -50 at depth 7, but
    // stays 20 when that depth is 4 or when 1.e4 has no entry. The 31000 score is left as stored
    // while the start still ends at 50. With learning 7 the result moves the score: a White win
    // takes 0 to 10, -200 to -180 and 300 to 306, a draw pulls 100 and -100 to 94 and -94, and an
    // unknown result changes nothing.
    const GameCase cases[] = {
        // The reply searched deeper lifts the score to what it left the
        // opponent.
        {"backed up", start_fen, "e2e4 e7e5", 3, result_draw, {{"e2e4", -50, 7, -50}, {"", 20, 5, 50}}},
        {"shallower reply", start_fen, "e2e4 e7e5", 3, result_draw, {{"e2e4", -50, 4, -50}, {"", 20, 5, 20}}},
        {"no reply learned", start_fen, "e2e4 e7e5 g1f3", 3, result_draw,
         {{"e2e4 e7e5", -50, 7, -50}, {"", 20, 5, 20}}},
        {"mate score skipped", start_fen, "e2e4 e7e5 g1f3", 3, result_draw,
         {{"e2e4 e7e5", -50, 7, -50}, {"e2e4", 31000, 5, 31000}, {"", 20, 5, 50}}},
        {"white won", start_fen, "e2e4", 7, result_white_wins, {{"", 0, 5, 10}}},
        {"white won, score low", start_fen, "e2e4", 7, result_white_wins, {{"", -200, 5, -180}}},
        {"white won, score high", start_fen, "e2e4", 7, result_white_wins, {{"", 300, 5, 306}}},
        {"black won", start_fen, "e2e4", 7, result_black_wins, {{"", 0, 5, -10}}},
        {"white won, black to move", after_e4, "e7e5", 7, result_white_wins, {{"", 100, 5, 87}}},
        {"draw", start_fen, "e2e4", 7, result_draw, {{"", 100, 5, 94}}},
        {"draw, negative", start_fen, "e2e4", 7, result_draw, {{"", -100, 5, -94}}},
        {"unknown", start_fen, "e2e4", 7, result_unknown, {{"", 100, 5, 100}}},
        {"later in the game", start_fen, "e2e4 e7e5 g1f3", 7, result_white_wins, {{"e2e4 e7e5", 0, 5, 10}}},
    };
    for (const GameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty table, so entries of the previous case cannot be backed
        // up into this one.
        clear_learning();
        learning = c.learning;
        for (const Learned& e : c.entries)
            learn_add(half_after(c.fen, e.moves), key_after(c.fen, e.moves), 1, e.score, e.depth);
        // half_after left another position on the board, so the game is played from its start
        // again, and the key there is kept for the check after writing.
        set_position(c.fen);
        const uint64_t first = hash_key;
        play(c.moves);
        testing::internal::CaptureStdout();
        write_learn_game(c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Writing game to the learnfile\n");
        // Every move was taken back; putting the game back on the board is
        // the caller's part.
        EXPECT_EQ(hash_key, first);
        EXPECT_EQ(hply, 0);
        // The lookups move the board again, which is why the key and ply were checked first.
        for (const Learned& e : c.entries) {
            const LearnEntry* found = learn_find(half_after(c.fen, e.moves), key_after(c.fen, e.moves));
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->score, e.expected) << e.moves;
            EXPECT_EQ(found->depth, e.depth);
        }
    }
    // Leaves the table empty and learning back at 3 for the tests that follow.
    clear_learning();
    learning = 3;
}

TEST(GameToBook, PositionBookCannotStoreTheGame)
{
    set_position(start_fen);
    // A four-ply game. No book is opened in this test, so each attempt to write it returns -1.
    play("f2f3 e7e5 g2g4 d8h4");
    // Each case maps the engine's side to the side passed to addgame (-1 gives 1, 1 gives 0) and
    // the result to apires (White win 1, draw 3, unknown 0). Only the unknown result prints
    // nothing on stderr.
    const struct {
        int32_t computer;
        int32_t result;
        const char* call;
    } cases[] = {
        {-1, result_white_wins, "side=1, apires=1"},
        {1, result_draw, "side=0, apires=3"},
        {1, result_unknown, "side=0, apires=0"},
    };
    for (const auto& c : cases) {
        computer_side = c.computer;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(write_game_to_book(c.result), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("Writing game to the book\nCalling addgame with: ") + c.call +
                      ", moves=f2f3 e7e5 g2g4 d8h4 \nError while writing game to the book\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.result == result_unknown ? "" : "Book is not open\n");
    }
    // Watched in force mode: not the engine's game.
    computer_side = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_game_to_book(result_black_wins), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Writing game to the book\nGame not stored: the engine played neither side\n"
              "Error while writing game to the book\n");
    // Restores the side the first case used. An hply of 4 shows the game is still on the board
    // after every failed write.
    computer_side = -1;
    EXPECT_EQ(hply, 4);
}

TEST(LearnRun, EndsWhereNoMoveIsLeftToPlay)
{
    // Holds the learn files this run writes, which the checks below look for by bare name.
    ScratchDir dir;
    init_engine_once();
    clear_learning();
    learning = 3;
    // Base name of the learn files, giving the t.blp and t.wlp checked below.
    std::strcpy(learnfile, "t");

    // Stalemate: nothing to search, nothing to save, the board as it was.
    set_position("7k/5Q2/6K1/8/8/8/8/8 b - -");
    const uint64_t stalemate = hash_key;
    testing::internal::CaptureStdout();
    learn_command(2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Iteration 2-1\n"), std::string::npos) << out;
    EXPECT_EQ(hash_key, stalemate);
    // After the run, learn mode is off, the book is back on and the engine is idle, even though no
    // search ran.
    EXPECT_EQ(learn_mode, 0);
    EXPECT_EQ(use_book, 1);
    EXPECT_EQ(engine_state, state_idle);
    EXPECT_FALSE(std::filesystem::exists("t.blp"));

    // Mate in one: the line ends with the mate, the run on the mated position.
    set_position("6k1/5ppp/8/8/8/8/8/R5K1 w - -");
    const uint64_t start = hash_key;
    testing::internal::CaptureStdout();
    learn_command(1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Iteration 1-1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Iteration 2-1\n"), std::string::npos) << out;
    // Saved after the pass: only the stalemate was learned, mate scores never are.
    EXPECT_NE(out.find("Black learning file: 1 positions\n"), std::string::npos) << out;
    // Half 0 at the starting position holds nothing, and the white file is never written.
    EXPECT_EQ(learn_find(0, start), nullptr);
    // 48 bytes for the single position saved.
    EXPECT_EQ(read_bytes("t.blp").size(), 48u);
    EXPECT_FALSE(std::filesystem::exists("t.wlp"));
    // The board is left on the mated position reached by a1a8.
    const uint64_t mated = hash_key;
    EXPECT_EQ(mated, key_after("6k1/5ppp/8/8/8/8/8/R5K1 w - -", "a1a8"));
    EXPECT_EQ(learn_mode, 0);
    clear_learning();
}
