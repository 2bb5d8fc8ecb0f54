// Move generation order, makemove's refusals and bookkeeping, takeback, and
// the bounds of the stacks.
#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

#include "board_support.h"
#include "tests/program_command.h"

namespace {

using Moves = std::vector<std::string>;

TEST(Generation, FixedOrder)
{
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(generated_moves(),
              (Moves{"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                     "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"}));

    // Captures before the advance, each as queen, knight, rook, bishop.
    set_position("r1r1k3/1P6/8/8/8/8/8/4K3 w - -");
    const Moves all = generated_moves();
    const Moves pawn(all.begin(), all.begin() + 12);
    EXPECT_EQ(pawn, (Moves{"b7a8q", "b7a8n", "b7a8r", "b7a8b", "b7c8q", "b7c8n", "b7c8r", "b7c8b",
                           "b7b8q", "b7b8n", "b7b8r", "b7b8b"}));

    // Black mirrored: captures on s+7 then s+9, en passant from the a-side first.
    set_position("4k3/8/8/8/2pPp3/8/8/4K3 b - d3");
    EXPECT_EQ(generated_moves(),
              (Moves{"c4c3", "e4e3", "c4d3", "e4d3", "e8d8", "e8f8", "e8d7", "e8e7", "e8f7"}));
}

TEST(Generation, PromotionWordsAndFlags)
{
    set_position("3qk3/4P3/8/8/8/8/4p3/3QK3 w - -");
    EXPECT_EQ(move_stack[find_root_move(parse_coordinate_move("e7d8n"))].move,
              make_engine_move(sq("e7"), sq("d8"), 2, 0x31));
    set_position("3qk3/4P3/8/8/8/8/4p3/3QK3 b - -");
    EXPECT_EQ(move_stack[find_root_move(parse_coordinate_move("e2d1n"))].move,
              make_engine_move(sq("e2"), sq("d1"), 2, 0x31));
    EXPECT_EQ(move_flags(root_move("e8f7")), 0u);
    EXPECT_EQ(move_flags(root_move("d8d1")), 0x01u);
}

TEST(Generation, CastlingAndEnPassantConditions)
{
    // In check: no castling although rights and empty squares allow it.
    set_position("4k3/8/8/8/8/8/8/r3K2R w K - 0 1");
    EXPECT_EQ(root_move("e1g1"), no_move);
    // f1 attacked: generated, and refused by makemove.
    set_position("4kr2/8/8/8/8/8/8/4K2R w K - 0 1");
    const EngineMove castle = root_move("e1g1");
    ASSERT_EQ(castle, make_engine_move(60, 62, 0, mf_castle));
    EXPECT_EQ(makemove(castle), 0);

    // An en-passant square on the wrong rank for the side to move gives nothing.
    set_position("4k3/8/8/8/3pP3/8/8/4K3 w - -");
    ep_square = sq("e3");
    gen_moves();
    for (const std::string& m : generated_moves())
        EXPECT_NE(m, "d4e3");

    // Pawns standing on the first or last rank make no moves (a faulty
    // set-up reports them); nothing is read off the board.
    init_board_once();
    setboard("P3k3/8/8/8/8/8/8/4K2p w - - 0 1");
    EXPECT_EQ(generated_moves(), (Moves{"e1d2", "e1e2", "e1f2", "e1d1", "e1f1"}));
}

TEST(MakeMove, RefusalsLeaveEverythingAsItWas)
{
    struct Case {
        const char* fen;
        EngineMove move;
    } cases[] = {
        // No man of the mover on from; own man on to.
        {"4k3/8/8/8/8/8/8/4K3 w - -", make_engine_move(sq("d4"), sq("d5"), 0, 0)},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", make_engine_move(sq("a1"), sq("e1"), 0, mf_capture)},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", make_engine_move(sq("e8"), sq("e7"), 0, 0)},
        // A pinned bishop leaving its line.
        {"4k3/8/8/b7/8/8/3B4/4K3 w - -", make_engine_move(sq("d2"), sq("e3"), 0, 0)},
        // Castling through an attacked square, out of check, without the rook
        // or without the right.
        {"4kr2/8/8/8/8/8/8/4K2R w K - 0 1", make_engine_move(60, 62, 0, mf_castle)},
        {"4k3/8/8/8/8/8/8/r3K2R w K - 0 1", make_engine_move(60, 62, 0, mf_castle)},
        {"4k3/8/8/8/8/8/8/4K3 w - -", make_engine_move(60, 62, 0, mf_castle)},
        {"4k3/8/8/8/8/8/8/4K2R w - -", make_engine_move(60, 62, 0, mf_castle)},
        {"r3k3/8/8/8/8/8/8/4K3 b - -", make_engine_move(4, 2, 0, mf_castle)},
        // Words that are no move of any position (as a damaged file may hold).
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0x00FFFFFFu},
        {"4k3/8/8/8/8/8/8/4K3 w - -", make_engine_move(60, 200, 0, 0)},
        // An en-passant capture exposing the king along the rank.
        {"8/8/8/KPp4r/8/8/8/4k3 w - c6", make_engine_move(sq("b5"), sq("c6"), 0, 0x15)},
        // ... and one that takes the captured pawn off the queen's diagonal
        // to the king, while the capturing pawn stands on no line of it.
        {"K7/8/8/3pP3/8/5q1k/8/8 w - d6 0 1", make_engine_move(sq("e5"), sq("d6"), 0, 0x15)},
    };
    for (const Case& c : cases) {
        set_position(c.fen);
        const BoardSnapshot before = take_snapshot();
        EXPECT_EQ(makemove(c.move), 0) << c.fen << " " << coord_move_text(c.move);
        EXPECT_TRUE(take_snapshot() == before) << c.fen;
    }
    uint64_t key = 0;
    key_after_move(0x00FFFFFFu, key);
    EXPECT_EQ(key, hash_key);
    // A castling word with a right but no rook in the corner must not conjure one.
    set_position("4k3/8/8/8/8/8/8/4K3 w - -");
    castle_rights = 1;
    EXPECT_EQ(makemove(make_engine_move(60, 62, 0, mf_castle)), 0);
    EXPECT_EQ(board[61], 0);
}

TEST(MakeMove, QueenSideCastlingPastAnAttackedB1)
{
    set_position("1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    ASSERT_TRUE(play("e1c1"));
    EXPECT_STREQ(board_to_fen(), "1r2k3/8/8/8/8/8/8/2KR4 b - -");
    EXPECT_EQ(board_inconsistency(), "");
}

TEST(MakeMove, FiftyMoveCounter)
{
    struct {
        const char* move;
        int fifty;
    } cases[] = {{"a1a8", 0}, {"h2h3", 0}, {"e1g1", 0}, {"a1b1", 11}, {"e1f1", 11}};
    for (auto c : cases) {
        set_position("n3k3/8/8/8/8/8/7P/R3K2R w KQ - 10 30");
        ASSERT_TRUE(play(c.move)) << c.move;
        EXPECT_EQ(fifty, c.fifty) << c.move;
    }
}

TEST(MakeMove, EnPassantAndPromotionAreUndoneExactly)
{
    set_position("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    const BoardSnapshot before = take_snapshot();
    const EngineMove ep = root_move("e5d6");
    ASSERT_EQ(move_flags(ep), 0x15u);
    ASSERT_EQ(makemove(ep), 1);
    EXPECT_EQ(game_stack[0].captured, 0);
    EXPECT_EQ(board[sq("d5")], 0);
    EXPECT_EQ(board_inconsistency(), "");
    takeback();
    EXPECT_TRUE(take_snapshot() == before);

    set_position("1n2k3/P7/8/8/8/8/8/4K3 w - -");
    const BoardSnapshot start = take_snapshot();
    ASSERT_EQ(makemove(root_move("a7b8r")), 1);
    EXPECT_EQ(board[sq("b8")], 4);
    EXPECT_EQ(white_piece_material, 635);
    EXPECT_EQ(board_inconsistency(), "");
    takeback();
    EXPECT_TRUE(take_snapshot() == start);
}

// The null move as the search makes it, undone by takeback.
TEST(MakeMove, NullMoveTakeback)
{
    set_position("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 4 1");
    const BoardSnapshot before = take_snapshot();
    GameStackEntry& r = game_stack[hply];
    r.move = null_move;
    r.ep_square = ep_square;
    r.fifty = fifty;
    r.in_check = in_check;
    fifty = 0;
    hply++;
    first_move[ply + 1] = first_move[ply];
    ply++;
    if (ep_square > 0)
        hash_key ^= uint64_t(ep_square);
    side = -side;
    xside = -xside;
    ep_square = -1;
    in_check = 0;
    null_count++;
    takeback();
    EXPECT_TRUE(take_snapshot() == before);
    EXPECT_EQ(null_count, 0);
}

// Material classes step with the captures and promotions of a game.
TEST(MakeMove, MaterialClassesStep)
{
    set_position("r3k3/1P6/8/8/8/8/8/QR2K3 w - -");
    EXPECT_EQ(white_phase, 2);  // 1890
    EXPECT_EQ(black_phase, 3);
    ASSERT_TRUE(play("b7a8q"));  // 3145 after the promotion, the rook taken
    EXPECT_EQ(white_phase, 1);
    EXPECT_EQ(black_phase, 3);
    EXPECT_EQ(board_inconsistency(), "");
}

// A game never writes past the last record of the game stack.
TEST(Stacks, GameStackIsBounded)
{
    set_position("4k3/8/8/8/8/8/8/4K1N1 w - -");
    const char* shuffle[4] = {"g1f3", "e8d8", "f3g1", "d8e8"};
    for (int i = 0; i < game_stack_size; i++)
        ASSERT_TRUE(play(shuffle[i % 4])) << i;
    EXPECT_EQ(hply, game_stack_size);
    reported.clear();
    EXPECT_FALSE(play("g1f3"));
    EXPECT_EQ(hply, game_stack_size);
    EXPECT_EQ(reported, (std::vector<std::string>{"g1f3 - Game too long"}));
}

// A crowded position near the end of the move stack drops moves instead of
// writing past it.
TEST(Stacks, MoveStackIsBounded)
{
    set_position("QQQQQQBk/Q6B/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/KQQQQQQQ w - - 0 1");
    ply = 10;
    first_move[10] = move_stack_size - 30;
    gen_moves();
    EXPECT_EQ(first_move[11], move_stack_size);
    EXPECT_EQ(moves_dropped, 1);  // the search must not take the list as complete
    first_move[10] = 0;
    gen_moves();
    EXPECT_EQ(moves_dropped, 0);
    ply = max_ply - 1;  // the last ply has no room for its end mark
    gen_moves();
    EXPECT_EQ(moves_dropped, 1);
    ply = 0;
    first_move[0] = 0;
}

// Fatal board errors print their message and leave through the fatal exit of
// the print routine, which drains the log.
TEST(FatalErrors, MessageIsPrintedBeforeTheExit)
{
    GTEST_FLAG_SET(death_test_style, program_command::death_test_style);
    set_position("4k3/8/8/8/8/8/8/4K3 w - -");
    auto corrupt_from = [] {
        dup2(2, 1);
        board[sq("d4")] = 9;
        makemove(make_engine_move(sq("d4"), sq("d5"), 0, 0));
    };
    EXPECT_EXIT(corrupt_from(), testing::ExitedWithCode(1), "Illegal piece moved. Move: d4d5 \\(35-27\\)");

    set_position("4k3/P7/8/8/8/8/8/4K3 w - -");
    auto bad_promotion = [] {
        dup2(2, 1);
        makemove(make_engine_move(sq("a7"), sq("a8"), 7, 0x30));
    };
    EXPECT_EXIT(bad_promotion(), testing::ExitedWithCode(1), "Error in makemove:\nIllegal promotion piece: 7");

    set_position("4k3/8/8/8/8/8/8/4K3 w - -");
    auto bad_castle_key = [] {
        // The test programs record board errors; this one must reach the output.
        board_print_error = [](const char* context, const char* message) {
            std::fprintf(stderr, "%s - %s", context, message);
        };
        uint64_t key;
        key_after_move(make_engine_move(60, 61, 0, mf_castle), key);
    };
    EXPECT_EXIT(bad_castle_key(), testing::ExitedWithCode(1), "Tried a castle move to an illegal square");
}

// A game-stack record that does not fit the board ends the program with the
// message of what takeback found.
TEST(FatalErrors, TakebackOfACorruptRecord)
{
    GTEST_FLAG_SET(death_test_style, program_command::death_test_style);
    struct Corruption {
        const char* fen;
        const char* move;
        void (*spoil)();
        const char* message;
    };
    const Corruption cases[] = {
        // The promoted man turned back into a pawn.
        {"4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8q", [] { board[sq("a8")] = 1; }, "Illegal promotion piece 1"},
        {"4k3/8/8/8/8/8/8/4K2R w - -", "h1h5", [] { board[sq("h5")] = 0; }, "Illegal piece moved in takeback: 0"},
        {"4k3/8/8/7p/8/8/8/4K2R w - -", "h1h5", [] { game_stack[hply - 1].captured = 9; },
         "Illegal piece moved in takeback2: 9"},
    };
    for (const Corruption& c : cases) {
        set_position(c.fen);
        auto take_back_spoiled = [&c] {
            dup2(2, 1);
            ASSERT_TRUE(play(c.move));
            c.spoil();
            ply = 1;
            takeback();
        };
        EXPECT_EXIT(take_back_spoiled(), testing::ExitedWithCode(1), c.message) << c.fen;
    }
}

}  // namespace
