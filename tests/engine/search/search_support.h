// Helpers for the search tests: engine start-up, positions, fixed-depth
// searches and a snapshot of everything a search must leave as it found it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/board/board.h"

void init_engine_once();
// Engine started, no thinking output, console protocol, idle, no book.
void quiet_search_setup();
// Sets up the position, empties the tables and generates the root moves.
void set_position(const char* fen);
// One search of the engine's own move to the given number of iterations.
void think_to_depth(int depth);

struct BoardSnapshot {
    std::vector<PieceCode> squares;
    std::vector<uint64_t> bitboards;
    std::vector<int32_t> scalars;
    std::vector<int32_t> repetitions;
    std::vector<EngineMove> root_moves;  // sorted: the search reorders them
    std::vector<uint64_t> game_keys;
    bool operator==(const BoardSnapshot&) const = default;
};
BoardSnapshot snapshot();
