// Evaluation speed: evaluations per second over a fixed set of positions, in
// three regimes: answered from the evaluation cache; missing the cache with
// the pawn structure in the pawn table; missing both. Usage: eval [repeats]
// (default 200000 per position and regime).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/board/board.h"
#include "engine/eval/eval.h"

namespace {

// Each regime evaluates every one of these positions repeats times.
const char* const positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP1QPPP/2KR3R w - - 0 12",
    "2r2rk1/pp3ppp/2n1b3/q2pP3/3P4/P1PB1N2/5PPP/R2QR1K1 b - - 0 16",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "6k1/pp3pp1/2p4p/3q4/3P4/2Q3P1/PP3P1P/6K1 b - - 0 30",
    "8/5pk1/6p1/8/3b4/1B4P1/5PK1/8 b - - 0 1",
    "8/2k5/8/2p5/8/8/1PP5/1K6 w - - 0 1",
    "6k1/8/5PP1/8/8/8/8/K4r2 w - - 0 1",
};
constexpr int position_count = sizeof positions / sizeof positions[0];

// Pawn table storage, installed by main only when the engine has no pawn table of its own.
PawnEntry table[2048];

enum Regime { cache_hit, eval_miss, full_miss };

// Evaluations per second for one regime over all positions; each result goes into checksum, which
// main prints, so every call's value is used.
double run(Regime regime, long repeats, int64_t* checksum)
{
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < position_count; p++) {
        setboard(positions[p]);
        // Both caches start empty for each position, so the first call fills entry and pawns and
        // the later calls find what it left there.
        clear_eval_cache();
        clear_pawn_table();
        EvalEntry& entry = eval_slot();
        // Both slots are looked up once before the loop, as the board does not change inside it;
        // the pawn slot is pawn_key's low bits under pawn_mask, the low 11 bits with 2047.
        PawnEntry& pawns = pawn_table[uint32_t(pawn_key) & pawn_mask];
        for (long i = 0; i < repeats; i++) {
            // Zeroing the entry's flags before every call is what makes the two miss regimes miss
            // the evaluation cache.
            if (regime != cache_hit)
                entry.flags = 0;
            if (regime == full_miss)
                pawns.valid = 0;
            *checksum += evaluate();
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // For example 200000 repeats over 10 positions: 2000000 evaluations divided by the elapsed
    // seconds.
    return double(repeats) * position_count / took.count();
}

}  // namespace

int main(int argc, char** argv)
{
    const long repeats = argc > 1 ? std::atol(argv[1]) : 200000;
    if (repeats <= 0) {
        std::fprintf(stderr, "usage: eval [repeats]\n");
        return 2;
    }
    init_hash_keys();
    init_bitboards();
    init_attack_tables();
    // The mask is the entry count minus one, so the count must stay a power of two for every slot
    // to be reachable.
    if (pawn_entries == 0) {
        pawn_table = table;
        pawn_entries = 2048;
        pawn_mask = 2047;
    }
    int64_t checksum = 0;
    const double hit = run(cache_hit, repeats, &checksum);
    const double miss = run(eval_miss, repeats, &checksum);
    const double cold = run(full_miss, repeats, &checksum);
    std::printf("positions %d, %ld evaluations each per regime\n", position_count, repeats);
    std::printf("evaluation cache hit:                %12.0f evaluations/s\n", hit);
    std::printf("cache miss, pawn table hit:          %12.0f evaluations/s\n", miss);
    std::printf("cache miss, pawn table miss:         %12.0f evaluations/s\n", cold);
    std::printf("checksum %lld\n", static_cast<long long>(checksum));
    return 0;
}
