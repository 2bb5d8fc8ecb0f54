// Bit and attack tables. Everything is computed from the rule of its table at
// start-up rather than stored, walking square by square where a rule needs a
// walk.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "engine/board/board.h"

// ------------------------------------------------------------ constants

namespace {
// Builds the lowest-bit index table at compile time. Each single bit 1 << k, multiplied by the
// constant, gives a top six bits distinct from those of every other k, so entry [product >> 58]
// can hold k. A collision would let a later k overwrite an earlier one.
constexpr std::array<int32_t, 64> make_debruijn_index()
{
    std::array<int32_t, 64> index{};
    for (int k = 0; k < 64; k++)
        index[((uint64_t(1) << k) * 0x07EDD5E59A4E28C2ull) >> 58] = k;
    return index;
}
}  // namespace

// extern gives this constexpr table external linkage, so it can stand behind the extern const
// declaration in tables.h while still being filled at compile time.
extern constexpr std::array<int32_t, 64> debruijn_index = make_debruijn_index();

// A 10-by-12 board around the 8-by-8 one, with -1 on every border cell. The two border rows top
// and bottom are wide enough for a knight's ±21 step from any board square: mailbox64 runs from 21
// to 98, so 21 - 21 = 0 and 98 + 21 = 119 stay inside the array.
const int32_t mailbox[120] = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, 0,  1,  2,  3,  4,  5,  6,  7,  -1,
    -1, 8,  9,  10, 11, 12, 13, 14, 15, -1,
    -1, 16, 17, 18, 19, 20, 21, 22, 23, -1,
    -1, 24, 25, 26, 27, 28, 29, 30, 31, -1,
    -1, 32, 33, 34, 35, 36, 37, 38, 39, -1,
    -1, 40, 41, 42, 43, 44, 45, 46, 47, -1,
    -1, 48, 49, 50, 51, 52, 53, 54, 55, -1,
    -1, 56, 57, 58, 59, 60, 61, 62, 63, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Index in mailbox of each square, with square 0 (a8) at 21; mailbox[mailbox64[q]] == q for every
// q.
const int32_t mailbox64[64] = {
    21, 22, 23, 24, 25, 26, 27, 28,
    31, 32, 33, 34, 35, 36, 37, 38,
    41, 42, 43, 44, 45, 46, 47, 48,
    51, 52, 53, 54, 55, 56, 57, 58,
    61, 62, 63, 64, 65, 66, 67, 68,
    71, 72, 73, 74, 75, 76, 77, 78,
    81, 82, 83, 84, 85, 86, 87, 88,
    91, 92, 93, 94, 95, 96, 97, 98};

// 15 keeps every right. Each rook corner clears one bit and each king square clears two, so the
// king squares hold the AND of their corners: a8 7 & h8 11 = e8 3, and a1 13 & h1 14 = e1 12.
const int32_t castle_mask[64] = {
    7,  15, 15, 15, 3,  15, 15, 11,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    13, 15, 15, 15, 12, 15, 15, 14};

// Entries 0 and 1 have no steps. 2 is used for knight steps and 6 for king steps by step_attacks,
// with 3 the four diagonal and 4 the four straight mailbox steps (±11, ±9 and ±10, ±1).
const int32_t direction_count[7] = {0, 0, 8, 4, 4, 8, 8};
const int32_t direction_offset[7][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {-21, -19, -12, -8, 8, 12, 19, 21},
    {-11, -9, 9, 11, 0, 0, 0, 0},
    {-10, -1, 1, 10, 0, 0, 0, 0},
    {-11, -10, -9, -1, 1, 9, 10, 11},
    {-11, -10, -9, -1, 1, 9, 10, 11}};

// Filled by init_layouts; the _map arrays and the _squares arrays are inverses of each other.
int32_t r90_map[64], r90_squares[64];
int32_t a1h8_map[64], a1h8_squares[64], a1h8_length[64], a1h8_shift[64];
int32_t a8h1_map[64], a8h1_squares[64], a8h1_length[64], a8h1_shift[64];

// -------------------------------------------------------- init_bitboards

