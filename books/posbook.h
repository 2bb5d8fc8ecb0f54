// The position book: the keys of the positions reached by book moves, one
// set per side that made the move, loaded from two files at start-up.
#pragma once

#include <cstdint>

constexpr int32_t position_book_buckets = 32768;  // per half

struct PositionBookBucket {
    uint64_t* keys;  // null while empty; distinct, in file order
    int32_t count;
    int32_t capacity;
};

// Half 0 holds the positions after White's book moves (file "W.obp"), half 1
// those after Black's ("B.obp").
extern PositionBookBucket position_book[2][position_book_buckets];
extern int32_t position_book_mask;
extern int32_t position_book_size[2];
extern int32_t position_book_duplicates;

// Empties both halves and seeds the random generator of the book-move choice.
void clear_position_book();
// 0, or -1 when the file cannot be opened (reported).
int32_t load_position_book(int half, const char* name);
// 0, or 1 when no memory was left.
int32_t position_book_add(int half, uint64_t key);
// Whether the position on the board is in the book half of the side that has
// just moved; always 0 with the database-style book.
int32_t in_position_book();
// The start-up branch of open_book: both files of the base name, 0 when
// both were read.
int32_t open_position_book(const char* name);
