// The check file of the database-style book (".bcf" with its index ".bci"):
// the same format as the positions file, at version 1. The book opens or
// creates it beside the positions file and otherwise leaves it alone.
#pragma once

#include "books/BookPositionFile.h"

class BookCheckFile : public BookPositionFile {
public:
    static constexpr int kVersion = 1;

    BookCheckFile();
};