int32_t msb16[65536];
uint64_t file_mask[8], rank_mask[8];
uint64_t file_and_neighbours[8], adjacent_files[8];
uint64_t ranks_above[8], ranks_below[8];
uint64_t bits16_31, bits32_47, bits48_63;
uint64_t files_b_to_g, files_a_to_d, files_e_to_h;
uint64_t front_span_white[64], front_span_black[64];
uint64_t passed_mask_white[64], passed_mask_black[64];
uint64_t clear_mask[64];
uint64_t trapped_rook_a1[3], trapped_rook_h1[3], trapped_rook_a8[3], trapped_rook_h8[3];
uint64_t trap_a2h2, trap_a7h7;
uint64_t set_r90[64], set_a1h8[64], set_a8h1[64];
uint64_t castle_empty_white_king, castle_empty_white_queen;
uint64_t castle_empty_black_king, castle_empty_black_queen;
uint64_t castle_xor_normal[4], castle_xor_r90[4], castle_xor_a1h8[4], castle_xor_a8h1[4];
uint64_t light_squares, dark_squares;
uint64_t white_half, black_half;
uint64_t edge_squares, inner_squares, corner_squares;
uint64_t center4, center16;
uint64_t f8_g8_h8, f1_g1_h1;
uint64_t rook7_targets[64], rook7_blockers[64];
uint64_t between[64][64], beyond[64][64];
uint64_t pawn_square_white[64], pawn_square_black[64];
uint64_t white_pawn_attacks[64], black_pawn_attacks[64];
uint64_t king_zone_white[64], king_zone_black[64];

// ---------------------------------------------------- init_attack_tables

uint64_t knight_attacks[64], king_attacks[64];
uint64_t front3_white[64];
int8_t distance[64][64], knight_distance[64][64];
uint64_t rank_attacks[64][64], file_attacks[64][64];
uint64_t a1h8_attacks[64][64], a8h1_attacks[64][64];
uint64_t rook_rays[64], bishop_rays[64], queen_rays[64];
uint64_t ray_toward[64][8];
int8_t line_direction[64][64];

namespace {

// Bit at which each diagonal begins in a turned occupancy: the running sum of the diagonal lengths
// 1, 2, …, 8, 7, …, 1, so the fifteen diagonals fill all 64 bits.
constexpr int diagonal_start[15] = {0, 1, 3, 6, 10, 15, 21, 28, 36, 43, 49, 54, 58, 61, 63};

int row_of(int q) { return q >> 3; }
int file_of(int q) { return q & 7; }
int square_at(int row, int file) { return 8 * row + file; }
bool on_board(int row, int file) { return row >= 0 && row < 8 && file >= 0 && file < 8; }

uint64_t bits_of(std::initializer_list<int> squares)
{
    uint64_t b = 0;
    for (int q : squares)
        b |= square_bit(q);
    return b;
}

// The square of a name such as "e4"; only used on literal names here.
constexpr int sq(const char* name) { return (name[0] - 'a') + 8 * ('8' - name[1]); }

void init_layouts()
{
    for (int q = 0; q < 64; q++) {
        const int r = row_of(q), f = file_of(q);
        // Turns the board so each file becomes one byte, with rank 1 in the byte's low bit.
        // Example: a1 (row 7, file 0) maps to bit 0, a8 (row 0) to bit 7, and h8 to bit 63.
        r90_map[q] = 8 * f + 7 - r;
        r90_squares[r90_map[q]] = q;

        const int d = r + f;  // a1-h8 diagonal, 0 at a8 up to 14 at h1
        a1h8_length[q] = d <= 7 ? d + 1 : 15 - d;
        // Bits along a diagonal follow its files upward from its lowest file. Example: the long
        // diagonal (d 7) starts at bit 28, so a1 is bit 28 and h8 bit 35.
        a1h8_map[q] = diagonal_start[d] + f - (d > 7 ? d - 7 : 0);
        // Bit of the diagonal's first inner square, which is one past its start; a one-square
        // diagonal has no inner square and keeps its start.
        a1h8_shift[q] = diagonal_start[d] + (a1h8_length[q] > 1);
        a1h8_squares[a1h8_map[q]] = q;

        const int e = f - r;  // a8-h1 diagonal, 7 at h8 down to -7 at a1
        a8h1_length[q] = 8 - std::abs(e);
        // Diagonal 7 - e starts at diagonal_start[7 - e], so h8's one-square diagonal (e 7) is bit
        // 0 and a1's (e -7) is bit 63.
        a8h1_map[q] = diagonal_start[7 - e] + f - (e > 0 ? e : 0);
        a8h1_shift[q] = diagonal_start[7 - e] + (a8h1_length[q] > 1);
        a8h1_squares[a8h1_map[q]] = q;
    }
}

// The squares reached from q by repeating the step (dr, df) until the edge,
// or only once.
uint64_t walk(int q, int dr, int df, bool repeat)
{
    // A zero step (dr and df both 0) with repeat set would loop forever on q; every caller passes
    // a step of ±1 or 0 with at least one part nonzero.
    uint64_t b = 0;
    int r = row_of(q) + dr, f = file_of(q) + df;
    while (on_board(r, f)) {
        const int t = square_at(r, f);
        b |= square_bit(t);
        if (!repeat)
            break;
        r += dr;
        f += df;
    }
    return b;
}

// One step along a line through a and b, or (0, 0) when they share none.
void line_step(int a, int b, int& dr, int& df)
{
    const int rd = row_of(b) - row_of(a), fd = file_of(b) - file_of(a);
    dr = df = 0;
    if (a == b)
        return;
    // Only a shared rank, file or diagonal gives a step; a knight's jump or any other offset
    // leaves (0, 0).
    if (rd == 0 || fd == 0 || std::abs(rd) == std::abs(fd)) {
        dr = rd > 0 ? 1 : rd < 0 ? -1 : 0;
        df = fd > 0 ? 1 : fd < 0 ? -1 : 0;
    }
}

void init_line_tables()
{
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++) {
            int dr, df;
            line_step(a, b, dr, df);
            // Pairs on no common line and a == b keep both sets empty.
            between[a][b] = beyond[a][b] = 0;
            if (dr == 0 && df == 0)
                continue;
            int r = row_of(a) + dr, f = file_of(a) + df;
            // The walk stops on b, which lies on the line since line_step only gives a step then.
            // between therefore never holds a or b.
            while (square_at(r, f) != b) {
                between[a][b] |= square_bit(square_at(r, f));
                r += dr;
                f += df;
            }
            // beyond is the rest of the line past both ends, so between, beyond, a and b together
            // make up the whole line. Example: for a1 and c3 it holds d4 to h8; the far side of a1
            // is empty.
            beyond[a][b] = walk(b, dr, df, true) | walk(a, -dr, -df, true);
        }
}

}  // namespace

