#include "books/services.h"
#include "engine/control/game.h"
#include "engine/control/handlers_search.h"
#include "engine/control/output.h"
#include "engine/control/print.h"
#include "engine/control/state.h"
#include "engine/control/version.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"

namespace {

void open_deadlines(int64_t now)
{
    start_time = search_start = now;
    max_stop_time = min_stop_time = easy_stop_time = now + no_time_limit;
}

// Neither a position that failed the set-up check nor a game that has used
// up the game stack is ever searched.
bool searchable()
{
    return position_valid && hply < max_game_plies;
}

// The board whose searches the score trend counts.
uint32_t trend_board = 0;

void play_own_move()
{
    // Bad searches made on another board never make the engine resign here:
    // a new board (a set-up, edit mode) starts the count afresh.
    if (trend_board != board_setups) {
        trend_board = board_setups;
        resign_count = 0;
    }
    track_score_trend();
    const EngineMove move = best_move;
    engine_state = state_idle;
    hint_move = move;
    if (move == no_move) {
        // A position without a legal move still gets its result.
        if (!game_over && !has_legal_root_move())
            check_game_end();
        answer_pending_pings();
        show_prompt();
        computer_side = 0;
        return;
    }
    if (ics) {
        if (hply < 2)
            print_out(out_protocol, 1, 0, "tellall Hi there, I'm The Zorva %s\n", version_text);
        kibitz_result();
    }
    ply = 0;
    // The search hands back root moves only, but a move the board refuses
    // must never be announced.
    if (!makemove(move)) {
        ply = 0;
        gen_moves();
        answer_pending_pings();
        show_prompt();
        computer_side = 0;
        return;
    }
    moves_to_go--;
    time_left += static_cast<int64_t>(time_controls[current_control].increment) * 1000 + start_time - now_ms() - 200;
    if (protocol_mode == proto_console)
        show_board();
    printMove(move);
    answer_pending_pings();
    ply = 0;
    gen_moves();
    check_game_end_after_own_move();
}

} // namespace

int32_t loop_ended_by_quit = 0;

int32_t dispatch_noting_quit()
{
    const bool quit = command_queue[queue_read_index].code == cmd_quit;
    const int32_t result = dispatch_command();
    if (result == 0 && quit)
        loop_ended_by_quit = 1;
    return result;
}

int32_t wait_and_dispatch()
{
    wait_for_command();
    ponder_allowed = 1;
    return dispatch_noting_quit();
}

void main_loop()
{
    loop_ended_by_quit = 0;
    for (;;) {
        if (engine_state == state_idle) {
            if (side == computer_side && !game_over) {
                settle_side_to_move();
                if (!searchable()) {
                    if (!refuse_invalid_position("go"))
                        check_game_end();
                    computer_side = 0;
                    continue;
                }
                engine_state = state_think;
                start_time = search_start = now_ms();
                allot_time();
                tt_hits = tt_probes = 0;
                own_move = 1;
                tt_age = (tt_age + 1) % 256;
            } else if (ponder && side == -computer_side && ponder_allowed && !game_over && searchable() &&
                       !side_change_held()) {
                max_depth = 64;
                tt_hits = tt_probes = 0;
                tt_age = (tt_age + 1) % 256;
                if (!pondermove() && hply < 1) {
                    show_prompt();
                    if (!wait_and_dispatch())
                        return;
                    continue;
                }
                ply = 0;
                gen_moves();
                note_ponder_reply();
                engine_state = state_ponder;
                own_move = 0;
                open_deadlines(now_ms());
            }
        } else if (engine_state == state_analyze) {
            settle_side_to_move();
            max_depth = 64;
            tt_hits = tt_probes = 0;
            open_deadlines(now_ms());
            tt_age = (tt_age + 1) % 256;
        }

        if (engine_state != state_idle) {
            think();
            // An own search that a command stopped without a move still
            // answers the pings it received, before that command is applied.
            if (engine_state != state_think)
                answer_pending_pings();
            switch (engine_state) {
            case state_think:
                play_own_move();
                break;
            case state_analyze:
                // The analysis ended by itself; a command decides what follows.
                // One that interrupts analysis is applied right here: a search
                // started in the interrupted state would apply it mid-tree.
                wait_and_dispatch();
                if (engine_state != state_analyze_interrupted)
                    break;
                [[fallthrough]];
            case state_analyze_interrupted:
                if (!dispatch_noting_quit())
                    return;
                if (engine_state == state_analyze_interrupted)
                    engine_state = state_analyze;
                break;
            case state_idle:
                if (command_pending.load()) {
                    ponder_allowed = 1;
                    if (!dispatch_noting_quit())
                        return;
                }
                break;
            default:
                break;
            }
            continue;
        }

        show_prompt();
        if (!wait_and_dispatch())
            return;
    }
}
