// The threshold form of the exchange evaluation against the exact value, on
// every from-to pair of many positions and at every threshold near the value.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "board_support.h"
#include "engine/board/see.h"
#include "engine/eval/values.h"

namespace {

const char* const start_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1",
    "r3kn1r/pp2bpp1/2p1bn1p/q2p4/3P3B/2NBP2P/PPQ1NPP1/1K1R3R w kq - 0 1",
    "2kr2nr/ppp2ppp/2b1pq2/8/1b1PP3/2NBBPP1/PP5P/R2QK2R b KQ - 0 1",
    "r1bqr1kb/pp5p/4ppp1/2pPP3/2P2P2/8/P2QB1PP/1RB1K2R w K - 0 1",
    "r3rbk1/1bqn1ppp/pp1ppn2/8/2PNP3/2N1BP2/PP1Q2PP/2RR1BK1 w - - 0 1",
    "r2qr1k1/pp3pbp/n5p1/2pP1b2/2Q1nB2/2N2N2/PP2BPPP/3R1RK1 w - - 0 1",
    // Batteries on files and diagonals, both colours stacked on one square.
    "3qk3/3r4/3r4/1b1p1b2/2B1B3/3N4/3R4/3QK3 w - - 0 1",
    "q3k2b/1b4r1/2n2n2/3pp3/3PP3/2N2N2/1B4R1/Q3K2B w - - 0 1",
    // Kings next to the contested squares; men pinned against them.
    "8/3k4/3p4/2K1P3/8/8/8/8 w - - 0 1",
    "4r3/8/4k3/3pp3/3PP3/4K3/8/4R3 b - - 0 1",
    "3r3k/3n4/8/3B4/8/3Q4/8/3K4 w - - 0 1",
    // Pawns one step from promotion, captures onto the last ranks.
    "r1n1k2r/1P4P1/8/8/8/8/1p4p1/R1N1K2R w - - 0 1",
    "1q2r1k1/P1P5/8/8/8/8/p1p5/1Q2R1K1 b - - 0 1",
};

// Thresholds the callers use and a spread around them.
const int32_t fixed_thresholds[] = {-2000, -1255, -635, -400, -300, -100, -51, -50, -49, -20,
                                    -19,   -1,    0,    1,    50,   99,   100,  101, 300,  1000};

struct Tally {
    long pairs = 0;
    long mismatches = 0;
};

void compare_all_pairs(Tally& tally)
{
    for (int from = 0; from < 64; from++) {
        const int mover = board[from];
        if (mover == 0)
            continue;
        for (int to = 0; to < 64; to++) {
            if (to == from || (board[to] != 0 && (board[to] > 0) == (mover > 0)))
                continue;
            const int32_t exact = see_capture(from, to, 0);
            tally.pairs++;
            auto check = [&](int32_t t) {
                if (see_at_least(from, to, t) != (exact >= t)) {
                    if (tally.mismatches++ < 10)
                        ADD_FAILURE() << board_to_fen() << " " << from << "-" << to
                                      << " exact " << exact << " threshold " << t;
                }
            };
            for (int32_t t : fixed_thresholds)
                check(t);
            for (int32_t d = -1; d <= 1; d++)
                check(exact + d);
        }
    }
}

// Plays random legal moves from each start position, comparing at every ply.
Tally random_walks(unsigned seed, int walks, int plies)
{
    std::mt19937 rng(seed);
    Tally tally;
    for (const char* fen : start_positions) {
        for (int w = 0; w < walks; w++) {
            set_position(fen);
            for (int p = 0; p < plies; p++) {
                compare_all_pairs(tally);
                gen_moves();
                std::vector<EngineMove> moves;
                for (int i = first_move[ply]; i < first_move[ply + 1]; i++)
                    moves.push_back(move_stack[i].move);
                std::shuffle(moves.begin(), moves.end(), rng);
                bool moved = false;
                for (EngineMove m : moves)
                    if ((moved = makemove(m)))
                        break;
                if (!moved)
                    break;
            }
            while (ply > 0)
                takeback();
        }
    }
    return tally;
}

TEST(SeeThreshold, AgreesWithTheExactValueAlongRandomGames)
{
    const Tally tally = random_walks(26, 6, 40);
    EXPECT_EQ(tally.mismatches, 0);
    EXPECT_GT(tally.pairs, 500000);
}

// Other piece values (the values are settings): the early answers must come
// from the values, not from their usual order.
TEST(SeeThreshold, AgreesUnderOtherPieceValues)
{
    const std::vector<int32_t> saved(see_value, see_value + 7);
    const int32_t variants[][7] = {
        {0, 100, 325, 325, 500, 975, 9999},
        {0, 90, 450, 300, 480, 1600, 9999},
        {0, 1, 3, 3, 5, 9, 100},
        // Minor pieces worth less than two pawns: a pawn guarded by a pawn
        // may then be worth taking with one.
        {0, 100, 150, 190, 500, 975, 9999},
    };
    for (const auto& values : variants) {
        std::copy(values, values + 7, see_value);
        const Tally tally = random_walks(7, 1, 30);
        EXPECT_EQ(tally.mismatches, 0) << values[1] << " " << values[2];
    }
    std::copy(saved.begin(), saved.end(), see_value);
}

}  // namespace
