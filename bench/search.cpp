// Nodes per second of fixed-depth searches over ten middlegame positions.
// Usage: search [iterations]   (default 8)
// The total node count is the same in every build: compare it across builds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/search_positions.h"
#include "books/services.h"
#include "engine/board/board.h"
#include "engine/control/state.h"
#include "engine/search/control_for_search.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"

int main(int argc, char** argv)
{
    // The argument is the search depth handed to depth_limit; atoi gives 0 for a non-number.
    const int depth = argc > 1 ? std::atoi(argv[1]) : 8;
    init_hash_keys();
    init_bitboards();
    init_attack_tables();
    // The smallest transposition and pawn tables are used, the same in every build.
    set_hash_size(tt_min_kb);
    set_pawn_hash_size(pawn_min_kb);
    // Book moves are switched off, so every position is searched.
    use_book = 0;
    out_of_book = 100;
    post = 0;

    int64_t total_nodes = 0;
    double total_seconds = 0;
    for (const char* fen : search_positions) {
        setboard(fen);
        // Emptying the table for each position keeps its node count independent of the positions
        // searched before it.
        reset_hash();
        ply = 0;
        gen_moves();
        // A fixed-depth search to depth_limit; allot_time is still called with fresh start times
        // before think runs.
        fixed_depth = 1;
        depth_limit = depth;
        start_time = search_start = now_ms();
        allot_time();
        engine_state = state_think;
        // Only think itself is timed.
        const auto t0 = std::chrono::steady_clock::now();
        think();
        const auto t1 = std::chrono::steady_clock::now();
        engine_state = state_idle;
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        // nodes holds the count of the search just finished.
        total_nodes += nodes;
        total_seconds += seconds;
        std::printf("%-70s %-6s %10lld nodes %8.3f s\n", fen, coord_move_text(best_move),
                    static_cast<long long>(nodes), seconds);
    }
    std::printf("depth %d: total %lld nodes in %.3f s, %.0f nodes per second\n", depth,
                static_cast<long long>(total_nodes), total_seconds,
                total_seconds > 0 ? total_nodes / total_seconds : 0.0);
    return 0;
}
