// The think driver: book, root pre-scores, learning, easy move, iterative
// deepening with aspiration windows, the stop rules, and the recovery from an
// aborted search.
#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "books/services.h"
#include "engine/board/board.h"
#include "engine/control/print.h"
#include "engine/eval/eval.h"
#include "engine/search/control_for_search.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"
#include "tablebase/probe.h"

EngineMove best_move;
int32_t best_move_depth;
EngineMove expected_reply;
int32_t iteration_depth;
int32_t max_depth;
int32_t sel_depth;
int32_t root_score, prev_score, prev_prev_score;
EngineMove easy_move;
int32_t only_move;
int32_t root_learned;
int32_t big_fail_high;
int64_t saved_max_stop_time;
int32_t verifying_easymove;
int32_t extension_ply_limit;
int64_t iteration_end_time;
int32_t last_ponder_hit = 1;
volatile int32_t stop_search = 1;
std::jmp_buf abort_jmp_buf;
int32_t search_active;
int32_t own_move;
EngineMove pondering_move;

int64_t nodes, qnodes;
int64_t order_tries, order_first;
int64_t check_exts, onereply_exts, mate_exts, recap_exts, passed_exts, threat_exts;
int64_t lmr_tried, lmr_done;
int64_t scout_tries, scout_fails;
int64_t etc_tries, etc_hits;
int64_t rep_etc_cut, rep_tt_cut, rep_tt_found;
int64_t learn_probes, learn_hits;

// The best legal root move the pre-scoring has seen so far: the move to play
// when the search is stopped before its first iteration ends.
static EngineMove prescore_best;

void clear_search_statistics()
{
    nodes = qnodes = 0;
    eval_count = 0;
    order_tries = order_first = 0;
    tt_probes = tt_hits = 0;
    pawn_probes = pawn_hits = 0;
    check_exts = onereply_exts = mate_exts = recap_exts = passed_exts = threat_exts = 0;
    lmr_tried = lmr_done = 0;
    scout_tries = scout_fails = 0;
    etc_tries = etc_hits = 0;
    rep_etc_cut = rep_tt_cut = rep_tt_found = 0;
    learn_probes = learn_hits = 0;
    tb_probes = tb_hits = 0;
}

bool verify_easymove(int32_t depth)
{
    verifying_easymove = 1;
    // A null window just under root_score - easymove, with verifying_easymove raised only around
    // the call. True when the result falls below it: with root_score 50 and easymove 150 the
    // window is (-101, -100), and any score under -100 passes.
    const int32_t s = search_root(root_score - easymove - 1, root_score - easymove, depth);
    verifying_easymove = 0;
    return s < root_score - easymove;
}

// The long algebraic text wants the move made.
static const char* made_move_text(EngineMove m)
{
    // Without the move made the text falls back to coordinates; otherwise the text is read while
    // the move stands, then taken back.
    if (!makemove(m))
        return coord_move_text(m);
    const char* text = engine_move_text(m);
    takeback();
    return text;
}

static void prescore_root_moves()
{
    // Each root move gets a quiescence score with its window held to (-900, 900). root_score
    // becomes the highest of them, taken before the promotion bonus below.
    root_score = -32767;
    iteration_depth = 1;
    easy_move = no_move;
    int32_t best = -32767, second = -32767;
    for (int i = first_move[0]; i < first_move[1];) {
        const EngineMove m = move_stack[i].move;
        if (!makemove(m)) {
            // An illegal move is overwritten by the list's last one and the list shrinks; i stays
            // put, so the moved-in entry is tried next.
            move_stack[i] = move_stack[--first_move[1]];
            continue;
        }
        qsearch_root_ply = ply;
        int32_t s = -quiesce(-900, 900);
        if (s > root_score)
            root_score = s;
        takeback();
        // Promotions to piece 5 earn 5 ordering points, so they lead moves of equal score.
        if ((move_flags(m) & mf_promotion) && move_promotion(m) == 5)
            s += 5;
        move_stack[i].score = s;
        // The first legal move always beats -32767, so with hply > 0 it starts as the easy move.
        // With easymove 150 and scores 300, 100, 200: 300 is set, 100 keeps it (gap 200), and 200
        // clears it (gap 100).
        if (s > best) {
            second = best;
            best = s;
            prescore_best = m;
            easy_move = no_move;
            if (hply > 0 && best - second >= easymove)
                easy_move = m;
        } else if (s > second) {
            second = s;
            if (best - second < easymove)
                easy_move = no_move;
        }
        i++;
    }
}

