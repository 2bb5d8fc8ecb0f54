// Making and taking back moves. makemove saves what it cannot cheaply undo
// (keys, turned occupancies, rights, en passant, fifty, check, and for the
// moves that change material, materials and classes) in the game-stack
// record, so takeback copies those back and only undoes the men on the board.
#include "engine/board/board.h"
#include "engine/board/see.h"
#include "engine/control/print.h"
#include "engine/eval/values.h"

namespace {

// Kings have no bitboard of their own: their entries point at sinks that
// nothing reads, which saves a test on every move.
uint64_t white_king_sink, black_king_sink;
uint64_t* const piece_bitboard[13] = {
    &black_king_sink, &black_queens, &black_rooks,   &black_bishops,
    &black_knights,   &black_pawns,  nullptr,        &white_pawns,
    &white_knights,   &white_bishops, &white_rooks,  &white_queens,
    &white_king_sink};

inline uint64_t& bitboard_of(int piece) { return *piece_bitboard[piece + 6]; }
inline uint64_t& men_of(int piece) { return piece > 0 ? white_men : black_men; }
inline uint64_t high_bits(int32_t v) { return uint64_t(uint32_t(v)) << 32; }
inline uint64_t low_bits(int32_t v) { return uint64_t(uint32_t(v)); }

// Material class after a loss: rises while the material is below the bound of
// its class; a side left with a queen and more beside it is not class 3.
int class_after_loss(int cls, int32_t material, bool has_queen)
{
    while (cls < 3 && material < phase_bound[cls])
        cls++;
    if (cls == 3 && has_queen && material > piece_value[5])
        cls = 2;
    return cls;
}

// Material class after a promotion gained material.
int class_after_gain(int cls, int32_t material, bool has_queen)
{
    while (cls > 0 && material >= phase_bound[cls - 1])
        cls--;
    if (cls == 3 && has_queen && material > piece_value[5])
        cls = 2;
    return cls;
}

// Materials and classes change only by a capture, a promotion or en passant:
// only those moves save them, before the change, and takeback restores them.
inline void save_material(GameStackEntry& r)
{
    r.black_piece_material = black_piece_material;
    r.white_piece_material = white_piece_material;
    r.black_pawn_material = black_pawn_material;
    r.white_pawn_material = white_pawn_material;
    r.black_phase = black_phase;
    r.white_phase = white_phase;
}
inline void restore_material(const GameStackEntry& r)
{
    black_piece_material = r.black_piece_material;
    white_piece_material = r.white_piece_material;
    black_pawn_material = r.black_pawn_material;
    white_pawn_material = r.white_pawn_material;
    black_phase = r.black_phase;
    white_phase = r.white_phase;
}

[[noreturn]] void corrupt_board_in_makemove(EngineMove move, int from, int to)
{
    show_board();
    print_out(out_console, 1, 0, "Illegal piece moved. Move: %s (%d-%d)\n", coord_move_text(move),
              from, to);
    print_out(out_console, 1, 1, "Movestack: ");
    for (int h = hply - ply; h <= hply; h++)
        if (h >= 0 && h < game_stack_size)
            print_out(out_console, 1, 1, " %s ", coord_move_text(game_stack[h].move));
    print_out(out_console, 1, 1, "\n");
    print_out(out_console, 1, 1, "ply=%d, hply=%d, side=%d, first_move[ply]=%d, first_move[ply+1]=%d\n",
              ply, hply, side, ply >= 0 && ply < max_ply ? first_move[ply] : -1,
              ply >= 0 && ply + 1 < max_ply ? first_move[ply + 1] : -1);
    fatal_exit(1);
}

// Whether the first man on the line from k through the empty square sq is a
// slider of `diagonal` or `straight` that moves along that line. False when
// sq lies on no line through k.
inline bool slider_beyond(int k, int sq, uint64_t diagonal, uint64_t straight)
{
    const int d = line_direction[k][sq];
    return d >= 0 && slider_first_on_ray(k, d, diagonal, straight);
}

// King and rook of a castling move to their castled squares, or back home
// when undoing; the turned occupancies are the caller's, as takeback restores
// them from the record.
void shift_castle_men(int index, bool undo)
{
    const int* s = castle_squares[index];  // king from, king to, rook from, rook to
    const bool white = index < 2;
    const int king = white ? 6 : -6, rook = white ? 4 : -4;
    board[s[0]] = undo ? king : 0;
    board[s[2]] = undo ? rook : 0;
    board[s[1]] = undo ? 0 : king;
    board[s[3]] = undo ? 0 : rook;
    (white ? white_king_sq : black_king_sq) = undo ? s[0] : s[1];
    bitboard_of(rook) ^= square_bit(s[2]) | square_bit(s[3]);
    men_of(king) ^= castle_xor_normal[index];
    occupied ^= castle_xor_normal[index];
}

// Castling: the tests of the passage squares, then king and rook move.
int make_castle(EngineMove move, GameStackEntry& r)
{
    if (in_check)
        return 0;
    const int to = move_to(move);
    const int index = castle_index(to);
    if (index < 0) {
        board_print_error("move", "Tried a castle move to an illegal square\n");
        return 0;
    }

    const bool white = index < 2;
    const int king = white ? 6 : -6, rook = white ? 4 : -4;
    const int king_from = castle_squares[index][0];
    const int rook_from = castle_squares[index][2], rook_to = castle_squares[index][3];
    static const int right_of[4] = {1, 2, 4, 8};

    // The generator offers castling only with the right and the men in place;
    // a castling word from anywhere else must not conjure up a rook.
    if (move_from(move) != king_from || board[king_from] != king || board[rook_from] != rook ||
        !(castle_rights & right_of[index]))
        return 0;

    // The squares the king passes and lands on must be empty and safe; on the
    // queen side the b-file square need only be empty.
    bool (*attacked)(int) = white ? attacked_by_black : attacked_by_white;
    switch (index) {
    case 0:
        if (board[61] || board[62] || attacked(61) || attacked(62))
            return 0;
        break;
    case 1:
        if (board[57] || board[58] || board[59] || attacked(58) || attacked(59))
            return 0;
        break;
    case 2:
        if (board[5] || board[6] || attacked(5) || attacked(6))
            return 0;
        break;
    default:
        if (board[1] || board[2] || board[3] || attacked(2) || attacked(3))
            return 0;
        break;
    }

    r.captured = 0;
    ply++;
    hply++;
    fifty = 0;
    if (ep_square > 0)
        hash_key ^= low_bits(ep_square);
    ep_square = -1;

    const int32_t kept = castle_rights & (white ? 12 : 3);
    hash_key ^= high_bits(castle_rights ^ kept);
    pawn_key ^= high_bits(castle_rights ^ kept);
    castle_rights = kept;

    shift_castle_men(index, false);
    occupied_r90 ^= castle_xor_r90[index];
    occupied_a1h8 ^= castle_xor_a1h8[index];
    occupied_a8h1 ^= castle_xor_a8h1[index];

    const uint64_t king_keys = placement_key[king + 6][king_from] ^ placement_key[king + 6][to];
    hash_key ^= king_keys ^ placement_key[rook + 6][rook_from] ^ placement_key[rook + 6][rook_to];
    pawn_key ^= king_keys;

    side = -side;
    xside = -xside;
    in_check = king_attacked(side);
    return 1;
}

}  // namespace

