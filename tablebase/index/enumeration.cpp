/*
 * Builds, once, the tables that turn the squares of up to three restricted men into numbers.
 * enum_squares first numbers, for each kind and king square, the squares allowed beside that king.
 * fill_bases then walks the king pairs of the pawn or pawnless numbering. For each pair it stores
 * the running count of placements before it, and after the last pair it stores a sentinel total.
 * The per-kind square tables must exist before any base table, and init_enumerations keeps that
 * order.
 */
#include "tablebase/index/enumeration.h"

#include "tablebase/tb_malloc.h"

uint8_t* tb_enum_sq[6];
uint8_t* tb_enum_sq_count[6];
uint32_t* tb_enum1[6];
uint32_t tb_enum1_total[6];
uint32_t* tb_enum2[6][6];
uint32_t tb_enum2_total[6][6];
uint32_t* tb_enum3[6][6][6];
uint32_t tb_enum3_total[6][6][6];
uint32_t* tb_enum1_pawnless[6];
uint32_t tb_enum1_pawnless_total[6];
uint32_t* tb_enum2_pawnless[6][6];
uint32_t tb_enum2_pawnless_total[6][6];
uint32_t* tb_enum3_pawnless[6][6][6];
uint32_t tb_enum3_pawnless_total[6][6][6];
bool tb_enum_done = false;

namespace {

// Square s is refused for a man of the given kind beside a king on k: never the king's own square,
// and for a piece the squares from which it would attack k at close range.
bool allowed(int kind, int k, int s)
{
    if (s == k) return false;
    int df = (s & 7) - (k & 7), dr = (s >> 3) - (k >> 3);
    int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
    switch (kind) {
    case tbP:
        // A pawn on s attacks k + 7 and k + 9 diagonally upward. The file tests stop a pawn on
        // file a or h from counting as attacking across the board's edge.
        return !((k == s + 7 && (s & 7) != 0) || (k == s + 9 && (s & 7) != 7));
    case tbN:
        return !((adf == 1 && adr == 2) || (adf == 2 && adr == 1));
    case tbB:
        return !(adf == 1 && adr == 1);
    case tbR:
        return adf + adr != 1;
    case tbQ:
        return !(adf <= 1 && adr <= 1);
    default:
        return true;
    }
}

// Placements of one man of a kind for the pair (k1, k2): the squares allowed
// beside the second king, less the first king's square when that is one.
uint32_t placements(const uint8_t* counts, const uint8_t* table, int k1, int k2)
{
    // The lookup is indexed by row k2 at column k1. Example: with 60 squares allowed beside k2,
    // and k1 among them, 59 placements remain.
    return counts[k2] - (table[k2 * 64 + k1] < 255 ? 1u : 0u);
}

int pair_count(const tb_detail::PairTable& pairs)
{
    // The pawn and pawnless pair tables are told apart by address.
    return &pairs == &tb_king_pairs_pawns ? tb_pawn_pairs : tb_pawnless_pairs;
}

// Walks the used pairs in number order, storing the running sum before each
// pair's placements, and the total after the last pair.
template <class Count>
void fill_bases(uint32_t* bases, const tb_detail::PairTable& pairs, uint32_t* total, Count count)
{
    uint32_t sum = 0;
    for (int k1 = 0; k1 < 64; ++k1)
        for (int k2 = 0; k2 < 64; ++k2) {
            int kp = pairs[k1][k2];
            if (kp == tb_unused_pair) continue;
            bases[kp] = sum;
            sum += count(k1, k2);
        }
    // The sentinel after the last pair number holds the total. new_bases allocates one slot more
    // than the pair count for it.
    bases[pair_count(pairs)] = sum;
    *total = sum;
}

uint32_t* new_bases(const tb_detail::PairTable& pairs)
{
    return static_cast<uint32_t*>(tb_malloc((pair_count(pairs) + 1) * sizeof(uint32_t)));
}

void build_one(int i, uint32_t** bases, uint32_t* total, const tb_detail::PairTable& pairs)
{
    *bases = new_bases(pairs);
    enum_one_piece(*bases, pairs, tb_enum_sq_count[i], tb_enum_sq[i], total);
}

void build_two(int i, int j, uint32_t** bases, uint32_t* total, const tb_detail::PairTable& pairs)
{
    *bases = new_bases(pairs);
    enum_two_pieces(*bases, pairs, tb_enum_sq_count[i], tb_enum_sq[i], tb_enum_sq_count[j], tb_enum_sq[j],
                    total);
}

void build_three(int i, int j, int k, uint32_t** bases, uint32_t* total, const tb_detail::PairTable& pairs)
{
    *bases = new_bases(pairs);
    enum_three_pieces(*bases, pairs, tb_enum_sq_count[i], tb_enum_sq[i], tb_enum_sq_count[j], tb_enum_sq[j],
                      tb_enum_sq_count[k], tb_enum_sq[k], total);
}

} // namespace

