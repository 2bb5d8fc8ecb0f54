// Move text: coordinate notation for the protocol, standard algebraic for
// game files and long algebraic for the thinking lines, sharing one buffer,
// and the lookup of a move among the root moves.
#include <cstdio>
#include <cstring>

#include "engine/board/board.h"

namespace {

// Large enough for any byte values of a move word, so that a word read from a
// file cannot overrun it.
char move_text[32];

// Squares are numbered from a8 = 0 along each rank to h1 = 63, so the low three bits give the file
// and the rank counts down from 8; square 52 gives file e (52 & 7 = 4) and rank 2 (8 - 6).
char file_letter(int q) { return char('a' + (q & 7)); }
int rank_number(int q) { return 8 - (q >> 3); }

// Indexed by piece type: 2 to 6 are knight to king, and pawns and empty squares get no letter.
const char piece_letter[7] = {0, 0, 'N', 'B', 'R', 'Q', 'K'};

}  // namespace

// Every text function writes into the one shared buffer, so each returned pointer is only good
// until the next call.
const char* coord_move_text(EngineMove move)
{
    if (is_null_move(move)) {
        std::snprintf(move_text, sizeof move_text, "null");
        return move_text;
    }
    const int from = move_from(move), to = move_to(move);
    char letter[2] = {0, 0};
    // Types other than 2, 3 and 4 all print as 'q'; a move from 52 to 36 reads "e2e4".
    if (move_flags(move) & mf_promotion) {
        const int p = move_promotion(move);
        letter[0] = p == 2 ? 'n' : p == 3 ? 'b' : p == 4 ? 'r' : 'q';
    }
    std::snprintf(move_text, sizeof move_text, "%c%d%c%d%s", file_letter(from), rank_number(from),
                  file_letter(to), rank_number(to), letter);
    return move_text;
}


int find_root_move(EngineMove move)
{
    // The root moves are the entries generated at ply 0, from first_move[0] up to first_move[1];
    // -1 means none matches.
    for (int i = first_move[0]; i < first_move[1]; i++)
        if (same_move(move_stack[i].move, move))
            return i;
    return -1;
}

int find_root_move_text(const char* text)
{
    // Only the first four characters are read as squares, and any fifth character is taken as the
    // promotion letter.
    if (!text || std::strlen(text) < 4)
        return -1;
    const int from = square_of_text(text), to = square_of_text(text + 2);
    if (from < 0 || to < 0)
        return -1;
    int found = -1;
    for (int i = first_move[0]; i < first_move[1]; i++)
        if (move_from(move_stack[i].move) == from && move_to(move_stack[i].move) == to) {
            found = i;
            break;
        }
    // A move that is not a promotion is settled by its first match on the two squares.
    if (found < 0 || !(move_flags(move_stack[found].move) & mf_promotion))
        return found;
    // A promotion without a known letter is to a queen.
    int promotion = promotion_of_letter(text[4]);
    if (promotion == 0)
        promotion = 5;
    // The search can start at found, since no earlier entry has the same two squares.
    for (int i = found; i < first_move[1]; i++)
        if (move_from(move_stack[i].move) == from && move_to(move_stack[i].move) == to &&
            move_promotion(move_stack[i].move) == promotion)
            return i;
    return -1;
}

const char* engine_move_san(EngineMove move)
{
    const int from = move_from(move), to = move_to(move);
    const uint32_t flags = move_flags(move);
    if (from > 63 || to > 63) {
        std::snprintf(move_text, sizeof move_text, "XXX");
        return move_text;
    }
    // The man is read from `from`, so the board must still show the position before the move.
    const int piece = board[from];
    const int type = piece > 0 ? piece : -piece;
    const bool capture = flags & mf_capture;

    if (type == 1) {
        int n = 0;
        // A capture such as e7 takes d8 and promotes to a queen reads "exd8=Q", with "ep" added
        // after the target square for en passant.
        if (capture)
            n = std::snprintf(move_text, sizeof move_text, "%cx%c%d%s", file_letter(from),
                              file_letter(to), rank_number(to), (flags & mf_ep) ? "ep" : "");
        else
            n = std::snprintf(move_text, sizeof move_text, "%c%d", file_letter(to), rank_number(to));
        const int p = move_promotion(move);
        if (p >= 2 && p <= 5)
            std::snprintf(move_text + n, sizeof move_text - n, "=%c", piece_letter[p]);
        return move_text;
    }
    if (type == 6) {
        if (flags & mf_castle)
            std::snprintf(move_text, sizeof move_text, (to & 7) == 6 ? "O-O" : "O-O-O");
        else
            std::snprintf(move_text, sizeof move_text, capture ? "Kx%c%d" : "K%c%d", file_letter(to),
                          rank_number(to));
        return move_text;
    }
    if (type < 2 || type > 5) {
        std::snprintf(move_text, sizeof move_text, "XXX");
        return move_text;
    }

    // Other men of the same kind that can go to the same square.
    uint64_t others = 0;
    // Rivals of other kinds come from the moves generated at this ply, so that list must belong to
    // this position.
    if (type == 2) {
        // Knights count whether or not their move is legal.
        others = (piece > 0 ? white_knights : black_knights) & knight_attacks[to] & ~square_bit(from);
    } else if (ply >= 0 && ply < max_ply - 1) {
        for (int i = first_move[ply]; i < first_move[ply + 1]; i++) {
            const int f = move_from(move_stack[i].move);
            if (move_to(move_stack[i].move) == to && f != from && board[f] == piece)
                others |= square_bit(f);
        }
    }

    char where[3] = {0, 0, 0};
    if (others) {
        // The file is used when it is unique, then the rank, then both; rooks on a1 and a5 that
        // can both reach a3 share the file, so the move reads "R1a3".
        if (!(others & file_mask[from & 7])) {
            where[0] = file_letter(from);
        } else if (!(others & rank_mask[from >> 3])) {
            where[0] = char('0' + rank_number(from));
        } else {
            where[0] = file_letter(from);
            where[1] = char('0' + rank_number(from));
        }
    }
    std::snprintf(move_text, sizeof move_text, "%c%s%s%c%d", piece_letter[type], where,
                  capture ? "x" : "", file_letter(to), rank_number(to));
    return move_text;
}

const char* engine_move_text(EngineMove move)
{
    const int from = move_from(move), to = move_to(move);
    const uint32_t flags = move_flags(move);
    if (flags & mf_castle) {
        std::snprintf(move_text, sizeof move_text, (to & 7) > 4 ? "O-O" : "O-O-O");
        return move_text;
    }
    char letter[2] = {0, 0};
    // Unlike the standard form, the piece letter is read from the target square, so this runs
    // after the move is made; promotions skip it, since that square then holds the new man.
    if (!(flags & mf_promotion) && to < 64) {
        const int piece = board[to];
        const int type = piece > 0 ? piece : -piece;
        if (type >= 2 && type <= 6)
            letter[0] = piece_letter[type];
    }
    char promotion[2] = {0, 0};
    if (flags & mf_promotion) {
        const int p = move_promotion(move);
        promotion[0] = p == 2 ? 'N' : p == 3 ? 'B' : p == 4 ? 'R' : 'Q';
    }
    // A knight from g1 reads "Ng1-f3", and a promotion ends with its letter but no '=', as in
    // "e7-e8Q".
    std::snprintf(move_text, sizeof move_text, "%s%c%d%c%c%d%s", letter, file_letter(from),
                  rank_number(from), (flags & mf_capture) ? 'x' : '-', file_letter(to), rank_number(to),
                  promotion);
    return move_text;
}
