// The engine's use of the database-style book: the probe, the book move and
// the ponder check on the engine's board, and the games it stores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "books/bookmove.h"
#include "books/dbbook.h"
#include "books/services.h"
#include "dbbook_fixture.h"
#include "engine/board/board.h"
#include "engine/control/game.h"
#include "engine/control/state.h"
#include "engine/control/settings.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"

using namespace dbbook_test;

namespace {

const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

void init_engine_once()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    scratch_root();
    init_hash_keys();
    init_bitboards();
    init_attack_tables();
    set_hash_size(tt_min_kb);
    set_pawn_hash_size(pawn_min_kb);
}

void set_engine_position(const char* fen)
{
    ASSERT_EQ(setboard(fen), 1) << fen;
    ply = 0;
    gen_moves();
}

EngineMove root_move(const char* text)
{
    const int i = find_root_move_text(text);
    EXPECT_GE(i, 0) << text;
    return i < 0 ? no_move : move_stack[i].move;
}

void save(const char* fen, const char* move, int wins)
{
    Position p;
    ASSERT_FALSE(p.SetFEN(fen));
    BookPosition r;
    r.Init(p, Move(move));
    r.refWins = wins;
    bool added;
    ASSERT_FALSE(book.PositionFile().Save(r, added));
}

class EngineBook : public testing::Test {
protected:
    void SetUp() override
    {
        init_engine_once();
        dbbook = 1;
        in_book = 0;
        out_of_book = 0;
        expected_reply = no_move;
        // No update: the search was allotted little time.
        search_start = 0;
        max_stop_time = 1000;
    }
    void TearDown() override
    {
        book.Close();
        dbbook = 0;
    }

    // A book in a fresh directory; the description names what is given.
    std::string open(const std::string& name, const std::string& reference, const std::string& games,
                     const BookParameters& p)
    {
        const std::string dir = fresh_dir(name);
        write_description(dir + "/zorva.bdf", 4, reference, games, "", "", p);
        if (!reference.empty())
            make_reference_from_pgn(dir + "/" + reference, 30);
        EXPECT_EQ(init_book((dir + "/zorva").c_str()), 0);
        return dir;
    }
};

BookParameters answering()
{
    BookParameters p;
    p.minGames = 1;
    p.whiteMinWeight = 55;
    p.blackMinWeight = 1;
    return p;
}

} // namespace

TEST_F(EngineBook, ProbeUpdatesFromTheReferenceDatabaseOnlyWhenAllowed)
{
    open("probe", "ref", "", answering());
    // A fresh book knows nothing until it is brought up to date.
    uint32_t packed = 0;
    EXPECT_EQ(probe_book(start_fen, 0, packed), 0);
    // 24 wins and 6 draws of 30 for 1.e4 weigh 60; ten draws of 1.d4 weigh
    // 50, below White's floor of 55.
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(probe_book(start_fen, i == 0 ? 1 : 0, packed), 1);
        EXPECT_EQ(packed, Move("e2e4").Packed());
    }
    EXPECT_EQ(book.PositionFile().Count(), 2);
    EXPECT_EQ(probe_book("not a position", 1, packed), 0);

    // Through the engine: the update runs when more than ten seconds were
    // allotted, and the answer is the root move.
    set_engine_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(bookmove(), no_move);
    max_stop_time = 10001;
    const EngineMove reply = bookmove();
    EXPECT_EQ(reply, root_move("e7e5"));
}

TEST_F(EngineBook, BookMovesAreRootMovesAndOnlyLegalOnes)
{
    BookParameters p = answering();
    p.whiteMinWeight = 1;
    open("legal", "", "", p);
    // The knight is pinned: a damaged or colliding book may still name it.
    const char* pinned = "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1";
    save(pinned, "e2c3", 50);
    set_engine_position(pinned);
    EXPECT_EQ(bookmove(), no_move);

    // Castling comes from the book as the king's move onto its rook.
    const char* castle = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
    save(castle, "h1h1", 50);
    set_engine_position(castle);
    EXPECT_EQ(bookmove(), root_move("e1g1"));
}

TEST_F(EngineBook, QueenSideCastlingOfEitherSideComesFromTheBook)
{
    // The library packs castling onto the rook's corner, so Black's long
    // castling packs to 0: the probe must still tell it from "no move".
    const struct {
        const char* name;
        const char* line;
        const char* before_last;  // the position of the castling move
        const char* previous;     // the position before the opponent's last move
        const char* reply;        // that move
        const char* castling;
        const char* result;  // won by the castling side
    } cases[] = {
        {"black", "d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e2e3 e8c8",
         "r3kbnr/pppqpppp/2n5/3p1b2/3P1B2/2N1P3/PPPQ1PPP/R3KBNR b KQkq - 0 5",
         "r3kbnr/pppqpppp/2n5/3p1b2/3P1B2/2N5/PPPQPPPP/R3KBNR w KQkq - 8 5", "e2e3", "e8c8", "0-1"},
        {"white", "d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1",
         "r3kbnr/pppqpppp/2n5/3p1b2/3P1B2/2N5/PPPQPPPP/R3KBNR w KQkq - 8 5",
         "r2qkbnr/ppp1pppp/2n5/3p1b2/3P1B2/2N5/PPPQPPPP/R3KBNR b KQkq - 7 4", "d8d7", "e1c1", "1-0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = fresh_dir(std::string("castling_") + c.name);
        write_description(dir + "/zorva.bdf", 4, "ref", "", "", "", answering());
        make_database(dir + "/ref", {{c.line, c.result}, {c.line, c.result}});
        ASSERT_EQ(init_book((dir + "/zorva").c_str()), 0);

        set_engine_position(c.before_last);
        max_stop_time = 10001;  // time enough to bring the book up to date
        testing::internal::CaptureStdout();
        const EngineMove move = bookmove();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(move, root_move(c.castling));
        EXPECT_EQ(out, std::string("bookmove: ") + c.castling + "\n");

        // The ponder check sees the castling in the book as well.
        max_stop_time = 1000;
        set_engine_position(c.previous);
        expected_reply = root_move(c.reply);
        testing::internal::CaptureStdout();
        EXPECT_EQ(pondermove(), 0);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("found in book"), std::string::npos);
        expected_reply = no_move;
        book.Close();
    }
}

