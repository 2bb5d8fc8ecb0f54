// Where the book starts: the position book or the database-style book,
// whichever the "dbbook" setting chooses, opened at start-up.
#include "books/book_startup.h"

#include "books/dbbook.h"
#include "books/posbook.h"
#include "chessdb/Library.h"
#include "engine/control/print.h"
#include "engine/control/settings.h"

int32_t init_book(const char* name)
{
    if (book.IsOpen())
        book.Close();
    return book.Open(name) ? -1 : 0;
}

int32_t open_database_book(const char* name)
{
    init_database_library();
    return init_book(name);
}

int32_t open_book(const char* name)
{
    if (dbbook) {
        if (open_database_book(name) != 0) {
            print_out(out_console, 1, 0, "Could not open database style book %s\n", name);
            return -1;
        }
        print_out(out_console, 1, 0, "Database Book %s loaded\n", name);
        return 0;
    }
    return open_position_book(name);
}
