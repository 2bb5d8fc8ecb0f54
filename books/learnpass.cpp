// What a finished game leaves behind: the game for the database-style book,
// and its learned positions backed up from the end of the game.
#include <string>
#include <vector>

#include "books/learning.h"
#include "books/services.h"
#include "engine/board/board.h"
#include "engine/control/game.h"
#include "engine/control/print.h"
#include "engine/control/settings.h"
#include "engine/control/state.h"

namespace {

int32_t clamp_divisor(int32_t x)
{
    return x < 200 ? 200 : x > 600 ? 600 : x;
}

// The result's pull on a learned score: larger later in the game and when
// the score disagrees with the result.
int32_t adjust_by_result(int32_t s, int32_t result, int32_t moves_before)
{
    const int32_t w = (moves_before + 40 < 200 ? moves_before + 40 : 200) * 100;
    const bool white_to_move = side == 1;
    switch (result) {
    case result_white_wins:
        return white_to_move ? s + w / clamp_divisor(s + 400) : s - w / clamp_divisor(400 - s);
    case result_black_wins:
        return white_to_move ? s - w / clamp_divisor(400 - s) : s + w / clamp_divisor(s + 400);
    case result_draw:
        return s + s / -16;
    default:
        return s;
    }
}

// The key of the standard start position, made as the board makes keys.
uint64_t standard_start_key()
{
    static const int8_t back_rank[8] = {4, 2, 3, 5, 6, 3, 2, 4};
    uint64_t key = 0;
    for (int q = 0; q < 64; q++) {
        const int rank = q / 8, file = q % 8;
        const int piece = rank == 0 ? -back_rank[file] : rank == 1 ? -1 : rank == 6 ? 1 : rank == 7 ? back_rank[file] : 0;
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

void write_learn_game(int32_t result)
{
    print_out(out_console, 1, 0, "Writing game to the learnfile\n");
    const int32_t count = hply;
    std::vector<EngineMove> moves(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; i++)
        moves[size_t(i)] = game_stack[i].move;

    int32_t bound = -32767, prev_depth = 0;
    ply = hply;
    while (hply > 0) {
        takeback();
        LearnEntry* e = (learning & 1) ? learn_find(learn_half(), hash_key) : nullptr;
        if (e == nullptr) {
            bound = -32767;
            prev_depth = 0;
            continue;
        }
        int32_t s = e->score;
        // Mate scores are never learned; one read from a file is left alone.
        if (s < -30000 || s > 30000)
            continue;
        if (learning & 4)
            s = adjust_by_result(s, result, hply);
        // Worth at least what the reply was worth to the opponent, when the
        // reply was searched at least as deep.
        if (e->depth <= prev_depth && s < bound)
            s = bound;
        const EngineMove move = e->move;
        const int16_t depth = e->depth;
        learn_store(move, s, depth);
        prev_depth = depth;
        bound = -s;
    }

    // The game goes on being the game on the board.
    ply = 0;
    for (int32_t i = 0; i < count; i++) {
        if (!makemove(moves[size_t(i)]))
            break;
        ply = 0;
    }
    build_repetition_table();
    ply = 0;
    gen_moves();
}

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
