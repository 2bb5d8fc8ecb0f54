// Where a finished game goes: the own-games database of the database-style
// book, when the engine played the game from the standard start.
#include "books/finished_game.h"

#include <string>

#include "books/dbbook.h"
#include "chessdb/Game.h"
#include "chessdb/Tag.h"
#include "engine/board/board.h"
#include "engine/control/game.h"
#include "engine/control/print.h"

namespace {

// The key of the standard start position, made as the board makes keys.
uint64_t standard_start_key()
{
    static const int8_t back_rank[8] = {4, 2, 3, 5, 6, 3, 2, 4};
    uint64_t key = 0;
    for (int q = 0; q < 64; q++) {
        const int rank = q / 8, file = q % 8;
        const int piece = rank == 0   ? -back_rank[file]
                          : rank == 1 ? -1
                          : rank == 6 ? 1
                          : rank == 7 ? back_rank[file]
                                      : 0;
        key ^= zobrist[q][piece + 6];
    }
    return key ^ uint64_t(15) << 32;
}

// Whether the first position of the game on the board (the one set up
// before its first move) is the standard start with White to move; only
// asked of a game with moves.
bool game_began_at_standard_start()
{
    const bool white_began = (hply % 2 == 0) == (side == 1);
    const GameStackEntry& first = game_stack[0];
    return white_began && first.castle_rights == 15 && first.ep_square < 0 &&
           first.hash_key == standard_start_key();
}

} // namespace

int32_t write_game_to_book(int32_t result)
{
    print_out(out_console, 1, 0, "Writing game to the book\n");
    // The book replays its games from the standard start and counts them
    // for the engine: a game from a set-up position would be counted under
    // positions never played, and one the engine only watched (force mode)
    // is neither its own nor a game of the reference collection, which the
    // book only reads.
    const char* refusal = nullptr;
    if (hply > 0 && !game_began_at_standard_start())
        refusal = "Game not stored: it did not begin at the standard start position\n";
    else if (computer_side == 0)
        refusal = "Game not stored: the engine played neither side\n";
    if (refusal != nullptr) {
        print_out(out_console, 1, 0, "%s", refusal);
        print_out(out_console, 1, 0, "Error while writing game to the book\n");
        return -1;
    }
    std::string moves;
    for (int32_t i = 0; i < hply; i++) {
        moves += coord_move_text(game_stack[i].move);
        moves += ' ';
    }
    const int32_t apires = result == 1 ? 1 : result == 2 ? 3 : result == 3 ? 2 : 0;
    const int32_t engine_side = computer_side < 0 ? 1 : 0;
    print_out(out_console, 1, 0, "Calling addgame with: side=%d, apires=%d, moves=%s\n", engine_side, apires,
              moves.c_str());
    if (addgame(engine_side, apires, moves.c_str()) == 0)
        return 0;
    print_out(out_console, 1, 0, "Error while writing game to the book\n");
    return -1;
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
