/*
 * Gives the search tests one engine start-up, quiet settings, a freshly set position with its root
 * moves, a fixed-depth search and a snapshot of the board state. set_position and
 * quiet_search_setup both start the engine first, so tests may call either first; think_to_depth
 * searches whatever position was set last. Tests compare two snapshots with == to show that a
 * search left the position as it found it.
 */
#include "search_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "books/services.h"
#include "engine/board/board.h"
#include "engine/control/game.h"
#include "engine/control/state.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"

void init_engine_once()
{
    // Static, so key and attack tables are built and table sizes set only once per test run.
    static bool done = false;
    if (done)
        return;
    done = true;
    init_hash_keys();
    init_bitboards();
    init_attack_tables();
    set_hash_size(tt_min_kb);
    set_pawn_hash_size(pawn_min_kb);
}

void quiet_search_setup()
{
    init_engine_once();
    post = 0;
    protocol_mode = proto_console;
    engine_state = state_idle;
    use_book = 0;
    out_of_book = 100;
}

void set_position(const char* fen)
{
    init_engine_once();
    ASSERT_EQ(setboard(fen), 1) << fen;
    // Emptying the tables keeps entries from an earlier test from changing node counts.
    reset_hash();
    // Moves are generated at ply 0 so the root list lies between first_move[0] and first_move[1].
    ply = 0;
    gen_moves();
}

void think_to_depth(int depth)
{
    // As after "sd": no deadline, the iterations limited.
    fixed_depth = 1;
    depth_limit = depth;
    start_time = search_start = now_ms();
    allot_time();
    engine_state = state_think;
    think();
    engine_state = state_idle;
}

BoardSnapshot snapshot()
{
    BoardSnapshot s;
    s.squares.assign(board, board + 64);
    s.bitboards = {white_pawns, white_knights, white_bishops, white_rooks, white_queens,
                   black_pawns, black_knights, black_bishops, black_rooks, black_queens,
                   white_men,   black_men,     occupied,      occupied_r90, occupied_a1h8,
                   occupied_a8h1, hash_key,    pawn_key};
    s.scalars = {side, xside, castle_rights, ep_square, fifty, ply, hply, in_check,
                 white_king_sq, black_king_sq, white_piece_material, black_piece_material,
                 white_pawn_material, black_pawn_material, white_phase, black_phase,
                 pawn_count, men_count, null_count, first_move[0]};
    // The 13 piece counts follow the other scalars.
    s.scalars.insert(s.scalars.end(), piece_count, piece_count + 13);
    s.repetitions.assign(rep_table, rep_table + 4096);
    // The search drops the root moves that are not legal.
    for (int i = first_move[0]; i < first_move[1]; i++)
        if (makemove(move_stack[i].move)) {
            takeback();
            s.root_moves.push_back(move_stack[i].move);
        }
    std::sort(s.root_moves.begin(), s.root_moves.end());
    for (int h = 0; h < hply; h++)
        s.game_keys.push_back(game_stack[h].hash_key);
    return s;
}