void init_bitboards()
{
    init_layouts();

    // 0 has no set bit, so its entry is set to 0 rather than taken from msb_index.
    msb16[0] = 0;
    for (int v = 1; v < 65536; v++)
        msb16[v] = msb_index(uint64_t(v));

    for (int i = 0; i < 8; i++) {
        file_mask[i] = rank_mask[i] = 0;
        for (int j = 0; j < 8; j++) {
            file_mask[i] |= square_bit(square_at(j, i));
            rank_mask[i] |= square_bit(square_at(i, j));
        }
    }
    for (int f = 0; f < 8; f++) {
        adjacent_files[f] = (f > 0 ? file_mask[f - 1] : 0) | (f < 7 ? file_mask[f + 1] : 0);
        file_and_neighbours[f] = adjacent_files[f] | file_mask[f];
    }
    for (int r = 0; r < 8; r++) {
        ranks_above[r] = ranks_below[r] = 0;
        // Rows below r are toward rank 8, so ranks_above[r] is the part of the board ahead of a
        // white pawn on row r and ranks_below[r] the part ahead of a black one.
        for (int i = 0; i < r; i++)
            ranks_above[r] |= rank_mask[i];
        for (int i = r + 1; i < 8; i++)
            ranks_below[r] |= rank_mask[i];
    }
    bits16_31 = 0x00000000FFFF0000ull;
    bits32_47 = 0x0000FFFF00000000ull;
    bits48_63 = 0xFFFF000000000000ull;
    files_a_to_d = file_mask[0] | file_mask[1] | file_mask[2] | file_mask[3];
    files_e_to_h = ~files_a_to_d;
    files_b_to_g = ~(file_mask[0] | file_mask[7]);

    for (int q = 0; q < 64; q++) {
        const int r = row_of(q), f = file_of(q);
        front_span_white[q] = file_mask[f] & ranks_above[r];
        front_span_black[q] = file_mask[f] & ranks_below[r];
        // The squares on the pawn's file and the two beside it, ahead of it toward promotion.
        passed_mask_white[q] = file_and_neighbours[f] & ranks_above[r];
        passed_mask_black[q] = file_and_neighbours[f] & ranks_below[r];
        // All bits but q's, for removing a piece with one AND.
        clear_mask[q] = ~square_bit(q);
        // The bit of q in each turned layout, so a move can update every occupancy with the same
        // kind of step.
        set_r90[q] = square_bit(r90_map[q]);
        set_a1h8[q] = square_bit(a1h8_map[q]);
        set_a8h1[q] = square_bit(a8h1_map[q]);
    }

    trapped_rook_a1[0] = bits_of({sq("a2")});
    trapped_rook_a1[1] = bits_of({sq("a1"), sq("a2")});
    trapped_rook_a1[2] = bits_of({sq("a1"), sq("b1"), sq("a2")});
    trapped_rook_h1[0] = bits_of({sq("h2")});
    trapped_rook_h1[1] = bits_of({sq("h1"), sq("h2")});
    trapped_rook_h1[2] = bits_of({sq("g1"), sq("h1"), sq("h2")});
    trapped_rook_a8[0] = bits_of({sq("a7")});
    trapped_rook_a8[1] = bits_of({sq("a8"), sq("a7")});
    trapped_rook_a8[2] = bits_of({sq("a8"), sq("b8"), sq("a7")});
    trapped_rook_h8[0] = bits_of({sq("h7")});
    trapped_rook_h8[1] = bits_of({sq("h8"), sq("h7")});
    trapped_rook_h8[2] = bits_of({sq("g8"), sq("h8"), sq("h7")});
    trap_a2h2 = bits_of({sq("a2"), sq("h2")});
    trap_a7h7 = bits_of({sq("a7"), sq("h7")});

    castle_empty_white_king = bits_of({sq("f1"), sq("g1")});
    castle_empty_white_queen = bits_of({sq("b1"), sq("c1"), sq("d1")});
    castle_empty_black_king = bits_of({sq("f8"), sq("g8")});
    castle_empty_black_queen = bits_of({sq("b8"), sq("c8"), sq("d8")});
    // Each castling mask gathers all four squares of that move (king from and to, rook from and
    // to). XORing it moves both pieces at once in the normal occupancy and in each turned one.
    for (int i = 0; i < 4; i++) {
        castle_xor_normal[i] = castle_xor_r90[i] = castle_xor_a1h8[i] = castle_xor_a8h1[i] = 0;
        for (int q : castle_squares[i]) {
            castle_xor_normal[i] |= square_bit(q);
            castle_xor_r90[i] |= set_r90[q];
            castle_xor_a1h8[i] |= set_a1h8[q];
            castle_xor_a8h1[i] |= set_a8h1[q];
        }
    }

    light_squares = 0xAA55AA55AA55AA55ull;
    dark_squares = 0x55AA55AA55AA55AAull;
    black_half = rank_mask[0] | rank_mask[1] | rank_mask[2] | rank_mask[3];
    // black_half is rows 0 to 3 (ranks 8 to 5), so white_half is ranks 4 to 1.
    white_half = ~black_half;
    edge_squares = rank_mask[0] | rank_mask[7] | file_mask[0] | file_mask[7];
    inner_squares = ~edge_squares;
    corner_squares = bits_of({sq("a8"), sq("h8"), sq("a1"), sq("h1")});
    center4 = bits_of({sq("d4"), sq("e4"), sq("d5"), sq("e5")});
    center16 = 0;
    // Rows and files 2 to 5: the sixteen squares c3 to f6.
    for (int r = 2; r <= 5; r++)
        for (int f = 2; f <= 5; f++)
            center16 |= square_bit(square_at(r, f));
    f8_g8_h8 = bits_of({sq("f8"), sq("g8"), sq("h8")});
    f1_g1_h1 = bits_of({sq("f1"), sq("g1"), sq("h1")});

    // Files of the targets and blockers of a rook on the 7th rank, by its file;
    // the same files on the 2nd rank serve a rook there.
    static const char* const rook7_target_files[8] = {"defgh", "defgh", "aefgh", "abcfgh",
                                                      "abcfgh", "abcdh", "abcde", "abcde"};
    // The blocker files of a rook on a, b, g or h lie between it and its targets. Example: a rook
    // on a7 has targets d7 to h7 and blockers b7 and c7; one on c7 to f7 has none.
    static const char* const rook7_blocker_files[8] = {"bc", "c", "", "", "", "", "f", "fg"};
    for (int q = 0; q < 64; q++)
        rook7_targets[q] = rook7_blockers[q] = 0;
    for (int f = 0; f < 8; f++)
        for (int row : {1, 6}) {
            // Row 1 is the 7th rank and row 6 the 2nd; each gets the same files.
            const int q = square_at(row, f);
            for (const char* p = rook7_target_files[f]; *p; p++)
                rook7_targets[q] |= square_bit(square_at(row, *p - 'a'));
            for (const char* p = rook7_blocker_files[f]; *p; p++)
                rook7_blockers[q] |= square_bit(square_at(row, *p - 'a'));
        }

    // Line tables need only the row and file arithmetic, so they can come after the square masks.
    init_line_tables();

    for (int q = 0; q < 64; q++) {
        const int r = row_of(q), f = file_of(q);
        // A pawn on its first double-step rank is as far from promotion as
        // one a rank ahead.
        const int white_rows = r == 6 ? 5 : r;
        const int black_row = r == 1 ? 2 : r;
        pawn_square_white[q] = pawn_square_black[q] = 0;
        king_zone_white[q] = king_zone_black[q] = 0;
        for (int t = 0; t < 64; t++) {
            const int tr = row_of(t), fd = std::abs(file_of(t) - f);
            // A white pawn on row r needs white_rows moves to reach row 0. The rule square holds
            // rows 0 to white_rows and files within that many of the pawn. Example: e2 gives 5
            // moves, so rows 0 to 5 (ranks 8 to 3) on every file.
            if (tr <= white_rows && fd <= white_rows)
                pawn_square_white[q] |= square_bit(t);
            // Mirrored for black: black_row counts from row 7, so the square is rows black_row to
            // 7 and files within 7 - black_row.
            if (tr >= black_row && fd <= 7 - black_row)
                pawn_square_black[q] |= square_bit(t);
            // Three files wide, reaching two ranks ahead of a white king (toward rank 8) and one
            // behind; the black zone reaches two ranks the other way. Rows past the board are
            // simply never matched.
            if (fd <= 1 && tr >= r - 2 && tr <= r + 1)
                king_zone_white[q] |= square_bit(t);
            if (fd <= 1 && tr >= r - 1 && tr <= r + 2)
                king_zone_black[q] |= square_bit(t);
        }
        // A white pawn takes one row toward rank 8, diagonally. An edge file gives one square and
        // row 0 gives none; black takes toward row 7.
        white_pawn_attacks[q] = walk(q, -1, -1, false) | walk(q, -1, 1, false);
        black_pawn_attacks[q] = walk(q, 1, -1, false) | walk(q, 1, 1, false);
    }
}

