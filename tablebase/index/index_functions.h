// The index functions: one per table and side to move, mapping the squares of
// a position to its entry in that side's file.
#pragma once

#include <cstdint>

// first: the men of the colour the table calls White, second: those it calls
// Black. Man i of piece type t (0 pawn, 1 knight, 2 bishop, 3 rook, 4 queen)
// is at slot 3t + i, the king at slot 15; squares a1 = 0 .. h8 = 63. ep is the
// en-passant target square or 127; invert 1 turns the board upside down (the
// probe sets it when it reads a table with the colours exchanged). The
// functions check nothing: the probe passes only positions the tables hold.
using TbIndexFunction = uint64_t (*)(const uint32_t* first, const uint32_t* second, uint32_t ep, int32_t invert);

// index_<table>_w and index_<table>_b, also held by the table's descriptor.
#define TB(id, name, flags, w_entries, b_entries, scheme, a, b, c, d) \
    extern const TbIndexFunction index_##name##_w;                    \
    extern const TbIndexFunction index_##name##_b;
#include "tablebase/tb_descriptors.inc"
#undef TB
