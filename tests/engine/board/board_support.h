// Shared helpers of the board tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/board/board.h"

// Builds the tables and keys once per test program and points the error
// service at a recorder.
void init_board_once();

// Square of a name such as "e4".
constexpr int sq(const char* name) { return (name[0] - 'a') + 8 * ('8' - name[1]); }

// Messages the board reported through its error service since the last clear,
// each as "context - message".
extern std::vector<std::string> reported;

// Sets up a FEN that must be accepted, clearing the recorded messages.
void set_position(const char* fen);

// Leaf count with gen_moves, makemove and takeback.
uint64_t perft(int depth);

// Every global of the position, to compare before makemove and after takeback.
struct BoardSnapshot {
    PieceCode board[64];
    int32_t scalars[24];
    uint64_t bitboards[20];
    int32_t piece_count[13];
    int32_t rep_count;
    bool operator==(const BoardSnapshot&) const = default;
};
BoardSnapshot take_snapshot();

// Empty when the derived globals agree with `board` (recomputed from scratch),
// else the name of the first that does not.
std::string board_inconsistency();

// Plays a root move as the command handlers do (ply back to 0 and the root
// moves generated again); false when it is not found or refused.
bool play(const char* text);
// The root move with this coordinate text, or no_move.
EngineMove root_move(const char* text);
// Coordinate texts of the moves of the current ply, in generation order.
std::vector<std::string> generated_moves();
