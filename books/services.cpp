// The book's globals, and the database-style book as the engine sees it while
// no such book can be opened.
#include "books/services.h"

#include <cstdio>

int32_t in_book = 1;
int32_t out_of_book = 0;
int32_t use_book = 1;
int32_t learn_mode = 0;

int32_t open_database_book(const char*)
{
    return -1;
}

uint32_t probe_book(const char*, int32_t)
{
    return 0;
}

int32_t addgame(int32_t, int32_t apires, const char* moves)
{
    if (moves == nullptr || moves[0] == '\0' || apires < 1 || apires > 3)
        return -1;
    std::fputs("Book is not open\n", stderr);
    return -1;
}
