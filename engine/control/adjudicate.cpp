#include "books/services.h"
#include "engine/control/game.h"
#include "engine/control/output.h"
#include "engine/control/print.h"
#include "engine/control/state.h"
#include "engine/eval/eval.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"
#include "tablebase/probe.h"

namespace {

bool has_legal_root_move()
{
    for (int32_t i = first_move[0]; i < first_move[1]; i++) {
        if (makemove(move_stack[i].move)) {
            takeback();
            return true;
        }
    }
    return false;
}

// 0 while the game goes on, else the result, with its announcement in `text`.
int32_t find_game_end(const char*& text)
{
    if (!has_legal_root_move()) {
        if (!in_check) {
            text = "1/2-1/2 {Stalemate, Zorva escapes}\n";
            return result_draw;
        }
        if (computer_side == 1) {
            text = side > 0 ? "0-1 {Black mates, Zorva is sad}\n" : "1-0 {White mates, Zorva is happy}\n";
        } else {
            text = side > 0 ? "0-1 {Black mates, Zorva is happy}\n" : "1-0 {White mates, Zorva is sad}\n";
        }
        return side > 0 ? result_black_wins : result_white_wins;
    }
    if (repetition_count() >= 2) {
        text = "1/2-1/2 {Zorva claims draw by repetition}\n";
        return result_draw;
    }
    if (fifty >= 100) {
        text = "1/2-1/2 {Zorva claims draw by fifty move rule}\n";
        return result_draw;
    }
    if (men_count == 2 ||
        (men_count == 3 && (white_knights | white_bishops | black_knights | black_bishops) != 0)) {
        text = "1/2-1/2 {Zorva claims draw by Insufficient material}\n";
        return result_draw;
    }
    if (men_count != 3 && resign_count >= 4) {
        text = side > 0 ? "1-0 {Zorva resigns}\n" : "0-1 {Zorva resigns}\n";
        return side > 0 ? result_white_wins : result_black_wins;
    }
    // No further move fits on the game stack: the engine ends the game
    // rather than stop playing and lose on time.
    if (hply >= max_game_plies) {
        text = "1/2-1/2 {Zorva claims draw by game length}\n";
        return result_draw;
    }
    return 0;
}

} // namespace

// The learning pass takes the game back to its first position; the game goes
// on being shown, saved and taken back from where it ended.
void record_finished_game(int32_t result)
{
    if (game_recorded) {
        refresh_root();
        return;
    }
    game_recorded = 1;
    static EngineMove moves[game_stack_size];
    const int32_t count = hply;
    for (int32_t i = 0; i < count; i++)
        moves[i] = game_stack[i].move;
    write_game_to_book(result);
    write_learn_game(result);
    if (hply != count) {
        ply = hply;
        while (hply > 0)
            takeback();
        replay_game(moves, count);
    } else {
        refresh_root();
    }
}

void check_game_end()
{
    if (!game_over) {
        const char* text = nullptr;
        const int32_t result = find_game_end(text);
        if (result != 0) {
            game_over = 1;
            print_out(out_protocol, 1, 0, "%s", text);
            record_finished_game(result);
        }
    }
    if (computer_side == xside)
        print_statistics();
}

void print_statistics()
{
    const int kind = post ? out_console : out_log;
    print_out(kind, 1, 0, "\nNodes:        %9lu\nQnodes:       %9lu\n", static_cast<unsigned long>(nodes),
              static_cast<unsigned long>(qnodes));
    // The evaluation keeps no count of its own cutoffs; both lines show the
    // number of evaluations.
    print_out(kind, 1, 1, "Eval:         %9lu\nEval cutoffs: %9lu\n", static_cast<unsigned long>(eval_count),
              static_cast<unsigned long>(eval_count));
    if (order_tries > 0)
        print_out(kind, 1, 1, "Moveordering  : %9.1lf\n", 100.0 * order_first / order_tries);
    if (time_controls[current_control].moves != 0)
        print_out(kind, 1, 1, "Moves left: %ld\n", static_cast<long>(moves_to_go));
    const int64_t used = now_ms() - start_time;
    print_out(kind, 1, 1, "Time:  %3d:%02d\nClock: %3d:%02d seconds\n\n", static_cast<int>(used / 60000),
              static_cast<int>((used / 1000) % 60), static_cast<int>(time_left / 60000),
              static_cast<int>((time_left / 1000) % 60));
    print_out(kind, 1, 1, "Hashtable probes:  %9ld/%9ld\nHashtable hits:    %9ld/%9ld\n\n",
              static_cast<long>(tt_probes), static_cast<long>(pawn_probes), static_cast<long>(tt_hits),
              static_cast<long>(pawn_hits));
    print_out(kind, 1, 1, "Check extensions:       %9ld\n", static_cast<long>(check_exts));
    print_out(kind, 1, 1, "Onereply extensions:    %9ld\n", static_cast<long>(onereply_exts));
    print_out(kind, 1, 1, "Mate extensions:        %9ld\n", static_cast<long>(mate_exts));
    print_out(kind, 1, 1, "Recap extensions:       %9ld\n", static_cast<long>(recap_exts));
    print_out(kind, 1, 1, "Same Threat extensions: %9ld\n", static_cast<long>(threat_exts));
    // No reduced search tried: no fault either.
    const double fault_rate = lmr_tried > 0 ? 100.0 * (lmr_tried - lmr_done) / lmr_tried : 0.0;
    print_out(kind, 1, 1, "LMR done: (%9ld/%9ld)  Fault Rate: %4.2f%%\n", static_cast<long>(lmr_done),
              static_cast<long>(lmr_tried), fault_rate);
    print_out(kind, 1, 1, "TB probes: %9ld\nTB hits:   %9ld\n\n", static_cast<long>(tb_probes),
              static_cast<long>(tb_hits));
    print_out(kind, 1, 1, "ETC: %d/%d\n", static_cast<int>(etc_hits), static_cast<int>(etc_tries));
    print_out(kind, 1, 1, "REP: Hash: %d/%d  ETC: %d\n\n", static_cast<int>(rep_tt_cut), static_cast<int>(rep_tt_found),
              static_cast<int>(rep_etc_cut));
}
