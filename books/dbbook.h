// The engine's one database-style book and the position it is probed in.
#pragma once

#include <cstdint>

#include "books/Book.h"
#include "chessdb/Position.h"

extern Book book;
extern Position book_probe_position;

// Opens the book of the base name, closing it first when it is open: 0, or
// -1 (reported on standard error).
int32_t init_book(const char* name);
