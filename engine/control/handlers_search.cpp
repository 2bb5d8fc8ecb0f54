// Commands that arrive while the engine searches: on its own move, on the
// opponent's time, or in analysis; and the commands that interrupt an
// analysis and are applied before it resumes.
#include "engine/control/handlers_search.h"

#include "books/services.h"
#include "engine/board/board.h"
#include "engine/control/game.h"
#include "engine/control/output.h"
#include "engine/control/print.h"
#include "engine/control/state.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"

#include <algorithm>

namespace {

// ---- pings held back until the move is out ----

// A search sees a few pings at most; should a flood fill the ring, the
// oldest is answered at once rather than the memory grown: an early pong
// only tells the peer less, a lost one leaves it waiting for ever.
int32_t ping_ring[command_queue_size];
int ping_first = 0;
int ping_count = 0;

// Whether the reply pondered on ends the game as any user's move into its
// position would (game_ends_on_board); set as each ponder search starts.
bool ponder_reply_ends_game = false;

// ---- common pieces ----

int stop()
{
    stop_search = 1;
    return 1;
}

int consume_and_go_on()
{
    consume_command();
    return 0;
}

// "hard" during a search. In fritz mode the host alone asks for pondering
// (with "ponder"), so there it leaves the engine's own pondering off, as it
// does in the idle state.
void apply_hard()
{
    ponder = protocol_mode == proto_fritz ? 0 : 1;
    ponder_allowed = 0;
}

// A castling text carries no move word; its own text is the best context.
const char* move_text_of(const CommandEntry& entry)
{
    return entry.arg[0] == -1 ? entry.text : coord_move_text(static_cast<EngineMove>(entry.move));
}

// The opponent played the expected reply: the ponder search becomes the
// search of the engine's own move, with the time spent pondering counted.
int ponder_hit()
{
    print_out(out_console, 1, 1, "Ponderhit\n");
    engine_state = state_think;
    consume_command();
    allot_time();
    start_time = now_ms();
    print_out(out_log, 1, 1, "New start_time=%lld\n", static_cast<long long>(start_time));
    if (first_root_move)
        root_resolving = 0;
    if (root_fail_low || root_resolving)
        return 0;
    if ((easy_move != no_move && easy_stop_time < iteration_end_time) || min_stop_time < iteration_end_time)
        max_stop_time = iteration_end_time;
    return 0;
}

int ponder_move_arrived(CommandEntry& entry)
{
    respond(entry.text);
    if (entry.arg[0] == -1) {
        print_error(entry.text, "Move not possible");
        return consume_and_go_on();
    }
    if (pondering_move != no_move && same_move(static_cast<EngineMove>(entry.move), pondering_move)) {
        if (!ponder_reply_ends_game)
            return ponder_hit();
        // Searching on would answer a finished game with a move. As on a
        // miss, the search stops and the ponder move is taken back; the idle
        // handler then plays the user's move with the game-end check that
        // every user's move gets.
        print_out(out_log, 1, 1, "Ponderhit on a move that ends the game\n");
        ponder_allowed = 0;
        return stop();
    }
    ponder_allowed = 0;
    if (pondering_move == no_move)
        return stop();
    print_out(out_console, 1, 1, "Pondermiss\n");
    last_ponder_hit = 0;
    return stop();
}

int interrupt_analysis()
{
    stop_search = 1;
    print_out(out_log, 1, 0, "Interrupting analysis for handling a command\n");
    engine_state = state_analyze_interrupted;
    return 1;
}

void print_status(bool protocol2)
{
    respond(".");
    const long long centiseconds = (now_ms() - start_time) / 10;
    // Past the last root move (between iterations, or a position without a
    // move) none is left, never fewer.
    const int32_t left = std::max(root_move_count - root_move_index, 0);
    if (!protocol2) {
        print_out(out_protocol, 1, 1, "stat01: %lld %lld %d %d %d", centiseconds, static_cast<long long>(nodes),
                  iteration_depth, left, root_move_count);
        print_out(out_protocol, 1, 1, "\n");
        return;
    }
    const bool searching = root_move_index >= 0 && root_move_index < root_move_count;
    print_out(out_protocol, 1, 1, "stat01: %lld %lld %d %d %d %s\n", centiseconds, static_cast<long long>(nodes),
              iteration_depth, std::max(left - 1, 0), root_move_count,
              searching ? coord_move_text(move_stack[root_move_index].move) : "");
}

int analyzing(CommandEntry& entry, bool protocol2)
{
    switch (entry.code) {
    case cmd_usermove:
    case cmd_result:
    case cmd_edit:
    case cmd_exit:
    case cmd_new:
    case cmd_bk:
    case cmd_undo:
    case cmd_remove:
    case cmd_setboard:
    case cmd_quit:
    case cmd_hash:
    case cmd_shash:
        return interrupt_analysis();
    case cmd_dot:
        print_status(protocol2);
        break;
    case cmd_hint:
        respond("hint");
        print_hint();
        break;
    case cmd_help:
        respond("help");
        print_out(out_console, 1, 1, "You're in Analyze mode. Type 'exit' to return to normal mode\n");
        break;
    case cmd_hard:
        apply_hard();
        break;
    case cmd_easy:
        ponder = 0;
        break;
    case cmd_post:
        post = 1;
        break;
    case cmd_nopost:
        post = 0;
        break;
    case cmd_otime:
    case cmd_random:
    case cmd_force:
    case cmd_name:
    case cmd_rating:
    case cmd_computer:
        break;
    case cmd_ping:
        if (!protocol2) {
            print_error(" ", "Command not accepted");
            break;
        }
        respond("ping");
        print_out(out_protocol, 1, 1, "pong %d\n", entry.arg[0]);
        break;
    default:
        print_error(" ", "Command not accepted");
        break;
    }
    return consume_and_go_on();
}

} // namespace

