#include "books/services.h"
#include "chessdb/Messages.h"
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

namespace {

void allocate_tables()
{
    // A size the engine cannot hold ends it at start-up, with the log written
    // first; at run time such a size is only refused.
    if (hash < tt_min_kb || shash < pawn_min_kb) {
        print_out(out_console, 1, 0, "%s Hashtables require at least %d kbytes\n",
                  hash < tt_min_kb ? "Transposition" : "Pawn Evaluation", hash < tt_min_kb ? tt_min_kb : pawn_min_kb);
        print_out(out_console, 1, 1, "Exiting ...\n");
        fatal_exit(1);
    }
    if (tt_entries_for(hash) == 0 || pawn_entries_for(shash) == 0) {
        const bool tt_too_large = tt_entries_for(hash) == 0;
        print_out(out_console, 1, 0, "%s Hashtables of %lld kbytes are too large\n",
                  tt_too_large ? "Transposition" : "Pawn Evaluation",
                  static_cast<long long>(tt_too_large ? hash : shash));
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

    board_print_error = board_error;
    board_clear_move_ordering = clear_move_ordering;
    board_reset_hash = reset_hash;
    board_allocate_hash = allocate_tables;
    board_new_game = reset_game_state;
    // The database library's fatal errors leave the way the engine's do,
    // with the log drained, not through std::exit under live threads.
    database_fatal_exit = fatal_exit;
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
    release_quit_wait();
    join_input_thread();
    stop_log();
}
