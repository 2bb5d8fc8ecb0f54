#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "chessdb/Position.h"

namespace {

const bool libraryReady = (InitializePosition(), true);

// Every level plays each list move by its number, as the game records do.
uint64_t perft(Position& pos, int depth)
{
    if (depth == 1)
        return pos.NrLegalMoves();
    uint64_t nodes = 0;
    const int n = pos.NrMoves();
    for (int i = 1; i <= n; ++i) {
        PlayedMove pm;
        if (pos.PlayMove(i, pm) != i)
            continue;
        nodes += perft(pos, depth - 1);
        pos.TakebackMove(pm);
    }
    return nodes;
}

std::string moveList(Position& pos)
{
    pos.NrMoves();
    std::ostringstream os;
    pos.DisplayMoves(os);
    std::string text = os.str();
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    // Drop the heading and the surrounding blanks.
    text = text.substr(text.find(':') + 1);
    while (!text.empty() && text.front() == ' ')
        text.erase(0, 1);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The first n moves of the list.
std::string listHead(Position& pos, int n)
{
    std::istringstream in(moveList(pos));
    std::string word, head;
    while (n-- > 0 && in >> word)
        head += (head.empty() ? "" : " ") + word;
    return head;
}

struct PerftCase
{
    const char* fen;
    uint64_t counts[5]; // depth 1 upwards, 0 = not run by default
    uint64_t deep;      // a deeper public count, run with ZORVA_LONG_TESTS
    int deepDepth;
};

// Public perft figures; the Chess960 ones use file-letter castling fields.
const PerftCase perftCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281, 0},
     4865609, 5},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     {48, 2039, 97862, 0, 0}, 4085603, 4},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 0}, 674624, 5},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 0, 0},
     422333, 4},
    {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", {6, 264, 9467, 0, 0},
     422333, 4},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 0, 0},
     2103487, 4},
    {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", {0, 0, 0, 0, 0}, 1440467, 6},
    {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", {0, 0, 0, 0, 0}, 661072, 6},
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
     {21, 528, 12189, 0, 0}, 326672, 4},
    {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", {21, 807, 18002, 0, 0},
     667366, 4},
    {"b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9", {20, 479, 10471, 0, 0},
     273318, 4},
    // Chess960 starts 960 (= 0), 1 and 959, and castling with the king or
    // the rook already on its target square; counts from a peer engine.
    {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1", {20, 400, 9006, 0, 0}, 201143,
     4},
    {"bqnbnrkr/pppppppp/8/8/8/8/PPPPPPPP/BQNBNRKR w HFhf - 0 1", {20, 400, 8948, 0, 0}, 198393,
     4},
    {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w CAca - 0 1", {20, 400, 9006, 0, 0}, 201143,
     4},
    {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", {25, 525, 12297, 0, 0}, 272627, 4},
    {"1k6/8/8/8/8/8/8/RK6 w A - 0 1", {12, 39, 647, 3507, 0}, 3507, 4},
};

TEST(Movegen, PerftMatchesPublicCounts)
{
    const bool longRun = std::getenv("ZORVA_LONG_TESTS") != nullptr;
    for (const PerftCase& c : perftCases) {
        SCOPED_TRACE(c.fen);
        Position pos(c.fen);
        const std::string before = pos.GetFEN();
        for (int d = 1; d <= 5; ++d) {
            if (c.counts[d - 1]) {
                EXPECT_EQ(perft(pos, d), c.counts[d - 1]) << "depth " << d;
            }
        }
        if (longRun) {
            EXPECT_EQ(perft(pos, c.deepDepth), c.deep) << "depth " << c.deepDepth;
        }
        // Playing and taking back every move restores the position exactly.
        EXPECT_EQ(pos.GetFEN(), before);
        EXPECT_EQ(pos.Hash64(), Position(c.fen).Hash64());
    }
}

TEST(Movegen, NumberedStartsMatchTheirTexts)
{
    EXPECT_TRUE(Position(960) == Position("bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1"));
    EXPECT_TRUE(Position(1) == Position("bqnbnrkr/pppppppp/8/8/8/8/PPPPPPPP/BQNBNRKR w HFhf - 0 1"));
    EXPECT_TRUE(Position(959) == Position("rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w CAca - 0 1"));
}

TEST(Movegen, StoredOrderOfStartLists)
{
    Position start;
    EXPECT_EQ(moveList(start), "a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 "
                               "g2g4 h2h3 h2h4 b1a3 b1c3 g1f3 g1h3");

    PlayedMove pm;
    ASSERT_EQ(start.PlayMove(Move("e2e4"), pm), 10);
    EXPECT_EQ(listHead(start, 7), "b8c6 b8a6 g8h6 g8f6 a7a6 a7a5 b7b6");
    ASSERT_EQ(start.PlayMove(Move("e7e5"), pm), 14);
    EXPECT_EQ(start.PlayMove(Move("g1f3"), pm), 27);

    // Chess960 number 0: castling comes first, A-side before H-side, once
    // the path is clear.
    Position frc("bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1");
    EXPECT_EQ(moveList(frc), "a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 "
                             "g2g4 h2h3 h2h4 d1c3 d1e3 e1d3 e1f3");
    Position open("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    EXPECT_EQ(listHead(open, 3), "O-O-O O-O a1a2");
    // A pawn on its own back rank steps once: the double step belongs to
    // the second rank only.
    const auto spaced = [](const std::string& list) {
        std::string out(1, ' ');
        out += list;
        out += ' ';
        return out;
    };
    Position whiteBack("4k3/8/8/8/8/8/8/P3K3 w - - 0 1");
    const std::string white = spaced(moveList(whiteBack));
    EXPECT_NE(white.find(" a1a2 "), std::string::npos) << white;
    EXPECT_EQ(white.find(" a1a3 "), std::string::npos) << white;
    Position blackBack("4k2p/8/8/8/8/8/8/4K3 b - - 0 1");
    const std::string black = spaced(moveList(blackBack));
    EXPECT_NE(black.find(" h8h7 "), std::string::npos) << black;
    EXPECT_EQ(black.find(" h8h6 "), std::string::npos) << black;
}

TEST(Movegen, PawnAndCastlingOrder)
{
    // Promotions queen, rook, bishop, knight; White captures toward the a-file first.
    Position promo("r1r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(listHead(promo, 12),
              "b7b8q b7b8r b7b8b b7b8n b7a8q b7a8r b7a8b b7a8n b7c8q b7c8r b7c8b b7c8n");
    // Black captures toward the h-file first.
    Position black("7k/8/8/3p4/2P1P3/8/8/4K3 b - - 0 1");
    EXPECT_EQ(listHead(black, 6), "h8h7 h8g7 h8g8 d5d4 d5e4 d5c4");

    struct Case
    {
        const char* fen;
        const char* castling; // castling moves at the head of the list
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "O-O-O O-O"},
        {"4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", ""},         // in check
        {"4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", "O-O-O"},    // f1 attacked
        {"4k3/8/8/8/8/8/1r6/R3K2R w KQ - 0 1", "O-O-O O-O"}, // b1 may be attacked
        {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", "O-O"},
        // Chess960: king b1 with a knight on the rook's target square d1.
        {"1k6/8/8/8/8/8/8/RK1N4 w A - 0 1", ""},
        // King already on g1: only the rook moves.
        {"1k6/8/8/8/8/8/8/5RKR w H - 0 1", ""},
        {"1k6/8/8/8/8/8/8/6KR w H - 0 1", "O-O"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position pos(c.fen);
        std::istringstream in(moveList(pos));
        std::string word, head;
        while (in >> word && word[0] == 'O')
            head += (head.empty() ? "" : " ") + word;
        EXPECT_EQ(head, c.castling);
    }
}

TEST(Movegen, LegalCountsExcludePins)
{
    // The e2 knight is pinned: its moves are generated but none is legal.
    Position pinned("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    EXPECT_EQ(pinned.NrMoves(), 4 + 6);
    EXPECT_EQ(pinned.NrLegalMoves(), 4);
    // The position itself is unchanged by counting.
    EXPECT_EQ(std::string(pinned.GetFEN()), "4k3/4r3/8/8/8/8/4N3/4K3 w - -");
    // The most moves known in a legal position.
    Position most("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
    EXPECT_EQ(most.NrLegalMoves(), 218);
}

} // namespace
