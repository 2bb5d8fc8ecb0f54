// The engine's side of the database-style book: opening it at start-up,
// probing it for a move, and storing finished games.
#include "books/dbbook.h"

#include <cstring>
#include <string>

#include "books/services.h"
#include "chessdb/Game.h"
#include "chessdb/Library.h"
#include "chessdb/Tag.h"

Book book;
Position book_probe_position;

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

int32_t addgame(int32_t side, int32_t apires, const char* moves)
{
    if (moves == nullptr || apires < 1 || apires > 3)
        return -1;
    Game game;
    game.AddTag(Tag(kTagWhite, side == 1 ? "Opponent" : "Computer"));
    game.AddTag(Tag(kTagBlack, side == 1 ? "Computer" : "Opponent"));
    game.AddTag(Tag(kTagResult, apires == 1 ? "1-0" : apires == 2 ? "0-1" : "1/2-1/2"));
    const std::string text(moves);
    const char* separators = " \t\r\n";
    int played = 0;
    for (std::size_t at = text.find_first_not_of(separators); at != std::string::npos;
         at = text.find_first_not_of(separators, at)) {
        const std::size_t end = text.find_first_of(separators, at);
        const std::string move = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (game.PlayMove(move.c_str()))
            return -1;
        played++;
        at = end;
    }
    if (played == 0)
        return -1;
    return book.SaveGame(game) ? -1 : 0;
}
