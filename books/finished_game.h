// Storing a finished game in the database-style book.
#pragma once

#include <cstdint>

// Stores the game on the board in the book's own-games database: 0, or -1
// (reported) when no database-style book is open, when the game did not
// begin at the standard start position, or when the engine played neither
// side (force mode).
int32_t write_game_to_book(int32_t result);
// Stores a game given as coordinate moves from the standard start, side 1
// when the engine played Black, apires 1 "1-0", 2 "0-1", 3 "1/2-1/2": 0,
// or -1.
int32_t addgame(int32_t side, int32_t apires, const char* moves);
