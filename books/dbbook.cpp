// The engine's side of the database-style book: the book itself and the
// probe for a move.
#include "books/dbbook.h"

#include "books/services.h"
#include "chessdb/Library.h"

Book book;
Position book_probe_position;

int32_t probe_book(const char* fen, int32_t update, uint32_t& packed)
{
    packed = 0;
    if (!book.IsOpen() || fen == nullptr)
        return 0;
    if (book_probe_position.SetFEN(fen))
        return 0;
    // 500 games of each database at most, so that one probe stays short;
    // a longer scan continues at the next probe of the position.
    if (update && book.Update(book_probe_position, 500))
        return 0;
    const Move* move = book.SelectMove(book_probe_position);
    if (move == nullptr)
        return 0;
    packed = move->Packed();
    return 1;
}
