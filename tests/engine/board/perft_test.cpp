// Leaf counts against the published perft figures, and the make/take-back
// properties checked over whole perft trees.
#include <gtest/gtest.h>

#include <vector>

#include "board_support.h"

namespace {

// A named position with its expected leaf counts, where counts[d] is the count at depth d + 1. A
// zero marks a depth that neither test checks, which is why the edge-case rows pad their lower
// depths with zeros.
struct PerftCase {
    const char* name;
    const char* fen;
    std::vector<uint64_t> counts;  // depth 1, 2, ...
};

// Public perft figures; the edge-case positions give only their deepest count.
const PerftCase perft_cases[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     {20, 400, 8902, 197281, 4865609}},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     {48, 2039, 97862, 4085603}},
    {"position3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
     {14, 191, 2812, 43238, 674624, 11030083}},
    {"position4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
     {6, 264, 9467, 422333, 15833292}},
    {"position4 mirrored", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
     {6, 264, 9467, 422333, 15833292}},
    {"position5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
     {44, 1486, 62379, 2103487}},
    {"position6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
     {46, 2079, 89890, 3894594}},
    {"illegal ep 1", "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", {0, 0, 0, 0, 0, 1134888}},
    {"illegal ep 2", "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1", {0, 0, 0, 0, 0, 1015133}},
    {"ep gives check", "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", {0, 0, 0, 0, 0, 1440467}},
    {"short castle check", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", {0, 0, 0, 0, 0, 661072}},
    {"long castle check", "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", {0, 0, 0, 0, 0, 803711}},
    {"castle rights", "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", {0, 0, 0, 1274206}},
    {"castling prevented", "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", {0, 0, 0, 1720476}},
    {"promote out of check", "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", {0, 0, 0, 0, 0, 3821001}},
    {"discovered check", "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1", {0, 0, 0, 0, 1004658}},
    {"promote to check", "4k3/1P6/8/8/8/8/K7/8 w - - 0 1", {0, 0, 0, 0, 0, 217342}},
    {"underpromote to check", "8/P1k5/K7/8/8/8/8/8 w - - 0 1", {0, 0, 0, 0, 0, 92683}},
    {"self stalemate", "K1k5/8/P7/8/8/8/8/8 w - - 0 1", {0, 0, 0, 0, 0, 2217}},
    {"stalemate and mate", "8/k1P5/8/1K6/8/8/8/8 w - - 0 1", {0, 0, 0, 0, 0, 0, 567584}},
    {"stalemate and mate 2", "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1", {0, 0, 0, 23527}},
    {"double castle rights", "1k6/1b6/8/8/7R/8/8/4K2R b K - 0 1", {0, 0, 0, 0, 1063513}},
    {"most moves", "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", {218}},
};

// Sanitized and debug builds are many times slower: they check each position
// only at depths of moderate size.
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr uint64_t max_perft_nodes = 1200000;
#else
// Optimized builds have no cap, so every nonzero listed depth is checked, the multi-million counts
// included.
constexpr uint64_t max_perft_nodes = UINT64_MAX;
#endif

TEST(Perft, PublicCounts)
{
    init_board_once();
    for (const PerftCase& c : perft_cases) {
        set_position(c.fen);
        for (size_t d = 0; d < c.counts.size(); d++) {
            const uint64_t expected = c.counts[d];
            const bool deepest = d + 1 == c.counts.size();
            // Zeros are skipped. A count over the cap is skipped below the deepest listed depth
            // and ends the row at the deepest. In a debug build the start row checks depths 1 to 4
            // and stops at 4865609 > 1200000.
            if (expected == 0 || (expected > max_perft_nodes && !deepest))
                continue;
            if (expected > max_perft_nodes)
                break;
            EXPECT_EQ(perft(int(d) + 1), expected) << c.name << " depth " << d + 1;
        }
        // hply back at zero shows that perft took back every move it made.
        EXPECT_EQ(hply, 0) << c.name;
    }
}

// Walks the tree checking at every node that the incremental state equals the
// state recomputed from the board, that key_after_move predicts makemove's key
// and that takeback restores every global.
uint64_t checked_perft(int depth, const char* name)
{
    const std::string wrong = board_inconsistency();
    EXPECT_EQ(wrong, "") << name << " after " << hply << " moves, " << board_to_fen();
    // A node whose state is broken counts as one leaf and is not searched further, so one fault
    // gives one report, not one per node below it.
    if (!wrong.empty() || depth == 0)
        return 1;
    gen_moves();
    uint64_t nodes = 0;
    // gen_moves fills move_stack for this ply between first_move[ply] and first_move[ply + 1].
    for (int i = first_move[ply]; i < first_move[ply + 1]; i++) {
        const EngineMove m = move_stack[i].move;
        // The snapshot is taken before the key prediction and makemove, so it holds the state that
        // both a takeback and a refusal must restore.
        const BoardSnapshot before = take_snapshot();
        uint64_t predicted = 0;
        key_after_move(m, predicted);
        // A refused move adds no leaf and needs no takeback, but it must still leave every global
        // unchanged.
        const bool made = makemove(m);
        if (made) {
            EXPECT_EQ(predicted, hash_key) << name << " " << coord_move_text(m);
            nodes += checked_perft(depth - 1, name);
            takeback();
        }
        if (!(take_snapshot() == before)) {
            ADD_FAILURE() << name << ": state differs after " << (made ? "takeback of " : "refusing ")
                          << coord_move_text(m) << " at " << board_to_fen();
            // The walk stops at the first divergence, because every count below it would rest on a
            // corrupted state.
            return nodes;
        }
    }
    return nodes;
}

TEST(Perft, MakeAndTakebackKeepTheStateExact)
{
    init_board_once();
    for (const PerftCase& c : perft_cases) {
        set_position(c.fen);
        // The deepest depth with a modest tree.
        int depth = 0;
        // The start row gets depth 3 (8902 leaves) and the most-moves row depth 1. Rows whose
        // counts all exceed 100000 keep depth 0 and fall back to 3.
        for (size_t d = 0; d < c.counts.size(); d++)
            if (c.counts[d] != 0 && c.counts[d] <= 100000)
                depth = int(d) + 1;
        if (depth == 0)
            depth = 3;
        // Each makemove's change to rep_table must be undone by its takeback, so the table must
        // match its copy after the whole walk.
        const std::vector<int32_t> counts(rep_table, rep_table + 4096);
        checked_perft(depth, c.name);
        EXPECT_EQ(std::vector<int32_t>(rep_table, rep_table + 4096), counts) << c.name;
        // The first failing position ends the test, so later positions do not add their failures
        // on top.
        if (HasFailure())
            return;
    }
}

}  // namespace