namespace {

// Bit k of the turned set is the occupancy of the board square squares[k].
uint64_t turned_occupancy(const int32_t (&squares)[64])
{
    // Bit k of the result is set when squares[k] is occupied. This builds from scratch the
    // occupancies that moves otherwise update bit by bit through set_r90 and the other per-square
    // masks.
    uint64_t b = 0;
    for (int k = 0; k < 64; k++)
        if (occupied & square_bit(squares[k]))
            b |= square_bit(k);
    return b;
}

}  // namespace

uint64_t build_occupied_r90() { return turned_occupancy(r90_squares); }
uint64_t build_occupied_a1h8() { return turned_occupancy(a1h8_squares); }
uint64_t build_occupied_a8h1() { return turned_occupancy(a8h1_squares); }

namespace {

// Attacks of a slider on q along one line, for every occupancy of that line's
// inner squares: the line's squares are given in the order of the occupancy
// bits, and entry i holds occupancy i << 1 (the end squares never stop a
// slider short of themselves). Bits past the line's length are ignored.
void fill_line_attacks(uint64_t (&table)[64], const int* line, int length, int position)
{
    for (int i = 0; i < 64; i++) {
        // Shifting in a zero makes bit 0, the line's first end square, always empty. Bits at or
        // past length are never read, because both loops stop inside the line.
        const int occ = i << 1;
        uint64_t b = 0;
        for (int k = position + 1; k < length; k++) {
            // The blocker itself is added before the stop, so the set includes a capture of it.
            // Example: a slider at position 0 with i 2 gives occ 4, bit 2 set, so line[1] and
            // line[2] are attacked.
            b |= square_bit(line[k]);
            if (occ & (1 << k))
                break;
        }
        for (int k = position - 1; k >= 0; k--) {
            b |= square_bit(line[k]);
            if (occ & (1 << k))
                break;
        }
        table[i] = b;
    }
}

uint64_t step_attacks(int q, int type)
{
    uint64_t b = 0;
    for (int d = 0; d < direction_count[type]; d++) {
        // Steps that leave the board land on a -1 border cell and are dropped, so no row or file
        // check is needed.
        const int t = mailbox[mailbox64[q] + direction_offset[type][d]];
        if (t >= 0)
            b |= square_bit(t);
    }
    return b;
}

}  // namespace

