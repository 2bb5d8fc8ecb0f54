// The board state: the one position the engine holds, with its stacks.
#include "engine/board/board.h"
#include "engine/eval/values.h"

PieceCode board[64];
int32_t side = 1, xside = -1;
int32_t castle_rights;
int32_t ep_square = -1;
int32_t fifty;
int32_t ply, hply;
int32_t in_check;
int32_t white_king_sq = -1, black_king_sq = -1;
uint64_t white_pawns, white_knights, white_bishops, white_rooks, white_queens;
uint64_t black_pawns, black_knights, black_bishops, black_rooks, black_queens;
uint64_t white_men, black_men, occupied;
uint64_t occupied_r90, occupied_a1h8, occupied_a8h1;
int32_t white_piece_material, black_piece_material;
int32_t white_pawn_material, black_pawn_material;
int32_t white_phase, black_phase;
int32_t phase_bound[4] = {3426, 2794, 1772, 0};
int32_t piece_count[13];
int32_t pawn_count, men_count;
uint64_t hash_key, pawn_key;
int32_t rep_table[4096];
uint32_t board_setups;

MoveEntry move_stack[move_stack_size];
int32_t first_move[max_ply];
GameStackEntry game_stack[game_stack_size];

int32_t root_hply;
int32_t null_count;

int material_class(int32_t piece_material, bool has_queen)
{
    if (piece_material > phase_bound[0])
        return 0;
    if (piece_material > phase_bound[1])
        return 1;
    if (piece_material > phase_bound[2])
        return 2;
    // A lone queen is an ending; a queen with more beside it is not.
    return has_queen && piece_material != piece_value[5] ? 2 : 3;
}
