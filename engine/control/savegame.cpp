#include "engine/control/game.h"

#include "engine/control/print.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* chess_start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

} // namespace

// The game is replayed from its own first position, which a set-up game
// records in the SetUp and FEN tags; the movetext ends with its result token
// and a blank line, so that games appended to one file stay apart.
void save_game(const char* name)
{
    FILE* f = std::fopen(name, "a");
    if (f == nullptr) {
        print_out(out_console, 1, 0, "Could not open file %s\n\n", name);
        return;
    }
    settle_side_to_move();
    static EngineMove moves[game_stack_size];
    const int32_t count = unwind_game(moves);
    const std::string first = board_to_fen();
    const int32_t first_fifty = fifty;
    const bool black_first = side < 0;

    std::string text = "[Event \"ORVCC\"]\n[Site \"Varnholt\"]\n[Date \"????.??.??\"]\n[Round \"\"]\n";
    text += computer_side < 1 ? "[White \"*\"]\n[Black \"The Zorva\"]\n" : "[White \"The Zorva\"]\n[Black \"*\"]\n";
    text += "[Result \"*\"]\n";
    if (first != chess_start) {
        text += "[SetUp \"1\"]\n[FEN \"" + first + " " + std::to_string(first_fifty) + " 1\"]\n";
    }
    char number[16];
    const int32_t offset = black_first ? 1 : 0;
    for (int32_t i = 0; i < count; i++) {
        const int32_t n = i + offset;
        if (i % 10 == 0)
            text += "\n";
        if (n % 2 == 0) {
            std::snprintf(number, sizeof number, "%d. ", n / 2 + 1);
            text += number;
        } else if (i == 0) {
            text += "1... ";
        }
        ply = 0;
        gen_moves();
        text += engine_move_san(moves[i]);
        text += " ";
        if (!makemove(moves[i]))
            break;
    }
    text += count == 0 ? "\n*\n\n" : "*\n\n";
    refresh_root();

    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed)
        print_out(out_console, 1, 0, "Could not write file %s\n\n", name);
}
