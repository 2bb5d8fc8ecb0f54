/*
 * Benchmarks the search on ten fixed positions and prints totals of its counters. run_benchmark
 * resets the file-scoped totals, turns the book and learning off, and sets each position with its
 * repetition table. It then calls bench_search once per position. bench_search runs think with no
 * time limit at a fixed depth, plays the best move as in a game and adds the search's counters to
 * the totals. print_summary reports them only when all ten searches ran. A command that changes
 * engine_state ends the run early.
 */
#include "engine/control/bench.h"

#include "books/services.h"
#include "engine/board/board.h"
#include "engine/control/game.h"
#include "engine/control/handlers_search.h"
#include "engine/control/print.h"
#include "engine/control/settings.h"
#include "engine/control/state.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"

namespace {

// One test position: the label is printed before its search when post is on, and fen goes to
// setboard.
struct BenchPosition {
    const char* label;
    const char* fen;
};

const BenchPosition bench_positions[10] = {
    {"\n\nBest move: f2f3\n", "r3kn1r/pp2bpp1/2p1bn1p/q2p4/3P3B/2NBP2P/PPQ1NPP1/1K1R3R w kq -"},
    {"\n\nBest move: b4a5\n", "2kr2nr/ppp2ppp/2b1pq2/8/1b1PP3/2NBBPP1/PP5P/R2QK2R b KQ -"},
    {"\n\nBest move: d4d5\n", "2rq1rk1/pb3ppp/1p2p3/n7/3PP3/3B1N2/P2Q1PPP/3RR1K1 w - -"},
    {"\n\nBest move: f4f5\n", "r1bqr1kb/pp5p/4ppp1/2pPP3/2P2P2/8/P2QB1PP/1RB1K2R w K -"},
    {"\n\nBest move: b4b5\n", "1r2q1k1/p1rn3p/1pp1pp2/P2n4/1P1P4/Q4N2/5PPP/2RR1BK1 w - -"},
    {"\n\nBest move: b7b5\n", "r2q1rk1/pppnb1pp/8/3P1p2/N1PQ4/8/PP2B1PP/R4RK1 b - -"},
    {"\n\nBest move: b2b4\n", "r3rbk1/1bqn1ppp/pp1ppn2/8/2PNP3/2N1BP2/PP1Q2PP/2RR1BK1 w - -"},
    {"\n\nBest move: f7f5\n", "r1bq1rk1/1pp1bppp/p1p5/2n1P3/3N4/2N5/PPP2PPP/R1BQR1K1 b - -"},
    {"\n\nBest move: c3b5\n", "r2qr1k1/pp3pbp/n5p1/2pP1b2/2Q1nB2/2N2N2/PP2BPPP/3R1RK1 w - -"},
    {"\n\nBest move: b1d2\n", "r3k2r/pp1bb1pp/1q2pn2/3pB3/1P6/2PB4/P4PPP/RN1Q1RK1 w kq -"},
};

// Running sums over the positions searched so far; run_benchmark zeroes them before each run, so
// one run never carries counts from another.
struct BenchTotals {
    int64_t nodes, qnodes, time;
    int64_t scout_tries, scout_fails;
    int64_t order_tries, order_first;
    int64_t etc_tries, etc_hits;
    int64_t lmr_tried, lmr_done;
    int64_t mate_exts, recap_exts, passed_exts, check_exts, onereply_exts;
    int64_t rep_etc_cut, rep_tt_cut, rep_tt_found;
};

BenchTotals totals;

// Matches the %lld format whatever type int64_t is defined as.
long long ll(int64_t value)
{
    return static_cast<long long>(value);
}

// Adds the counters the last search left in the search globals, plus the time it used in
// milliseconds.
void add_search_statistics(int64_t used)
{
    totals.nodes += nodes;
    totals.qnodes += qnodes;
    totals.time += used;
    totals.scout_tries += scout_tries;
    totals.scout_fails += scout_fails;
    totals.order_tries += order_tries;
    totals.order_first += order_first;
    totals.etc_tries += etc_tries;
    totals.etc_hits += etc_hits;
    totals.lmr_tried += lmr_tried;
    totals.lmr_done += lmr_done;
    totals.mate_exts += mate_exts;
    totals.recap_exts += recap_exts;
    totals.passed_exts += passed_exts;
    totals.check_exts += check_exts;
    totals.onereply_exts += onereply_exts;
    totals.rep_etc_cut += rep_etc_cut;
    totals.rep_tt_cut += rep_tt_cut;
    totals.rep_tt_found += rep_tt_found;
}

void print_summary()
{
    const BenchTotals& t = totals;
    // A run too quick for the clock still divides by a millisecond.
    const int64_t ms = t.time > 0 ? t.time : 1;
    print_out(out_console, 1, 1, "\n\nTest summary\n");
    print_out(out_console, 1, 1, "------------\n");
    print_out(out_console, 1, 1, "Time used: %4.2lf s\n", static_cast<double>(t.time) * 0.001);
    // Nodes per millisecond equals thousands of nodes per second: 5,000,000 nodes in 2,000 ms
    // prints 2500.
    print_out(out_console, 1, 1, "kNodes per second: %lld\n", ll(t.nodes / ms));
    print_out(out_console, 1, 1, "Total nodes=%lld\n", ll(t.nodes));
    print_out(out_console, 1, 1, "Total qnodes=%lld\n", ll(t.qnodes));
    // Printed only when a search counted tries; 30 fails in 1000 tries prints 3.0.
    if (t.scout_tries != 0)
        print_out(out_console, 1, 1, "Alphascouts = %4.1f (%lld)\n",
                  100.0 * static_cast<double>(t.scout_fails) / static_cast<double>(t.scout_tries), ll(t.scout_tries));
    if (t.order_tries != 0)
        print_out(out_console, 1, 1, "Moveordering   = %4.1f (%lld)\n",
                  100.0 * static_cast<double>(t.order_first) / static_cast<double>(t.order_tries), ll(t.order_tries));
    print_out(out_console, 1, 1, "ETC cut ratio: %lld/%lld\n", ll(t.etc_hits), ll(t.etc_tries));
    // Share of tried reductions that were not done: 1000 tried and 900 done gives 10.00.
    const double fault_rate = t.lmr_tried != 0 ? 100.0 * static_cast<double>(t.lmr_tried - t.lmr_done) /
                                                     static_cast<double>(t.lmr_tried)
                                               : 0.0;
    print_out(out_console, 1, 1, "LMR cut ratio: %lld/%lld  Fault Rate: %4.2f\n", ll(t.lmr_done), ll(t.lmr_tried),
              fault_rate);
    print_out(out_console, 1, 1, "Extensions:\n");
    print_out(out_console, 1, 1, "\tMate Threat: %lld\n", ll(t.mate_exts));
    print_out(out_console, 1, 1, "\tRecapture:   %lld\n", ll(t.recap_exts));
    print_out(out_console, 1, 1, "\tPawn Push:   %lld\n", ll(t.passed_exts));
    print_out(out_console, 1, 1, "\tCheck Evasion: %lld\n", ll(t.check_exts));
    print_out(out_console, 1, 1, "\tSingle Reply:  %lld\n", ll(t.onereply_exts));
    print_out(out_console, 1, 1, "REP: ETC: %lld, Hash: %lld/%lld\n", ll(t.rep_etc_cut), ll(t.rep_tt_cut),
              ll(t.rep_tt_found));
}

} // namespace

