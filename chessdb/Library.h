// Start-up of the game-database library and its small exported helpers.
#pragma once

#include <cstdint>

// Builds the position tables and keys, loads the messages file "english.lng"
// from the current directory (a missing file ends the program with exit code
// 1) and seeds the C random generator. Called once, before anything else of
// the library is used.
void init_database_library();

// The directory part of path, up to and including its last separator, or the
// empty text when it has none; paths longer than 255 characters are cut
// first. The result lives in a static buffer that the next call overwrites.
const char* getPath(const char* path);

// Writes the value's eight bytes to the standard output, least significant
// first, each as two upper-case hexadecimal digits, then a line feed.
void print64(uint64_t value);