// ---------------------------------------------------------------- pings

void queue_pending_ping(int32_t number)
{
    if (ping_count == command_queue_size) {
        print_out(out_protocol, 1, 0, "pong %d\n", ping_ring[ping_first]);
        ping_first = (ping_first + 1) % command_queue_size;
        ping_count--;
    }
    ping_ring[(ping_first + ping_count) % command_queue_size] = number;
    ping_count++;
}

void answer_pending_pings()
{
    while (ping_count > 0) {
        print_out(out_protocol, 1, 0, "pong %d\n", ping_ring[ping_first]);
        ping_first = (ping_first + 1) % command_queue_size;
        ping_count--;
    }
}

int32_t pending_ping_count()
{
    return ping_count;
}

// -------------------------------------------------------------- thinking

int handle_thinking(CommandEntry& entry)
{
    switch (entry.code) {
    case cmd_quit:
    case cmd_result:
        engine_state = state_idle;
        return stop();
    case cmd_new:
        best_move = no_move;
        // Leaving the thinking state keeps the stopped search from falling
        // back on a move to play.
        engine_state = state_idle;
        return stop();
    case cmd_force:
        computer_side = 0;
        ponder_allowed = 0;
        consume_command();
        return stop();
    case cmd_movenow:
        consume_command();
        return stop();
    case cmd_usermove:
        print_error(move_text_of(entry), "It is not your turn");
        break;
    case cmd_draw:
        respond("draw");
        draw_offered = 1;
        break;
    case cmd_hard:
        apply_hard();
        break;
    case cmd_easy:
        ponder = 0;
        break;
    case cmd_post:
        post = 1;
        break;
    case cmd_nopost:
        post = 0;
        break;
    case cmd_ping:
        queue_pending_ping(entry.arg[0]);
        break;
    default:
        print_error(" ", "Command not accepted during search");
        break;
    }
    return consume_and_go_on();
}

