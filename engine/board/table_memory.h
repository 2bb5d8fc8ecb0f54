// Memory for the large tables probed at every node (transposition table,
// evaluation cache, pawn table).
#pragma once

#include <cstddef>

// The size and alignment of a large page.
inline constexpr std::size_t large_page = std::size_t(2) << 20;

// Tables of 1 MB and more are placed on 2 MB boundaries and, where the system
// offers it, on large pages: a probe at a random place in such a table would
// otherwise miss the address translation cache nearly every time. Smaller
// ones are aligned to the cache line. nullptr when the memory cannot be had.
// The contents are undefined; table_free gives the memory back.
void* table_alloc(std::size_t bytes);
void table_free(void* table);
// The same placement and advice for storage the program already holds (a
// static table); the advice is given only for whole 2 MB blocks inside it.
void table_advise(void* table, std::size_t bytes);
