// Choosing a move from the book at the root, and the move to ponder on.
#pragma once

#include <cstdint>

#include "engine/board/board.h"

// The engine's root move for a packed move of the database-style book (from
// in bits 0-5, to in 6-11, library promotion code in 12-15; castling as
// from = to = the rook's corner), or 0 when it is not a legal root move.
EngineMove root_move_of_packed(uint32_t packed);
// 1 when the position on the board has a move in the database-style book;
// always 0 with the position book.
int32_t ponder_move_in_book();
