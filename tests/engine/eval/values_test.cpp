// Values the evaluation's rules give directly, on small positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "engine/board/board.h"
#include "engine/control/settings.h"
#include "engine/eval/eval.h"
#include "engine/eval/values.h"
#include "eval_support.h"

namespace {

int eval_of(const char* fen)
{
    set_position(fen);
    return fresh_evaluate();
}

int material_of(const char* fen)
{
    set_position(fen);
    return eval_material();
}

int can_win_of(const char* fen)
{
    set_position(fen);
    return can_win();
}

}  // namespace

TEST(Evaluate, ScoresFromTheSideToMoveWithTheClamps)
{
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        // Every term cancels in the start position but the tempo (9), which
        // is moved one point away from 0.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 10},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 10},
        // Stalemate: the full evaluation gives exactly 0, returned as 2.
        {"4k3/8/8/p7/P7/8/5q2/7K w - - 0 1", 2},
        {"7k/5Q2/8/p7/P7/8/8/4K3 b - - 0 1", 2},
        // Neither side can win: the material decides between +1, 0 and -1.
        {"8/8/8/4k3/8/8/8/2NNK3 w - - 0 1", 1},
        {"8/8/8/4k3/8/8/8/2NNK3 b - - 0 1", -1},
        {"8/8/8/4k3/8/8/8/2B1K3 w - - 0 1", 0},
        // Rook against bishop: only White can win, and its plus of 1 clamps to 0.
        {"8/8/8/3bk3/8/8/8/3RK3 w - - 0 1", 0},
        {"8/8/8/3bk3/8/8/8/3RK3 b - - 0 1", 0},
        // Bare king: material, the corner value and the king distance.
        {"k7/8/2K5/8/8/8/8/7Q w - - 0 1", 1356},
        {"k7/8/8/8/4K3/8/8/7Q w - - 0 1", 1326},
        {"k7/8/2K5/8/8/8/8/7Q b - - 0 1", -1356},
        {"k7/8/8/8/4K3/8/8/7Q b - - 0 1", -1326},
        // Bishop and knight drive to the corner of the bishop's colour.
        {"8/8/8/8/8/2N2K2/8/5B1k w - - 0 1", 902},
        // A boxed bare king scores 0 whoever can win.
        {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval_of(c.fen), c.score) << c.fen;
}

// King and c5 against the king, every term worked out. Quick: 100 for the
// pawn, + 100 / (8 - 3) for a pawn against no pieces, + 3 for a side without
// minors, -12 for the isolated c-pawn, king squares -19 (a1) and, for Black,
// -21 (h8) or 12 (d7). Full: the pawn's square 1 and a free pawn 6; the king
// mobility -2 each unless a king has four flight squares or more (then 0);
// the kings and c5 undefended (-2 + 1); the scaling of a pawn ending adds a
// quarter of the pawn's 100 and 64 - 24 for the squares of the passers.
TEST(Evaluate, UnstoppablePasserOutweighsMaterial)
{
    // Nothing catches c5: 1041, and the opposition (+5) for the side not to
    // move; Black to move, the score is turned round and 1 away from 0.
    const int quick = 100 + 20 + 3 - 12 - 19 + 21;
    EXPECT_EQ(eval_of("7k/8/8/2P5/8/8/8/K7 w - - 0 1"), quick + 1 + 6 + 5 - 1 + 1041 + 25 + 40 + 1);
    EXPECT_EQ(eval_of("7k/8/8/2P5/8/8/8/K7 b - - 0 1"), -(quick + 1 + 6 - 5 - 1 + 1041 + 25 + 40 + 1));
    // The king on d7 is inside the square: the pawn counts 47 for its rank.
    // The king on d7 also makes c6 a losing step for the weak pawn (-8) and
    // stands nearer to c5 than the king on a1 by more than one step (-9).
    EXPECT_EQ(eval_of("8/3k4/8/2P5/8/8/8/K7 w - - 0 1"),
              100 + 20 + 3 - 12 - 19 - 12 + 1 + 6 - 8 - 9 + 5 - 2 - 1 + 47 + 25 + 40 + 1);
}

