// Setting up a position: the FEN reader, the rebuild of every derived global
// and the position check.
#include <cctype>
#include <cstdio>

#include "engine/board/board.h"
#include "engine/eval/values.h"

namespace {

// An en-passant square stands only where the opponent's pawn can just have
// made a double step past it and a pawn of the side to move can take there.
// Anything else would put a bogus term into the key and let the generator
// take a pawn that is not there.
bool ep_square_possible(int ep)
{
    if (side > 0) {
        if (ep < 16 || ep > 23 || board[ep] != 0 || board[ep - 8] != 0 || board[ep + 8] != -1)
            return false;
        return ((ep & 7) != 0 && board[ep + 7] == 1) || ((ep & 7) != 7 && board[ep + 9] == 1);
    }
    if (ep < 40 || ep > 47 || board[ep] != 0 || board[ep + 8] != 0 || board[ep - 8] != 1)
        return false;
    return ((ep & 7) != 0 && board[ep - 9] == -1) || ((ep & 7) != 7 && board[ep - 7] == -1);
}

void bad_fen() { board_print_error("setboard", "BAD FEN!"); }

// Reads the placement field into board; returns the text after it. Every read
// stops at the terminator and only squares of the board are written.
const char* read_placement(const char* p)
{
    int row = 0;
    while (row < 8) {
        int file = 0;
        bool reported = false;
        for (; *p && *p != '/' && *p != ' '; p++) {
            if (reported)
                continue;  // the rest of a bad rank is skipped
            const char c = *p;
            if (file >= 8) {
                bad_fen();
                reported = true;
            } else if (c >= '1' && c <= '9') {
                // A count past file h only empties squares that are not
                // there; a man after it is caught by the test above.
                file += c - '0';
            } else if (std::isalpha(static_cast<unsigned char>(c))) {
                board[8 * row + file] = fen_piece(c);
                file++;
            } else {
                bad_fen();
                reported = true;
            }
        }
        row++;
        if (*p == '/') {
            p++;
            if (row == 8) {  // more than eight ranks
                bad_fen();
                while (*p && *p != ' ')
                    p++;
            }
        } else if (row < 8) {  // the field ends before rank 1
            bad_fen();
            break;
        }
    }
    return p;
}

}  // namespace

int setboard(const char* fen)
{
    for (int q = 0; q < 64; q++)
        board[q] = 0;
    if (board_clear_move_ordering)
        board_clear_move_ordering();
    if (!fen)
        fen = "";

    const char* p = read_placement(fen);
    if (*p == ' ')
        p++;

    if (*p) {
        side = std::toupper(static_cast<unsigned char>(*p)) == 'W' ? 1 : -1;
        p++;
    } else {
        bad_fen();  // no side to move
        side = 1;
    }
    xside = -side;
    if (*p == ' ')
        p++;

    castle_rights = 0;
    for (; *p && *p != ' '; p++) {
        switch (*p) {
        case 'K': castle_rights |= 1; break;
        case 'Q': castle_rights |= 2; break;
        case 'k': castle_rights |= 4; break;
        case 'q': castle_rights |= 8; break;
        default: break;
        }
    }
    if (*p == ' ')
        p++;

    ep_square = -1;
    if (*p && *p != '-' && p[1] >= '1' && p[1] <= '8' && p[0] >= 'a' && p[0] <= 'h')
        ep_square = (p[0] - 'a') + 8 * ('8' - p[1]);
    // init_board keeps the square only when it is possible.
    while (*p && *p != ' ')
        p++;

    // The half-move clock: the first number after the en-passant field. The
    // full-move number is not read. Clamped, so that a long number cannot
    // overflow.
    int clock = -1;
    while (*p && !std::isdigit(static_cast<unsigned char>(*p)))
        p++;
    if (*p) {
        clock = 0;
        for (; std::isdigit(static_cast<unsigned char>(*p)); p++)
            if (clock < 10000)
                clock = clock * 10 + (*p - '0');
        if (clock > 9999)
            clock = 9999;
    }

    init_board();
    if (clock >= 0)
        fifty = clock;
    return check_position("setboard");
}

