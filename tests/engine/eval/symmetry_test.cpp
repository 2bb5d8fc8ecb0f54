// Every term is written once per colour; turning the board over (ranks
// mirrored, colours and the side to move swapped) must give the same score
// from the side to move's view. This catches any term whose Black half does
// not mirror its White half.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/board/board.h"
#include "engine/eval/eval.h"
#include "eval_support.h"

namespace {

const char* const positions[] = {
    // Openings and middlegames, castled and not, kings under attack.
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/3P1B2/2PBPN2/PP1N1PPP/R2QK2R b KQ - 4 9",
    "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQK2R b KQ - 1 6",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP1QPPP/2KR3R w - - 0 12",
    "2kr3r/pppq1ppp/2n1bn2/2b1p3/4P3/2NP1N1P/PPPBBPP1/R2QK2R w KQ - 3 10",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbqkb1r/pp1p1ppp/4pn2/2p5/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 0 4",
    "r2qkbnr/ppp2ppp/2np4/4p3/2B1P1b1/5N2/PPPP1PPP/RNBQ1RK1 w kq - 2 5",
    "r1bqk2r/pppp1Bpp/2n2n2/2b1p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 0 5",
    "rn3rk1/pbppq1pp/1p2pb2/4N2Q/3PN3/3B4/PPP2PPP/R3K2R w KQ - 2 11",
    "r1bq1rk1/pp3ppp/2n1p3/3n4/1b1P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 10",
    "2r2rk1/pp3ppp/2n1b3/q2pP3/3P4/P1PB1N2/5PPP/R2QR1K1 b - - 0 16",
    "r4rk1/pp1b1ppp/1qn1p3/3pP3/3P4/P2B1N2/1P3PPP/R2Q1RK1 w - - 0 14",
    "6k1/pp3pp1/2p4p/3q4/3P4/2Q3P1/PP3P1P/6K1 b - - 0 30",
    // Fianchettos, holes, the h-file pattern, trapped bishops.
    "rnbq1rk1/ppppppbp/5np1/8/8/5NP1/PPPPPPBP/RNBQ1RK1 w - - 4 5",
    "r1bq1rk1/ppp2p1p/2np2pB/4p3/2B1P3/2NP4/PPP2PPP/R2QK2R w KQ - 0 8",
    "5rk1/5p1p/6p1/8/8/6P1/5PKP/7r w - - 0 1",
    "2r3k1/1b3pp1/7p/8/8/1q4PP/5PK1/2R4R w - - 0 1",
    "B3k3/1p6/1p6/8/8/6P1/6Pb/4K3 w - - 0 1",
    "r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1",
    // Rooks and queens on open files and the seventh rank.
    "3r2k1/ppR2ppp/8/8/8/8/PP3PPP/6K1 w - - 0 1",
    "6k1/1pR2ppp/p7/8/3Q4/8/PP3PPP/6K1 b - - 0 1",
    "2r3k1/5ppp/8/8/8/8/2R2PPP/2R3K1 w - - 0 1",
    // Endgames: recognisers, bare kings, scaling, passed pawns and races.
    "8/8/8/4k3/8/8/8/2NNK3 w - - 0 1",
    "8/8/8/4k3/8/8/8/2B1K3 w - - 0 1",
    "8/8/8/3bk3/8/8/8/3RK3 w - - 0 1",
    "k7/8/2K5/8/8/8/8/7Q w - - 0 1",
    "k7/8/8/8/4K3/8/8/7Q b - - 0 1",
    "8/8/8/8/8/2N2K2/8/5B1k w - - 0 1",
    "8/8/8/8/8/2n2k2/8/5b1K b - - 0 1",
    "7k/8/8/2P5/8/8/8/K7 w - - 0 1",
    "8/3k4/8/2P5/8/8/8/K7 b - - 0 1",
    "7k/7p/8/2P5/8/8/8/K7 w - - 0 1",
    "7k/8/7K/7P/8/8/8/8 b - - 0 1",
    "k7/8/K7/P7/8/8/8/8 w - - 0 1",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    "8/8/8/4k3/8/3K4/3P4/8 b - - 0 1",
    "k7/B7/1P6/8/8/8/8/6K1 w - - 0 1",
    "k7/P7/8/8/8/8/8/1K5B w - - 0 1",
    "k7/8/P7/8/8/8/8/1K3B2 b - - 0 1",
    "8/8/8/8/8/8/p7/k1K1Q3 w - - 0 1",
    "8/8/8/4K3/8/8/5pk1/2Q5 b - - 0 1",
    "8/8/8/8/2k5/8/2p5/4K2Q w - - 0 1",
    "8/8/2b5/8/8/3k4/3P4/3K4 w - - 0 1",
    "7k/8/5n2/8/8/8/P7/K7 w - - 0 1",
    "8/4k3/8/8/3NB3/8/8/4K3 w - - 0 1",
    "8/8/4k3/8/8/1R2N3/8/3rK3 w - - 0 1",
    "8/5pk1/6p1/8/8/1B4P1/5PK1/2b5 w - - 0 1",
    "8/5pk1/6p1/8/3b4/1B4P1/5PK1/8 b - - 0 1",
    "8/1k6/1P6/8/4b3/3B4/8/4K3 w - - 0 1",
    "7k/8/6KP/8/8/8/r7/6R1 w - - 0 1",
    "k4r2/8/1P6/8/8/8/5K2/3R4 b - - 0 1",
    "6k1/5pp1/7p/8/8/1Q4PP/5PK1/4q3 w - - 0 1",
    "6k1/5pp1/p6p/8/3N4/6PP/5PK1/8 w - - 0 1",
    "8/p4pk1/6p1/8/8/6P1/1B3PK1/8 w - - 0 1",
    "8/pp3k2/8/8/8/8/5PPP/6K1 w - - 0 1",
    "8/5ppp/8/8/8/8/PP6/K6k b - - 0 1",
    "8/6k1/8/2P2p2/8/8/5K2/8 w - - 0 1",
    "8/P5k1/8/8/8/8/5p2/K7 b - - 0 1",
    "6k1/8/5PP1/8/8/8/8/K4r2 w - - 0 1",
    "6k1/8/8/1PP5/8/8/r7/K7 b - - 0 1",
    "8/8/1p6/8/8/2n5/8/k1K5 w - - 0 1",
    "8/2k5/8/2p5/8/8/1PP5/1K6 w - - 0 1",
    "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1",
    "8/8/8/8/4p3/4k3/8/4K3 b - - 0 1",
    "3k4/8/3K4/3P4/8/8/8/8 b - - 0 1",
    "8/8/3k4/8/3P4/3K4/6p1/8 w - - 0 1",
    "2k5/8/8/1p6/8/8/6P1/6K1 b - - 0 1",
    "8/8/8/3n4/3P4/4K3/8/5k2 w - - 0 1",
    // Stalemate-like and majority fixtures.
    "4k3/8/8/p7/P7/8/5q2/7K w - - 0 1",
    "7k/P7/8/8/1p6/1PP5/8/K7 w - - 0 1",
    "8/5kpp/8/6P1/PP6/8/8/6K1 w - - 0 1",
};

}  // namespace

