// The opening-book services that the search and the engine control call.
// The book's start-up, the storage of finished games and the learning
// interface each have a header of their own, included here for callers.
#pragma once

#include <cstdint>

#include "books/book_startup.h"
#include "books/finished_game.h"
#include "books/learning.h"
#include "engine/board/board.h"

extern int32_t in_book;       // the last own move came from the book
extern int32_t out_of_book;   // own searches since the book last had a move
extern int32_t use_book;

// A root move to play from the book, or 0.
EngineMove bookmove();
// Plays the move to ponder on (pondering_move) and returns 1, or returns 0
// with the board unchanged.
int32_t pondermove();
// The "bk" listing of the book moves of the position.
void list_book_moves();

// The database-style book's probe: 1 with the book's packed move for a FEN
// (bringing the book up to date first when update is 1), or 0 when the book
// has none. The packed move itself may be 0: Black's queen-side castling.
int32_t probe_book(const char* fen, int32_t update, uint32_t& packed);
