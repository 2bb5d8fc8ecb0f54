#include "books/services.h"
#include "engine/control/game.h"
#include "engine/control/output.h"
#include "engine/control/print.h"
#include "engine/control/state.h"
#include "engine/eval/eval.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"
#include "tablebase/probe.h"

bool has_legal_root_move()
{
    for (int32_t i = first_move[0]; i < first_move[1]; i++) {
        if (makemove(move_stack[i].move)) {
            takeback();
            return true;
        }
    }
    return false;
}

namespace {

// 0 while the game goes on, else the result, with its announcement in `text`.
int32_t find_game_end(const char*& text, bool after_own_move)
{
    if (!has_legal_root_move()) {
        if (!in_check) {
            text = "1/2-1/2 {Stalemate, Zorva escapes}\n";
            return result_draw;
        }
        if (computer_side == 1) {
            text = side > 0 ? "0-1 {Black mates, Zorva is sad}\n" : "1-0 {White mates, Zorva is happy}\n";
        } else {
            text = side > 0 ? "0-1 {Black mates, Zorva is happy}\n" : "1-0 {White mates, Zorva is sad}\n";
        }
        return side > 0 ? result_black_wins : result_white_wins;
    }
    if (repetition_count() >= 2) {
        text = "1/2-1/2 {Zorva claims draw by repetition}\n";
        return result_draw;
    }
    if (fifty >= 100) {
        text = "1/2-1/2 {Zorva claims draw by fifty move rule}\n";
        return result_draw;
    }
    if (men_count == 2 ||
        (men_count == 3 && (white_knights | white_bishops | black_knights | black_bishops) != 0)) {
        text = "1/2-1/2 {Zorva claims draw by Insufficient material}\n";
        return result_draw;
    }
    // The count of bad searches speaks for the move they chose. On any other
    // move (the user's, in a game reopened after a resignation) it would
    // resign for the wrong side.
    if (after_own_move && men_count != 3 && resign_count >= 4) {
        // The engine has just moved: the side to move is the winner.
        text = side > 0 ? "1-0 {Zorva resigns}\n" : "0-1 {Zorva resigns}\n";
        return side > 0 ? result_white_wins : result_black_wins;
    }
    // No further move fits on the game stack: the engine ends the game
    // rather than stop playing and lose on time.
    if (hply >= max_game_plies) {
        text = "1/2-1/2 {Zorva claims draw by game length}\n";
        return result_draw;
    }
    return 0;
}

void adjudicate(bool after_own_move)
{
    if (!game_over) {
        const char* text = nullptr;
        const int32_t result = find_game_end(text, after_own_move);
        if (result != 0) {
            game_over = 1;
            print_out(out_protocol, 1, 0, "%s", text);
            record_finished_game(result);
        }
    }
    if (computer_side == xside)
        print_statistics();
}

} // namespace

// The learning pass takes the game back to its first position; the game goes
// on being shown, saved and taken back from where it ended.
void record_finished_game(int32_t result)
{
    if (game_recorded) {
        refresh_root();
        return;
    }
    game_recorded = 1;
    static EngineMove moves[game_stack_size];
    const int32_t count = hply;
    for (int32_t i = 0; i < count; i++)
        moves[i] = game_stack[i].move;
    write_game_to_book(result);
    write_learn_game(result);
    if (hply != count) {
        take_back_to_first_position();
        replay_game(moves, count);
    } else {
        refresh_root();
    }
}

void check_game_end()
{
    adjudicate(false);
}

bool game_ends_on_board()
{
    const char* text = nullptr;
    return find_game_end(text, false) != 0;
}

void check_game_end_after_own_move()
{
    adjudicate(true);
}
