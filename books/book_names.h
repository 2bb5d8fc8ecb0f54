// The names of the database-style book's files.
#pragma once

#include <string>

// Longest base name of a book file before its extension.
constexpr std::size_t book_base_name_limit = 35;

// The name of a book file: the name given with its last part (after the
// last '/' or '\') cut to 35 characters, then the extension. The directory
// is never cut, so a long one cannot send the file into another directory.
// Empty when the name is empty or the result is too long for a file name.
std::string book_file_name(const char* name, const char* extension);
