// What a finished game leaves in the learning table: its learned positions
// backed up from the end of the game to its start.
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

} // namespace

void write_learn_game(int32_t result)
{
    print_out(out_console, 1, 0, "Writing game to the learnfile\n");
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
}
