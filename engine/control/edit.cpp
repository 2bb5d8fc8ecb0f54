// Edit mode: the position is set up square by square, then checked as a
// whole when the interface leaves edit mode with ".".
#include "engine/board/board.h"
#include "engine/control/command.h"
#include "engine/control/game.h"
#include "engine/control/handlers_search.h"
#include "engine/control/print.h"
#include "engine/control/state.h"

namespace {

// The square array has changed since the board state was last rebuilt.
bool edited = false;

bool on_board(int32_t square)
{
    return square >= 0 && square < 64;
}

// Castling rights follow from where kings and rooks stand: nothing else in
// edit mode says whether they have moved.
int32_t castling_from_placement()
{
    int32_t rights = 0;
    if (board[60] == 6) {
        if (board[63] == 4)
            rights |= 1;
        if (board[56] == 4)
            rights |= 2;
    }
    if (board[4] == -6) {
        if (board[7] == -4)
            rights |= 4;
        if (board[0] == -4)
            rights |= 8;
    }
    return rights;
}

// Makes the board state agree with the squares again; reports nothing.
void rebuild_edited_position()
{
    ep_square = -1;
    castle_rights = castling_from_placement();
    init_board();
    ply = 0;
    gen_moves();
    position_valid = position_playable() ? 1 : 0;
    edited = false;
}

// "." : 1 when the position passed the check and edit mode ends.
int leave_edit_mode(bool logged)
{
    rebuild_edited_position();
    check_position("edit");
    const int valid = position_valid;
    if (valid) {
        build_repetition_table();
        if (logged)
            print_out(out_log, 1, 1, "Leaving edit mode\n");
        return 1;
    }
    if (logged)
        print_out(out_log, 1, 1, "Remaining in edit mode\n");
    return 0;
}

int editing(CommandEntry& entry, bool fritz)
{
    const bool logged = !fritz;
    switch (entry.code) {
    case cmd_editchange:
        if (logged)
            print_out(out_log, 1, 0, "Responding to command: c\n");
        edit_side = -edit_side;
        break;
    case cmd_editpiece:
        if (logged)
            print_out(out_log, 1, 0, "Responding to command: piece %d on square %d for side %d\n", entry.arg[0],
                      entry.arg[1], edit_side);
        if (on_board(entry.arg[1]) && entry.arg[0] >= 1 && entry.arg[0] <= 6) {
            board[entry.arg[1]] = entry.arg[0] * edit_side;
            edited = true;
        }
        break;
    case cmd_clearpiece:
        if (logged)
            print_out(out_log, 1, 0, "Responding to command: x(%d)\n", entry.arg[0]);
        if (on_board(entry.arg[0])) {
            board[entry.arg[0]] = 0;
            edited = true;
        }
        break;
    case cmd_editclear:
        if (logged)
            print_out(out_log, 1, 0, "Responding to command: #\n");
        for (PieceCode& square : board)
            square = 0;
        edited = true;
        break;
    case cmd_dot:
        if (logged)
            print_out(out_log, 1, 0, "Responding to command: . (checking position and leaving edit mode)\n");
        consume_command();
        return leave_edit_mode(logged) ? 0 : 1;
    case cmd_quit:
        if (fritz) {
            consume_quit_reading_on();
            engine_state = state_idle;
        }
        // The squares and the rest of the board state must agree again
        // before anything reads the position: the main loop may start a
        // ponder search before it comes to the quit left queued here.
        if (edited)
            rebuild_edited_position();
        return 0;
    default:
        break;
    }
    consume_command();
    return 1;
}

} // namespace

int handle_editing(CommandEntry& entry)
{
    return editing(entry, false);
}

int handle_fritz_editing(CommandEntry& entry)
{
    return editing(entry, true);
}

void run_edit_loop()
{
    edit_side = 1;
    engine_state = state_edit;
    for (;;) {
        show_prompt();
        wait_for_command();
        if (dispatch_command() == 0)
            return;
    }
}
