// The opening-book and learning services that the search and the engine
// control call.
#pragma once

#include <cstdint>

#include "engine/board/board.h"

// One learned position: the search result of the position with this key and
// side to move. The same 16 bytes are a record of the learning files.
struct LearnEntry {
    uint64_t key;
    EngineMove move;
    int16_t score;   // side to move's view
    int16_t depth;   // plies
};
static_assert(sizeof(LearnEntry) == 16, "a learned entry is 16 bytes in every build");

extern int32_t in_book;       // the last own move came from the book
extern int32_t out_of_book;   // own searches since the book last had a move
extern int32_t use_book;
extern int32_t learn_mode;    // the "learn" run: every iteration is learned

// A root move to play from the book, or 0.
EngineMove bookmove();
// Plays the move to ponder on (pondering_move) and returns 1, or returns 0
// with the board unchanged.
int32_t pondermove();
// The learned entry of the position on the board, or null (always null
// without bit 1 of "learning"). At the root (ply 0, root moves generated) an
// entry is answered only when its move is a legal root move.
const LearnEntry* learn_lookup();
// Records a search result for the position on the board when "learning" has
// its bit 2 and the score is no mate score: 0, or 1 when no memory was left.
int32_t learn_store(EngineMove move, int32_t score, int32_t depth);

// Opens the book named by the "bookfile" setting at start-up: 0, or -1 when
// it cannot be read (reported).
int32_t open_book(const char* name);
// Loads the learning files of the base name (and of "addlrnfile"); missing
// or refused files are reported and skipped. Always 0.
int32_t load_learning(const char* name);
// Saves the learned positions under the base name when "learning" has its
// bit 2; 0, or -1 when a file cannot be written (reported). A file of the
// main pair that the last load refused for its header is first renamed to
// "<file>.refused" (or ".refused2", ...), so that its entries are kept.
int32_t save_learning(const char* name);
// Stores a finished game in the book's own-games database: 0, or -1
// (reported) when no database-style book is open.
int32_t write_game_to_book(int32_t result);
// Backs the game's learned positions up from its end to its start; the board
// ends at the game's last position again, root moves generated.
void write_learn_game(int32_t result);
// The "bk" listing of the book moves of the position.
void list_book_moves();
// The learning run of the "learn" command from the position on the board.
// Returns when a command arrives (it stays queued) or the position has no
// move.
void learn_command(int32_t depth);

// The database-style book, as far as the move choice and the finished games
// need it.
//   open_database_book: starts the game library and opens the book; 0 or -1.
//   probe_book: 1 with the book's packed move for a FEN (bringing the book
//   up to date first when update is 1), or 0 when the book has none. The
//   packed move itself may be 0: Black's queen-side castling.
//   addgame: stores a game given as coordinate moves; 0, or -1.
int32_t open_database_book(const char* name);
int32_t probe_book(const char* fen, int32_t update, uint32_t& packed);
int32_t addgame(int32_t side, int32_t apires, const char* moves);
