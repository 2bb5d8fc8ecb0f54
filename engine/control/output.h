// What the engine says to the interface, in the form of the protocol in use.
#pragma once

#include "engine/board/board.h"
#include "engine/control/command.h"

// The word of a command as the log names it.
const char* command_word(const CommandEntry& entry);
// "Responding to command: %s" in the log.
void respond(const char* word);
void respond(const CommandEntry& entry);
// Announces the engine's own move (and a pending draw offer).
void printMove(EngineMove move);
// "Error (message): context" in the protocol modes, "context - message" at
// the console; context " " when there is none.
void print_error(const char* context, const char* message);
// "Illegal move (reason): move" in the protocol modes, "move - reason" at the
// console.
void print_illegal_move(const char* move, const char* reason);
void print_hint();
void print_help();
// The summary of the own search for the server's observers.
void kibitz_result();
// The search statistics after an own move: log only, or also the console
// with "post".
void print_statistics();
