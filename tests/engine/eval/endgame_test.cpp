// Endgame knowledge, king structure and passed-pawn races on positions whose
// values the rules fix.
#include <gtest/gtest.h>

#include "engine/board/board.h"
#include "engine/eval/eval.h"
#include "eval_support.h"

namespace {

// Sets the position up with its pawn entry and accumulators current.
void prepare(const char* fen)
{
    set_position(fen);
    fresh_full_evaluation();
}

// The passed-pawn score of fen, and of its flip, which must be its negation.
void expect_passers(const char* fen, int expected)
{
    EXPECT_EQ(term_of(fen, eval_passed_pawns), expected) << fen;
    const std::string flipped = flip_fen(fen);
    EXPECT_EQ(term_of(flipped.c_str(), eval_passed_pawns), -expected) << flipped;
}

}  // namespace

TEST(Scaling, BishopsRooksQueensAndMinors)
{
    struct Case {
        const char* fen;
        int in, out;
    } cases[] = {
        // Opposite bishops alone: beyond 145 the excess is kept, else a fifth.
        {"4k3/8/8/3b4/8/8/1PP5/2B1K3 w - - 0 1", 180, 64},
        {"4k3/8/8/3b4/8/8/1PP5/2B1K3 w - - 0 1", 120, 24},
        {"4k3/8/8/3b4/8/8/1PP5/2B1K3 w - - 0 1", -180, -64},
        // With a rook each: two fifths.
        {"r3k3/8/8/3b4/8/8/1PP5/2B1KR2 w - - 0 1", 100, 40},
        {"r3k3/8/8/3b4/8/8/1PP5/2B1KR2 w - - 0 1", 180, 180 - 87},
        {"r3k3/8/8/3b4/8/8/1PP5/2B1KR2 w - - 0 1", -180, -180 + 87},
        // Rook and pawn against rook: b6, king a8, rook f8 holds; d8 does not.
        {"k4r2/8/1P6/8/8/8/8/3RK3 w - - 0 1", 100, 20},
        {"k2r4/8/1P6/8/8/8/8/4KR2 w - - 0 1", 100, 100},
        // Rook and h-pawn against rook with the king in front of the pawn.
        {"7k/8/8/7P/8/8/r7/4K1R1 w - - 0 1", 100, 20},
        // Queens with balanced pawns and no passer: a quarter; one pawn more
        // still counts as balanced, two do not (no passer and no majority
        // file in either).
        {"4k3/5ppp/8/8/8/8/5PPP/3QK2q w - - 0 1", 100, 25},
        {"4k3/6pp/8/8/8/6P1/6PP/3QK2q w - - 0 1", 100, 25},
        {"4k3/6pp/8/8/6P1/6P1/6PP/3QK2q w - - 0 1", 100, 100},
        // A bishop up exactly, without pawns against one: -15 for the pawn,
        // less min(s / 2, 100), then halved (d = 402 is not above B).
        {"3qk3/p7/8/8/8/8/8/2B1K2Q w - - 0 1", 300, (300 - 15 - 100) / 2},
        // A rook up with one pawn: +21 - 15 per pawn, and a quarter of s (50
        // at most) less only against two pawns or more.
        {"4k3/p7/8/8/8/8/P7/4K2R w - - 0 1", 300, 306},
        {"4k3/pp6/8/8/8/8/P7/4K2R w - - 0 1", 300, 291 - 50},
        // Bishop against knight with pawns on both wings.
        {"4k3/pp3pp1/8/8/8/8/PP3PP1/2B1K1n1 w - - 0 1", 0, 24},
        {"4k1b1/pp3pp1/8/8/8/8/PP3PP1/2N1K3 w - - 0 1", 0, -24},
    };
    for (const Case& c : cases) {
        prepare(c.fen);
        EXPECT_EQ(eval_endgame_scaling(c.in), c.out) << c.fen << " " << c.in;
    }
}

TEST(KingStructure, CastlingRightsAndTheHFile)
{
    struct Case {
        const char* fen;
        int safety;
    } cases[] = {
        // The h-file mate pattern: rook and queen on the open h-file, h1 held
        // by the king alone.
        {"5k1r/5pp1/8/8/7q/8/5PP1/6K1 w - - 0 1", -450},
        // A king on e1 that has lost both castling rights, and one that keeps one.
        {"r3k3/pppq1ppp/8/8/8/8/PPPQ1PPP/R3K3 w - - 0 1", -18},
        {"r3k3/pppq1ppp/8/8/8/8/PPPQ1PPP/R3K3 w Q - 0 1", 0},
    };
    for (const Case& c : cases) {
        prepare(c.fen);
        white_king_safety = 0;
        eval_king_structure();
        EXPECT_EQ(white_king_safety, c.safety) << c.fen;
    }
}

