/*
 * Applies the commands that arrive while the engine is idle, with one entry point for each
 * protocol: console, xboard, xboard protocol 2 and fritz. The first three handlers call
 * common_command first, which applies the rows they share, and then switch on their own commands
 * only when it returns not_common. Fritz mode has its own table and never goes through
 * common_command. Each handler consumes the command it applies, directly or through a helper. It
 * returns 0 on quit and on a refused variant, and 1 otherwise.
 */
#include "books/services.h"
#include "engine/control/bench.h"
#include "engine/control/game.h"
#include "engine/control/handlers_search.h"
#include "engine/control/output.h"
#include "engine/control/print.h"
#include "engine/control/state.h"
#include "engine/control/testsuite.h"
#include "engine/control/version.h"
#include "engine/eval/eval.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"

#include <csignal>
#include <cstring>

namespace {

// A value distinct from the 0 and 1 that common_command returns for the commands it applies, so a
// caller can tell which rows are not shared.
constexpr int not_common = -1;

void not_accepted()
{
    print_error(" ", "Command not accepted");
}

// A position set up in edit mode begins a game of its own, in every protocol:
// the one that ended before it no longer keeps the engine from moving.
int start_edit(CommandEntry& entry)
{
    game_over = 0;
    game_recorded = 0;
    const bool fritz = protocol_mode == proto_fritz;
    if (!(fritz ? command_handlers.handle_fritz_editing : command_handlers.handle_editing)) {
        // Consumed before the error, so the refused command is not read again.
        consume_command();
        print_error(entry.code == cmd_edit ? "edit" : " ", "Command not accepted");
        return 1;
    }
    // Consumed before the loop, so that the loop reads the commands that follow edit rather than
    // edit itself.
    consume_command();
    run_edit_loop();
    engine_state = state_idle;
    return 1;
}

// The rows the console, xboard and protocol-2 handlers share; not_common
// for any other command.
int common_command(CommandEntry& entry)
{
    // A row that breaks falls through to the consume at the end; a row that returns has either
    // consumed its command itself or left that to start_edit.
    switch (entry.code) {
    case cmd_variant:
        respond(entry);
        consume_command();
        // set_variant accepts only variant 0, so any other variant returns 0 here, just as quit
        // does.
        return set_variant(entry.arg[0]);
    case cmd_quit:
        respond(entry);
        // Only the console marks the game as over on quit.
        if (protocol_mode == proto_console)
            game_over = 1;
        consume_command();
        return 0;
    case cmd_random:
    case cmd_rating:
    case cmd_computer:
        respond(entry);
        break;
    case cmd_force:
        respond(entry);
        ponder_allowed = 0;
        computer_side = 0;
        break;
    case cmd_go:
        respond(entry);
        // refuse_invalid_position clears computer_side and ponder_allowed and returns 1 on an
        // unplayable position, so time_go runs only on a valid one.
        if (!refuse_invalid_position("go"))
            time_go();
        break;
    case cmd_white:
        respond(entry);
        set_white();
        break;
    case cmd_black:
        respond(entry);
        set_black();
        break;
    case cmd_level:
    case cmd_st:
    case cmd_sd:
    case cmd_time:
        respond(entry);
        apply_clock_command(entry);
        break;
    case cmd_otime:
        respond(entry);
        // Scaled by 10, so 3000 becomes 30000, the millisecond unit that time_left uses (st sets
        // seconds times 1000).
        opponent_time = static_cast<int64_t>(entry.arg[0]) * 10;
        break;
    case cmd_usermove:
        respond(entry);
        // An arg[0] of -1 marks text that the parser could not read as a move.
        if (entry.arg[0] == -1)
            print_error(entry.text, "Move parse error");
        else
            play_user_move(static_cast<EngineMove>(entry.move), entry.text);
        break;
    case cmd_draw:
        respond(entry);
        draw_offered = 1;
        break;
    case cmd_result:
        respond(entry);
        handle_result(entry.arg[0]);
        break;
    case cmd_edit:
        respond(entry);
        return start_edit(entry);
    case cmd_new:
        respond(entry);
        // Returns early because the command is already consumed; pondering stays off for the new
        // game.
        new_game();
        consume_command();
        engine_state = state_idle;
        ponder_allowed = 0;
        return 1;
    case cmd_hint:
        respond(entry);
        print_hint();
        break;
    case cmd_bk:
        respond(entry);
        list_book_moves();
        break;
    case cmd_undo:
        respond(entry);
        undo_move();
        break;
    case cmd_remove:
        respond(entry);
        remove_moves();
        break;
    case cmd_hard:
        respond(entry);
        ponder = 1;
        ponder_allowed = 0;
        break;
    case cmd_easy:
        respond(entry);
        ponder = 0;
        break;
    case cmd_post:
        respond(entry);
        post = 1;
        break;
    case cmd_nopost:
        respond(entry);
        post = 0;
        break;
    case cmd_analyze:
        respond(entry);
        // Consumed before the position check, so a refused analyze is not read again.
        consume_command();
        if (refuse_invalid_position("analyze"))
            return 1;
        ponder_allowed = 0;
        computer_side = 0;
        engine_state = state_analyze;
        return 1;
    case cmd_name:
        respond(entry);
        if (protocol_mode == proto_xboard2) {
            // The name list ends at an entry whose first character is 0. Any match sets kibitz,
            // and nothing here clears it again.
            for (int i = 0; kibitz_names[i][0] != '\0'; i++)
                if (std::strcmp(entry.text, kibitz_names[i]) == 0)
                    kibitz = 1;
        }
        break;
    default:
        return not_common;
    }
    consume_command();
    return 1;
}

void enter_protocol(int32_t mode)
{
    protocol_mode = mode;
    // The host alone asks for pondering in fritz mode: a "hard" typed at
    // the console before does not carry over.
    if (mode == proto_fritz)
        ponder = 0;
    // The command is consumed before the handler changes; the caller responds after the mode is
    // set.
    consume_command();
    // An interface interrupts its engine with SIGINT unless told otherwise,
    // which would end this one.
    std::signal(SIGINT, SIG_IGN);
}

void print_features()
{
    print_out(out_protocol, 1, 1, "feature analyze=1\n");
    print_out(out_protocol, 1, 1, "feature colors=0\n");
    print_out(out_protocol, 1, 1, "feature draw=1\n");
    print_out(out_protocol, 1, 1, "feature ics=1\n");
    print_out(out_protocol, 1, 1, "feature myname=\"The Zorva %s\"\n", version_text);
    print_out(out_protocol, 1, 1, "feature ping=1\n");
    print_out(out_protocol, 1, 1, "feature playother=1\n");
    print_out(out_protocol, 1, 1, "feature setboard=1\n");
    print_out(out_protocol, 1, 1, "feature time=1\n");
    // With usermove=0 the interface sends moves as bare text without the usermove word.
    print_out(out_protocol, 1, 1, "feature usermove=0\n");
    print_out(out_protocol, 1, 1, "feature variants=\"normal\"\n");
    // done=1 ends the feature list.
    print_out(out_protocol, 1, 1, "feature done=1\n");
}

} // namespace