static void iterate()
{
    clear_move_ordering();
    std::memset(root_info, 0, sizeof root_info);
    std::memset(pv, 0, sizeof pv);
    std::memset(pv_length, 0, sizeof pv_length);
    clear_eval_cache();

    if (post)
        print_out(out_console, 1, 0, " ply       time        nodes   score  pv\n");

    prescore_root_moves();

    // An easymove setting of 0 turns the easy move off.
    if (easymove == 0)
        easy_move = no_move;
    only_move = 0;
    saved_max_stop_time = engine_state == state_think ? max_stop_time : 0;
    root_learned = 0;

    // The learn file is consulted only for a position not yet repeated. A stored entry supplies
    // the best move and the starting score, and an easy move survives only if it is the learned
    // move.
    if (repetition_count() == 0) {
        const LearnEntry* learned = learn_lookup();
        if (learned != nullptr) {
            best_move = learned->move;
            root_score = learned->score;
            print_out(out_log, 1, 0, "Rootposition found in learnfile: depth=%d, score=%d, move=%s\n",
                      learned->depth, learned->score, made_move_text(learned->move));
            root_learned = 1;
            if (easy_move != learned->move)
                easy_move = no_move;
        }
    }
    if (easy_move != no_move)
        print_out(out_console, 1, 0, "Potential easymove: %s\n", made_move_text(easy_move));

    prev_score = prev_prev_score = root_score;
    // A max_depth under 1 stops after the pre-scoring, leaving best_move as the learned move or
    // no_move.
    if (max_depth < 1)
        return;

    for (int32_t d = 1;;) {
        sel_depth = 0;
        root_fail_low = 0;
        big_fail_high = 0;
        iteration_depth = d;
        extension_ply_limit = d > extensionlimit ? d : extensionlimit;
        // Depth is in 1/256 ply: iteration 1 searches 320 (1.25 plies), iteration 3 searches 832.
        const int32_t depth = 320 + 256 * (d - 1);

        // The window is lopsided, 160 below and 35 above: a root_score of 20 gives (-140, 55).
        int32_t alpha = root_score - 160, beta = root_score + 35;
        int32_t s = search_root(alpha, beta, depth);
        int low_steps = 0, high_steps = 0;
        while (s <= alpha || s >= beta) {
            if (s <= alpha) {
                root_fail_low = 1;
                pv_length[0] = 1;
                print_search_line(d, s, '-');
                // Each failure widens one side in three steps: 125 past the failing score, then
                // ±29999, then ±40000, which no score reaches. After a fail low the shown line
                // holds only the root move.
                alpha = low_steps == 0 ? s - 125 : (low_steps == 1 ? -29999 : -40000);
                low_steps++;
            } else {
                // The second fail high of an iteration, when its score is above 175, marks a big
                // fail high.
                if (high_steps == 1 && s > 175)
                    big_fail_high = 1;
                print_search_line(d, s, '+');
                beta = high_steps == 0 ? s + 125 : (high_steps == 1 ? 29999 : 40000);
                high_steps++;
            }
            s = search_root(alpha, beta, depth);
        }

        prev_prev_score = prev_score;
        prev_score = root_score;
        root_score = s;
        print_search_line(d, s, '.');
        pv_to_hash(d, s);

        // Learning stores each finished iteration within 20 moves of leaving the book, or always
        // in learn mode.
        if ((in_book == 0 && out_of_book < 20) || learn_mode)
            learn_store(best_move, s, d);
        if (saved_max_stop_time > 0)
            max_stop_time = saved_max_stop_time;

        if (easy_move != no_move && easy_move != best_move) {
            easy_move = no_move;
            print_out(out_console, 1, 0, "No longer considering easymove\n");
        }

        const int64_t now = now_ms();
        // The easy move is verified only between easy_stop_time and min_stop_time; a failed
        // verification lets deepening go on.
        if (easy_move != no_move && easy_stop_time < now && now < min_stop_time) {
            print_out(out_console, 1, 0, "Verifying easymove\n");
            if (verify_easymove(depth)) {
                print_out(out_console, 1, 0, "Search ends: Making easymove\n");
                return;
            }
            print_out(out_console, 1, 0, "Easymove verification failed\n");
        }
        if (min_stop_time < now) {
            // Past the minimum time the search stops unless the score fell more than 35 below
            // either of the two previous iteration scores.
            if (prev_prev_score - root_score <= 35 && prev_score - root_score <= 35) {
                print_out(out_console, 1, 0, "Search ends: Minimum Time is used\n");
                return;
            }
            // The score is falling: spend more time, if enough is left to matter.
            if (static_cast<double>(max_stop_time - min_stop_time) >
                2.5 * static_cast<double>(now - min_stop_time)) {
                max_stop_time = now + (max_stop_time - min_stop_time);
                min_stop_time = now;
                print_out(out_console, 1, 0, "Extend time: New max_stop_time = %lld\n",
                          static_cast<long long>(max_stop_time));
            } else {
                print_out(out_console, 1, 0, "Search ends: Minimum Time is used\n");
                return;
            }
        }
        if (only_move) {
            print_out(out_console, 1, 0, "No search: Only move: %s\n", coord_move_text(best_move));
            return;
        }
        // A mate score within d/2 of ±32767 ends the search. At d = 10, a score of 32763 gives
        // 32763 + 5 > 32767.
        if ((s < 0 && s - d / 2 < -32767) || (s > 0 && s + d / 2 > 32767)) {
            print_out(out_console, 1, 0, "Search ends: No faster mate can be found\n");
            return;
        }
        // No line went past the nominal depth, and enough nodes were searched for that to carry
        // weight.
        if (d > sel_depth && nodes > 100000) {
            print_out(out_console, 1, 0, "Search ends: Deeper search will not change the move\n");
            return;
        }
        d++;
        iteration_end_time = now;
        if (d > max_depth)
            return;
    }
}

