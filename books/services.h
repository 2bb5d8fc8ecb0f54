// The opening-book and learning services that the search and the engine
// control call.
#pragma once

#include <cstdint>

#include "engine/board/board.h"

// One learned position: the search result of the position with this key and
// side to move.
struct LearnEntry {
    uint64_t key;
    EngineMove move;
    int16_t score;   // side to move's view
    int16_t depth;   // plies
};

extern int32_t in_book;       // the last own move came from the book
extern int32_t out_of_book;   // own searches since the book last had a move
extern int32_t use_book;
extern int32_t learn_mode;

// A root move to play from the book, or 0.
EngineMove bookmove();
// Plays the move to ponder on (pondering_move) and returns 1, or returns 0
// with the board unchanged.
int32_t pondermove();
// The learned entry of the position on the board, or null.
const LearnEntry* learn_lookup();
void learn_store(EngineMove move, int32_t score, int32_t depth);