void bench_search(int32_t depth)
{
    if (post)
        show_board();
    max_depth = depth;
    out_of_book = 100;
    const int64_t start = now_ms();
    start_time = search_start = start;
    // With every stop time set this far ahead, the clock never ends the search; only max_depth
    // does.
    max_stop_time = min_stop_time = easy_stop_time = start + no_time_limit;
    think();
    const int64_t used = now_ms() - start;
    print_out(out_console, 1, 1, "Time: %lld ms\n", ll(used));
    answer_pending_pings();
    // A command changed the state during the search, so neither the move nor the statistics of
    // this search are counted.
    if (engine_state != state_think)
        return;

    // The move is played and the clock charged as in a game. With a 2 s increment and 500 ms used,
    // time_left gains 2000 - 500 - 200 = 1300 ms.
    if (best_move != no_move) {
        ply = 0;
        makemove(best_move);
        moves_to_go--;
        time_left += static_cast<int64_t>(time_controls[current_control].increment) * 1000 - used - 200;
        ply = 0;
        gen_moves();
        computer_side = xside;
        check_game_end();
    }
    add_search_statistics(used);
}

void run_benchmark(int32_t level)
{
    const int32_t saved_learning = learning;
    const int32_t saved_use_book = use_book;
    totals = BenchTotals{};
    use_book = 0;
    engine_state = state_think;
    learning = 0;
    // Depths outside the search's range would make a meaningless run.
    int32_t depth = level + 6;
    // Level 0 gives depth 6, level -10 gives 1 and level 70 gives 64.
    depth = depth < 1 ? 1 : (depth > 64 ? 64 : depth);

    // The summary needs all ten searches; a partial run prints nothing.
    bool complete = true;
    for (const BenchPosition& position : bench_positions) {
        if (post)
            print_out(out_console, 1, 1, "%s", position.label);
        setboard(position.fen);
        // Each position starts a fresh game history, so repetitions are looked for in it alone.
        build_repetition_table();
        bench_search(depth);
        // "quit", "new" or "result" typed during the run: it ends here and
        // the command is applied once the run has returned.
        if (engine_state != state_think) {
            complete = false;
            break;
        }
    }

    engine_state = state_idle;
    if (complete)
        print_summary();
    use_book = saved_use_book;
    learning = saved_learning;
}