// The king's square costs defence points in full while the opponent is in
// class 0 or 1, half of them in class 2 (e3: 6); the king in its zone adds 2.
TEST(KingStructure, SquareDefenceByTheOpponentsClass)
{
    struct Case {
        const char* fen;
        int defence;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/4K3/PP6/8 w kq - 0 1", 2 - 6},
        {"r1bqk1nr/pppppppp/8/8/8/4K3/PP6/8 w kq - 0 1", 2 - 6},
        {"r2qk2r/pppppppp/8/8/8/4K3/PP6/8 w kq - 0 1", 2 - 3},
    };
    for (const Case& c : cases) {
        prepare(c.fen);
        white_king_defence = 0;
        eval_king_structure();
        EXPECT_EQ(white_king_defence, c.defence) << c.fen;
    }
}

// A king on files c to f pays 22; on b or g nothing.
TEST(KingStructure, KingsInTheCentre)
{
    struct Case {
        const char* fen;
        int white, black;
    } cases[] = {
        {"5k2/8/8/8/8/8/8/2K5 w - - 0 1", -22, -22},
        {"6k1/8/8/8/8/8/8/1K6 w - - 0 1", 0, 0},
        {"2k5/8/8/8/8/8/8/6K1 w - - 0 1", 0, -22},
    };
    for (const Case& c : cases) {
        prepare(c.fen);
        white_king_safety = black_king_safety = 0;
        eval_central_kings();
        EXPECT_EQ(white_king_safety, c.white) << c.fen;
        EXPECT_EQ(black_king_safety, c.black) << c.fen;
    }
}

TEST(PassedPawns, UnstoppableAndRaces)
{
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        // Black has no pawns and nothing catches c5: 1005 + 36 at once.
        {"7k/8/8/2P5/8/8/8/K7 w - - 0 1", 1041},
        // With a black h-pawn the white king can catch, the race rule gives
        // White's unstoppable bonus on top of a quarter of the file values:
        // c5 is worth 47 + (30 >> 3) = 50, h7 3; Black's fastest passer needs
        // 6 moves, so U[3] + ((50 + 50 - 3) / 2) / 4 + 1005.
        {"7k/7p/8/2P5/8/6K1/8/8 w - - 0 1", 36 + 48 / 4 + 1005},
        // No passed pawns, no score.
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 0},
        // A pawn on the seventh stopped by the king on e8 (Black in class 3):
        // 150 - 54 for the stop, 4/5 in the square, 110/128 for the e-file,
        // -50 for the king in front: (96 * 4 / 5) * 110 / 128 - 50 = 15; the
        // file values come back as (max + sum) / 2.
        {"r3k3/4P3/8/8/8/8/8/R3K3 w - - 0 1", 15},
        // A queen in place of the rook is more than 350 up, but only a knight
        // or a bishop among the stronger side's pieces halves the passer.
        {"q3k3/4P3/8/8/8/8/8/R3K3 w - - 0 1", 15},
        {"rn2k3/4P3/8/8/8/8/8/R3K3 w - - 0 1", 15 / 2},
        // Bishops of opposite colours halve a6 (91 * 137 / 128 = 97) when the
        // black king is as near to a8 as the white one (five steps); one step
        // further it is not halved, and the white king, nearer to the pawn by
        // then, adds 60 >> 5.
        {"5k2/8/P6b/8/8/5K2/8/7B w - - 0 1", 97 / 2},
        {"6k1/8/P6b/8/8/5K2/8/7B w - - 0 1", 97 + (60 >> 5)},
    };
    for (const Case& c : cases)
        expect_passers(c.fen, c.score);
}

// A pawn beside or diagonally behind a passer adds half the support bonus
// (48 against a side whose pieces are rooks alone), halved again for a
// passer on rank 4 or lower. The c-pawn is no passer itself (the b-pawn),
// and moved one rank back it supports nothing.
TEST(PassedPawns, SupportShrinksFromTheFourthRankDown)
{
    struct Case {
        const char* with;
        const char* without;
        int support;
    } cases[] = {
        {"r6k/8/1p6/3P4/2P5/8/8/6KR w - - 0 1", "r6k/8/1p6/3P4/8/2P5/8/6KR w - - 0 1", 48 / 2},
        {"r6k/8/8/1p6/3P4/2P5/8/6KR w - - 0 1", "r6k/8/8/1p6/3P4/8/2P5/6KR w - - 0 1", 48 / 2 / 2},
    };
    for (const Case& c : cases) {
        prepare(c.with);
        const int with = eval_passed_pawns();
        prepare(c.without);
        EXPECT_EQ(with - eval_passed_pawns(), c.support) << c.with;
        prepare(flip_fen(c.with).c_str());
        const int flipped = eval_passed_pawns();
        prepare(flip_fen(c.without).c_str());
        EXPECT_EQ(flipped - eval_passed_pawns(), -c.support) << c.with;
    }
}

