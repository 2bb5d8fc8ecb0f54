#include "books/services.h"
#include "engine/board/board.h"
#include "engine/control/clock.h"
#include "engine/control/game.h"
#include "engine/control/input.h"
#include "engine/control/output.h"
#include "engine/control/print.h"
#include "engine/control/settings.h"
#include "engine/control/state.h"
#include "engine/eval/eval.h"
#include "engine/search/search.h"
#include "engine/search/tt.h"
#include "tablebase/registry.h"

#include <csignal>
#include <cstring>

// The handlers of a running search, of analysis and of edit mode; where one
// is not part of the build, the stand-ins below keep every command working.
int handle_editing(CommandEntry& entry) __attribute__((weak));
int handle_fritz_editing(CommandEntry& entry) __attribute__((weak));
int handle_analyzing(CommandEntry& entry) __attribute__((weak));
int handle_analyzing_v2(CommandEntry& entry) __attribute__((weak));
int handle_analyze_command(CommandEntry& entry) __attribute__((weak));
int handle_pondering(CommandEntry& entry) __attribute__((weak));
int handle_thinking(CommandEntry& entry) __attribute__((weak));
int handle_fritz_thinking(CommandEntry& entry) __attribute__((weak));

namespace {

CommandHandler idle_handler_of_mode()
{
    switch (protocol_mode) {
    case proto_xboard: return handle_xboard;
    case proto_xboard2: return handle_xboard2;
    case proto_fritz: return handle_fritz;
    default: return handle_console_command;
    }
}

// Any command stops the search and is handled once it has unwound: an own
// search still plays its move, an analysis resumes afterwards.
int stop_for_command(CommandEntry&)
{
    if (engine_state == state_analyze)
        engine_state = state_analyze_interrupted;
    else if (engine_state == state_ponder)
        ponder_allowed = 0;
    stop_search = 1;
    return 1;
}

int interrupted_command(CommandEntry& entry)
{
    if (entry.code == cmd_exit) {
        consume_command();
        computer_side = 0;
        ponder_allowed = 0;
        engine_state = state_idle;
        return 1;
    }
    engine_state = state_idle;
    const int result = idle_handler_of_mode()(entry);
    if (engine_state == state_idle && entry.code != cmd_new && entry.code != cmd_edit)
        engine_state = state_analyze_interrupted;
    return result;
}

CommandHandler or_else(CommandHandler real, CommandHandler stand_in)
{
    return real ? real : stand_in;
}

void allocate_tables()
{
    // Below the minimum the engine cannot play; at start-up that ends it,
    // with the log written first.
    if (hash < tt_min_kb || shash < pawn_min_kb) {
        print_out(out_console, 1, 0, "%s Hashtables require at least %d kbytes\n",
                  hash < tt_min_kb ? "Transposition" : "Pawn Evaluation", hash < tt_min_kb ? tt_min_kb : pawn_min_kb);
        print_out(out_console, 1, 1, "Exiting ...\n");
        fatal_exit(1);
    }
    set_hash_size(hash);
    set_pawn_hash_size(shash);
}

void board_error(const char* context, const char* message)
{
    print_error(context, message);
}

} // namespace

void install_handlers()
{
    command_handlers.handle_console_command = handle_console_command;
    command_handlers.handle_xboard = handle_xboard;
    command_handlers.handle_xboard2 = handle_xboard2;
    command_handlers.handle_fritz = handle_fritz;
    command_handlers.handle_editing = handle_editing;
    command_handlers.handle_fritz_editing = handle_fritz_editing;
    command_handlers.handle_analyzing = or_else(handle_analyzing, stop_for_command);
    command_handlers.handle_analyzing_v2 = or_else(handle_analyzing_v2, or_else(handle_analyzing, stop_for_command));
    command_handlers.handle_analyze_command = or_else(handle_analyze_command, interrupted_command);
    command_handlers.handle_pondering = or_else(handle_pondering, stop_for_command);
    command_handlers.handle_thinking = or_else(handle_thinking, stop_for_command);
    command_handlers.handle_fritz_thinking = or_else(handle_fritz_thinking, or_else(handle_thinking, stop_for_command));

    board_print_error = board_error;
    board_clear_move_ordering = clear_move_ordering;
    board_reset_hash = reset_hash;
    board_allocate_hash = allocate_tables;
    board_new_game = reset_game_state;
}

void startup(int argc, char* argv[])
{
    // A vanished interface must end the engine through the end of its input,
    // not through a signal in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);
    make_stdout_unbuffered();
    init_clock();
    const char* program = argc > 0 ? argv[0] : nullptr;
    // A path too long for the name would be cut into another name.
    std::strcpy(learnfile, program && std::strlen(program) < sizeof learnfile ? program : "zorva");
    ponder = 0;
    read_settings(argc > 1 ? argv[1] : "zorva");
    install_handlers();
    start_input_thread();
    start_log(program);
    print_banner();
    phase_bound[0] = 3426;
    phase_bound[1] = 2794;
    phase_bound[2] = 1772;
    phase_bound[3] = 0;
    init_hash_keys();
    clear_eval_cache();
    init_tablebases();
    init_bitboards();
    open_book(bookfile);
    load_learning(learnfile);
    init_attack_tables();
    ply = 0;
    gen_moves();
    build_repetition_table();
    computer_side = -1;
    hint_move = no_hint;
}

void shutdown()
{
    if (learning & 2) {
        print_out(out_console, 1, 0, "Saving learned positions ... ");
        save_learning(learnfile);
        print_out(out_console, 1, 1, "done.\n");
    }
    free_hash();
    // A loop that ended on a refused variant waits here for the quit or the
    // end of the input that ends the input thread; nothing else is handled.
    while (!loop_ended_by_quit) {
        wait_for_command();
        const bool quit = command_queue[queue_read_index].code == cmd_quit;
        consume_command();
        if (quit)
            loop_ended_by_quit = 1;
    }
    join_input_thread();
    stop_log();
}
