/*
 * Test helpers that drive the board globals directly. init_board_once builds the hash keys,
 * bitboards and attack tables once, and on every call points board_print_error at a recorder that
 * appends to `reported`. set_position sets up a FEN that must be accepted, and perft counts leaves
 * through gen_moves, makemove and takeback. take_snapshot copies the position globals into one
 * comparable value, and board_inconsistency rebuilds the derived globals from `board` and names
 * the first one that differs. play and root_move look moves up among the root moves of ply 0.
 */
#include "board_support.h"

#include <gtest/gtest.h>

#include "engine/eval/values.h"

// Filled by record_error; set_position clears it both before and after setboard, so a test sees
// only the messages of its own calls.
std::vector<std::string> reported;

namespace {
void record_error(const char* context, const char* message)
{
    reported.push_back(std::string(context) + " - " + message);
}
}  // namespace

void init_board_once()
{
    static bool done = false;
    // Reassigned on every call, outside the `done` guard, so a test that replaced
    // board_print_error gets the recorder back on the next call.
    board_print_error = record_error;
    if (done)
        return;
    done = true;
    init_hash_keys();
    init_bitboards();
    init_attack_tables();
}

void set_position(const char* fen)
{
    init_board_once();
    reported.clear();
    EXPECT_EQ(setboard(fen), 1) << fen;
    EXPECT_TRUE(reported.empty()) << fen << ": " << (reported.empty() ? "" : reported[0]);
    reported.clear();
}

uint64_t perft(int depth)
{
    if (depth == 0)
        return 1;
    gen_moves();
    uint64_t nodes = 0;
    // The moves of a ply lie between first_move[ply] and first_move[ply + 1]. A move that makemove
    // refuses is skipped without a takeback.
    for (int i = first_move[ply]; i < first_move[ply + 1]; i++)
        if (makemove(move_stack[i].move)) {
            // At depth 1 each accepted move counts as one leaf, with no further generation; from
            // the opening position, perft(1) counts the 20 moves listed in the generation test.
            nodes += depth == 1 ? 1 : perft(depth - 1);
            takeback();
        }
    return nodes;
}

BoardSnapshot take_snapshot()
{
    BoardSnapshot s{};
    for (int q = 0; q < 64; q++)
        s.board[q] = board[q];
    // The zero tail fills all 24 slots, so the defaulted operator== never compares indeterminate
    // values.
    const int32_t scalars[24] = {side, xside, castle_rights, ep_square, fifty, ply, hply, in_check,
                                 white_king_sq, black_king_sq, white_piece_material,
                                 black_piece_material, white_pawn_material, black_pawn_material,
                                 white_phase, black_phase, pawn_count, men_count,
                                 first_move[0], 0, 0, 0, 0, 0};
    for (int i = 0; i < 24; i++)
        s.scalars[i] = scalars[i];
    const uint64_t bitboards[20] = {white_pawns, white_knights, white_bishops, white_rooks,
                                    white_queens, black_pawns, black_knights, black_bishops,
                                    black_rooks, black_queens, white_men, black_men, occupied,
                                    occupied_r90, occupied_a1h8, occupied_a8h1, hash_key,
                                    pawn_key, 0, 0};
    for (int i = 0; i < 20; i++)
        s.bitboards[i] = bitboards[i];
    for (int i = 0; i < 13; i++)
        s.piece_count[i] = piece_count[i];
    // makemove counts the position it leaves: the count at that key shows a
    // count that takeback fails to give back (the perft test compares the
    // whole table once per tree).
    s.rep_count = rep_table[rep_index(hash_key)];
    return s;
}

std::string board_inconsistency()
{
    uint64_t bb[13] = {};
    int counts[13] = {};
    int white_king = -1, black_king = -1;
    int32_t material[2][2] = {};  // [white?][pawn?]
    for (int q = 0; q < 64; q++) {
        const int p = board[q];
        if (!p)
            continue;
        // Piece codes run from -6 to 6 with the sign as colour, so p + 6 indexes 0..12: a white
        // pawn (1) lands at 7 and a black queen (-5) at 1.
        bb[p + 6] |= square_bit(q);
        counts[p + 6]++;
        if (p == 6)
            white_king = q;
        if (p == -6)
            black_king = q;
        const int type = p > 0 ? p : -p;
        // Kings (type 6) carry no material; the first index is 1 for white and the second is 1 for
        // pawns.
        if (type <= 5)
            material[p > 0][type == 1] += piece_value[type];
    }
    const uint64_t white = bb[7] | bb[8] | bb[9] | bb[10] | bb[11] | bb[12];
    const uint64_t black = bb[0] | bb[1] | bb[2] | bb[3] | bb[4] | bb[5];
    if (white_pawns != bb[7] || white_knights != bb[8] || white_bishops != bb[9] ||
        white_rooks != bb[10] || white_queens != bb[11])
        return "white bitboards";
    if (black_pawns != bb[5] || black_knights != bb[4] || black_bishops != bb[3] ||
        black_rooks != bb[2] || black_queens != bb[1])
        return "black bitboards";
    if (white_men != white || black_men != black || occupied != (white | black))
        return "colour bitboards";
    if (occupied_r90 != build_occupied_r90() || occupied_a1h8 != build_occupied_a1h8() ||
        occupied_a8h1 != build_occupied_a8h1())
        return "turned occupancies";
    if (white_king_sq != white_king || black_king_sq != black_king)
        return "king squares";
    // Index 6 is the empty code, which never counts here because empty squares are skipped.
    for (int i = 0; i < 13; i++)
        if (i != 6 && piece_count[i] != counts[i])
            return "piece_count";
    if (pawn_count != counts[5] + counts[7])
        return "pawn_count";
    if (men_count != bit_count(white | black))
        return "men_count";
    if (white_piece_material != material[1][0] || white_pawn_material != material[1][1] ||
        black_piece_material != material[0][0] || black_pawn_material != material[0][1])
        return "material";
    // compute_keys overwrites the globals, so the stored keys are put back whatever the result,
    // and the check leaves the position as it found it.
    const uint64_t hash = hash_key, pawn = pawn_key;
    compute_keys();
    const bool keys_ok = hash == hash_key && pawn == pawn_key;
    hash_key = hash;
    pawn_key = pawn;
    if (!keys_ok)
        return "keys";
    if (in_check != int(king_attacked(side)))
        return "in_check";
    return "";
}

bool play(const char* text)
{
    const EngineMove m = root_move(text);
    if (m == no_move || !makemove(m))
        return false;
    // makemove advanced ply; resetting it to 0 and regenerating makes the root list describe the
    // new position for the next root_move.
    ply = 0;
    gen_moves();
    return true;
}

EngineMove root_move(const char* text)
{
    // A negative index from find_root_move becomes no_move.
    const int i = find_root_move(parse_coordinate_move(text));
    return i < 0 ? no_move : move_stack[i].move;
}

std::vector<std::string> generated_moves()
{
    std::vector<std::string> moves;
    for (int i = first_move[ply]; i < first_move[ply + 1]; i++)
        moves.push_back(coord_move_text(move_stack[i].move));
    return moves;
}