namespace {

// The last answer of evasion_squares and what it was asked about. A node in
// check makes each of its moves twice (the legality filter, then the search)
// and every move asks the same: one answer serves while the key, the
// occupancy, the king's square and the colour stay the same.
struct EvasionAnswer {
    uint64_t key, occupied, squares;
    int query = -1;
} last_evasions;

[[gnu::noinline]] uint64_t find_evasion_squares(int k, bool white, int query)
{
    uint64_t checkers;
    attackers_of(k, &checkers);
    checkers &= white ? black_men : white_men;
    uint64_t squares;
    if (checkers == 0)
        squares = ~uint64_t(0);
    else if (checkers & (checkers - 1))
        squares = 0;
    else
        squares = checkers | between[k][lsb_index(checkers)];
    last_evasions = {hash_key, occupied, squares, query};
    return squares;
}

// The kept answer is looked at in line: makemove asks for each move in check.
inline uint64_t kept_evasion_squares(int k, bool white)
{
    const EvasionAnswer& a = last_evasions;
    const int query = 2 * k + int(white);
    if (a.query == query && a.key == hash_key && a.occupied == occupied)
        return a.squares;
    return find_evasion_squares(k, white, query);
}

}  // namespace

uint64_t evasion_squares(int k, bool white)
{
    return kept_evasion_squares(k, white);
}

