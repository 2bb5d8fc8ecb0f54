// The quiescence generator: which moves it offers, in which order, with which
// scores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/board/board.h"
#include "engine/board/qgen.h"
#include "engine/eval/eval.h"
#include "eval_support.h"

namespace {

struct Generated {
    std::string text;
    uint32_t flags;
    int promo;
    int score;
};

// From and to square of a move, without a promotion letter.
std::string squares_text(EngineMove m)
{
    std::string t;
    t += char('a' + (move_from(m) & 7));
    t += char('8' - (move_from(m) >> 3));
    t += char('a' + (move_to(m) & 7));
    t += char('8' - (move_to(m) >> 3));
    return t;
}

// The generator relies on the evaluation of the same position.
std::vector<Generated> qmoves(const char* fen, int check_depth)
{
    set_position(fen);
    fresh_evaluate();
    gen_qmoves(check_depth);
    std::vector<Generated> out;
    for (int i = first_move[0]; i < first_move[1]; i++) {
        const EngineMove m = move_stack[i].move;
        out.push_back({squares_text(m), move_flags(m), move_promotion(m), move_stack[i].score});
    }
    return out;
}

std::vector<std::string> texts(const std::vector<Generated>& g)
{
    std::vector<std::string> t;
    for (const Generated& m : g)
        t.push_back(m.text);
    return t;
}

bool has(const std::vector<Generated>& g, const std::string& text)
{
    for (const Generated& m : g)
        if (m.text == text)
            return true;
    return false;
}

}  // namespace

TEST(Qgen, OrderAndScoresOfCaptures)
{
    // Pawns first, then knights, bishops, rooks, queens, king; each man's
    // targets in increasing square order; the victim's value as score.
    const auto g = qmoves("3rk3/8/2n1p3/1p6/P1B2N2/8/8/3RK3 w - - 0 1", 0);
    // Targets in square order: e6 (20) comes before b5 (25).
    const std::vector<std::string> expect = {"a4b5", "f4e6", "c4e6", "c4b5", "d1d8"};
    ASSERT_EQ(texts(g), expect);
    EXPECT_EQ(g[0].score, 100);
    EXPECT_EQ(g[0].flags, uint32_t(mf_pawn | mf_capture));
    // The bishop's capture fails the cheap test and passes on its exchange
    // score; the rook trade passes the cheap test with the victim's value.
    EXPECT_EQ(g[3].score, 100);
    EXPECT_EQ(g[4].score, 635);
}

TEST(Qgen, NoPruningAgainstALoneRook)
{
    // The knight takes a pawn defended by the rook: kept, victim value 100.
    const auto g = qmoves("4k3/8/8/2r5/8/2p5/4N3/4K3 w - - 0 1", 0);
    ASSERT_TRUE(has(g, "e2c3"));
    for (const Generated& m : g) {
        if (m.text == "e2c3") {
            EXPECT_EQ(m.score, 100);
        }
    }
}

TEST(Qgen, LosingCaptureIsPrunedUnlessItStopsAPasser)
{
    // A knight for a defended pawn on c4, with a queen on the board: dropped.
    EXPECT_FALSE(has(qmoves("q3k3/8/8/1p6/2p5/4N3/8/4K3 w - - 0 1", 0), "e3c4"));
    // The same against a passed pawn on its sixth rank stays in, with its
    // negative exchange score; a rook making that capture is dropped.
    const auto g = qmoves("q3k3/8/8/8/1p6/2p5/4N3/4K3 w - - 0 1", 0);
    ASSERT_TRUE(has(g, "e2c3"));
    for (const Generated& m : g) {
        if (m.text == "e2c3") {
            EXPECT_EQ(m.score, 100 - 399);
        }
    }
    EXPECT_FALSE(has(qmoves("q3k3/8/8/8/1p6/2p5/8/2R1K3 w - - 0 1", 0), "c1c3"));
}

TEST(Qgen, PromotionsAreQueenOnly)
{
    // Blocked on b7 but with a capture onto the eighth rank.
    const auto g = qmoves("nrn1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", 0);
    ASSERT_EQ(g.size(), 2u);
    for (const Generated& m : g) {
        EXPECT_EQ(m.promo, 5);
        EXPECT_EQ(m.flags, uint32_t(mf_pawn | mf_capture | mf_promotion));
    }
    // An open push promotes too.
    const auto p = qmoves("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", 0);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].text, "b7b8");
    EXPECT_EQ(p[0].flags, uint32_t(mf_pawn | mf_promotion));
}