int handle_console_command(CommandEntry& entry)
{
    // The shared rows win; only commands they leave as not_common reach the console switch.
    const int common = common_command(entry);
    if (common != not_common)
        return common;
    switch (entry.code) {
    case cmd_test:
        respond(entry);
        consume_command();
        run_test_suite(entry.arg[0], entry.text);
        return 1;
    case cmd_bench:
        respond(entry);
        computer_side = 0;
        consume_command();
        run_benchmark(entry.arg[0]);
        // The benchmark leaves its own position on the board, so a new game follows it.
        new_game();
        engine_state = state_idle;
        return 1;
    case cmd_display:
        respond(entry);
        show_board();
        break;
    case cmd_hash:
    case cmd_shash:
        respond(entry);
        resize_table(entry);
        break;
    case cmd_help:
        respond(entry);
        print_help();
        break;
    case cmd_testpos:
        respond(entry);
        if (!refuse_invalid_position("testpos"))
            print_out(out_console, 1, 0, "Evaluation score=%d\n", evaluate());
        break;
    case cmd_save:
        respond(entry);
        save_game(entry.text);
        break;
    case cmd_learn:
        respond(entry);
        computer_side = 0;
        consume_command();
        learn_command(entry.arg[0]);
        return 1;
    case cmd_debq: {
        // Consumed first: the commands that come during the search are
        // handled by the search's own handler.
        consume_command();
        int32_t score = 0;
        if (!refuse_invalid_position("debq")) {
            print_out(out_console, 0, 0, "Analyzing quiescense search:\n");
            // quiesce_score returns false when a queued command stopped it, and then no score is
            // printed.
            if (quiesce_score(score))
                print_out(out_console, 0, 0, "Quiescense score: %d\n", score);
        }
        return 1;
    }
    case cmd_xboard:
    case cmd_fritz:
        // Returns without the final consume, since enter_protocol has already consumed the
        // command.
        enter_protocol(entry.code == cmd_xboard ? proto_xboard : proto_fritz);
        respond(entry);
        print_out(out_protocol, 0, 1, "\n");
        return 1;
    case cmd_reset:
        respond(entry);
        consume_command();
        reset_tables();
        return 1;
    case cmd_setboard:
        respond(entry);
        set_board(entry.text);
        // The engine takes the side that is not to move: with side 1 to move, computer_side
        // becomes -1.
        computer_side = -side;
        ponder_allowed = 0;
        break;
    default:
        not_accepted();
        break;
    }
    consume_command();
    return 1;
}

int handle_xboard(CommandEntry& entry)
{
    const int common = common_command(entry);
    if (common != not_common)
        return common;
    switch (entry.code) {
    case cmd_xboard:
        // A repeated xboard is only logged, with no response.
        print_out(out_log, 1, 0, "Responding to command: xboard\nAlready in winboard mode\n");
        break;
    case cmd_protover:
        respond(entry);
        // Later commands are then handled in protocol-2 mode, and the features are announced once
        // here.
        protocol_mode = proto_xboard2;
        print_features();
        break;
    default:
        not_accepted();
        break;
    }
    consume_command();
    return 1;
}

