// The engine's one database-style book and the position it is probed in.
#pragma once

#include <cstdint>

#include "books/Book.h"
#include "chessdb/Position.h"

extern Book book;
extern Position book_probe_position;

