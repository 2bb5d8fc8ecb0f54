#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chessdb/Position.h"

namespace {

const bool libraryReady = (InitializePosition(), true);

const char* const startFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

std::string fenOf(const Position& pos)
{
    return pos.GetFEN();
}

TEST(Position, FENRoundTrips)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", startFEN},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
         "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"},
        // The en-passant square stays when a pawn can take on it.
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3",
         "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3"},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 5 20", "r3k2r/8/8/8/8/8/8/R3K2R b Kq -"},
        // Rooks off the corners are written by their files, H-side first.
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
         "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf -"},
        {"b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9",
         "b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE -"},
        // File letters naming corner rooks come back as KQkq.
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"},
        {"8/8/8/8/8/8/8/K6k w - -", "8/8/8/8/8/8/8/K6k w - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        Position pos;
        EXPECT_FALSE(pos.SetFEN(c.in));
        EXPECT_EQ(fenOf(pos), c.out);
        Position again(c.out);
        EXPECT_TRUE(again == pos);
        EXPECT_EQ(fenOf(again), c.out);
    }
}

TEST(Position, Chess960StartsByNumber)
{
    Position pos;
    EXPECT_FALSE(pos.SetNr(518));
    EXPECT_TRUE(pos == Position());

    struct Case
    {
        int nr;
        const char* backRank;
    };
    for (const Case& c : {Case{0, "BBQNNRKR"}, Case{960, "BBQNNRKR"}, Case{1, "BQNBNRKR"},
                          Case{959, "RKRNNQBB"}, Case{518, "RNBQKBNR"}}) {
        EXPECT_EQ(std::string(frcStartFEN[c.nr]).substr(35, 8), c.backRank) << c.nr;
    }
    Position zero;
    ASSERT_FALSE(zero.SetSFEN("BBQNNRKR"));
    EXPECT_TRUE(Position(960) == zero);

    std::set<std::string> seen;
    for (int n = 1; n <= 960; ++n) {
        Position p;
        ASSERT_FALSE(p.SetNr(n)) << n;
        const std::string fen = p.GetFEN();
        seen.insert(fen);
        // Bishops on opposite colours, king between the rooks.
        const std::string rank = fen.substr(fen.rfind('/') + 1, 8);
        const size_t b1 = rank.find('B'), b2 = rank.rfind('B');
        EXPECT_NE(b1 % 2, b2 % 2) << n;
        const size_t k = rank.find('K');
        EXPECT_LT(rank.find('R'), k) << n;
        EXPECT_GT(rank.rfind('R'), k) << n;
    }
    EXPECT_EQ(seen.size(), 960u);

    // Numbers outside 1..960 leave the position alone and still answer false.
    Position kept("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_FALSE(kept.SetNr(0));
    EXPECT_FALSE(kept.SetNr(961));
    EXPECT_EQ(fenOf(kept), "4k3/8/8/8/8/8/8/4K3 w - -");
}

TEST(Position, ShortFEN)
{
    Position pos("8/8/8/8/8/8/8/K6k w - -");
    EXPECT_FALSE(pos.SetSFEN("RNBQKBNR"));
    EXPECT_TRUE(pos == Position());
    EXPECT_TRUE(pos.SetSFEN("RNBQKBN"));
    EXPECT_TRUE(pos.SetSFEN("RNBQKBNRR"));
    EXPECT_TRUE(pos.SetSFEN(nullptr));
    EXPECT_TRUE(pos == Position());
}

TEST(Position, RefusedFENLeavesThePositionAsItWas)
{
    const char* const refused[] = {
        "",
        "   ",
        "/",
        "K",
        "rnbqkbnr/pppppppp",
        "rnbqkbnr/ppp!pppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/ppp~pppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        // A letter that names no piece would be written back as an empty
        // square, and the stored moves would be replayed on another board.
        "rnbqkbnr/pppxpppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNA w KQkq - 0 1",
        "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1",
        "rnbqkbn9/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",
        "8/8/8/8/8/8/8/8 w - - 0 1",
        "4k3/8/8/8/8/8/8/8 w - - 0 1",
        "4K3/8/8/8/8/8/8/8 w - - 0 1",
    };
    for (const char* fen : refused) {
        SCOPED_TRACE(fen);
        Position pos("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
        const int before = pos.NrMoves();
        EXPECT_TRUE(pos.SetFEN(fen));
        EXPECT_EQ(fenOf(pos), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
        EXPECT_EQ(pos.NrMoves(), before);
    }
    Position pos;
    EXPECT_TRUE(pos.SetFEN(nullptr));
    EXPECT_TRUE(pos == Position());
}

TEST(Position, DoubtfulFieldsAreReadSafely)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        // Castling letters past the h-file end the field like a missing rook.
        {"4k3/8/8/8/8/8/8/R3K2R w KZq - 0 1", "4k3/8/8/8/8/8/8/R3K2R w K -"},
        {"r3k2r/8/8/8/8/8/8/4K3 b zk - 0 1", "r3k2r/8/8/8/8/8/8/4K3 b - -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w BQ - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w - -"},
        // The king met before any rook.
        {"4k3/8/8/8/8/8/8/4K3 w KQ - 0 1", "4k3/8/8/8/8/8/8/4K3 w - -"},
        // En-passant texts that are no square, or that no pawn can use.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - z9 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - -"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - -"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - e6 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - -"},
        {"4k3/8/8/8/8/8/8/4K3 w - h1 0 1", "4k3/8/8/8/8/8/8/4K3 w - -"},
        // A pawn beside it, but on the wrong rank for the side to move.
        {"4k3/8/8/8/8/8/3P4/4K3 w - e3 0 1", "4k3/8/8/8/8/8/3P4/4K3 w - -"},
        {"4k3/8/8/8/8/8/8/4K3 b - a8 0 1", "4k3/8/8/8/8/8/8/4K3 b - -"},
        // Clocks are not part of the position text; a huge one does not overflow.
        {"4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 1", "4k3/8/8/8/8/8/8/4K3 w - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        Position pos;
        EXPECT_FALSE(pos.SetFEN(c.in));
        EXPECT_EQ(fenOf(pos), c.out);
        // The generator never stops early on what was read.
        EXPECT_GT(pos.NrLegalMoves(), 0);
    }
}

TEST(Position, TruncatedFENStillGivesAUsablePosition)
{
    // Without a side field: White to move with the rights the rooks allow,
    // and no test for kings, so the rest of the library must cope with none.
    Position cut;
    EXPECT_FALSE(cut.SetFEN("r3k2r/8/8/8/8/8/8/R3K2R"));
    EXPECT_EQ(fenOf(cut), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    EXPECT_EQ(cut.NrLegalMoves(), 26);

    Position kingless;
    EXPECT_FALSE(kingless.SetFEN("8/8/8/8/8/8/8/R7"));
    EXPECT_EQ(fenOf(kingless), "8/8/8/8/8/8/8/R7 w - -");
    PlayedMove pm;
    EXPECT_EQ(kingless.PlayMove(Move("a1a2"), pm), 1);
    EXPECT_EQ(kingless.NrLegalMoves(), 0);
    EXPECT_FALSE(kingless.TakebackMove(pm));

    // Ends inside the castling field: no en-passant square, no failure.
    Position noEp;
    EXPECT_FALSE(noEp.SetFEN("r3k2r/8/8/8/8/8/8/R3K2R b KQkq"));
    EXPECT_EQ(fenOf(noEp), "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -");
}

// Each generated move by its number, as a stored game numbers its moves: the
// coordinates, or "-" for a number the position refuses.
std::vector<std::string> numberedMoves(const Position& pos)
{
    Position copy(pos);
    std::vector<std::string> out;
    const int n = copy.NrMoves();
    for (int i = 1; i <= n; ++i) {
        Position p(copy);
        PlayedMove pm;
        if (p.PlayMove(i, pm) != i) {
            out.push_back("-");
            continue;
        }
        std::string text = squareStr(pm.From());
        out.push_back(text + squareStr(pm.To()));
    }
    return out;
}

// What a stored game keeps of its start is the FEN text, so that text must
// give the same position with the same numbered moves.
void expectReadsBackAsItself(const Position& pos, const std::string& what)
{
    SCOPED_TRACE(what);
    const std::string fen = pos.GetFEN();
    Position again;
    testing::internal::CaptureStdout();
    const bool refused = again.SetFEN(fen.c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(refused) << fen;
    EXPECT_TRUE(again == pos) << fen << " read back as " << again.GetFEN();
    EXPECT_EQ(numberedMoves(again), numberedMoves(pos)) << fen;
}

// A text without its side or castling field takes the rights its kings and
// rooks allow, as the written text does when it is read back; and no right
// is kept for a king off its first rank, whose written rook letters would
// come back on the other side.
TEST(Position, FENsWithFieldsMissingReadBackAsThemselves)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"r5rk/ppq2p2/2pb1P1B/3n4/3P4/2PB3P/PP1QNP2/1K6",
         "r5rk/ppq2p2/2pb1P1B/3n4/3P4/2PB3P/PP1QNP2/1K6 w q -"},
        {"4k3/8/8/8/8/8/8/4K3", "4k3/8/8/8/8/8/8/4K3 w - -"},
        {"7k/8/8/8/8/8/8/1K6 w", "7k/8/8/8/8/8/8/1K6 w - -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -"},
        {"4k2r/8/8/8/8/8/8/R3K3 w", "4k2r/8/8/8/8/8/8/R3K3 w Qk -"},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 b", "1r2k1r1/8/8/8/8/8/8/1R2K1R1 b GBgb -"},
        {"2r5/8/1K6/k7/8/8/8/8 b", "2r5/8/1K6/k7/8/8/8/8 b - -"},
        {"1r6/8/8/1k6/8/8/8/K6R", "1r6/8/8/1k6/8/8/8/K6R w K -"},
        // Rights the rooks or the kings do not allow, though the field names them.
        {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", "4k3/8/8/8/8/8/8/4K3 w - -"},
        {"4k3/8/8/8/8/8/4K3/1R5R w KQ - 0 1", "4k3/8/8/8/8/8/4K3/1R5R w - -"},
        {"2r2r2/4k3/8/8/8/8/8/4K3 b kq - 0 1", "2r2r2/4k3/8/8/8/8/8/4K3 b - -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"},
    };
    for (const Case& c : cases) {
        Position pos;
        testing::internal::CaptureStdout();
        const bool refused = pos.SetFEN(c.in);
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(refused) << c.in;
        EXPECT_EQ(fenOf(pos), c.out) << c.in;
        expectReadsBackAsItself(pos, c.in);
    }

    // Kings and rooks scattered over the board and their first ranks, with
    // every form of the castling field or none.
    std::mt19937 rng(40);
    int tried = 0;
    for (int round = 0; round < 2000; ++round) {
        char board[64] = {};
        auto place = [&](char piece, bool firstRank) {
            for (;;) {
                const int rank = firstRank ? (piece >= 'a' ? 0 : 7) : static_cast<int>(rng() % 8);
                const int sq = rank * 8 + static_cast<int>(rng() % 8);
                if (!board[sq]) {
                    board[sq] = piece;
                    return;
                }
            }
        };
        place('K', rng() % 4 != 0);
        place('k', rng() % 4 != 0);
        for (int i = static_cast<int>(rng() % 3); i > 0; --i)
            place('R', rng() % 4 != 0);
        for (int i = static_cast<int>(rng() % 3); i > 0; --i)
            place('r', rng() % 4 != 0);
        std::string fen;
        for (int rank = 0; rank < 8; ++rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                const char c = board[rank * 8 + file];
                if (!c) {
                    ++empty;
                    continue;
                }
                if (empty)
                    fen += static_cast<char>('0' + empty);
                empty = 0;
                fen += c;
            }
            if (empty)
                fen += static_cast<char>('0' + empty);
            if (rank < 7)
                fen += '/';
        }
        const unsigned form = rng() % 4;
        if (form > 0)
            fen += rng() % 2 ? " w" : " b";
        if (form > 1) {
            const char* const letters = form == 2 ? "KQkq" : "ABCDEFGHabcdefgh";
            std::string field;
            for (int i = static_cast<int>(rng() % 4); i > 0; --i)
                field += letters[rng() % std::string(letters).size()];
            fen += ' ';
            fen += field.empty() ? std::string("-") : field;
            fen += " -";
        }
        Position pos;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool refused = pos.SetFEN(fen.c_str());
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        if (refused)
            continue;
        ++tried;
        expectReadsBackAsItself(pos, fen);
        if (HasFailure())
            break;
    }
    EXPECT_GT(tried, 1500);
}

TEST(Position, ConstructorsAndCopies)
{
    // A refused text or number still leaves a whole, defined position.
    Position refused("rnbqkbnr/ppp!pppp");
    EXPECT_EQ(fenOf(refused), "8/8/8/8/8/8/8/8 w - -");
    EXPECT_EQ(refused.NrMoves(), 0);
    for (int nr : {0, -1, 961, 100000})
        EXPECT_TRUE(Position(nr) == Position()) << nr;
    EXPECT_EQ(fenOf(Position(1)), "bqnbnrkr/pppppppp/8/8/8/8/PPPPPPPP/BQNBNRKR w HFhf -");

    // Copies keep the rule version; assignment keeps the target's.
    Position old;
    old.PositionVersion(0);
    EXPECT_EQ(Position(old).PositionVersion(), 0);
    Position target;
    target.PositionVersion(0);
    Position source("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    source.NrMoves();
    target = source;
    EXPECT_EQ(target.PositionVersion(), 0);
    EXPECT_EQ(fenOf(target), "4k3/8/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(target.NrMoves(), 5);
    old = old;
    EXPECT_TRUE(old == Position());

    // Equality ignores the clocks, not the side or the rights.
    EXPECT_TRUE(Position("4k3/8/8/8/8/8/8/4K3 w - - 7 1") == Position("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
    EXPECT_FALSE(Position("4k3/8/8/8/8/8/8/4K3 b - - 0 1") == Position("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
}

TEST(Position, CanFollowOnlyLosesRights)
{
    Position start;
    Position fewer("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kq - 0 1");
    Position moved("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
    EXPECT_TRUE(fewer.CanFollow(start));
    EXPECT_FALSE(start.CanFollow(fewer));
    EXPECT_TRUE(moved.CanFollow(start));
    Position frc("1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1");
    Position sameRights("1r2k1r1/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1");
    EXPECT_FALSE(frc.CanFollow(start));
    EXPECT_TRUE(frc.CanFollow(sameRights));
}

TEST(Position, DisplayShowsBoardRightsAndMoves)
{
    Position pos("4k3/8/8/3pP3/8/8/8/R3K3 w Q d6 0 1");
    pos.NrMoves();
    std::ostringstream os;
    pos.Display(os);
    const std::string text = os.str();
    EXPECT_EQ(text.substr(0, 22), "\n8  . . . . k . . .\n7 ");
    EXPECT_NE(text.find("\n1  R . . . K . . .\n\n   a b c d e f g h\n\nWhite to move\n"),
              std::string::npos);
    EXPECT_NE(text.find("White A-side Castling is possible with the Rook on a1\n"),
              std::string::npos);
    EXPECT_NE(text.find("En-Passant capture possible to d6\n"), std::string::npos);
    EXPECT_NE(text.find("\nPossible moves:\nO-O-O e5d6 e5e6 a1a2"), std::string::npos);
}

} // namespace
