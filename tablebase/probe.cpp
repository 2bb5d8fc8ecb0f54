#include "tablebase/probe.h"

#include "engine/board/board.h"
#include "tablebase/cache.h"
#include "tablebase/descriptors.h"
#include "tablebase/registry.h"
#include "tablebase/signatures.h"

int32_t tb_probes = 0, tb_hits = 0;
uint32_t tb_white_squares[16];
uint32_t tb_black_squares[16];
int32_t tb_piece_counts[10];

namespace {

constexpr int kppkp = 36;
// Entries of kppkp with Black to move that are mated in 127 moves, one more
// than a byte can say.
constexpr uint64_t kppkp_long_losses[] = {0x362BC7C, 0x362DE44, 0x3637648, 0x3639810,
                                          0x38D4F29, 0x40A2CAB, 0x43C778C};

constexpr uint64_t back_ranks = 0xFF000000000000FFull;

int32_t byte_value(int32_t b)
{
    if (b == 0)
        return 0;
    if (b == 127)
        return tb_no_value;
    if (b == -128)
        return 32640;
    if (b == -127)
        return -32640;
    return b > 0 ? b + 32640 : b - 32640;
}

// The index functions take every placement for one that their table holds
// and would index off their tables for others, so a position set up by hand
// (a missing or extra king, kings side by side, a pawn on the edge rank, the
// side not to move in check) gets no value.
// The piece sets in the tables' order: White's pawns to queens, then Black's.
struct TbMen {
    uint64_t sets[10];
    uint64_t all;  // every man, the kings included
};

// False when the position cannot be looked up; `men` is then incomplete.
bool board_fits_tables(TbMen& men)
{
    if (white_king_sq < 0 || white_king_sq > 63 || black_king_sq < 0 || black_king_sq > 63)
        return false;
    const int rows = white_king_sq / 8 - black_king_sq / 8, files = white_king_sq % 8 - black_king_sq % 8;
    if (rows >= -1 && rows <= 1 && files >= -1 && files <= 1)
        return false;
    men = {{white_pawns, white_knights, white_bishops, white_rooks, white_queens, black_pawns, black_knights,
            black_bishops, black_rooks, black_queens},
           square_bit(white_king_sq) | square_bit(black_king_sq)};
    int count = 2;
    for (uint64_t m : men.sets) {
        men.all |= m;
        count += bit_count(m);
    }
    // Men on one square, or kings the piece sets do not show.
    if (count != bit_count(men.all) || count != men_count)
        return false;
    if ((white_pawns | black_pawns) & back_ranks)
        return false;
    return !king_attacked(-side);
}

// The en-passant square as the index functions take it: only when the pawn
// that just moved two squares and a pawn that can take it are both there.
uint32_t ep_argument(uint64_t all)
{
    if (ep_square < 0 || ep_square > 63)
        return 127;
    const int file = ep_square % 8;
    // Engine squares: rank 6 is row 2, rank 3 is row 5.
    const int row = ep_square / 8;
    const bool white_takes = side > 0;
    if (row != (white_takes ? 2 : 5))
        return 127;
    const int moved = white_takes ? ep_square + 8 : ep_square - 8;
    const int origin = white_takes ? ep_square - 8 : ep_square + 8;
    const uint64_t moved_pawns = white_takes ? black_pawns : white_pawns;
    const uint64_t takers = white_takes ? white_pawns : black_pawns;
    if (!(moved_pawns & square_bit(moved)) || (all & (square_bit(ep_square) | square_bit(origin))))
        return 127;
    uint64_t beside = 0;
    if (file > 0)
        beside |= square_bit(moved - 1);
    if (file < 7)
        beside |= square_bit(moved + 1);
    if (!(takers & beside))
        return 127;
    return uint32_t(ep_square ^ 56);
}

bool side_has_file(const TbDescriptor& desc, int side)
{
    const int extents = tb_extent_count(desc, side);
    for (int e = 0; e < extents; e++)
        if (desc.file_name[side][e])
            return true;
    return false;
}

} // namespace

int squares_of(uint32_t* squares, int kind, uint64_t bitboard)
{
    int n = 0;
    while (bitboard) {
        const int slot = 3 * kind + n++;
        const int sq = pop_lsb(bitboard);
        if (slot < 16)
            squares[slot] = uint32_t(sq ^ 56);
    }
    return n;
}

int32_t tb_value(int32_t id, int32_t side, uint64_t index)
{
    const TbDescriptor& desc = tb_descriptors[id];
    const int read_side = desc.flags & TB_SYMMETRIC ? 0 : side;
    if (tb_cache_count == 0 || !desc.buckets[read_side])
        return tb_no_value;
    if (desc.flags & TB_TWO_BYTE) {
        const uint32_t block = uint32_t(index >> 12), offset = uint32_t(2 * (index & 4095));
        const int32_t low = tb_read_block(id, read_side, block, offset);
        if (low == tb_no_value)
            return tb_no_value;
        const int32_t high = tb_read_block(id, read_side, block, offset + 1);
        if (high == tb_no_value)
            return tb_no_value;
        return high * 256 + (low & 255);
    }
    if (id == kppkp && read_side == 1)
        for (uint64_t i : kppkp_long_losses)
            if (index == i)
                return -32639;
    const int32_t b = tb_read_block(id, read_side, uint32_t(index >> 13), uint32_t(index & 8191));
    if (b == tb_no_value)
        return tb_no_value;
    return byte_value(b);
}

int32_t probe_tablebase(int32_t* score)
{
    if (men_count > tb_max_men)
        return 0;
    tb_probes++;
    TbMen men;
    if (!board_fits_tables(men))
        return 0;
    for (int kind = 0; kind < 5; kind++) {
        tb_piece_counts[kind] = squares_of(tb_white_squares, kind, men.sets[kind]);
        tb_piece_counts[5 + kind] = squares_of(tb_black_squares, kind, men.sets[5 + kind]);
    }
    tb_white_squares[15] = uint32_t(white_king_sq ^ 56);
    tb_black_squares[15] = uint32_t(black_king_sq ^ 56);

    int32_t id = tb_find_table(tb_piece_counts);
    if (id == 0)
        return 0;
    const uint32_t* first = tb_white_squares;
    const uint32_t* second = tb_black_squares;
    int32_t table_side = (1 - side) / 2;
    int32_t invert = 0;
    if (id < 0) {
        id = -id;
        first = tb_black_squares;
        second = tb_white_squares;
        table_side = (1 + side) / 2;
        invert = 1;
    }
    const TbDescriptor& desc = tb_descriptors[id];
    const int read_side = desc.flags & TB_SYMMETRIC ? 0 : table_side;
    if (!side_has_file(desc, read_side))
        return 0;

    const uint64_t index = desc.index_fn[table_side](first, second, ep_argument(men.all), invert);
    if (index >= desc.entries[read_side])
        return 0;
    const int32_t v = tb_value(id, table_side, index);
    // Besides no value, a damaged two-byte entry may hold what no table
    // writes: mates so far away that the score would change sign or leave
    // the mate range.
    if (v == tb_no_value || v < -32766 || (v != 0 && v > -16384 && v < 16384))
        return 0;

    tb_hits++;
    if (v > 0)
        *score = 2 * v - 32766 - ply;
    else if (v < 0)
        *score = 2 * v + 32765 + ply;
    else
        *score = 0;
    return 1;
}