int handle_xboard2(CommandEntry& entry)
{
    const int common = common_command(entry);
    if (common != not_common)
        return common;
    switch (entry.code) {
    case cmd_xboard:
        print_out(out_log, 1, 0, "Responding to command: xboard\nAlready in winboard mode\n");
        break;
    case cmd_protover:
        print_out(out_log, 1, 0, "Responding to command: Protover\nAlready in winboard version 2 mode\n");
        break;
    case cmd_accepted:
    case cmd_rejected:
        respond(entry);
        break;
    case cmd_playother:
        respond(entry);
        if (!refuse_invalid_position("playother")) {
            ponder_allowed = 1;
            // The engine takes the side not to move and may ponder while waiting for its opponent.
            computer_side = -side;
        }
        break;
    case cmd_ping:
        respond(entry);
        print_out(out_protocol, 1, 1, "pong %d\n", entry.arg[0]);
        break;
    case cmd_setboard:
        respond(entry);
        set_board(entry.text);
        ponder_allowed = 0;
        break;
    case cmd_ics:
        respond(entry);
        // The ics setting stays on for any text except "-".
        ics = std::strcmp(entry.text, "-") != 0;
        break;
    default:
        // Unlike the other handlers, protocol-2 mode ignores unknown commands silently instead of
        // refusing them.
        break;
    }
    consume_command();
    return 1;
}

namespace {

void fritz_ponder(const CommandEntry& entry)
{
    print_out(out_log, 1, 0, "Responding to command: ponder\n");
    print_out(out_log, 1, 1, "Start Pondering\n");
    pondering_move = static_cast<EngineMove>(entry.move);
    // A held side change is settled before the ponder move is made, so the record starts from the
    // position on the board.
    if (position_valid && entry.arg[0] == 0)
        settle_side_to_move();
    // A finished game is never pondered on: the host's move would bring an
    // own move in it.
    if (position_valid && !game_over && entry.arg[0] == 0 && hply < max_game_plies && makemove(pondering_move)) {
        // ply is reset after makemove, so the ponder position becomes the search root.
        ply = 0;
        engine_state = state_ponder;
        gen_moves();
        note_ponder_reply();
        // With the depth at 64 and no stop time in reach, the ponder search runs until a command
        // stops it.
        max_depth = 64;
        const int64_t now = now_ms();
        start_time = now;
        max_stop_time = min_stop_time = easy_stop_time = now + no_time_limit;
        return;
    }
    // Clearing the ponder move keeps a later usermove from being taken as a ponder hit.
    pondering_move = no_move;
    print_error("ponder", "Pondermove not possible");
}

} // namespace

int handle_fritz(CommandEntry& entry)
{
    // Fritz commands bypass common_command, and only a few of them get a response.
    switch (entry.code) {
    case cmd_fritz:
    case cmd_xboard:
        break;
    case cmd_ponder:
        fritz_ponder(entry);
        break;
    case cmd_reset:
        consume_command();
        reset_hash();
        // Only the hash is cleared here; the console reset also clears the evaluation cache.
        return 1;
    case cmd_quit:
        consume_command();
        // Quit returns 0 and leaves game_over as it was.
        return 0;
    case cmd_force:
        computer_side = 0;
        ponder_allowed = 0;
        break;
    case cmd_go:
        respond(entry);
        if (!refuse_invalid_position("go"))
            time_go();
        break;
    case cmd_white:
        set_white();
        break;
    case cmd_black:
        respond(entry);
        set_black();
        break;
    case cmd_level:
        respond(entry);
        apply_clock_command(entry);
        break;
    case cmd_time:
        // The interface's clock already holds a period that has begun:
        // the allotment must not add it a second time.
        time_update(entry.arg[0]);
        break;
    case cmd_usermove:
        play_received_move(entry);
        break;
    case cmd_movenow:
        consume_command();
        print_error("?", "Zorva is not thinking on a move right now");
        return 1;
    case cmd_edit:
        return start_edit(entry);
    case cmd_new:
        reset_game_state();
        ply = 0;
        gen_moves();
        // The engine gets side -1, the side that set_white leaves to the computer.
        computer_side = -1;
        ponder_allowed = 0;
        break;
    case cmd_hard:
    case cmd_easy:
        // The host alone asks for pondering here, so both hard and easy leave the engine's own
        // pondering off.
        ponder = 0;
        break;
    case cmd_post:
        post = 1;
        break;
    case cmd_analyze:
        // Consumed before the position check, as in the shared analyze row; here ponder_allowed is
        // left as it was.
        consume_command();
        if (refuse_invalid_position("analyze"))
            return 1;
        computer_side = 0;
        engine_state = state_analyze;
        return 1;
    default:
        // Ending the engine for a command the host may send at any time would
        // lose the game; it is refused like any other.
        not_accepted();
        break;
    }
    consume_command();
    return 1;
}
