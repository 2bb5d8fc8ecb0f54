// The "learn" run: a line of up to 14 moves searched forward, then backward
// with the forward results in the learning table, deeper on every pass that
// the backward searches confirm.
#include <cstring>

#include "books/learning.h"
#include "books/services.h"
#include "engine/board/board.h"
#include "engine/control/command.h"
#include "engine/control/game.h"
#include "engine/control/print.h"
#include "engine/control/settings.h"
#include "engine/control/state.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"

namespace {

constexpr int line_length = 14;
constexpr int fen_size = 128;

struct LearnLine {
    char fen[line_length][fen_size];
    EngineMove move[line_length];
};

void start_learn_search(int32_t depth)
{
    ply = 0;
    gen_moves();
    max_depth = depth;
    out_of_book = 100;
    start_time = search_start = now_ms();
    max_stop_time = min_stop_time = easy_stop_time = start_time + no_time_limit;
    think();
}

// Any command stops the run's search and waits in the queue: the run then
// ends, and the command is handled on the board the run left, never under a
// search in progress.
bool stopped_by_command()
{
    return command_pending.load() != 0 || engine_state != state_think;
}

void print_line(const LearnLine& line, int k)
{
    print_out(out_console, 1, 0, "\n");
    for (int i = 0; i < k; i++)
        print_out(out_console, 1, 1, "%s ", coord_move_text(line.move[i]));
}

void print_score()
{
    const TtEntry* e = lookup_hash(hash_key);
    if (e != nullptr)
        print_out(out_console, 1, 1, "\nscore=%d", e->score * side);
}

void end_run()
{
    learn_mode = 0;
    use_book = 1;
    if (engine_state == state_think)
        engine_state = state_idle;
    ply = 0;
    gen_moves();
}

} // namespace

void learn_command(int32_t depth)
{
    if (refuse_invalid_position("learn"))
        return;
    static LearnLine line;
    // The search keeps per-ply tables; a deeper run would overrun them.
    const int32_t deepest = max_ply - 8;
    depth = depth < 1 ? 1 : depth > deepest ? deepest : depth;
    for (;;) {
        engine_state = state_think;
        use_book = 0;
        in_book = 0;
        out_of_book = 1;
        learn_mode = 1;
        int pass = 1, k = 0;
        bool change;
        do {
            print_out(out_console, 1, 0, "Iteration %d-%d\n", depth, pass);
            while (k < line_length) {
                std::strncpy(line.fen[k], board_to_fen(), fen_size - 1);
                line.fen[k][fen_size - 1] = '\0';
                print_line(line, k);
                start_learn_search(depth);
                if (stopped_by_command()) {
                    end_run();
                    return;
                }
                const TtEntry* e = lookup_hash(hash_key);
                if (e != nullptr)
                    print_out(out_console, 1, 0, "\nscore=%d", e->score * side);
                const bool decided = e != nullptr && (e->score > 550 || e->score < -550);
                // A mate or stalemate in the line leaves no move to play.
                if (best_move == no_move || is_null_move(best_move) || !makemove(best_move)) {
                    if (k == 0) {
                        // Nothing to learn from a position without moves.
                        print_out(out_console, 1, 1, "\n");
                        end_run();
                        return;
                    }
                    k++;
                    break;
                }
                ply = 0;
                if (decided) {
                    k++;
                    break;
                }
                line.move[k++] = best_move;
            }

            change = false;
            EngineMove first_choice = no_move;
            for (k -= 2; k >= 0; k--) {
                setboard(line.fen[k]);
                print_line(line, k);
                start_learn_search(depth);
                if (stopped_by_command()) {
                    end_run();
                    return;
                }
                if (!same_move(best_move, line.move[k]))
                    change = true;
                print_out(out_console, 1, 1, "(%s)", coord_move_text(best_move));
                print_score();
                first_choice = best_move;
            }
            if (change) {
                ply = 0;
                gen_moves();
                if (first_choice != no_move && makemove(first_choice)) {
                    ply = 0;
                    line.move[0] = first_choice;
                    k = 1;
                } else {
                    change = false;
                }
            }
            print_out(out_console, 1, 1, "\n");
            save_learning(learnfile);
            pass++;
        } while (change);
        if (depth < deepest)
            depth++;
    }
}
