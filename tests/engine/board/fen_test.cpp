// FEN set-up, the position check and the FEN writer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board_support.h"

namespace {

TEST(Fen, RoundTrips)
{
    const char* positions[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ -",
        "r3k2r/8/8/8/8/8/8/4K3 b q -",
        "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
        "rnbqkbnr/pp1ppppp/8/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6",
        "4k3/8/8/8/8/8/8/4K3 w - -",
    };
    for (const char* fen : positions) {
        set_position(fen);
        EXPECT_STREQ(board_to_fen(), fen);
        EXPECT_EQ(board_inconsistency(), "") << fen;
    }
}

TEST(Fen, FieldsAndClocks)
{
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KkQq -");
    EXPECT_EQ(castle_rights, 15);
    EXPECT_EQ(fifty, 0);
    set_position("4k3/8/8/8/8/8/8/R3K3 w Q - 37 80");
    EXPECT_EQ(fifty, 37);
    set_position("4k3/8/8/8/8/8/8/R3K3 w Q - 99999999999999999999 1");
    EXPECT_EQ(fifty, 9999) << "a huge clock is clamped";

    struct {
        const char* letter;
        int side;
    } sides[] = {{"w", 1}, {"W", 1}, {"b", -1}, {"B", -1}, {"x", -1}};
    for (auto s : sides) {
        set_position((std::string("4k3/8/8/8/8/8/8/4K3 ") + s.letter + " - -").c_str());
        EXPECT_EQ(side, s.side) << s.letter;
        EXPECT_EQ(xside, -s.side);
    }

    // Repeated castling letters are one right each, not a sum.
    set_position("r3k2r/8/8/8/8/8/8/R3K2R w KKqq -");
    EXPECT_EQ(castle_rights, 1 | 8);
    EXPECT_STREQ(board_to_fen(), "r3k2r/8/8/8/8/8/8/R3K2R w Kq -");
}

// The en-passant field stands only where a double step can just have been
// made and a pawn of the side to move can take.
TEST(Fen, EnPassantSquareCheckedAgainstTheBoard)
{
    struct {
        const char* fen;
        int ep;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", -1},
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", sq("e3")},
        {"4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", -1},          // no pawn that stepped past e6
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", sq("e6")},
        {"4k3/4p3/8/3Pp3/8/8/8/4K3 w - e6 0 1", -1},       // e7 still occupied
        {"4k3/8/8/3Pp3/8/8/8/4K3 b - e6 0 1", -1},         // wrong rank for the side
        {"4k3/8/8/8/8/8/3P4/4K3 w - e3 0 1", -1},
        {"4k3/8/8/8/8/8/8/4K2P w - h1 0 1", -1},           // off every ep rank
        {"4k3/8/8/8/8/8/8/4K3 w - z9 0 1", -1},
    };
    for (auto c : cases) {
        init_board_once();
        setboard(c.fen);
        EXPECT_EQ(ep_square, c.ep) << c.fen;
        EXPECT_EQ(board_inconsistency(), "") << c.fen;
    }

    // The kept square offers the capture; the rejected one offers nothing.
    setboard("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_NE(root_move("d4e3"), no_move);
    setboard("4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1");
    EXPECT_EQ(root_move("d5e6"), no_move);
}

struct BadCase {
    const char* fen;
    std::vector<std::string> messages;
};

// Each faulty text gets its messages, in order, and leaves a consistent board.
TEST(Fen, InvalidPositionsAreReported)
{
    const BadCase cases[] = {
        {"4k3/ppppppppp/8/8/8/8/8/4K3 w - -", {"setboard - BAD FEN!"}},
        {"4k3/8/8/8/8/8/8/4K2r b - - 0 1",
         {"setboard - Illegal position, black to move gives check", "setboard - 1 errors found"}},
        {"4k2R/8/8/8/8/8/8/4K3 w - - 0 1",
         {"setboard - Illegal position, white to move gives check", "setboard - 1 errors found"}},
        {"8/8/8/8/8/8/8/4K3 w - -",
         {"setboard - Illegal position, no black king", "setboard - 1 errors found"}},
        {"8/8/8/8/8/8/8/8 w - -",
         {"setboard - Illegal position, no white king", "setboard - Illegal position, no black king",
          "setboard - 2 errors found"}},
        {"r3k2r/8/8/8/8/8/8/R3K3 w KQkq - 0 1",
         {"setboard - White king-side castle flag set, but rook not on h1", "setboard - 1 errors found"}},
        {"1r2k1r1/8/8/8/8/8/8/4K3 w kq -",
         {"setboard - Black king-side castle flag set, but rook not on h8",
          "setboard - Black queen-side castle flag set, but rook not on a8",
          "setboard - 2 errors found"}},
        {"4k3/8/8/8/8/8/8/3K3R w KQ -",
         {"setboard - White king-side castle flag set, but king not on e1",
          "setboard - White queen-side castle flag set, but king not on e1",
          "setboard - White queen-side castle flag set, but rook not on a1",
          "setboard - 3 errors found"}},
        {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1",
         {"setboard - Illegal position, pawn on first or last rank", "setboard - 1 errors found"}},
        {"4k3/8/8/8/8/8/8/4K2p b - - 0 1",
         {"setboard - Illegal position, pawn on first or last rank", "setboard - 1 errors found"}},
        {"4k3/8/8/8/8/8/8/3KK3 w - -",
         {"setboard - Illegal position, more than one white king", "setboard - 1 errors found"}},
        // Only the digits 1 to 8 advance the file; anything else is refused.
        {"4k3/8/8/8/!!!!!!!!Q/8/8/4K3 w - -", {"setboard - BAD FEN!"}},
        {"4k3/8/8/8/8/8/8/4K3/8 w - -", {"setboard - BAD FEN!"}},
        {"4k3/8/8/8 w - -", {"setboard - BAD FEN!", "setboard - Illegal position, no white king",
                             "setboard - 1 errors found"}},
        {"", {"setboard - BAD FEN!", "setboard - BAD FEN!", "setboard - Illegal position, no white king",
              "setboard - Illegal position, no black king", "setboard - 2 errors found"}},
    };
    init_board_once();
    for (const BadCase& c : cases) {
        reported.clear();
        const int result = setboard(c.fen);
        EXPECT_EQ(reported, c.messages) << c.fen;
        EXPECT_EQ(result, c.messages.back().find("errors found") != std::string::npos ? 0 : 1) << c.fen;
        EXPECT_EQ(board_inconsistency(), "") << c.fen;
        // Only what cannot be played blocks play; cleared castling rights do not.
        bool unplayable = false;
        for (const std::string& m : c.messages)
            unplayable = unplayable || m.find("Illegal position") != std::string::npos;
        EXPECT_EQ(position_playable(), !unplayable) << c.fen;
    }
}

// A digit that carries a rank past file h describes nothing wrong with the
// men: the position stands as read, without a message.
TEST(Fen, ADigitPastTheLastFileIsNoError)
{
    init_board_once();
    for (const char* fen : {"4k3/8/8/8/9/8/8/4K3 w - -", "4k3/8/8/54/8/8/8/4K3 w - -"}) {
        reported.clear();
        EXPECT_EQ(setboard(fen), 1) << fen;
        EXPECT_TRUE(reported.empty()) << fen << ": " << (reported.empty() ? "" : reported.front());
        EXPECT_TRUE(position_playable()) << fen;
        EXPECT_EQ(board_inconsistency(), "") << fen;
    }
}

TEST(Fen, RightsClearedByTheCheckLeaveKeyAndRootMovesCurrent)
{
    init_board_once();
    setboard("r3k2r/8/8/8/8/8/8/R3K3 w KQkq - 0 1");
    EXPECT_EQ(castle_rights, 2 | 4 | 8);
    const uint64_t repaired = hash_key;
    EXPECT_EQ(board_inconsistency(), "");
    set_position("r3k2r/8/8/8/8/8/8/R3K3 w Qkq - 0 1");
    EXPECT_EQ(hash_key, repaired);

    // No rook at all: the root moves must not offer castling.
    setboard("4k3/8/8/8/8/8/8/4K3 w K -");
    EXPECT_EQ(castle_rights, 0);
    EXPECT_EQ(root_move("e1g1"), no_move);
}

TEST(Fen, CastlingAfterASetUpInCheck)
{
    set_position("4k3/8/8/8/8/8/8/r3K2R w K - 0 1");
    EXPECT_EQ(in_check, 1);
    EXPECT_EQ(root_move("e1g1"), no_move);
    set_position("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    EXPECT_EQ(in_check, 0);
    EXPECT_NE(root_move("e1g1"), no_move);
}

// Damaged and random texts: whatever is reported, the reader stays inside the
// text and the board (the sanitizer build checks the memory accesses), and the
// position it leaves is consistent and can be searched.
TEST(Fen, DamagedTextsNeverCorruptTheBoard)
{
    init_board_once();
    const std::string good = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq e3 12 40";
    std::vector<std::string> texts;
    for (size_t n = 0; n <= good.size(); n++)
        texts.push_back(good.substr(0, n));
    std::mt19937 random(7);
    const std::string alphabet = "pnbrqkPNBRQK12345678/ -wb09!~\x7f\xff";
    for (int i = 0; i < 400; i++) {
        std::string t = good;
        for (int k = 0; k < 4; k++)
            t[random() % t.size()] = alphabet[random() % alphabet.size()];
        texts.push_back(t);
        std::string noise(random() % 90, ' ');
        for (char& c : noise)
            c = alphabet[random() % alphabet.size()];
        texts.push_back(noise);
    }
    for (const std::string& t : texts) {
        setboard(t.c_str());
        ASSERT_EQ(board_inconsistency(), "") << t;
        if (ep_square != -1) {
            ASSERT_TRUE((ep_square >= 16 && ep_square <= 23) || (ep_square >= 40 && ep_square <= 47)) << t;
        }
        perft(2);
        ASSERT_EQ(hply, 0);
    }
}

TEST(Fen, WriterFields)
{
    set_position("r6r/4k3/8/8/8/8/8/4K3 w - -");
    EXPECT_STREQ(board_to_fen(), "r6r/4k3/8/8/8/8/8/4K3 w - -");
    set_position("4k3/8/8/8/8/8/8/4K3 b - -");
    EXPECT_STREQ(board_to_fen(), "4k3/8/8/8/8/8/8/4K3 b - -");
}

TEST(Fen, BoardDisplay)
{
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    ASSERT_TRUE(play("e2e4"));
    testing::internal::CaptureStdout();
    show_board();
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text,
              "\n8  r n b q k b n r\n7  p p p p p p p p\n6  . . . . . . . .\n5  . . . . . . . .\n"
              "4  . . . . P . . .\n3  . . . . . . . .\n2  P P P P . P P P\n1  R N B Q K B N R\n\n"
              "   a b c d e f g h    Black to move\n\n"
              "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -\n\n");
}

}  // namespace
