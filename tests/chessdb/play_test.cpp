/*
 * Checks how Position turns moves into list numbers, SAN and LAN text and back again, using tables
 * of FEN positions. A move can be given as coordinate text through Move, as move text, or as a
 * list number. PlayMove answers the move's list number, or 0 when it refuses, and fills a
 * PlayedMove that TakebackMove later undoes. A refused move leaves the position as it was. A
 * taken-back move restores the FEN, equality and the 64-bit hash. ConvertMove is tested on its
 * own, on accepted and refused texts, and coordinates() turns each Move it returns into text that
 * can be compared.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "chessdb/Position.h"

namespace {

// The comma operator runs InitializePosition while this file's globals are set up, ahead of the
// tests; the flag's value is never read.
const bool libraryReady = (InitializePosition(), true);

// An uninitialized Move, which is what a refused conversion gives, becomes the empty string, so it
// matches the "" expectations in the tables.
std::string coordinates(const Move& move)
{
    if (!move.Initialized())
        return "";
    std::ostringstream os;
    move.Display(os);
    return os.str();
}

TEST(PlayMove, NotationOfPlayedMoves)
{
    struct Case
    {
        const char* fen;
        const char* move; // coordinate text as a user would give it
        const char* san;
        const char* lan;
    };
    // Disambiguation, traced: in Rad1 the rooks on a1 and f1 both reach d1 along rank 1, so the
    // file alone separates them. In R1a3 the rooks on a1 and a5 share a file, so the rank is used.
    // In Qa1b2 the queen on a3 shares the a-file and the queen on c1 shares rank 1, so both file
    // and rank are needed.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", "Nf3", "Ng1-f3"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", "e4", "e2-e4"},
        {"4k3/8/8/8/8/8/8/R4RK1 w - - 0 1", "a1d1", "Rad1", "Ra1-d1"},
        {"4k3/8/8/R7/8/8/8/R5K1 w - - 0 1", "a1a3", "R1a3", "Ra1-a3"},
        {"4k3/8/8/8/8/Q7/8/Q1Q3K1 w - - 0 1", "a1b2", "Qa1b2", "Qa1-b2"},
        // A pinned knight still counts for disambiguation.
        {"4r2k/8/8/8/8/4N3/1N6/4K3 w - - 0 1", "b2d1", "Nbd1", "Nb2-d1"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6", "e5xd6"},
        {"k4r2/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7f8q", "exf8=Q", "e7xf8=Q"},
        {"k4r2/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", "e8=N", "e7-e8=N"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", "O-O", "O-O"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1h1", "O-O", "O-O"},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", "O-O-O", "O-O-O"},
        // Chess960: the king takes its own rook.
        {"1k6/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", "O-O-O", "O-O-O"},
        {"1k6/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", "O-O", "O-O"},
        // Checks and mates carry no sign.
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5f7",
         "Qxf7", "Qh5xf7"},
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "a1a8", "Ra8", "Ra1-a8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        Position pos(c.fen);
        // GetFEN gives the position text without clocks; it is compared after the takeback.
        const std::string before = pos.GetFEN();
        PlayedMove pm;
        // A nonzero answer is the move's list number. ASSERT ends this case, because an unfilled
        // pm would make the checks below meaningless.
        ASSERT_NE(pos.PlayMove(Move(c.move), pm), 0);
        EXPECT_EQ(std::string(pm.SAN()), c.san);
        EXPECT_EQ(std::string(pm.LAN()), c.lan);
        // The standard text names the same move again.
        pos.TakebackMove(pm);
        EXPECT_EQ(pos.GetFEN(), before);
        PlayedMove again;
        // Reading the SAN back must choose the same list number. This includes castling given as
        // king-takes-rook (e1h1) and the Chess960 castles.
        EXPECT_EQ(pos.PlayMove(c.san, again), pm.Index());
    }
}

TEST(PlayMove, ResultsAndEffects)
{
    Position start;
    PlayedMove pm;
    // e2e4 is list move 10 of the 20 start moves. The FEN shows no e3 square, because no black
    // pawn stands beside e4.
    EXPECT_EQ(start.PlayMove(Move("e2e4"), pm), 10);
    EXPECT_EQ(std::string(start.GetFEN()), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
    // A double step sets the square only when a pawn can take there.
    Position beside("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
    beside.PlayMove(Move("e2e4"), pm);
    // Here e3 is kept because the black pawn on d4 could take on it.
    EXPECT_EQ(std::string(beside.GetFEN()), "4k3/8/8/8/3pP3/8/8/4K3 b - e3");

    // Both castling forms are the same list move.
    Position a("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"), b(a);
    PlayedMove viaKing, viaRook;
    // The king-step text e1g1 and the king-takes-rook text e1h1 both resolve to list move 2.
    EXPECT_EQ(a.PlayMove(Move("e1g1"), viaKing), 2);
    EXPECT_EQ(b.PlayMove(Move("e1h1"), viaRook), 2);
    // For this castle the PlayedMove reports 63 as both From and To, not the king's squares;
    // ConvertMove below gives 7 for both on Black's O-O.
    EXPECT_EQ(viaKing.From(), 63);
    EXPECT_EQ(viaKing.To(), 63);
    EXPECT_EQ(std::string(a.GetFEN()), "4k3/8/8/8/8/8/8/R4RK1 b - -");
    EXPECT_TRUE(a == b);

    // An illegal move changes nothing.
    Position pinned("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    // The knight on e2 is pinned by the e7 rook against the e1 king. Going to c3 leaves the file,
    // so the answer is 0 and the FEN stays unchanged.
    EXPECT_EQ(pinned.PlayMove(Move("e2c3"), pm), 0);
    EXPECT_EQ(std::string(pinned.GetFEN()), "4k3/4r3/8/8/8/8/4N3/4K3 w - -");
    EXPECT_EQ(pinned.PlayMove(Move("e2e4"), pm), 0); // not in the list
    EXPECT_EQ(pinned.PlayMove(Move(), pm), 0);

    // Taking a rook on its home square removes that right, except under the
    // rules of older records.
    for (int version : {1, 0}) {
        Position pos("r3k2r/8/8/8/8/8/8/4K2R w Kkq - 0 1");
        pos.PositionVersion(version);
        ASSERT_NE(pos.PlayMove(Move("h1h8"), pm), 0);
        EXPECT_EQ(std::string(pos.GetFEN()),
                  version ? "r3k2R/8/8/8/8/8/8/4K3 b q -" : "r3k2R/8/8/8/8/8/8/4K3 b kq -");
    }

    // Numbers outside the list are refused.
    Position pos;
    // List numbers start at 1, so 0 is refused. 21 is one past the 20 start moves. 19 is accepted
    // and fills pm with g1f3.
    EXPECT_EQ(pos.PlayMove(0, pm), 0);
    EXPECT_EQ(pos.PlayMove(21, pm), 0);
    EXPECT_EQ(pos.PlayMove(19, pm), 19);
    EXPECT_EQ(coordinates(pm), "g1f3");
}

TEST(PlayMove, TakebackRestoresEveryKindOfMove)
{
    struct Case
    {
        const char* fen;
        const char* move;
    };
    const Case cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6"},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "d4e3"},
        {"k4r2/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7f8r"},
        {"4k3/8/8/8/8/8/p7/1N2K3 b - - 0 1", "a2b1q"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8"},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "e1b1"},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 b GBgb - 0 1", "e8b8"},
        {"1k6/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1"},
        {"1k6/8/8/8/8/8/8/6KR w H - 0 1", "g1h1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        Position pos(c.fen);
        const Position before(pos);
        // The hash must change after the move and come back after the takeback.
        const uint64_t key = pos.Hash64();
        PlayedMove pm;
        ASSERT_NE(pos.PlayMove(Move(c.move), pm), 0);
        EXPECT_NE(pos.Hash64(), key);
        // Replaying the filled move gives the same position again.
        Position replay(before);
        // The cast picks the PlayMove form that replays an already filled move; it must give the
        // same number and the same position as the first play.
        EXPECT_EQ(replay.PlayMove(static_cast<const PlayedMove&>(pm)), pm.Index());
        EXPECT_TRUE(replay == pos);
        // TakebackMove answers false when it succeeds.
        EXPECT_FALSE(pos.TakebackMove(pm));
        EXPECT_TRUE(pos == before);
        EXPECT_EQ(pos.Hash64(), key);
    }
}

TEST(PlayMove, RepairMoveFindsTheNumberAgain)
{
    Position pos;
    PlayedMove pm(Move("g1f3"));
    // RepairMove finds the list number for a move known only by its coordinates, answers false and
    // sets Index to 19. For e2e5, which is no legal move, it answers true.
    EXPECT_FALSE(pos.RepairMove(pm));
    EXPECT_EQ(pm.Index(), 19);
    PlayedMove missing(Move("e2e5"));
    EXPECT_TRUE(pos.RepairMove(missing));
}

TEST(ConvertMove, AcceptedAndRefusedTexts)
{
    struct Case
    {
        const char* fen;
        const char* text;
        const char* expected; // coordinates, or "" when nothing is named
    };
    const char* const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* const rooks = "7k/8/8/8/8/6K1/8/R3n2R w - - 0 1";
    const char* const promo = "7k/4P3/8/8/8/8/8/4K3 w - - 0 1";
    const char* const castle = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    // The text "g1f3" yields f2f3, so ConvertMove does not read coordinates. These are refused:
    // check signs, a missing promotion piece, promotion to a king, ambiguous texts such as Ra3 and
    // Rxe1, and rank 9. These are accepted: lowercase promotion letters, lowercase castling and
    // zero digits. The stray file in cxd5 does not stop the only capture, e4d5, from being found.
    const Case cases[] = {
        {start, "Nf3", "g1f3"},
        {start, "e4", "e2e4"},
        {start, "g1f3", "f2f3"}, // coordinates are the game's business
        {start, "Nf3+", ""},
        {start, "Nf6", ""},
        {start, "Pe4", "e2e4"},
        {"rnbqkbnr/ppp1pppp/8/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R w KQkq - 0 1", "Nbd2", "b1d2"},
        {"rnbqkbnr/ppp1pppp/8/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R w KQkq - 0 1", "Nfd2", "f3d2"},
        {"rnbqkbnr/ppp1pppp/8/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R w KQkq - 0 1", "Nd2", ""},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1", "exd5", "e4d5"},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1", "cxd5", "e4d5"},
        // The pinned knight drops out before any letter is needed.
        {"4r2k/8/8/8/8/4N3/1N6/4K3 w - - 0 1", "Nd1", "b2d1"},
        {"4k3/8/8/R7/8/8/8/R5K1 w - - 0 1", "R1a3", "a1a3"},
        {"4k3/8/8/R7/8/8/8/R5K1 w - - 0 1", "R5a3", "a5a3"},
        {"4k3/8/8/R7/8/8/8/R5K1 w - - 0 1", "Ra3", ""},
        {"4k3/8/8/R7/8/8/8/R5K1 w - - 0 1", "R9a3", ""},
        {"4k3/8/8/8/8/Q7/8/Q1Q3K1 w - - 0 1", "Qa1b2", "a1b2"},
        {rooks, "Rxe1", ""},
        {rooks, "Raxe1", "a1e1"},
        {rooks, "Rhxe1", "h1e1"},
        {promo, "e8=Q", "e7e8q"},
        {promo, "e8Q", "e7e8q"},
        {promo, "e8=n", "e7e8n"},
        {promo, "e8", ""},
        {promo, "e8=K", ""},
        {promo, "e8K", ""},
        {castle, "O-O", "O-O"},
        {castle, "o-o-o", "O-O-O"},
        {castle, "0-0", "O-O"},
        {castle, "O-O+", ""},
        {castle, "O", ""},
        {castle, "0", ""},
        {castle, "Oxx", ""},
        // Texts too short to name a square.
        {start, "", ""},
        {start, "e", ""},
        {start, "N", ""},
        {start, "=", ""},
        {start, "=Q", ""},
        {start, "Q", ""},
        {start, "Nf", ""},
        {start, "xx", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.text);
        Position pos(c.fen);
        EXPECT_EQ(coordinates(pos.ConvertMove(c.text)), c.expected);
    }
    Position pos(castle);
    // Black's short castle also reports one square, 7, as both From and To.
    const Move& castling = pos.ConvertMove("O-O");
    EXPECT_EQ(castling.From(), 7);
    EXPECT_EQ(castling.To(), 7);
    // A null text gives an uninitialized Move instead of failing.
    EXPECT_FALSE(pos.ConvertMove(nullptr).Initialized());
    PlayedMove pm;
    // The cast selects the text form of PlayMove; a null text is answered with 0.
    EXPECT_EQ(pos.PlayMove(static_cast<const char*>(nullptr), pm), 0);
    // In this position O-O-O is list move 1.
    EXPECT_EQ(pos.PlayMove("O-O-O", pm), 1);
}

} // namespace
