// Perft speed of the board: leaf counts of the start position and Kiwipete,
// made with gen_moves, makemove and takeback at every node (no bulk
// counting). Usage: perft [depth]. Without a depth the start position runs to
// depth 6 and Kiwipete to depth 5, a few seconds each. The counts are checked
// against the published figures, so that the 64-bit and 32-bit builds can be
// compared quickly with a small depth; a wrong count gives exit code 1.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/board/board.h"

namespace {

uint64_t perft(int depth)
{
    gen_moves();
    uint64_t nodes = 0;
    for (int i = first_move[ply]; i < first_move[ply + 1]; i++)
        if (makemove(move_stack[i].move)) {
            nodes += depth == 1 ? 1 : perft(depth - 1);
            takeback();
        }
    return nodes;
}

struct Position {
    const char* name;
    const char* fen;
    int default_depth;
    uint64_t counts[7];  // by depth; 0 where unknown here
};

const Position positions[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 6,
     {1, 20, 400, 8902, 197281, 4865609, 119060324}},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 5,
     {1, 48, 2039, 97862, 4085603, 193690690, 8031647685ull}},
};

}  // namespace

int main(int argc, char** argv)
{
    int depth = 0;
    if (argc > 1) {
        depth = std::atoi(argv[1]);
        if (depth < 1 || depth > 6) {
            std::fprintf(stderr, "usage: perft [depth 1 to 6]\n");
            return 2;
        }
    }
    init_hash_keys();
    init_bitboards();
    init_attack_tables();

    int wrong = 0;
    uint64_t total_nodes = 0;
    double total_seconds = 0;
    for (const Position& p : positions) {
        const int d = depth ? depth : p.default_depth;
        setboard(p.fen);
        const auto start = std::chrono::steady_clock::now();
        const uint64_t nodes = perft(d);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const bool ok = nodes == p.counts[d];
        wrong += !ok;
        total_nodes += nodes;
        total_seconds += seconds;
        std::printf("%-9s depth %d  nodes %12llu  time %8.3f s  %7.2f Mnps%s\n", p.name, d,
                    static_cast<unsigned long long>(nodes), seconds,
                    seconds > 0 ? nodes / seconds / 1e6 : 0.0, ok ? "" : "  WRONG COUNT");
    }
    std::printf("total              nodes %12llu  time %8.3f s  %7.2f Mnps\n",
                static_cast<unsigned long long>(total_nodes), total_seconds,
                total_seconds > 0 ? total_nodes / total_seconds / 1e6 : 0.0);
    return wrong ? 1 : 0;
}
