/*
 * Supplies default board hooks: errors print to the console and a new game loads the start
 * position, while the null clear and reset hooks are skipped by setboard and init_board.
 */
#include "engine/board/services.h"

#include "engine/board/board.h"
#include "engine/control/print.h"

namespace {
void console_error(const char* context, const char* message)
{
    print_out(out_protocol, 1, 0, "%s - %s\n", context, message);
}
void start_position()
{
    // Loading through setboard also runs the position check.
    setboard("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KkQq -");
}
}  // namespace

void (*board_print_error)(const char*, const char*) = console_error;
void (*board_clear_move_ordering)() = nullptr;
void (*board_reset_hash)() = nullptr;
void (*board_allocate_hash)() = nullptr;
void (*board_new_game)() = start_position;
