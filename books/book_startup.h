// Opening the book at start-up.
#pragma once

#include <cstdint>

// Opens the book named by the "bookfile" setting: the database-style book
// when "dbbook" is on, else the position book. 0, or -1 when it cannot be
// read (reported).
int32_t open_book(const char* name);
// Starts the game library and opens the database-style book: 0 or -1.
int32_t open_database_book(const char* name);
// Opens the database-style book of the base name, closing it first when it
// is open: 0, or -1 (reported on standard error).
int32_t init_book(const char* name);