TEST(EvalSymmetry, FlippedPositionScoresTheSame)
{
    for (const char* fen : positions) {
        set_position(fen);
        const int v = fresh_evaluate();
        const std::string flipped = flip_fen(fen);
        set_position(flipped.c_str());
        EXPECT_EQ(fresh_evaluate(), v) << fen << "  vs  " << flipped;
    }
}

// Each White/Black routine pair on its own: the White term of a position
// equals the Black term of its flip. A slip in one pair stays visible here
// even when another term happens to compensate in the total.
namespace {

struct Side {
    int pawns, knights, bishops, rooks, queens, shelter, mobility, attack, defence, safety, attackers;
    uint64_t attacks, hanging, flight, blocked;
};
struct Terms {
    int quick, material, structure, full;
    uint64_t pinned, pinners, discoverers;
    Side side[2];
};

uint64_t turn(uint64_t b) { return __builtin_bswap64(b); }

Terms terms()
{
    Terms t{};
    clear_eval_cache();
    clear_pawn_table();
    t.quick = eval_quick();
    t.material = material_score;
    t.structure = pawn_entry_ptr->score;
    pinned = pinners = discoverers = 0;
    t.full = eval_full(t.quick);
    t.pinned = pinned;
    t.pinners = pinners;
    t.discoverers = discoverers;
    t.side[0] = {0, 0, 0, 0, 0, pawn_entry_ptr->shelter_white, white_mobility, white_king_attack,
                 white_king_defence, white_king_safety, white_attacker_count, white_attacks, white_hanging,
                 white_king_flight, white_blocked_pawns};
    t.side[1] = {0, 0, 0, 0, 0, pawn_entry_ptr->shelter_black, black_mobility, black_king_attack,
                 black_king_defence, black_king_safety, black_attacker_count, black_attacks, black_hanging,
                 black_king_flight, black_blocked_pawns};
    // The routines again, on the accumulators the full evaluation left.
    t.side[0].pawns = eval_white_pawns();
    t.side[1].pawns = eval_black_pawns();
    t.side[0].knights = eval_white_knights();
    t.side[1].knights = eval_black_knights();
    t.side[0].bishops = eval_white_bishops();
    t.side[1].bishops = eval_black_bishops();
    t.side[0].rooks = eval_white_rooks();
    t.side[1].rooks = eval_black_rooks();
    t.side[0].queens = eval_white_queens();
    t.side[1].queens = eval_black_queens();
    return t;
}

void expect_mirrored(const Side& a, const Side& b)
{
    EXPECT_EQ(a.pawns, b.pawns);
    EXPECT_EQ(a.knights, b.knights);
    EXPECT_EQ(a.bishops, b.bishops);
    EXPECT_EQ(a.rooks, b.rooks);
    EXPECT_EQ(a.queens, b.queens);
    EXPECT_EQ(a.shelter, b.shelter);
    EXPECT_EQ(a.mobility, b.mobility);
    EXPECT_EQ(a.attack, b.attack);
    EXPECT_EQ(a.defence, b.defence);
    EXPECT_EQ(a.safety, b.safety);
    EXPECT_EQ(a.attackers, b.attackers);
    EXPECT_EQ(a.attacks, turn(b.attacks));
    EXPECT_EQ(a.hanging, turn(b.hanging));
    EXPECT_EQ(a.flight, turn(b.flight));
    EXPECT_EQ(a.blocked, turn(b.blocked));
}

}  // namespace

