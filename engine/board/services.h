// What the board needs from the subsystems around it. Start-up points these
// at the real routines (protocol errors, the search's tables, the game
// reset); until then the defaults let the board run on its own, as
// in its tests and benchmarks.
#pragma once

// The protocol error routine, context first: the board's messages about bad
// positions and moves. Default: the console form "%s - %s\n", output kind 0.
extern void (*board_print_error)(const char* context, const char* message);
// Clears the history tables, killers and mate killers (each set-up does).
extern void (*board_clear_move_ordering)();
// Empties the transposition and pawn tables (each rebuild of the board does).
extern void (*board_reset_hash)();
// Allocates the transposition and pawn tables once the keys are drawn.
extern void (*board_allocate_hash)();
// The game reset that ends init_attack_tables. Default: the start position.
extern void (*board_new_game)();

// Fatal board errors end through fatal_exit of the print routine, which lets
// the log writer empty the ring first so that the message reaches the log.
