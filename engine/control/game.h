// The game the engine plays: who plays which side, whether the game is over,
// and the routines that start, change, end and save it.
#pragma once

#include <cstdint>

#include "engine/board/board.h"
#include "engine/control/command.h"

// ---- control globals ----

extern int32_t computer_side;   // +1 White, -1 Black, 0 none (force mode, analysis)
extern int32_t game_over;
// The game has been passed to the book and the learning table; a takeback
// clears game_over but not this.
extern int32_t game_recorded;
extern int32_t ponder;          // "hard" / "easy"
extern int32_t ponder_allowed;  // pondering may start now
extern EngineMove hint_move;    // best move of the last own search; -1 for none
extern int32_t post;
extern int32_t ics;
extern int32_t kibitz;
extern const char kibitz_names[][32];
extern int32_t edit_side;
// 0 while the position on the board failed the set-up check: the engine then
// neither searches it nor plays moves on it until a valid set-up.
extern int32_t position_valid;

constexpr EngineMove no_hint = 0xFFFFFFFFu;

// Room the search needs on the game stack beyond the game's last move (its
// deepest line, the kibitz walk and the table walk of the principal
// variation); a game longer than this is refused.
constexpr int32_t max_game_plies = game_stack_size - 2 * max_ply - 8;

// ---- the game (game.cpp) ----

void reset_game_state();
void new_game();
void show_prompt();
void print_banner();
// The repetition table, ply 0 and the root moves after the game changed.
void refresh_root();
// Takes every move back to the game's first position.
void take_back_to_first_position();
// Takes every move back to the game's first position and returns the
// number of moves; `moves` receives them.
int32_t unwind_game(EngineMove* moves);
// Plays the moves again from the first position (the inverse of unwind_game).
void replay_game(const EngineMove* moves, int32_t count);

// ---- game-end adjudication (adjudicate.cpp) ----

// After every move that changes the game; only the engine's own move, just
// made from its search, may also bring its resignation.
void check_game_end();
void check_game_end_after_own_move();
// Whether some root move is legal (the root moves must be generated).
bool has_legal_root_move();
// Whether the position on the board, its root moves generated, ends the game
// as a user's move into it does; nothing is announced or recorded.
bool game_ends_on_board();
// Passes a finished game to the book and the learning table; the board stays
// at the game's last position.
void record_finished_game(int32_t result);

// ---- game and board commands (game_commands.cpp, savegame.cpp) ----

int32_t play_user_move(EngineMove move, const char* text);
void handle_result(int32_t result);
void set_board(const char* fen);
void set_white();
void set_black();
// Play goes on: a side change that "white" or "black" left standing starts
// the game record afresh from the position on the board; one undone by the
// other command has changed nothing.
void settle_side_to_move();
// A side change is held: the interface may still flip back, so nothing that
// plays on the board (pondering) starts by itself.
bool side_change_held();
int32_t set_variant(int32_t variant);
void undo_move();
void remove_moves();
void reset_tables();
// "level", "st", "sd" and "time": the same in every state; a running search
// reads the new values at its next time allotment.
void apply_clock_command(const CommandEntry& entry);
// "hash" and "shash" at run time.
void resize_table(const CommandEntry& entry);
// The console's quiescence score of the position; false when a command
// stopped it first.
bool quiesce_score(int32_t& score);
void save_game(const char* name);
// Refuses a search of a position that failed the set-up check; 1 when refused.
int32_t refuse_invalid_position(const char* context);
// Plays a move received in fritz mode or during analysis, or prints the
// error line that says why it cannot be played.
void play_received_move(const CommandEntry& entry);

// ---- the main loop (mainloop.cpp, startup.cpp) ----

// Runs until "quit", the end of the input or a refused variant.
void main_loop();
void startup(int argc, char* argv[]);
void shutdown();
// Waits for a command and dispatches it: the dispatcher's result.
int32_t wait_and_dispatch();
// 1 when the main loop ended on "quit" or the end of the input, 0 when it
// ended on a refused variant.
extern int32_t loop_ended_by_quit;
// Points the dispatcher and the board's hooks at the real routines.
void install_handlers();

// ---- idle-state handlers (handlers_idle.cpp) ----

int handle_console_command(CommandEntry& entry);
int handle_xboard(CommandEntry& entry);
int handle_xboard2(CommandEntry& entry);
int handle_fritz(CommandEntry& entry);