int handle_fritz_thinking(CommandEntry& entry)
{
    switch (entry.code) {
    case cmd_quit:
        return stop();
    case cmd_force:
    case cmd_result:
        computer_side = 0;
        ponder_allowed = 0;
        consume_command();
        return stop();
    case cmd_fritz:
        return consume_and_go_on();
    case cmd_new:
    case cmd_movenow:
    case cmd_usermove:
    case cmd_hard:
    case cmd_easy:
    case cmd_post:
    case cmd_nopost:
        return handle_thinking(entry);
    default:
        print_error(" ", "Command not accepted during search");
        return consume_and_go_on();
    }
}

// ------------------------------------------------------------- pondering

void note_ponder_reply()
{
    ponder_reply_ends_game = pondering_move != no_move && game_ends_on_board();
}

int handle_pondering(CommandEntry& entry)
{
    switch (entry.code) {
    case cmd_usermove:
        return ponder_move_arrived(entry);
    case cmd_movenow:
        print_error("?", "Not my turn");
        break;
    case cmd_force:
        respond("force");
        ponder_allowed = 0;
        computer_side = 0;
        consume_command();
        return stop();
    case cmd_quit:
        game_over = 1;
        return stop();
    case cmd_go:
    case cmd_white:
    case cmd_black:
    case cmd_result:
    case cmd_edit:
    case cmd_new:
    case cmd_bk:
    case cmd_undo:
    case cmd_remove:
    case cmd_analyze:
    case cmd_setboard:
    case cmd_test:
    case cmd_save:
    case cmd_fritz:
    case cmd_reset:
    case cmd_xboard:
        ponder_allowed = 0;
        return stop();
    case cmd_easy:
        consume_command();
        ponder = 0;
        ponder_allowed = 0;
        return stop();
    case cmd_hard:
        apply_hard();
        break;
    case cmd_level:
    case cmd_st:
    case cmd_sd:
    case cmd_time:
        respond(entry);
        apply_clock_command(entry);
        break;
    case cmd_otime:
        respond("otime");
        opponent_time = static_cast<int64_t>(entry.arg[0]) * 10;
        break;
    case cmd_ping:
        print_out(out_protocol, 1, 0, "pong %d\n", entry.arg[0]);
        break;
    case cmd_draw:
        respond("draw");
        draw_offered = 1;
        break;
    case cmd_post:
        post = 1;
        break;
    case cmd_nopost:
        post = 0;
        break;
    case cmd_random:
    case cmd_name:
    case cmd_rating:
    case cmd_computer:
        break;
    default:
        print_error(" ", "Command not accepted");
        break;
    }
    return consume_and_go_on();
}

// ------------------------------------------------------------- analysis

int handle_analyzing(CommandEntry& entry)
{
    return analyzing(entry, false);
}

int handle_analyzing_v2(CommandEntry& entry)
{
    return analyzing(entry, true);
}

int handle_analyze_command(CommandEntry& entry)
{
    switch (entry.code) {
    case cmd_bk:
        respond("bk");
        list_book_moves();
        break;
    case cmd_undo:
        undo_move();
        break;
    case cmd_remove:
        remove_moves();
        break;
    case cmd_setboard:
        setboard(entry.text);
        position_valid = position_playable() ? 1 : 0;
        refresh_root();
        reset_tables();
        computer_side = -side;
        engine_state = state_idle;
        ponder_allowed = 0;
        break;
    case cmd_new:
        new_game();
        reset_tables();
        engine_state = state_idle;
        ponder_allowed = 0;
        break;
    case cmd_quit:
        respond("quit");
        game_over = 1;
        consume_command();
        return 0;
    case cmd_usermove:
        play_received_move(entry);
        break;
    case cmd_result:
        ponder_allowed = 0;
        break;
    case cmd_exit:
        computer_side = 0;
        ponder_allowed = 0;
        engine_state = state_idle;
        break;
    case cmd_edit:
        consume_command();
        run_edit_loop();
        // The analysis goes on with the edited position; a "quit" that ended
        // edit mode is still queued and ends it.
        if (engine_state == state_edit)
            engine_state = state_analyze_interrupted;
        return 1;
    case cmd_hash:
    case cmd_shash:
        resize_table(entry);
        break;
    default:
        break;
    }
    consume_command();
    return 1;
}