void enum_squares(int kind, uint8_t* table, uint8_t* counts)
{
    // Pawns of either kind are kept to squares 8 to 55; numbers run in square order, with 255 for
    // a refused square.
    bool pawn = kind == tbp || kind == tbP;
    for (int k = 0; k < 64; ++k) {
        int n = 0;
        for (int s = 0; s < 64; ++s) {
            bool ok = (!pawn || (s >= 8 && s < 56)) && allowed(kind, k, s);
            table[k * 64 + s] = ok ? static_cast<uint8_t>(n++) : 255;
        }
        counts[k] = static_cast<uint8_t>(n);
    }
}

void enum_one_piece(uint32_t* bases, const tb_detail::PairTable& pairs, const uint8_t* counts,
                    const uint8_t* table, uint32_t* total)
{
    fill_bases(bases, pairs, total, [&](int k1, int k2) { return placements(counts, table, k1, k2); });
}

void enum_two_pieces(uint32_t* bases, const tb_detail::PairTable& pairs, const uint8_t* counts_i,
                     const uint8_t* table_i, const uint8_t* counts_j, const uint8_t* table_j,
                     uint32_t* total)
{
    // Equal square tables mean two men of one kind, so the placements are unordered. Example: 60
    // squares give 60 * 59 / 2 = 1770.
    bool alike = table_i == table_j;
    fill_bases(bases, pairs, total, [&](int k1, int k2) {
        uint32_t ai = placements(counts_i, table_i, k1, k2);
        if (alike) return ai * (ai - 1) / 2;
        return ai * placements(counts_j, table_j, k1, k2);
    });
}

void enum_three_pieces(uint32_t* bases, const tb_detail::PairTable& pairs, const uint8_t* counts_i,
                       const uint8_t* table_i, const uint8_t* counts_j, const uint8_t* table_j,
                       const uint8_t* counts_k, const uint8_t* table_k, uint32_t* total)
{
    bool ij = table_i == table_j, jk = table_j == table_k;
    fill_bases(bases, pairs, total, [&](int k1, int k2) {
        uint32_t ai = placements(counts_i, table_i, k1, k2);
        uint32_t aj = placements(counts_j, table_j, k1, k2);
        uint32_t ak = placements(counts_k, table_k, k1, k2);
        // Kinds come in descending order, so i equal to k implies all three are equal. Only the
        // three cases shown can occur.
        if (ij && jk) return ai * (ai - 1) * (ai - 2) / 6;
        if (jk) return ai * (aj * (aj - 1) / 2);
        if (ij) return ak * (ai * (ai - 1) / 2);
        return ai * aj * ak;
    });
}

void init_enumerations()
{
    if (tb_enum_done) return;
    for (int kind = 0; kind < 6; ++kind) {
        tb_enum_sq[kind] = static_cast<uint8_t*>(tb_malloc(64 * 64));
        tb_enum_sq_count[kind] = static_cast<uint8_t*>(tb_malloc(64));
        enum_squares(kind, tb_enum_sq[kind], tb_enum_sq_count[kind]);
    }
    for (int i = 0; i < 6; ++i) {
        build_one(i, &tb_enum1[i], &tb_enum1_total[i], tb_king_pairs_pawns);
        if (i >= tbN) build_one(i, &tb_enum1_pawnless[i], &tb_enum1_pawnless_total[i], tb_king_pairs_pawnless);
        // Kind p pairs only with p, and the other kinds never include p. Pawnless tables are built
        // only when every kind is a piece, using the pawnless pair numbering.
        for (int j = (i == tbp ? tbp : tbP); j <= i; ++j) {
            build_two(i, j, &tb_enum2[i][j], &tb_enum2_total[i][j], tb_king_pairs_pawns);
            if (i >= tbN && j >= tbN)
                build_two(i, j, &tb_enum2_pawnless[i][j], &tb_enum2_pawnless_total[i][j], tb_king_pairs_pawnless);
            for (int k = (i == tbp ? tbp : tbP); k <= j; ++k) {
                if (k >= tbN)
                    build_three(i, j, k, &tb_enum3_pawnless[i][j][k], &tb_enum3_pawnless_total[i][j][k],
                                tb_king_pairs_pawnless);
                build_three(i, j, k, &tb_enum3[i][j][k], &tb_enum3_total[i][j][k], tb_king_pairs_pawns);
            }
        }
    }
    tb_enum_done = true;
}