int makemove(EngineMove move)
{
    const int from = move_from(move), to = move_to(move);
    const uint32_t flags = move_flags(move);
    if (from > 63 || to > 63)
        return 0;

    // 1. Ownership.
    if (side * board[from] < 1 || xside * board[to] < 0)
        return 0;
    // The game stack has no record left for this move.
    if (hply >= game_stack_size) {
        board_print_error(coord_move_text(move), "Game too long");
        return 0;
    }

    // In check, a move of another man (castling and en passant aside) that
    // neither takes the checker nor steps between would leave the king
    // attacked: refused here, as the legality test below would after making
    // it. A man off the scale of codes is left to the test below.
    if (in_check && !(flags & (mf_castle | mf_ep))) {
        const int man = board[from];
        const int king_sq = man > 0 ? white_king_sq : black_king_sq;
        if (man > -6 && man < 6 && king_sq >= 0 &&
            !(kept_evasion_squares(king_sq, man > 0) & square_bit(to)))
            return 0;
    }

    // 2. Save.
    GameStackEntry& r = game_stack[hply];
    r.hash_key = hash_key;
    r.pawn_key = pawn_key;
    r.occupied = occupied;
    r.occupied_r90 = occupied_r90;
    r.occupied_a1h8 = occupied_a1h8;
    r.occupied_a8h1 = occupied_a8h1;
    r.move = move;
    r.castle_rights = castle_rights;
    r.ep_square = ep_square;
    r.fifty = fifty;
    r.in_check = in_check;
    r.captured = int8_t(board[to]);

    // 3. Castling.
    if (flags & mf_castle)
        return make_castle(move, r);

    // 4. Every other move.
    const int piece = board[from];
    if (piece > 6 || piece < -6)
        corrupt_board_in_makemove(move, from, to);
    const bool white = piece > 0;
    const int promotion = move_promotion(move);
    if ((flags & mf_promotion) && (promotion < 2 || promotion > 5)) {
        print_out(out_console, 1, 0, "Error in makemove:\nIllegal promotion piece: %d\n", promotion);
        fatal_exit(1);
    }

    rep_table[rep_index(hash_key)]++;

    const int captured = board[to];
    if (captured) {
        save_material(r);
        men_count--;
        bitboard_of(captured) &= ~square_bit(to);
        men_of(captured) &= ~square_bit(to);
        piece_count[captured + 6]--;
        const int type = captured > 0 ? captured : -captured;
        if (type == 1) {
            pawn_count--;
            (captured > 0 ? white_pawn_material : black_pawn_material) -= piece_value[1];
            pawn_key ^= placement_key[captured + 6][to];
        } else if (type == 6) {
            // Only a faulty set-up lets a king be taken; it then has no square.
            (captured > 0 ? white_king_sq : black_king_sq) = -1;
            pawn_key ^= placement_key[captured + 6][to];
        } else if (captured > 0) {
            white_piece_material -= piece_value[type];
            white_phase = class_after_loss(white_phase, white_piece_material, white_queens != 0);
        } else {
            black_piece_material -= piece_value[type];
            black_phase = class_after_loss(black_phase, black_piece_material, black_queens != 0);
        }
    }

    ply++;
    hply++;

    if (castle_rights) {
        const int32_t kept = castle_rights & castle_mask[from] & castle_mask[to];
        hash_key ^= high_bits(castle_rights ^ kept);
        pawn_key ^= high_bits(castle_rights ^ kept);
        castle_rights = kept;
    }

    if (ep_square > 0)
        hash_key ^= low_bits(ep_square);
    ep_square = -1;
    if (flags & mf_double) {
        const int enemy_pawn = white ? -1 : 1;
        const int f = to & 7;
        if ((f > 0 && board[to - 1] == enemy_pawn) || (f < 7 && board[to + 1] == enemy_pawn)) {
            ep_square = white ? to + 8 : to - 8;
            hash_key ^= low_bits(ep_square);
        }
    }

    fifty = (flags & (mf_capture | mf_pawn)) ? 0 : fifty + 1;

    // The man moves.
    board[to] = piece;
    board[from] = 0;
    const uint64_t from_to = square_bit(from) | square_bit(to);
    bitboard_of(piece) ^= from_to;
    men_of(piece) ^= from_to;
    const int type = white ? piece : -piece;
    const uint64_t men_keys = placement_key[piece + 6][from] ^ placement_key[piece + 6][to];
    hash_key ^= men_keys ^ placement_key[captured + 6][to];
    if (type == 6) {
        (white ? white_king_sq : black_king_sq) = to;
        pawn_key ^= men_keys;
    } else if (type == 1) {
        pawn_key ^= men_keys;
        if (flags & mf_promotion) {
            const int promoted = white ? promotion : -promotion;
            if (!captured)
                save_material(r);
            bitboard_of(piece) ^= square_bit(to);
            piece_count[piece + 6]--;
            pawn_count--;
            hash_key ^= placement_key[piece + 6][to] ^ placement_key[promoted + 6][to];
            pawn_key ^= placement_key[piece + 6][to];
            board[to] = promoted;
            bitboard_of(promoted) ^= square_bit(to);
            piece_count[promoted + 6]++;
            if (white) {
                white_pawn_material -= piece_value[1];
                white_piece_material += piece_value[promotion];
                white_phase = class_after_gain(white_phase, white_piece_material, white_queens != 0);
            } else {
                black_pawn_material -= piece_value[1];
                black_piece_material += piece_value[promotion];
                black_phase = class_after_gain(black_phase, black_piece_material, black_queens != 0);
            }
        } else if (flags & mf_ep) {
            save_material(r);
            const int behind = white ? to + 8 : to - 8;
            const int taken = -piece;
            board[behind] = 0;
            bitboard_of(taken) &= ~square_bit(behind);
            men_of(taken) &= ~square_bit(behind);
            piece_count[taken + 6]--;
            pawn_count--;
            men_count--;
            (white ? black_pawn_material : white_pawn_material) -= piece_value[1];
            const uint64_t keys = placement_key[taken + 6][behind];
            hash_key ^= keys;
            pawn_key ^= keys;
            occupied_r90 ^= set_r90[behind];
            occupied_a1h8 ^= set_a1h8[behind];
            occupied_a8h1 ^= set_a8h1[behind];
        }
    }

    occupied_r90 = (occupied_r90 ^ set_r90[from]) | set_r90[to];
    occupied_a1h8 = (occupied_a1h8 ^ set_a1h8[from]) | set_a1h8[to];
    occupied_a8h1 = (occupied_a8h1 ^ set_a8h1[from]) | set_a8h1[to];
    occupied = white_men | black_men;
    side = -side;
    xside = -xside;

    // Legality: a move that answers check, moves the king or takes en passant
    // is tested in full. Any other move can expose the mover's king, which
    // nothing attacked before, only through the square it left.
    const int king_sq = white ? white_king_sq : black_king_sq;
    if (king_sq >= 0) {
        bool exposed;
        if (r.in_check || type == 6 || (flags & mf_ep))
            exposed = white ? attacked_by_black(king_sq) : attacked_by_white(king_sq);
        else
            exposed = white ? slider_beyond(king_sq, from, black_bishops | black_queens,
                                            black_rooks | black_queens)
                            : slider_beyond(king_sq, from, white_bishops | white_queens,
                                            white_rooks | white_queens);
        if (exposed) {
            takeback();
            return 0;
        }
    }

    in_check = king_attacked(side);
    return 1;
}