void init_attack_tables()
{
    for (int q = 0; q < 64; q++) {
        knight_attacks[q] = step_attacks(q, 2);
        king_attacks[q] = step_attacks(q, 6);
        // The up to three king squares on the row toward rank 8; a king on row 0 has none.
        front3_white[q] = row_of(q) > 0 ? king_attacks[q] & rank_mask[row_of(q) - 1] : 0;
        for (int t = 0; t < 64; t++)
            distance[q][t] = std::max(std::abs(row_of(q) - row_of(t)), std::abs(file_of(q) - file_of(t)));
    }

    // Knight distances, breadth first, level by level.
    for (int q = 0; q < 64; q++) {
        for (int t = 0; t < 64; t++)
            knight_distance[q][t] = -1;
        knight_distance[q][q] = 0;
        uint64_t reached = square_bit(q), frontier = reached;
        // Each level adds the squares first reached by one more knight jump. The loop ends once a
        // level adds nothing, well within the cap of 8. An entry is only left at -1 if its square
        // is never reached.
        for (int level = 1; level <= 8 && frontier; level++) {
            uint64_t next = 0;
            while (frontier)
                next |= knight_attacks[pop_lsb(frontier)];
            // Removing squares seen before keeps each square at its smallest level.
            next &= ~reached;
            reached |= next;
            frontier = next;
            for (uint64_t b = next; b;)
                knight_distance[q][pop_lsb(b)] = level;
        }
    }

    for (int q = 0; q < 64; q++) {
        const int r = row_of(q), f = file_of(q);
        int line[8];

        for (int k = 0; k < 8; k++)
            line[k] = square_at(r, k);
        // Occupancy bit k of a rank is its file k, matching the normal layout.
        fill_line_attacks(rank_attacks[q], line, 8, f);

        for (int k = 0; k < 8; k++)  // occupancy bit k is row 7 - k
            line[k] = square_at(7 - k, f);
        // This order matches r90_map, where bit 7 - r of a file's byte is row r.
        fill_line_attacks(file_attacks[q], line, 8, 7 - r);

        const int d = r + f, low_file = d > 7 ? d - 7 : 0;
        for (int k = 0; k < a1h8_length[q]; k++)
            line[k] = square_at(d - (low_file + k), low_file + k);
        fill_line_attacks(a1h8_attacks[q], line, a1h8_length[q], f - low_file);

        const int e = f - r, first_file = e > 0 ? e : 0;
        // Row is file minus e, and files rise from first_file as in a8h1_map.
        for (int k = 0; k < a8h1_length[q]; k++)
            line[k] = square_at(first_file + k - e, first_file + k);
        fill_line_attacks(a8h1_attacks[q], line, a8h1_length[q], f - first_file);

        // Entry 0 means no inner square is occupied, which gives the attacks on an empty board.
        rook_rays[q] = rank_attacks[q][0] | file_attacks[q][0];
        bishop_rays[q] = a1h8_attacks[q][0] | a8h1_attacks[q][0];
        queen_rays[q] = rook_rays[q] | bishop_rays[q];
    }

    // Steps in the order of the direction numbers in tables.h, row first, with -1 toward rank 8.
    static constexpr int steps[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (int q = 0; q < 64; q++) {
        for (int t = 0; t < 64; t++)
            line_direction[q][t] = -1;
        for (int d = 0; d < 8; d++) {
            ray_toward[q][d] = walk(q, steps[d][0], steps[d][1], true);
            for (uint64_t b = ray_toward[q][d]; b;)
                line_direction[q][pop_lsb(b)] = int8_t(d);
        }
    }

    // The new-game service is called only when it is set; it needs the tables built above.
    if (board_new_game)
        board_new_game();
}