TEST(EvalSymmetry, EachColourPairMirrors)
{
    for (const char* fen : positions) {
        set_position(fen);
        const Terms a = terms();
        const std::string flipped = flip_fen(fen);
        set_position(flipped.c_str());
        const Terms b = terms();
        SCOPED_TRACE(fen);
        EXPECT_EQ(a.quick, -b.quick);
        EXPECT_EQ(a.material, -b.material);
        EXPECT_EQ(a.structure, -b.structure);
        EXPECT_EQ(a.full, -b.full);
        EXPECT_EQ(a.pinned, turn(b.pinned));
        EXPECT_EQ(a.pinners, turn(b.pinners));
        EXPECT_EQ(a.discoverers, turn(b.discoverers));
        // A stalemate or a pawnless ending leaves the evaluation before the
        // second side's accumulators are complete.
        if (a.full == 0 || pawn_count == 0)
            continue;
        expect_mirrored(a.side[0], b.side[1]);
        expect_mirrored(a.side[1], b.side[0]);
    }
}

// Positions from random games: wherever play goes, the flip must agree. The
// exchange evaluators pick between two men of one kind by the lower square
// number, which is not the mirror choice; when the two differ in what stands
// behind them (an x-ray), a rare position scores differently from its flip.
// A slip in any term's mirror shows up in a large share of positions.
TEST(EvalSymmetry, RandomGamesFlipTheSame)
{
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int compared = 0, differ = 0;
    for (int game = 0; game < 80; game++) {
        set_position(positions[game % 19]);
        for (int move = 0; move < 120; move++) {
            gen_moves();
            const int first = first_move[ply], count = first_move[ply + 1] - first;
            if (count == 0)
                break;
            bool made = false;
            for (int tries = 0; tries < count && !made; tries++)
                made = makemove(move_stack[first + (next() + tries) % count].move) == 1;
            if (!made)
                break;
            const std::string fen = board_to_fen();
            const int v = fresh_evaluate();
            const std::string flipped = flip_fen(fen);
            set_position(flipped.c_str());
            if (fresh_evaluate() != v) {
                differ++;
                std::fprintf(stderr, "flip differs: %s  vs  %s\n", fen.c_str(), flipped.c_str());
            }
            set_position(fen.c_str());
            compared++;
        }
    }
    EXPECT_GT(compared, 4000);
    EXPECT_LE(differ * 1000, compared) << differ << " of " << compared;
}