TEST(Qgen, CastlingAndBlockedDoubleSteps)
{
    const auto g = qmoves("4k3/8/8/8/8/4n3/4P3/R3K2R w KQ - 0 1", 1);
    EXPECT_TRUE(has(g, "e1g1"));
    EXPECT_TRUE(has(g, "e1c1"));
    EXPECT_FALSE(has(g, "e2e4"));
    // In check the quiescence search uses the full generator, and the
    // castling moves are left out here anyway.
    const auto c = qmoves("4k3/8/8/8/8/3n4/8/R3K2R w KQ - 0 1", 1);
    EXPECT_FALSE(has(c, "e1g1"));
}

TEST(Qgen, ChecksByCheckDepth)
{
    // A rook check along the eighth rank is offered only while checks are.
    const char* fen = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";
    EXPECT_TRUE(has(qmoves(fen, 1), "a1a8"));
    EXPECT_FALSE(has(qmoves(fen, -3), "a1a8"));
    // A rook move to the king's edge once the squares off the edge are held
    // (g7 by the bishop, h7 by the pawn) is offered down to -2, not at -3.
    const char* edge = "7k/8/6P1/8/8/8/R7/B3K3 w - - 0 1";
    for (int depth : {1, 0, -2})
        EXPECT_TRUE(has(qmoves(edge, depth), "a2a8")) << depth;
    EXPECT_FALSE(has(qmoves(edge, -3), "a2a8"));
    EXPECT_FALSE(has(qmoves(fen, 0), "a1a8"));
    // A blocked line gives no check.
    EXPECT_FALSE(has(qmoves("2r1k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1), "a1a8"));
    // Knight checks from near the king: at shallow depth only the one that
    // also hits the queen (c7 forks a6); with checks on, both.
    const char* knight = "4k3/8/q3N3/8/8/8/P7/4K3 w - - 0 1";
    const auto shallow = qmoves(knight, 0);
    EXPECT_TRUE(has(shallow, "e6c7"));
    EXPECT_FALSE(has(shallow, "e6g7"));
    const auto deep = qmoves(knight, 1);
    EXPECT_TRUE(has(deep, "e6c7"));
    EXPECT_TRUE(has(deep, "e6g7"));
}

TEST(Qgen, DiscoveringKingLeavesTheLine)
{
    // The white king stands between its rook and the black king on the
    // e-file: every king move off the file checks, none along it.
    const auto g = qmoves("4k3/p7/8/8/8/8/P3K3/4R3 w - - 0 1", 0);
    for (const Generated& m : g) {
        if (m.text.substr(0, 2) == "e2") {
            EXPECT_NE(m.text[2], 'e') << m.text;
            EXPECT_TRUE(m.flags & mf_check) << m.text;
        }
    }
    EXPECT_TRUE(has(g, "e2d2"));
}

TEST(Qgen, NoContactChecksFromARookThatJustArrived)
{
    auto generated_after = [](const char* fen, EngineMove first, EngineMove reply) {
        set_position(fen);
        EXPECT_EQ(makemove(first), 1);
        EXPECT_EQ(makemove(reply), 1);
        fresh_evaluate();
        gen_qmoves(0);
        std::vector<std::string> out;
        for (int i = first_move[ply]; i < first_move[ply + 1]; i++) {
            const EngineMove m = move_stack[i].move;
            out.push_back(squares_text(m));
        }
        takeback();
        takeback();
        return out;
    };
    auto contains = [](const std::vector<std::string>& v, const char* t) {
        for (const std::string& s : v)
            if (s == t)
                return true;
        return false;
    };
    // d1-d7 next to the king, then a7-a6: the rook offers no contact check.
    const EngineMove rook_up = make_engine_move(59, 11, 0, 0);  // d1d7
    const EngineMove pawn = make_engine_move(8, 16, 0, mf_pawn);  // a7a6
    const auto fresh = generated_after("4k3/p7/8/8/8/8/P7/3RK3 w - - 0 1", rook_up, pawn);
    EXPECT_FALSE(contains(fresh, "d7e7"));
    // A rook that stood there before gives them.
    const EngineMove king = make_engine_move(60, 52, 0, 0);  // e1e2
    const auto settled = generated_after("4k3/p2R4/8/8/8/8/P7/4K3 w - - 0 1", king, pawn);
    EXPECT_TRUE(contains(settled, "d7e7"));
}

// At the end of the move stack the generator stops at the last entry and
// says that moves were dropped.
TEST(Qgen, StopsAtTheEndOfTheMoveStack)
{
    set_position("4k3/8/2p1p3/3p1p2/4P3/8/8/4K3 w - - 0 1");
    fresh_evaluate();
    gen_qmoves(0);
    ASSERT_GE(first_move[1] - first_move[0], 2);  // both pawn captures
    EXPECT_EQ(moves_dropped, 0);
    first_move[0] = move_stack_size - 1;
    gen_qmoves(0);
    EXPECT_EQ(first_move[1], move_stack_size);
    EXPECT_EQ(moves_dropped, 1);
    first_move[0] = 0;
}