void takeback()
{
    if (hply <= 0)  // nothing to take back
        return;
    side = -side;
    xside = -xside;
    ply--;
    hply--;
    const GameStackEntry& r = game_stack[hply];

    if (is_null_move(r.move)) {
        ep_square = r.ep_square;
        if (ep_square > 0)
            hash_key ^= low_bits(ep_square);
        null_count--;
        fifty = r.fifty;
        in_check = r.in_check;
        return;
    }

    castle_rights = r.castle_rights;
    ep_square = r.ep_square;
    fifty = r.fifty;
    hash_key = r.hash_key;
    pawn_key = r.pawn_key;
    occupied_r90 = r.occupied_r90;
    occupied_a1h8 = r.occupied_a1h8;
    occupied_a8h1 = r.occupied_a8h1;
    in_check = r.in_check;

    const int from = move_from(r.move), to = move_to(r.move);
    const uint32_t flags = move_flags(r.move);

    if (flags & mf_castle) {
        const int index = castle_index(to);
        if (index < 0) {
            print_out(out_console, 1, 0, "Illegal castle move undone\n");
            return;
        }
        shift_castle_men(index, true);
        return;
    }

    rep_table[rep_index(hash_key)]--;

    int piece = board[to];
    if (flags & mf_promotion) {
        const int type = piece > 0 ? piece : -piece;
        if (type < 2 || type > 5) {
            print_out(out_console, 1, 0, "Illegal promotion piece %d\n", piece);
            fatal_exit(1);
        }
        const int pawn = piece > 0 ? 1 : -1;
        restore_material(r);
        bitboard_of(piece) ^= square_bit(to);
        piece_count[piece + 6]--;
        bitboard_of(pawn) ^= square_bit(to);
        piece_count[pawn + 6]++;
        pawn_count++;
        piece = pawn;
    }
    if (piece == 0 || piece > 6 || piece < -6) {
        show_board();
        print_out(out_console, 1, 0, "Illegal piece moved in takeback: %d\n", piece);
        fatal_exit(1);
    }

    board[from] = piece;
    const uint64_t from_to = square_bit(from) | square_bit(to);
    bitboard_of(piece) ^= from_to;
    men_of(piece) ^= from_to;
    if (piece == 6)
        white_king_sq = from;
    else if (piece == -6)
        black_king_sq = from;
    if (flags & mf_ep) {
        const int behind = piece > 0 ? to + 8 : to - 8;
        const int taken = -piece;
        restore_material(r);
        board[behind] = taken;
        bitboard_of(taken) |= square_bit(behind);
        men_of(taken) |= square_bit(behind);
        piece_count[taken + 6]++;
        pawn_count++;
        men_count++;
    }

    const int captured = r.captured;
    if (captured > 6 || captured < -6) {
        print_out(out_console, 1, 0, "Illegal piece moved in takeback2: %d\n", captured);
        fatal_exit(1);
    }
    board[to] = captured;
    if (captured) {
        restore_material(r);
        if (captured == 6)
            white_king_sq = to;
        else if (captured == -6)
            black_king_sq = to;
        bitboard_of(captured) |= square_bit(to);
        men_of(captured) |= square_bit(to);
        piece_count[captured + 6]++;
        men_count++;
        if (captured == 1 || captured == -1)
            pawn_count++;
    }
    occupied = white_men | black_men;
}

bool king_attacked(int s)
{
    if (s >= 1)
        return white_king_sq >= 0 && attacked_by_black(white_king_sq);
    return black_king_sq >= 0 && attacked_by_white(black_king_sq);
}