TEST(PassedPawns, KingInFrontEndsOnlyThePasserLoop)
{
    // The a5 pawn is blocked by its own king on a6 and the black king stands
    // far off: unstoppable with index 3 + 1, and the passer loop ends there.
    // The candidate e6 is still scored: e8 is free and the black king is
    // outside the square of e5, so it is unstoppable with index 2 + 1; its
    // value 47 + (30 >> (4 - 1)) = 50 is the only file value, x = 100, so the
    // score is 50 and the race gives U[3] + 50 / 4 + 1005.
    expect_passers("8/3p4/K3P3/P2P4/7k/8/8/8 w - - 0 1", 36 + 12 + 1005);
}

// Rooks and queens on the passer's file, everything else alike: the black
// knight on d7, guarded by its king, stops the walk at once, so the pieces
// on rank 1 or 8 change the passer's value by the file term alone (the one
// file value v comes back as (v + v) / 2).
TEST(PassedPawns, HeavyPiecesOnThePassersFile)
{
    auto passers = [](const char* fen) {
        prepare(fen);
        return eval_passed_pawns();
    };
    struct Case {
        const char* with;
        const char* without;
        int change;
    } cases[] = {
        {"8/2kn4/3P4/8/8/8/7K/3R3B w - - 0 1", "8/2kn4/3P4/8/8/8/7K/R6B w - - 0 1", 10},      // rook behind
        {"8/2kn4/3P4/8/8/8/7K/3Q3B w - - 0 1", "8/2kn4/3P4/8/8/8/7K/Q6B w - - 0 1", 10 / 2},  // queen behind
        // A black rook behind costs 20, but the value may not go below 0.
        {"8/2kn4/3P4/8/8/8/7K/R2r3B w - - 0 1", "8/2kn4/3P4/8/8/8/7K/R3r2B w - - 0 1", -16},
        {"3r4/2kn4/3P4/8/8/8/7K/R6B w - - 0 1", "4r3/2kn4/3P4/8/8/8/7K/R6B w - - 0 1", -10 / 2},  // in front
    };
    // The value itself: 91, the knight stops the walk at d7 (-42, class 3),
    // 49 * 4 / 5 = 39 in the square, 39 * 110 / 128 = 33 on the d-file, and
    // the king one step from d7 takes 34 >> 1.
    EXPECT_EQ(passers("8/2kn4/3P4/8/8/8/7K/R6B w - - 0 1"), 16);
    for (const Case& c : cases) {
        EXPECT_EQ(passers(c.with) - passers(c.without), c.change) << c.with;
        EXPECT_EQ(passers(flip_fen(c.with).c_str()) - passers(flip_fen(c.without).c_str()), -c.change) << c.with;
    }
}

// A seventh-rank pawn the black king stops from d8, Black in the last class
// with a knight: 150 - 54 when the pawn would be taken on e8, 96 * 4 / 5 = 76
// in the square, 76 * 110 / 128 = 65 on the e-file, the promotion loses the
// queen so the seventh-rank exits do not apply, the king one step from e8
// takes 50 >> 1, and the rook with the king on rank 8 beside the queening
// square adds 20.
TEST(PassedPawns, SeventhRankPawnWithARook)
{
    expect_passers("3k4/4P3/8/8/7n/8/8/R5K1 w - - 0 1", 65 - 25 + 20);
}

// d6 against a lone knight, the black king far off on h1 and the white king
// on a1. Walked from d8 down to d7 (and once more from d6 with Black to
// move), the knight's reach holds g5 but not a3; a3 comes in only with the
// extra step. The pawn is worth 91 * 110 / 128 = 78 on the d-file; when the
// knight cannot catch it, it is White's unstoppable passer (index 2) and the
// race gives U[2] + 78 / 4 + 753 (Black has a piece). When the knight is in
// time, the king 5 + 1 steps off adds 60 >> 5 = 1 and the pawnless-pieces
// rule halves it: (78 + 1) / 2 = 39.
TEST(PassedPawns, KnightRace)
{
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        {"8/8/3P4/6n1/8/8/8/K6k w - - 0 1", 39},
        {"8/8/3P4/8/8/n7/8/K6k w - - 0 1", 42 + 19 + 753},
        {"8/8/3P4/8/8/n7/8/K6k b - - 0 1", 39},
    };
    for (const Case& c : cases)
        expect_passers(c.fen, c.score);
}

