// Enumeration tables: how many placements of one, two or three restricted men
// precede each king pair, built once at start-up and read-only afterwards.
#pragma once

#include <cstdint>

#include "tablebase/index/tb_tables.h"

// Enumeration kinds. A "p" pawn may stand anywhere on ranks 2 to 7; a "P"
// pawn may not attack the other king; a piece may not attack it from a
// neighbouring square (a knight: from a knight's move away).
enum TbKind : int { tbp = 0, tbP = 1, tbN = 2, tbB = 3, tbR = 4, tbQ = 5 };

// [kind][k * 64 + s]: number of square s among those allowed with the king on
// k, or 255 when s is not allowed.
extern uint8_t* tb_enum_sq[6];
// [kind][k]: the number of allowed squares with the king on k.
extern uint8_t* tb_enum_sq_count[6];

// Base offsets per king pair. Kinds of two or three men are given in
// descending order (i >= j >= k); the kind p combines only with itself. Each
// array has one extra element after the last pair that holds the total, so
// that an unused pair can be clamped onto it (tb_base).
extern uint32_t* tb_enum1[6];
extern uint32_t tb_enum1_total[6];
extern uint32_t* tb_enum2[6][6];
extern uint32_t tb_enum2_total[6][6];
extern uint32_t* tb_enum3[6][6][6];
extern uint32_t tb_enum3_total[6][6][6];
extern uint32_t* tb_enum1_pawnless[6];
extern uint32_t tb_enum1_pawnless_total[6];
extern uint32_t* tb_enum2_pawnless[6][6];
extern uint32_t tb_enum2_pawnless_total[6][6];
extern uint32_t* tb_enum3_pawnless[6][6][6];
extern uint32_t tb_enum3_pawnless_total[6][6][6];

extern bool tb_enum_done;

// Builds every table above once; later calls return at once.
void init_enumerations();

void enum_squares(int kind, uint8_t* table, uint8_t* counts);
void enum_one_piece(uint32_t* bases, const tb_detail::PairTable& pairs, const uint8_t* counts,
                    const uint8_t* table, uint32_t* total);
void enum_two_pieces(uint32_t* bases, const tb_detail::PairTable& pairs, const uint8_t* counts_i,
                     const uint8_t* table_i, const uint8_t* counts_j, const uint8_t* table_j,
                     uint32_t* total);
void enum_three_pieces(uint32_t* bases, const tb_detail::PairTable& pairs, const uint8_t* counts_i,
                       const uint8_t* table_i, const uint8_t* counts_j, const uint8_t* table_j,
                       const uint8_t* counts_k, const uint8_t* table_k, uint32_t* total);
