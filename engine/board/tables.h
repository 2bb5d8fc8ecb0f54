// Bit and attack tables, built once at start-up by init_bitboards and
// init_attack_tables, and the lookups of the sliders' attacks through the
// turned occupancies.
#pragma once

#include <array>
#include <cstdint>

// Constant tables.
// Lowest set bit of b: debruijn_index[((b & -b) * 0x07EDD5E59A4E28C2) >> 58].
extern const std::array<int32_t, 64> debruijn_index;
extern const int32_t mailbox[120];
extern const int32_t mailbox64[64];
// Castling rights that survive a move from or to each square.
extern const int32_t castle_mask[64];
extern const int32_t direction_count[7];  // by piece type
extern const int32_t direction_offset[7][8];

// Layouts of the turned occupancies: the bit of each square and the square of
// each bit; by square, the length of its diagonal and the bit at which that
// diagonal's inner squares (all but its two ends) begin.
extern int32_t r90_map[64], r90_squares[64];
extern int32_t a1h8_map[64], a1h8_squares[64], a1h8_length[64], a1h8_shift[64];
extern int32_t a8h1_map[64], a8h1_squares[64], a8h1_length[64], a8h1_shift[64];

// Built by init_bitboards.
extern int32_t msb16[65536];
extern uint64_t file_mask[8], rank_mask[8];  // rank_mask[0] is rank 8
extern uint64_t file_and_neighbours[8], adjacent_files[8];
extern uint64_t ranks_above[8], ranks_below[8];
extern uint64_t bits16_31, bits32_47, bits48_63;
extern uint64_t files_b_to_g, files_a_to_d, files_e_to_h;
extern uint64_t front_span_white[64], front_span_black[64];
extern uint64_t passed_mask_white[64], passed_mask_black[64];
extern uint64_t clear_mask[64];
extern uint64_t trapped_rook_a1[3], trapped_rook_h1[3], trapped_rook_a8[3], trapped_rook_h8[3];
extern uint64_t trap_a2h2, trap_a7h7;
extern uint64_t set_r90[64], set_a1h8[64], set_a8h1[64];
// Squares that must be empty to castle.
extern uint64_t castle_empty_white_king, castle_empty_white_queen;
extern uint64_t castle_empty_black_king, castle_empty_black_queen;
// King and rook from- and to-squares of a castling move in each layout, by
// castle_index: 0 e1g1, 1 e1c1, 2 e8g8, 3 e8c8.
extern uint64_t castle_xor_normal[4], castle_xor_r90[4], castle_xor_a1h8[4], castle_xor_a8h1[4];
extern uint64_t light_squares, dark_squares;
extern uint64_t white_half, black_half;
extern uint64_t edge_squares, inner_squares, corner_squares;
extern uint64_t center4, center16;
extern uint64_t f8_g8_h8, f1_g1_h1;
extern uint64_t rook7_targets[64], rook7_blockers[64];
extern uint64_t between[64][64], beyond[64][64];
extern uint64_t pawn_square_white[64], pawn_square_black[64];
extern uint64_t white_pawn_attacks[64], black_pawn_attacks[64];
extern uint64_t king_zone_white[64], king_zone_black[64];

// Built by init_attack_tables.
extern uint64_t knight_attacks[64], king_attacks[64];
extern uint64_t front3_white[64];
extern int8_t distance[64][64], knight_distance[64][64];
// A slider's attacks along one line by square and by the occupancy of the
// line's inner squares: the squares at its ends never stop a slider short of
// them, so six bits tell every case and the tables stay small in the caches.
// On a diagonal shorter than eight the six bits reach into the next diagonal;
// each entry ignores the bits past its own line, so no mask is needed.
extern uint64_t rank_attacks[64][64], file_attacks[64][64];
extern uint64_t a1h8_attacks[64][64], a8h1_attacks[64][64];
extern uint64_t rook_rays[64], bishop_rays[64], queen_rays[64];
// Directions of the lines: 0 up-left, 1 up, 2 up-right, 3 left, 4 right,
// 5 down-left, 6 down, 7 down-right, up being toward rank 8. Along 0 to 3 the
// square indexes fall, along 4 to 7 they rise; 0, 2, 5 and 7 are diagonals.
// The squares from each square to the edge in each direction, and the
// direction from one square to another on its line (-1 off every line).
extern uint64_t ray_toward[64][8];
extern int8_t line_direction[64][64];

void init_bitboards();
// Needs the tables of init_bitboards and the position keys; ends by setting up
// the start position through the new-game service.
void init_attack_tables();

// The turned occupancies of `occupied`, built bit by bit.
uint64_t build_occupied_r90();
uint64_t build_occupied_a1h8();
uint64_t build_occupied_a8h1();

// Squares of each castling move by castle_index: king from, king to, rook
// from, rook to.
inline constexpr int castle_squares[4][4] = {{60, 62, 63, 61}, {60, 58, 56, 59}, {4, 6, 7, 5}, {4, 2, 0, 3}};

// Castling move index of a king's to-square: 0 g1, 1 c1, 2 g8, 3 c8, else -1.
inline int castle_index(int to)
{
    switch (to) {
    case 62: return 0;
    case 58: return 1;
    case 6: return 2;
    case 2: return 3;
    default: return -1;
    }
}
