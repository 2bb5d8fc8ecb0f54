// Pieces, squares and moves read from text. They need no board, so the
// command scanner and parser use them as they stand.
#include <cstring>

#include "engine/board/board.h"

PieceCode fen_piece(char c)
{
    switch (c) {
    case 'P': return 1;
    case 'N': return 2;
    case 'B': return 3;
    case 'R': return 4;
    case 'Q': return 5;
    case 'K': return 6;
    case 'p': return -1;
    case 'n': return -2;
    case 'b': return -3;
    case 'r': return -4;
    case 'q': return -5;
    case 'k': return -6;
    default: return 0;
    }
}

int promotion_of_letter(char c)
{
    switch (c) {
    case 'N': case 'n': return 2;
    case 'B': case 'b': return 3;
    case 'R': case 'r': return 4;
    case 'Q': case 'q': return 5;
    default: return 0;
    }
}

int square_of_text(const char* t)
{
    if (t[0] < 'a' || t[0] > 'h' || t[1] < '1' || t[1] > '8')
        return -1;
    return (t[0] - 'a') + 8 * ('8' - t[1]);
}

EngineMove parse_coordinate_move(const char* text)
{
    if (!text)
        return no_move;
    const size_t length = std::strlen(text);
    if (length != 4 && length != 5)
        return no_move;
    // Each character is checked on its own: a letter past h must not alias a
    // square of the next rank.
    const int from = square_of_text(text), to = square_of_text(text + 2);
    if (from < 0 || to < 0)
        return no_move;
    int promotion = 0;
    if (length == 5) {
        promotion = promotion_of_letter(text[4]);
        if (promotion == 0)
            return no_move;
    }
    return make_engine_move(from, to, promotion, 0);
}
