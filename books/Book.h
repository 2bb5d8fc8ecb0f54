// The database-style book: a description file, a positions file with its
// check file, a reference database of games collected elsewhere (only read)
// and a database of the engine's own games (read and written). The book
// counts, per position and move, the results of the games of both databases
// that played it, and draws its moves by weights made from those counts.
//
// Names read from the description are taken relative to the directory of
// the book's base name. Operations return false on success and true on
// failure; failures are reported on standard error, one line each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "books/BookCheckFile.h"
#include "books/BookDescription.h"
#include "books/BookPosition.h"
#include "books/BookPositionFile.h"
#include "chessdb/Database.h"
#include "chessdb/Move.h"

class Game;
class Position;

class Book {
public:
    Book();
    ~Book();
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    // name: the book's base name (the "bookfile" setting). A failure leaves
    // nothing of the book open.
    bool Open(const char* name);
    // True when a database could not be closed; everything else is closed
    // all the same.
    bool Close();
    bool IsOpen() const { return isOpen; }

    bool OpenReferenceDatabase(const char* path);
    // Opens the own-games database, or makes a new one when none of its
    // files exists yet.
    bool OpenGamesDatabase(const char* path);
    bool CloseReferenceDatabase();

    // Appends the game to the own-games database.
    bool SaveGame(Game& game);

    // Counts the games of both databases added since the last update of the
    // position, at most maxGames from each.
    bool Update(const Position& position, int maxGames);
    // A move drawn by the weights of the position's records, or null. The
    // move stays valid until the next call.
    const Move* SelectMove(const Position& position);

    BookDescription& Description() { return description; }
    BookPositionFile& PositionFile() { return positionFile; }
    BookCheckFile& CheckFile() { return checkFile; }
    Database& GamesDatabase() { return gamesDatabase; }
    Database& ReferenceDatabase() { return referenceDatabase; }

private:
    // dir followed by name, or empty (reported) when it is too long to keep.
    static std::string Join(const std::string& dir, const char* name, std::size_t limit);
    // A database's name from the description joined to dir, or empty
    // (reported) when no name is set or it is too long.
    std::string DatabaseName(const char* name, const char* dir) const;
    // Counts the games of db numbered from first on into list; true on an
    // inconsistency (nothing saved then).
    bool Scan(Database& db, bool own, const Position& position, uint64_t key, int32_t from, int maxGames,
              std::vector<BookPosition>& list, int32_t& scanned);
    void SaveList(const std::vector<BookPosition>& list);

    BookDescription description;
    BookPositionFile positionFile;
    BookCheckFile checkFile;
    Database gamesDatabase;
    Database referenceDatabase;
    bool isOpen;
    std::string path;
    Move selected;
};

// The weight of a move record by the description's parameters; total is the
// number of reference games of the position.
int32_t book_move_weight(const BookPosition& r, int32_t referenceWeight, int32_t learnWeight, int32_t minGames,
                         int32_t ownGamesFull, int32_t drawValue, int32_t totalPercent, int32_t total);
