// The FEN writer and the board diagram of the console.
#include <cstdio>
#include <cstring>

#include "engine/board/board.h"
#include "engine/control/print.h"

namespace {
// The longest FEN written is 64 letters, 7 slashes, " w ", "KQkq " and two en-passant characters:
// 81 characters plus the terminator, well inside 96.
char fen_text[96];
// Indexed by piece code + 6: the black king sits at 0, the empty square '.' at 6 and the white
// king at 12. letter_of gives '?' for codes off that scale.
const char man_letter[13] = {'k', 'q', 'r', 'b', 'n', 'p', '.', 'P', 'N', 'B', 'R', 'Q', 'K'};

char letter_of(PieceCode piece)
{
    return piece >= -6 && piece <= 6 ? man_letter[piece + 6] : '?';
}
}  // namespace

const char* board_to_fen()
{
    char* p = fen_text;
    for (int row = 0; row < 8; row++) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const PieceCode piece = board[8 * row + file];
            if (piece == 0) {
                empty++;
                continue;
            }
            // A run of empty squares becomes one digit before the next man, so "r...k..r" gives
            // "r3k2r". The test after the loop writes a run that reaches the h-file.
            if (empty)
                *p++ = char('0' + empty);
            empty = 0;
            *p++ = letter_of(piece);
        }
        if (empty)
            *p++ = char('0' + empty);
        if (row < 7)
            *p++ = '/';
    }
    p += std::sprintf(p, side > 0 ? " w " : " b ");
    if (castle_rights & 15) {
        if (castle_rights & 1)
            *p++ = 'K';
        if (castle_rights & 2)
            *p++ = 'Q';
        if (castle_rights & 4)
            *p++ = 'k';
        if (castle_rights & 8)
            *p++ = 'q';
        *p++ = ' ';
    } else {
        p += std::sprintf(p, "- ");
    }
    // Example: ep_square 20 is file 20 & 7 = 4, 'e', and rank 8 - (20 >> 3) = 6, written "e6".
    if (ep_square > 0 && ep_square < 64)
        std::sprintf(p, "%c%d", 'a' + (ep_square & 7), 8 - (ep_square >> 3));
    else
        std::sprintf(p, "-");
    return fen_text;
}

void show_board()
{
    char text[400];
    char* p = text;
    *p++ = '\n';
    for (int row = 0; row < 8; row++) {
        p += std::sprintf(p, "%d ", 8 - row);
        for (int file = 0; file < 8; file++)
            p += std::sprintf(p, " %c", letter_of(board[8 * row + file]));
        if (row < 7)
            *p++ = '\n';
    }
    p += std::sprintf(p, "\n\n   a b c d e f g h    %s", side > 0 ? "White to move\n\n" : "Black to move\n\n");
    std::sprintf(p, "%s\n\n", board_to_fen());
    print_out(out_console, 0, 0, "%s", text);
}