TEST_F(EngineBook, ThePonderMoveIsDeclinedWhenThePositionAfterItIsInTheBook)
{
    open("ponder", "", "", answering());
    save("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "e7e5", 50);
    set_engine_position(start_fen);
    const uint64_t before = hash_key;

    expected_reply = root_move("e2e4");
    EXPECT_EQ(pondermove(), 0);
    EXPECT_EQ(pondering_move, no_move);
    EXPECT_EQ(hash_key, before);
    EXPECT_EQ(hply, 0);

    // Out of the book for good: the book is not asked.
    out_of_book = 3;
    EXPECT_EQ(pondermove(), 1);
    EXPECT_EQ(pondering_move, expected_reply);
    takeback();

    // A reply the book does not know is pondered on.
    out_of_book = 0;
    expected_reply = root_move("d2d4");
    EXPECT_EQ(pondermove(), 1);
    takeback();
}

TEST_F(EngineBook, FinishedGamesGoToTheOwnGamesDatabase)
{
    const std::string dir = open("addgame", "", "own", answering());
    struct Case {
        int side, apires;
        const char* moves;
        int stored;
    } cases[] = {
        {1, 2, "f2f3 e7e5 g2g4 d8h4 ", 0},   // the engine won with Black
        {0, 1, "e2e4\te7e5\r\ne1e2", 0},     // any blank separates moves
        {0, 3, "e2e4 e7e5 g1f3 b8c6 f1b5 g8f6 e1g1 ", 0},
        {0, 4, "e2e4 ", -1},                 // no result to store
        {0, 1, "", -1},                      // no moves
        {0, 1, "e2e4 e2e4 ", -1},            // a move that cannot be played
    };
    for (const Case& c : cases)
        EXPECT_EQ(addgame(c.side, c.apires, c.moves), c.stored) << c.moves;
    book.Close();

    Database own;
    ASSERT_FALSE(own.Open((dir + "/own").c_str(), false));
    ASSERT_EQ(own.GetNrGames(), 3);
    struct Stored {
        const char* white;
        const char* black;
        int result;
        int moves;
    } stored[] = {{"Opponent", "Computer", 2, 4}, {"Computer", "Opponent", 1, 3}, {"Computer", "Opponent", 3, 7}};
    for (int n = 1; n <= 3; n++) {
        int deleted = 1;
        Game* game = own.Get(n, deleted);
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(deleted, 0);
        const Stored& s = stored[n - 1];
        EXPECT_STREQ(game->GetTag(kTagWhite)->TagStrValue(), s.white) << n;
        EXPECT_STREQ(game->GetTag(kTagBlack)->TagStrValue(), s.black) << n;
        EXPECT_EQ(game->GetTag(kTagResult)->TagIntValue(), s.result) << n;
        EXPECT_EQ(game->NrMoves() + 1, s.moves) << n;
        delete game;
    }
    own.Close();

    // Without the book no game is stored.
    testing::internal::CaptureStderr();
    EXPECT_EQ(addgame(0, 1, "e2e4 "), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Book is not open\n");
}

TEST_F(EngineBook, OnlyGamesTheEnginePlayedFromTheStartAreStored)
{
    const std::string dir = open("own_games", "", "own", answering());
    const struct {
        const char* name;
        const char* fen;
        int32_t computer;
        bool stored;
    } cases[] = {
        {"engine played Black", start_fen, -1, true},
        {"engine played White", start_fen, 1, true},
        // Replayed from the standard start, the moves would fit and the book
        // would count positions that were never played.
        {"set up without White's queen", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", -1, false},
        {"set up without castling rights", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", 1, false},
        // Force mode: the interface showed a game the engine did not play.
        {"watched", start_fen, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_engine_position(c.fen);
        for (const char* text : {"e2e4", "e7e5"}) {
            ASSERT_TRUE(makemove(root_move(text)));
            ply = 0;
            gen_moves();
        }
        computer_side = c.computer;
        testing::internal::CaptureStdout();
        const int32_t result = write_game_to_book(result_black_wins);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.stored ? 0 : -1);
        EXPECT_EQ(out.find("Calling addgame") != std::string::npos, c.stored) << out;
        EXPECT_EQ(out.find("Error while writing game to the book\n") != std::string::npos, !c.stored) << out;
        EXPECT_EQ(hply, 2);
    }
    computer_side = -1;
    book.Close();
    Database own;
    ASSERT_FALSE(own.Open((dir + "/own").c_str(), false));
    EXPECT_EQ(own.GetNrGames(), 2);
    own.Close();
}
