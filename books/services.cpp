// The book's globals.
#include "books/services.h"

int32_t in_book = 1;
int32_t out_of_book = 0;
int32_t use_book = 1;