// Both sides with an unstoppable passer, pawns only. The per-file values:
// b6 91 + (60 >> 4) = 94 with the king on a1, 91 + (60 >> 3) = 98 on a2;
// g3 91 + (60 >> 4) = 94 with the king on h8, 98 on h7; b5 47 + (30 >> 3)
// = 50 or 47 + (30 >> 2) = 54; b4 18 + (10 >> 2) = 20; g4 47 + (30 >> 3) = 50.
TEST(PassedPawns, RaceBetweenUnstoppablePassers)
{
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        // White first (b6 index 2 against g4 index 3), score (98 + 98 - 50) / 2
        // = 73: a queen on g1 would not check the king on a2, so
        // U[2] + 73 / 4 + 1005; with the king on a1 it would, and only U[2] is
        // added to (94 + 94 - 50) / 2.
        {"7k/8/1P6/8/6p1/8/K7/8 w - - 0 1", 42 + 18 + 1005},
        {"7k/8/1P6/8/6p1/8/8/K7 w - - 0 1", 42 + 69},
        // Black two moves ahead (g3 index 2 against b4 index 4): with the king
        // on h8 a queen on b8 checks it, so (20 - 94 - 94) / 2 = -84 less U[2];
        // on h7 it does not: -88 / 4 - U[2] - 1005.
        {"7k/8/8/8/1P6/6p1/8/K7 w - - 0 1", -84 - 42},
        {"8/7k/8/8/1P6/6p1/8/K7 w - - 0 1", -22 - 42 - 1005},
        // Equal (index 2 each), White to move: a queen on b8 would check the
        // king on h8: U[2] + 0 + 1005. With the king on h7 it would not, the
        // pawns are on different files, so the score (94 - 98 - 98) / 2 stays.
        {"7k/8/1P6/8/8/6p1/8/K7 w - - 0 1", 42 + 1005},
        {"8/7k/1P6/8/8/6p1/8/K7 w - - 0 1", -51},
        // Equal on one file with nothing between them: U[2] + 0 + 1005.
        {"8/7k/2P5/8/8/2p5/8/7K w - - 0 1", 42 + 1005},
        // Black one move ahead (b5 index 3 against g3 index 2): a queen on g1
        // would check the king on a1: -69 / 4 - U[2] - 1005; on a2 it would
        // not, the files differ, so the score (54 - 94 - 94) / 2 stays.
        {"7k/8/8/1P6/8/6p1/8/K7 w - - 0 1", -17 - 42 - 1005},
        {"7k/8/8/1P6/8/6p1/K7/8 w - - 0 1", -67},
        // Equal counts with Black to move: Black is a move nearer, and its
        // queen on g1 would check the king on a1.
        {"7k/8/1P6/8/8/6p1/8/K7 b - - 0 1", -42 - 1005},
        // Only White's passer is unstoppable; g3 is caught by the king on e1
        // (94 - (34 >> (2 - 1)) = 77 with White to move, 94 - (34 >> 2) = 86
        // with Black to move), but needs two moves like b6 (king on e1: 94).
        // White to move, it is not faster: U[2] + ((94 + 94 - 77) / 2) / 4 +
        // 1005. Black to move, it is: U[2] + (94 + 94 - 86) / 2.
        {"7k/8/1P6/8/8/6p1/8/4K3 w - - 0 1", 42 + 13 + 1005},
        {"7k/8/1P6/8/8/6p1/8/4K3 b - - 0 1", 42 + 51},
    };
    for (const Case& c : cases)
        expect_passers(c.fen, c.score);
}

TEST(PassedPawns, ConnectedPassers)
{
    // d5 and e5, Black with neither pieces nor passed pawns, candidates or
    // majorities (h7 is held by h6): 198 for the pair, not shifted since
    // White's pawns are faster than Black's none. d5: 47 + (30 >> 3) - (20 >>
    // 2) + 24 + 48 = 117 (the king on f7 inside the square, e5 beside it); e5:
    // 47 + 3 - (20 >> 1) + 72 = 112; the file values add (117 + 229) / 2.
    expect_passers("8/5k1p/7P/3PP3/8/8/8/3K4 w - - 0 1", 198 + 173);
    // d4 and e4 against a passed a5: four moves from queening is too slow
    // for the pair bonus. d4: 18 + (10 >> 0) - (8 >> 2) + 72 = 98, e4: 18 + 10
    // - (8 >> 1) + 72 = 96, a5: 18 + (10 >> 4) - (8 >> (3 - 1)) = 16:
    // (98 + 194 - 16) / 2.
    expect_passers("8/8/5k2/p7/3PP3/3K4/8/8 w - - 0 1", 138);
}

// A seventh-rank pawn stopped by the king on its queening square, a lone
// black knight far off: 150 - 54 for the stop, 96 * 4 / 5 = 76 in the
// square, 76 * 110 / 128 = 65 on the d-file; the rook can go to c8 beside the
// king, guarded by the pawn: +79; the king in front takes 50 >> 0.
TEST(PassedPawns, RookBesideTheKingOnTheQueeningSquare)
{
    expect_passers("3k4/3P4/8/8/8/8/7n/2R3K1 w - - 0 1", 65 + 79 - 50);
}