TEST(Evaluate, CacheHitGivesTheSameScoreAndPinSets)
{
    // The bishop pins the knight, the rook stands behind a discovering pawn.
    set_position("4k3/8/2n5/1B6/8/8/4P3/4RK2 w - - 0 1");
    const int first = fresh_evaluate();
    const uint64_t p = pinned, pr = pinners, d = discoverers;
    EXPECT_NE(p, 0u);
    const int count = eval_count;
    EXPECT_EQ(evaluate(), first);
    EXPECT_EQ(eval_count, count);
    EXPECT_EQ(pinned, p);
    EXPECT_EQ(pinners, pr);
    EXPECT_EQ(discoverers, d);
}

TEST(Evaluate, SidesToMoveUseTheirOwnCacheEntries)
{
    set_position("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    fresh_evaluate();
    const uint32_t slot = (uint32_t(hash_key) + 1) & 0xFFFF;
    EXPECT_EQ(eval_cache[slot].key, hash_key);
    EXPECT_EQ(eval_cache[(slot - 1) & 0xFFFF].flags, 0u);
    side = -1;
    xside = 1;
    evaluate();
    EXPECT_EQ(eval_cache[(slot - 1) & 0xFFFF].key, hash_key);
}

TEST(Evaluate, PawnTableHitEqualsAFreshBuild)
{
    set_position("r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7");
    const int fresh = fresh_evaluate();
    const PawnEntry built = *pawn_entry_ptr;
    const int hits = pawn_hits;
    clear_eval_cache();
    EXPECT_EQ(evaluate(), fresh);
    EXPECT_EQ(pawn_hits, hits + 1);
    EXPECT_EQ(pawn_entry_ptr->score, built.score);
    EXPECT_EQ(pawn_entry_ptr->shelter_white, built.shelter_white);
    EXPECT_EQ(pawn_entry_ptr->passer_squares_white, built.passer_squares_white);
    EXPECT_EQ(pawn_entry_ptr->weak_pawns, built.weak_pawns);
}

TEST(Evaluate, TrappedBishopsCost130Each)
{
    // Black has only pawns and White only bishops: both classes are 3, so
    // the quick score is material, structure, king squares and the traps.
    set_position("6k1/B6B/1p4p1/8/8/8/8/6K1 w - - 0 1");
    const int quick = eval_quick();
    const int rest = material_score + pawn_entry_ptr->score + king_pst[black_phase][white_king_sq] -
                     king_pst[white_phase][black_king_sq ^ 56];
    EXPECT_EQ(quick - rest, -260);
}

TEST(Material, TradeRules)
{
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 635},
        {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", 1},  // not enough to win without pawns
        // Knight and pawns against pawns: the extra piece weighs 399, the
        // side without minors pays its class per enemy pawn (3 * 2).
        {"4k3/pp6/8/8/8/8/PP6/N3K3 w - - 0 1", 405},
        // A rook shut in by its own king.
        {"4k3/8/8/8/8/8/8/6KR w - - 0 1", 635 - 28},
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", 635},
        // Queen against rook and knight: +7 for the queen, -10 for the knight side.
        {"3rk3/8/8/8/8/8/3n4/3QK3 w - - 0 1", 1255 - 635 - 399 + 7 - 10},
        // Two knights for a rook with queens on: T = 3 + 4 = 7 major units,
        // +25 for the side with the minors.
        {"r2qk2r/8/8/8/8/8/8/1N1QKN1R w - - 0 1", 1255 + 635 + 2 * 399 - 1255 - 2 * 635 + 25},
        // A single pawn in a balanced minor-piece ending: the plus shrinks
        // with the ranks the pawn has left to go.
        {"4k3/1P6/8/8/8/3b4/8/2B1K3 w - - 0 1", (100 + 88 / 5) * 1 / 8},
        {"4k3/8/8/8/8/3b4/1P6/2B1K3 w - - 0 1", (100 + 88 / 5) * 6 / 8},
        // Pawns against a lone rook.
        // Pawns against a lone rook, beside the class term of a side
        // without minors (3 per enemy pawn).
        {"4k3/8/8/8/8/8/PPP5/r3K3 w - - 0 1", 300 - 635 + 30 * 1 + 3 * 3},
        {"4k3/8/8/8/8/8/PPPPP3/r3K3 w - - 0 1", 500 - 635 + 30 * 3 + 3 * 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(material_of(c.fen), c.score) << c.fen;
}

TEST(Material, QueenAgainstTwoRooksDependsOnTheClass)
{
    // Both sides in class 1: the queen side gets +20.
    EXPECT_EQ(material_of("rrrrk1bn/8/8/8/8/8/8/RRQBNK2 w - - 0 1"), 3326 - 3341 + 20);
    // Once a side is in the last class the queen side gets -20 (the lone
    // queen is class 3 too: 3 per enemy pawn each way).
    EXPECT_EQ(material_of("rr2k3/p7/8/8/8/8/P7/1Q2K3 w - - 0 1"), 1255 - 2 * 635 - 20 - 3 + 3);
    // One side in it is enough: the rooks are, the queen with its knight is
    // not (Black, without minors, pays its class 3 for the white pawn).
    EXPECT_EQ(material_of("rr2k3/p7/8/8/8/8/P7/1Q2KN2 w - - 0 1"), 1255 + 399 - 2 * 635 - 20 + 3);
}

// The value settings scale the current entry of both tables, so lines
// compound; a bishop that ties the knight is raised by one afterwards.
TEST(Material, ValueSettingsScaleBothTables)
{
    int32_t pv[7], sv[7];
    std::copy(piece_value, piece_value + 7, pv);
    std::copy(see_value, see_value + 7, sv);
    auto restore = [&] {
        std::copy(pv, pv + 7, piece_value);
        std::copy(sv, sv + 7, see_value);
    };
    // Two lines of 50 for the knight: 399 -> 199 -> 99.
    scale_piece_value(2, 50);
    scale_piece_value(2, 50);
    part_bishop_from_knight();
    EXPECT_EQ(piece_value[2], 99);
    EXPECT_EQ(see_value[2], 99);
    EXPECT_EQ(piece_value[3], 402);
    restore();
    // 99 percent of the bishop: 397, no tie.
    scale_piece_value(3, 99);
    part_bishop_from_knight();
    EXPECT_EQ(piece_value[3], 397);
    EXPECT_EQ(see_value[3], 397);
    restore();
    // The knight at 101 percent ties the bishop at 402, which becomes 403.
    scale_piece_value(2, 101);
    part_bishop_from_knight();
    EXPECT_EQ(piece_value[2], 402);
    EXPECT_EQ(piece_value[3], 403);
    EXPECT_EQ(see_value[3], 403);
    EXPECT_EQ(see_value[6], 9999);
    restore();
    // Negative counts as 0; a huge percentage is held to the 32-bit range.
    scale_piece_value(4, -10);
    scale_piece_value(5, 2000000000);
    EXPECT_EQ(piece_value[4], 0);
    EXPECT_EQ(see_value[4], 0);
    EXPECT_EQ(piece_value[5], INT32_MAX);
    restore();
    // Queen at 50: the bare-king score is material 627 + corner 100 + 1.
    scale_piece_value(5, 50);
    EXPECT_EQ(piece_value[5], 627);
    EXPECT_EQ(eval_of("k7/8/2K5/8/8/8/8/7Q w - - 0 1"), 627 + 100 + 1);
    restore();
    EXPECT_EQ(eval_of("k7/8/2K5/8/8/8/8/7Q w - - 0 1"), 1356);
}

TEST(Recognisers, WhoCanStillWin)
{
    struct Case {
        const char* fen;
        int bits;
    } cases[] = {
        {"8/8/8/4k3/8/8/8/2NNK3 w - - 0 1", 0},
        {"8/8/8/4k3/8/8/8/2BNK3 w - - 0 1", 1},
        {"8/8/8/3bk3/8/8/8/3RK3 w - - 0 1", 1},
        // Queen against the rook pawn on a2 with the defending king in the corner.
        {"8/8/4K3/7Q/8/8/p7/k7 w - - 0 1", 0},
        {"8/8/8/7Q/8/8/p7/k3K3 w - - 0 1", 3},
        // King and h-pawn against a king in the corner.
        {"7k/8/8/8/8/8/7P/K7 w - - 0 1", 0},
        // h4 needs four moves: a king four steps from h8 catches it, five do
        // not.
        {"3k4/8/8/8/7P/8/8/K7 w - - 0 1", 0},
        {"2k5/8/8/8/7P/8/8/K7 w - - 0 1", 1},
        // A king in front of e4 as near to it as White's king: held.
        {"8/8/4k1K1/8/4P3/8/8/8 w - - 0 1", 0},
        // The white king behind its pawn, the black king beside the path:
        // held when it is less than three steps further from e4.
        {"8/3k4/8/8/4P3/4K3/8/8 w - - 0 1", 0},
        {"3k4/8/8/8/4P3/4K3/8/8 w - - 0 1", 1},
        // Bishop of the wrong colour with the a-pawn.
        {"k7/8/8/8/P7/8/1B6/K7 w - - 0 1", 0},
        {"k7/8/8/8/P7/1B6/8/K7 w - - 0 1", 1},
        // The knight stops the lone pawn.
        {"7k/8/8/8/8/1N6/p7/4K3 w - - 0 1", 0},
        // With the defending king no nearer the corner, the knight must reach
        // the pawn's path before the corner: here it cannot.
        {"8/8/8/8/4k3/8/p7/2N1K3 w - - 0 1", 2},
        // Wrong bishop with the a-pawn, black king two steps from a8: a black
        // b-pawn ahead of the a-pawn ends the rook-pawn rules, and the bishop
        // does not reach the b-pawn's path, so both may still win. The same
        // without a piece, and on the h-file with the light bishop.
        {"8/8/2k5/1p6/P7/4B3/8/4K3 w - - 0 1", 3},
        {"8/8/1pk5/8/P2K4/8/8/8 w - - 0 1", 3},
        {"8/8/5k2/6p1/7P/3B4/8/3K4 w - - 0 1", 3},
        // The b-pawn behind the a-pawn does not count. The black king wins
        // the race to the corner: its steps to a8, one more when White is
        // to move, t = 2 + 1, are no more than the pawn's d(a4, a8) = 4 and
        // fewer than White's king's d(wk, a8); so White cannot win.
        {"8/8/2k5/8/P7/1p6/8/5K2 w - - 0 1", 2},
        // Bishop on a7 shut in by b6: the corner; the king on c6 or c8 holds
        // unless White's king is next to a6 or c8 (c6) and White is to move.
        {"k7/B7/1P6/8/8/8/8/6K1 w - - 0 1", 0},
        {"8/B7/1Pk5/8/8/8/8/6K1 b - - 0 1", 0},
        {"8/B7/1Pk5/8/8/8/8/6K1 w - - 0 1", 0},
        {"8/B7/1Pk5/K7/8/8/8/8 w - - 0 1", 1},
        {"2k5/B7/1P6/8/8/8/8/6K1 w - - 0 1", 0},
        {"2k5/B7/1P6/3K4/8/8/8/8 w - - 0 1", 1},
        {"7k/7B/6P1/8/8/8/8/K7 w - - 0 1", 0},
        // Knight and a7-pawn: king a8 with the black king on c8 and a light
        // knight (White to move) or c7 (Black to move); a6 against a7 and b8
        // (Black's blocked a-pawn cannot win either: White's king wins the
        // race to a1).
        {"k7/P7/8/8/8/8/8/2N1K3 w - - 0 1", 0},
        {"K1k5/P7/8/8/8/8/8/3N4 w - - 0 1", 0},
        {"K1k5/P7/8/8/8/8/8/4N3 w - - 0 1", 1},
        {"K7/P1k5/8/8/8/8/8/3N4 b - - 0 1", 0},
        {"1k6/p7/P7/8/8/8/8/3NK3 w - - 0 1", 0},
        // Wrong rook pawn, step by step. A black a4 pawn ahead of a2 with
        // k + 1 = 5 below d(c6, a4) + 4 = 6 (the race to the corner alone
        // would not hold it).
        {"8/8/2K5/4k3/p7/8/P7/8 w - - 0 1", 2},
        // The bishop on the b8 diagonal, the pawn no slower than the king to
        // b7 and White's king near b5: nothing more, though the black king
        // would win the race to the corner.
        {"8/8/8/8/8/4k3/P6B/3K4 w - - 0 1", 1},
        // The king next to a6 (a light square): held with Black to move only.
        {"8/8/P7/1k6/8/8/8/2B4K b - - 0 1", 0},
        {"8/8/P7/1k6/8/8/8/2B4K w - - 0 1", 1},
        // The black king wins the race to the corner (t = 2 <= d(a6, a8))
        // unless the bishop stands on d8 with the king on c6.
        {"8/8/P1k5/8/8/8/8/2B4K b - - 0 1", 0},
        {"3B4/8/P1k5/8/8/8/8/7K b - - 0 1", 1},
        // Pawnless: bishop and knight against a bishop, and rook and knight
        // against a rook, are held with the king off the rim.
        {"8/8/2b5/3k4/8/8/8/1BN1K3 w - - 0 1", 0},
        {"8/8/2b5/8/8/8/8/1BNkK3 w - - 0 1", 1},
        {"7r/8/8/3k4/8/8/8/RN2K3 w - - 0 1", 2},
        {"7r/8/8/k7/8/8/8/RN2K3 w - - 0 1", 3},
        // Three minors against a bishop and a knight: one more is not enough.
        {"8/8/2bn4/3k4/8/8/8/1BBNK3 w - - 0 1", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(can_win_of(c.fen), c.bits) << c.fen;
    // Mirrored by colour, the bits swap.
    for (const Case& c : cases) {
        const std::string flipped = flip_fen(c.fen);
        const int swapped = ((c.bits & 1) << 1) | ((c.bits & 2) >> 1);
        EXPECT_EQ(can_win_of(flipped.c_str()), swapped) << flipped;
    }
}

TEST(PawnStructure, StructureScores)
{
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        // c2 behind c3 on the next square: +8; both isolated: -12 each.
        {"4k3/8/8/8/8/2P5/2P5/4K3 w - - 0 1", 8 - 24},
        {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", -15},
        // Backward on d3 with no enemy pawn in front: counted twice.
        {"4k3/8/8/8/2P1P3/3P4/8/4K3 w - - 0 1", -24},
        // Doubled on d4 with d6 in front: rank index 4 - 9.
        {"4k3/8/3P4/8/3P4/8/8/4K3 w - - 0 1", -5 - 30},
        // On rank 3, the last rank that pays: -4.
        {"4k3/8/8/3P4/8/3P4/8/4K3 w - - 0 1", -4 - 30},
    };
    for (const Case& c : cases) {
        set_position(c.fen);
        clear_pawn_table();
        EXPECT_EQ(eval_pawns(), c.score) << c.fen;
        const std::string flipped = flip_fen(c.fen);
        set_position(flipped.c_str());
        clear_pawn_table();
        EXPECT_EQ(eval_pawns(), -c.score) << flipped;
    }
}

TEST(PawnStructure, EmptyBoardEntry)
{
    set_position("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    clear_pawn_table();
    EXPECT_EQ(eval_pawns(), 0);
    EXPECT_EQ(pawn_entry_ptr->open_files, 255);
    EXPECT_EQ(pawn_entry_ptr->passer_squares_white, ~uint64_t(0));
    EXPECT_EQ(pawn_entry_ptr->passer_squares_black, ~uint64_t(0));
    EXPECT_EQ(pawn_entry_ptr->passed_files_white | pawn_entry_ptr->doubled_files_black, 0);
}

TEST(PawnStructure, OutsidePasser)
{
    set_position("4k3/6pp/8/P7/8/8/6PP/4K3 w - - 0 1");
    clear_pawn_table();
    eval_pawns();
    EXPECT_EQ(pawn_entry_ptr->outside_passers, 1);
    set_position("4k3/8/8/P7/8/8/2PP4/4K3 w - - 0 1");
    clear_pawn_table();
    eval_pawns();
    EXPECT_EQ(pawn_entry_ptr->outside_passers, 0);
}

TEST(Shelter, FileValues)
{
    struct Case {
        const char* fen;
        int white;
    } cases[] = {
        {"6k1/8/8/8/8/8/5PPP/6K1 w - - 0 1", -35},
        // A storm pawn on g3 that bites into f2 and h2.
        {"6k1/8/8/8/8/6p1/5PPP/6K1 w - - 0 1", -7 - 14 - 5},
        // Storm pawns three (g4) and four (g5) ahead of g1 with nothing of
        // ours in between: 5 - 7 and 5 - 3 on the g-file.
        {"6k1/8/8/8/6p1/8/5PPP/6K1 w - - 0 1", -7 - 14 + 5 - 7},
        {"6k1/8/8/6p1/8/8/5PPP/6K1 w - - 0 1", -7 - 14 + 5 - 3},
        // A king on g5 is past every storm: own-pawn base - 19 on each file.
        {"6k1/8/8/6K1/8/8/8/8 w - - 0 1", (-25 - 19) / 2 + 2 * (-25 - 19)},
        // A king on e1: c counts 2 + 2 on the d-file, 3 + 2 on the e-file and
        // 1 on the f-file (f7 without our pawn in front of it), so -128. With
        // the short castling right it goes halfway to the king's wing, whose
        // f2, g2 and h2 are 5 each (f7 is too far off): 5 / 2 + 5 + 5 = 12.
        {"4k2r/5ppp/8/8/8/8/5PPP/4K2R w - - 0 1", -128},
        {"4k2r/5ppp/8/8/8/8/5PPP/4K2R w Kk - 0 1", -128 + (12 + 128) / 2},
        // An isolated d2 beside the king on e1: -21, and c = 2 + 3 + 2 for
        // White's files and 2 on each file without a black pawn: -144.
        {"4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", -21 - 144},
        // A king on h2 with a black pawn on h3 in front of it: f2 and g2 are
        // 5 - 19 each (no black pawn on their files), h has no own pawn (-25)
        // and no storm pawn two to four ahead; -14 / 2 - 25 - 14, and +16.
        {"6k1/8/8/8/8/7p/5PPK/8 w - - 0 1", -7 - 25 - 14 + 16},
    };
    for (const Case& c : cases) {
        set_position(c.fen);
        clear_pawn_table();
        eval_pawns();
        EXPECT_EQ(pawn_entry_ptr->shelter_white, c.white) << c.fen;
    }
}

// A large "pawnshield" must scale a wrecked shelter further down, not wrap it
// round into a bonus.
TEST(Shelter, LargePawnshieldDoesNotWrap)
{
    // A king in the centre without pawns or castling rights: -160.
    const char* wrecked = "4k3/8/8/8/8/8/8/4K3 w - - 0 1";
    set_position(wrecked);
    clear_pawn_table();
    eval_pawns();
    const int raw = pawn_entry_ptr->shelter_white;
    ASSERT_LT(raw, -147);
    const int saved = pawnshield;
    for (int percent : {0, 150, 200, 1000}) {
        pawnshield = percent;
        clear_pawn_table();
        eval_pawns();
        EXPECT_EQ(pawn_entry_ptr->shelter_white, raw * percent / 100) << percent;
    }
    pawnshield = saved;
}

TEST(Squares, AttackBalanceAndSwapOff)
{
    set_position("4k3/8/3p4/8/3P4/5N2/8/4K3 w - - 0 1");
    EXPECT_EQ(attack_balance(28), 1);  // e5
    // Doubled rooks count through each other; a man in front blocks both.
    set_position("4k3/8/8/8/8/8/4R3/4RK2 w - - 0 1");
    EXPECT_EQ(attack_balance(28), 2);
    set_position("4k3/8/8/8/4n3/8/4R3/4RK2 w - - 0 1");
    EXPECT_EQ(attack_balance(28), 0);

    // A black knight on e5 attacked by a pawn and defended by a pawn.
    set_position("4k3/8/3p4/4n3/3P4/8/8/4K3 w - - 0 1");
    EXPECT_EQ(swap_off(28), -299);
    // A white rook attacked by a queen and defended by a pawn.
    set_position("3qk3/8/8/8/8/3R4/2P5/4K3 w - - 0 1");
    EXPECT_EQ(swap_off(43), 0);  // d3
    set_position("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(swap_off(28), 0);
}

TEST(Squares, UnsafeSquares)
{
    // A white knight attacked by a pawn and defended by a pawn is unsafe.
    set_position("4k3/8/3p4/4N3/3P4/8/8/4K3 w - - 0 1");
    EXPECT_EQ(unsafe_for_white(28), 1);
    // An empty square held equally by pawns is safe, and stays empty.
    set_position("4k3/8/3p4/8/3P4/8/8/4K3 w - - 0 1");
    EXPECT_EQ(unsafe_for_white(28), 0);
    EXPECT_EQ(board[28], 0);
}

TEST(Squares, HighestBitAndOpposition)
{
    set_position("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(msb64(1), 0);
    EXPECT_EQ(msb64(uint64_t(1) << 63), 63);
    EXPECT_EQ(msb64(0), 0);
    EXPECT_EQ(msb64(uint64_t(1) << 40 | 5), 40);
    set_position("8/8/4k3/8/4K3/8/8/8 b - - 0 1");
    EXPECT_EQ(white_has_opposition(), 1);
    set_position("8/8/4k3/8/4K3/8/8/8 w - - 0 1");
    EXPECT_EQ(white_has_opposition(), 0);
    // Both sides may hold "the opposition" at once: kings e1 and e5, White
    // to move, four ranks apart on one file.
    set_position("8/8/8/4k3/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(white_has_opposition(), 1);
    EXPECT_EQ(black_has_opposition(), 1);
    // Two ranks apart with White to move on different files: only when the
    // files are next to each other.
    set_position("8/8/5k2/8/4K3/8/8/8 w - - 0 1");
    EXPECT_EQ(white_has_opposition(), 1);
    set_position("8/8/6k1/8/4K3/8/8/8 w - - 0 1");
    EXPECT_EQ(white_has_opposition(), 0);
}

// Set-ups the reader accepts but play never reaches must not index the
// tables with a missing king or a back-rank pawn.
TEST(Robustness, FaultySetUpsAreScoredByMaterial)
{
    for (const char* fen : {"8/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/8 b - - 0 1",
                            "P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/p3K3 b - - 0 1"}) {
        set_position(fen);
        const int t = eval_material() * side;
        EXPECT_EQ(fresh_evaluate(), t == 0 ? 2 : t > 0 ? t + 1 : t - 1) << fen;
        EXPECT_EQ(eval_quick(), eval_material()) << fen;
    }
}

// The majority term's rank index can run past either end of the board; such
// an index gives no bonus.
TEST(Robustness, MajorityIndexOutsideTheBoard)
{
    auto without_majorities = [](int32_t (*term)(), uint8_t& files) {
        const int with = term();
        files = 0;
        return std::make_pair(with, term());
    };
    set_position("7k/P7/8/8/1p6/1PP5/8/K7 w - - 0 1");
    const int w = fresh_evaluate();
    ASSERT_NE(pawn_entry_ptr->majority_files_white, 0);
    const auto white = without_majorities(eval_white_pawns, pawn_entry_ptr->majority_files_white);
    EXPECT_EQ(white.first, white.second);
    set_position("k7/8/1pp5/1P6/8/8/p7/7K b - - 0 1");
    EXPECT_EQ(fresh_evaluate(), w);
    ASSERT_NE(pawn_entry_ptr->majority_files_black, 0);
    const auto black = without_majorities(eval_black_pawns, pawn_entry_ptr->majority_files_black);
    EXPECT_EQ(black.first, black.second);
}

// "weakpawns" scales the weak-pawn sum alone, "kingsafety" the king-safety
// difference alone; a huge percentage must not overflow.
TEST(Settings, PercentagesScaleTheirTermsOnly)
{
    const int ks = kingsafety, wp = weakpawns;
    // Isolated and backward pawns on both sides, kings on opposite wings.
    const char* fen = "1k1r3r/pp3ppp/2p5/3p4/3P4/2P1P3/P4PPP/R4RK1 w - - 0 1";
    auto white_pawn_terms = [&](int percent) {
        weakpawns = percent;
        set_position(fen);
        fresh_evaluate();
        return eval_white_pawns();
    };
    const int w0 = white_pawn_terms(0), w100 = white_pawn_terms(100), w200 = white_pawn_terms(200);
    EXPECT_NE(w100, w0);
    EXPECT_EQ(w200 - w100, w100 - w0);
    weakpawns = wp;

    // With every percentage at 0 or huge, the start position still scores
    // only the tempo.
    for (int percent : {0, 2000000000}) {
        kingsafety = weakpawns = percent;
        set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        EXPECT_EQ(fresh_evaluate(), 10) << percent;
    }

    // With queens on, no scaling rule applies: the full score at 100 exceeds
    // the one at 0 by exactly the king-safety difference and the two sides'
    // weak-pawn sums.
    const char* queens = "1kqr3r/pp3ppp/2p5/3p4/3P4/2P1P3/P4PPP/R2Q1RK1 w - - 0 1";
    struct Run {
        int full, safety, white_pawns, black_pawns;
    };
    auto run = [&](int percent) {
        kingsafety = weakpawns = percent;
        set_position(queens);
        clear_eval_cache();
        clear_pawn_table();
        pinned = pinners = discoverers = 0;
        Run r{};
        r.full = eval_full(eval_quick());
        r.safety = white_king_safety - black_king_safety;
        r.white_pawns = eval_white_pawns();
        r.black_pawns = eval_black_pawns();
        return r;
    };
    const Run at0 = run(0), at100 = run(100);
    EXPECT_NE(at100.safety, 0);
    EXPECT_NE(at100.white_pawns - at0.white_pawns, 0);
    EXPECT_EQ(at100.full - at0.full, at100.safety + (at100.white_pawns - at0.white_pawns) -
                                         (at100.black_pawns - at0.black_pawns));
    kingsafety = ks;
    weakpawns = wp;
}