// A stopped search must still leave a move to play when there is a legal one.
static void fall_back_to_prescored_move()
{
    // Only a real think with no move yet needs this. It takes the pre-scoring's best, or else the
    // first listed move that makemove accepts.
    if (best_move != no_move || engine_state != state_think)
        return;
    if (prescore_best != no_move) {
        best_move = prescore_best;
        return;
    }
    for (int i = first_move[0]; i < first_move[1]; i++) {
        if (makemove(move_stack[i].move)) {
            takeback();
            best_move = move_stack[i].move;
            return;
        }
    }
}

// The ponder move stands on the board. Taking it back returns to the real root, where the move
// list is rebuilt at ply 0.
static void take_back_ponder_move()
{
    if (pondering_move != no_move) {
        takeback();
        ply = 0;
        gen_moves();
    }
}

void think()
{
    // A command handled inside a search may start another search (a test
    // suite, the benchmark): the outer set-jump point comes back afterwards.
    std::jmp_buf outer_jmp_buf;
    // abort_jmp_buf is saved whole by copying it, since a jmp_buf cannot be assigned. The book
    // exit and both search exits put it back.
    std::memcpy(outer_jmp_buf, abort_jmp_buf, sizeof(std::jmp_buf));
    const int32_t outer_active = search_active;
    search_active = 0;

    // This marks where the game stack holds the root, for the repetition checks of this search.
    root_hply = hply;
    easy_move = expected_reply = no_move;
    ply = 0;
    null_count = 0;
    clear_search_statistics();
    best_move = no_move;
    best_move_depth = 0;
    time_extended = 0;
    prescore_best = no_move;
    // An aborted search leaves these set; a stale one would buy extra time.
    first_root_move = root_resolving = root_fail_low = 0;
    last_progress_nodes = 0;

    // The book is probed while in book or fewer than 3 moves out of it. A book move returns at
    // once, with no search.
    if ((in_book || out_of_book < 3) && engine_state == state_think && use_book &&
        protocol_mode != proto_fritz) {
        const EngineMove book = bookmove();
        if (book != no_move) {
            best_move = book;
            in_book = 1;
            out_of_book = 0;
            stop_search = 1;
            std::memcpy(abort_jmp_buf, outer_jmp_buf, sizeof(std::jmp_buf));
            search_active = outer_active;
            return;
        }
        out_of_book++;
        in_book = 0;
        const int64_t now = now_ms();
        // A book probe that took over a second is charged to time_left, and the time is allotted
        // again from now.
        if (now - start_time > 1000) {
            time_left -= now - start_time;
            start_time = now;
            allot_time();
        }
    }

    last_ponder_hit = 1;
    stop_search = 0;
    // setjmp returns 0 on entry and nonzero when the time check or the input poll jumps out of a
    // live search.
    if (setjmp(abort_jmp_buf) == 0) {
        search_active = 1;
        iterate();
        search_active = 0;
        verifying_easymove = 0;
        if (engine_state == state_ponder) {
            take_back_ponder_move();
            // Only a ponder that ends normally forgets the expected reply and forbids further
            // pondering. An aborted one leaves both as they were.
            expected_reply = no_move;
            ponder_allowed = 0;
            engine_state = state_idle;
        }
    } else {
        search_active = 0;
        verifying_easymove = 0;
        // An abort can land at any depth, so every move made below the root is taken back.
        while (ply > 0)
            takeback();
        fall_back_to_prescored_move();
        if (engine_state == state_ponder) {
            take_back_ponder_move();
            engine_state = state_idle;
        }
    }
    // stop_search stays raised between searches, and the outer think's jump point and active flag
    // come back.
    stop_search = 1;
    std::memcpy(abort_jmp_buf, outer_jmp_buf, sizeof(std::jmp_buf));
    search_active = outer_active;
}
