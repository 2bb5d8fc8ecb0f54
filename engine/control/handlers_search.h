// The command handlers of a running search (thinking, pondering, analysing),
// of interrupted analysis and of edit mode. Inside a search each returns 1 to
// stop it and 0 to let it go on; an entry left unconsumed is dispatched again
// once the search has unwound.
#pragma once

#include <cstdint>

#include "engine/control/command.h"

int handle_thinking(CommandEntry& entry);
int handle_fritz_thinking(CommandEntry& entry);
int handle_pondering(CommandEntry& entry);
int handle_analyzing(CommandEntry& entry);
int handle_analyzing_v2(CommandEntry& entry);
int handle_analyze_command(CommandEntry& entry);
int handle_editing(CommandEntry& entry);
int handle_fritz_editing(CommandEntry& entry);

// Called as each ponder search starts, with the reply pondered on played
// and the root moves after it generated: remembers whether that reply ends
// the game, so that a hit on it is played as the user's move it is rather
// than turning the ponder search into the search of an own move.
void note_ponder_reply();

// Enters edit mode (White to place first) and hands the commands to the edit
// handler of the protocol mode until it lets them go: "." on a valid
// position, or a "quit" left queued for the caller. engine_state is then
// still state_edit; the caller decides the state that follows.
void run_edit_loop();

// A ping that arrives while the engine searches its own move is answered
// only after the move has been announced (the interface counts on "pong"
// confirming that every earlier command has had its effect). Pings are kept
// in arrival order; answer_pending_pings prints them all.
void queue_pending_ping(int32_t number);
void answer_pending_pings();
int32_t pending_ping_count();