void init_board()
{
    board_setups++;
    white_king_sq = black_king_sq = -1;
    white_piece_material = black_piece_material = 0;
    white_pawn_material = black_pawn_material = 0;
    for (int i = 0; i < 13; i++)
        piece_count[i] = 0;
    pawn_count = men_count = 0;
    white_pawns = white_knights = white_bishops = white_rooks = white_queens = 0;
    black_pawns = black_knights = black_bishops = black_rooks = black_queens = 0;
    white_men = black_men = 0;
    for (int i = 0; i < 4096; i++)
        rep_table[i] = 0;

    for (int q = 0; q < 64; q++) {
        const int piece = board[q];
        if (piece == 0)
            continue;
        if (piece > 6 || piece < -6) {  // not a man: the square stays empty
            board[q] = 0;
            continue;
        }
        const uint64_t bit = square_bit(q);
        piece_count[piece + 6]++;
        men_count++;
        const bool white = piece > 0;
        (white ? white_men : black_men) |= bit;
        const int type = white ? piece : -piece;
        switch (type) {
        case 1:
            pawn_count++;
            (white ? white_pawn_material : black_pawn_material) += piece_value[1];
            (white ? white_pawns : black_pawns) |= bit;
            break;
        case 2: (white ? white_knights : black_knights) |= bit; break;
        case 3: (white ? white_bishops : black_bishops) |= bit; break;
        case 4: (white ? white_rooks : black_rooks) |= bit; break;
        case 5: (white ? white_queens : black_queens) |= bit; break;
        default: (white ? white_king_sq : black_king_sq) = q; break;
        }
        if (type >= 2 && type <= 5)
            (white ? white_piece_material : black_piece_material) += piece_value[type];
    }

    occupied = white_men | black_men;
    occupied_r90 = build_occupied_r90();
    occupied_a1h8 = build_occupied_a1h8();
    occupied_a8h1 = build_occupied_a8h1();

    white_phase = material_class(white_piece_material, white_queens != 0);
    black_phase = material_class(black_piece_material, black_queens != 0);

    side = side > 0 ? 1 : -1;
    xside = -side;
    castle_rights &= 15;
    if (ep_square != -1 && !ep_square_possible(ep_square))
        ep_square = -1;

    ply = hply = fifty = 0;
    first_move[0] = 0;
    if (board_reset_hash)
        board_reset_hash();
    compute_keys();
    in_check = king_attacked(side);
    gen_moves();
}

bool position_playable()
{
    if (white_king_sq < 0 || black_king_sq < 0 || piece_count[12] > 1 || piece_count[0] > 1)
        return false;
    if ((white_pawns | black_pawns) & (rank_mask[0] | rank_mask[7]))
        return false;
    return side > 0 ? !attacked_by_white(black_king_sq) : !attacked_by_black(white_king_sq);
}

int check_position(const char* context)
{
    int errors = 0;
    auto report = [&](const char* message) {
        board_print_error(context, message);
        errors++;
    };

    if (white_king_sq < 0)
        report("Illegal position, no white king");
    if (black_king_sq < 0)
        report("Illegal position, no black king");
    if (piece_count[12] > 1)
        report("Illegal position, more than one white king");
    if (piece_count[0] > 1)
        report("Illegal position, more than one black king");
    if (side > 0 && black_king_sq >= 0 && attacked_by_white(black_king_sq))
        report("Illegal position, white to move gives check");
    if (side < 0 && white_king_sq >= 0 && attacked_by_black(white_king_sq))
        report("Illegal position, black to move gives check");
    // Pawns there have no move on the board and would be read off its edge.
    if ((white_pawns | black_pawns) & (rank_mask[0] | rank_mask[7]))
        report("Illegal position, pawn on first or last rank");

    struct CastleTest {
        int right;
        int square;
        PieceCode man;
        const char* message;
    };
    static const CastleTest tests[8] = {
        {1, 60, 6, "White king-side castle flag set, but king not on e1"},
        {1, 63, 4, "White king-side castle flag set, but rook not on h1"},
        {2, 60, 6, "White queen-side castle flag set, but king not on e1"},
        {2, 56, 4, "White queen-side castle flag set, but rook not on a1"},
        {4, 4, -6, "Black king-side castle flag set, but king not on e8"},
        {4, 7, -4, "Black king-side castle flag set, but rook not on h8"},
        {8, 4, -6, "Black queen-side castle flag set, but king not on e8"},
        {8, 0, -4, "Black queen-side castle flag set, but rook not on a8"},
    };
    const int32_t rights = castle_rights;
    int32_t kept = rights;
    for (const CastleTest& t : tests)
        if ((rights & t.right) && board[t.square] != t.man) {
            report(t.message);
            kept &= ~t.right;
        }
    if (kept != rights) {
        castle_rights = kept;
        compute_keys();
        // The root moves were generated with the old rights.
        const int saved_ply = ply;
        ply = 0;
        gen_moves();
        ply = saved_ply;
    }

    if (errors == 0)
        return 1;
    char text[32];
    std::snprintf(text, sizeof text, "%d errors found", errors);
    board_print_error(context, text);
    return 0;
}
