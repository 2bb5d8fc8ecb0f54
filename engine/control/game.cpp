/*
 * Holds the game-control globals and the routines that reset the game to the start position, print
 * the prompt and banner, and rewind or replay the move history. reset_game_state restores the
 * clock from the first time control, clears the draw, book and resignation state and rebuilds the
 * repetition table. new_game adds the root moves, a cleared hash table and no computer side.
 * unwind_game and replay_game are used as a pair to take the game back to its first position and
 * play it again.
 */
#include "engine/control/game.h"

#include "books/services.h"
#include "engine/control/print.h"
#include "engine/control/state.h"
#include "engine/control/version.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"

int32_t computer_side = -1;
int32_t game_over = 0;
int32_t game_recorded = 0;
int32_t ponder = 0;
int32_t ponder_allowed = 0;
EngineMove hint_move = no_hint;
int32_t post = 0;
int32_t ics = 0;
int32_t kibitz = 0;
// Server accounts whose games are worth kibitzing to everybody.
const char kibitz_names[][32] = {"ZorvaTest", ""};
int32_t edit_side = 1;
int32_t position_valid = 1;

void reset_game_state()
{
    moves_to_go = time_controls[0].moves;
    first_move[0] = 0;
    current_control = 0;
    opponent_time = 0;
    in_book = 1;
    // Seconds to milliseconds: a 300 s control gives 300000.
    time_left = static_cast<int64_t>(time_controls[0].seconds) * 1000;
    hint_move = no_hint;
    out_of_book = 0;
    draw_offered = 0;
    offer_draw = 0;
    last_score = 0;
    game_over = 0;
    game_recorded = 0;
    kibitz = 0;
    resign_count = 0;
    setboard("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KkQq -");
    position_valid = 1;
    build_repetition_table();
}

void new_game()
{
    reset_game_state();
    ply = 0;
    gen_moves();
    reset_hash();
    computer_side = -1;
}

void show_prompt()
{
    // A command already waiting answers the prompt before anyone could read it.
    if (protocol_mode != proto_console || command_pending.load())
        return;
    if (engine_state == state_idle) {
        // hply counts half-moves. Odd hply with White to move means the game began with Black, so
        // the number is one higher: hply 3 gives 3, hply 4 gives 3.
        const int32_t number = (hply & 1) && side > 0 ? 2 + hply / 2 : 1 + hply / 2;
        print_out(out_console, 0, 0, "%c<%d>-> ", side > 0 ? 'W' : 'B', number);
    } else if (engine_state == state_edit) {
        print_out(out_console, 0, 0, "E> ");
    }
}

void print_banner()
{
    print_out(out_console, 1, 0, "The Zorva, version %s, %s\n\n", version_text, version_date);
    print_out(out_console, 1, 1, "Late Move Reductions enabled\n");
}

void refresh_root()
{
    build_repetition_table();
    ply = 0;
    gen_moves();
}

void take_back_to_first_position()
{
    ply = hply;
    while (hply > 0)
        takeback();
    ply = 0;
}

int32_t unwind_game(EngineMove* moves)
{
    const int32_t count = hply;
    // The moves are copied before the takebacks work on the same stack.
    for (int32_t i = 0; i < count; i++)
        moves[i] = game_stack[i].move;
    take_back_to_first_position();
    return count;
}

void replay_game(const EngineMove* moves, int32_t count)
{
    ply = 0;
    for (int32_t i = 0; i < count; i++) {
        // A refused move ends the replay; the moves after it are dropped, and the root is still
        // rebuilt.
        if (!makemove(moves[i]))
            break;
        ply = 0;
    }
    refresh_root();
}
