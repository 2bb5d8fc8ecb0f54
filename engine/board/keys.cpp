// Position keys. The Zobrist keys come from a fixed lagged-Fibonacci stream,
// so they are the same in every run and build: the position book and the
// learning files store these keys, and stay valid only while the generator,
// its seed table and the order of drawing stay exactly as they are.
#include "engine/board/board.h"
#include "engine/control/print.h"

uint64_t zobrist[64][13];
uint64_t placement_key[13][64];

namespace {

constexpr uint32_t seed_table[55] = {
    0x5414D5F4, 0xB3935330, 0xD0773E27, 0xAC62A182, 0x5DB20C92,
    0xC1E618AC, 0xD003926A, 0x171FA3B3, 0x9AD12101, 0x762172C1,
    0xBC5D9DC3, 0x07B72A70, 0x6E5AC890, 0xF7BE54D1, 0x0D6332FA,
    0x56BA8FBE, 0xEBA585EC, 0x571421C5, 0x96B3C079, 0x12EB9B92,
    0xC07C0978, 0x0700C5BD, 0x31A43513, 0x74EBA4AA, 0x4EC55DB5,
    0x2C91C2E9, 0x208771F6, 0x304EE204, 0x1E004673, 0xF3AC22F9,
    0xA8561FEB, 0xDED13435, 0xD03E7513, 0xDAE66BC2, 0x01C20BE1,
    0x46638997, 0xFB26CE62, 0x01F87FC3, 0xC0016099, 0x44429270,
    0xB04F4481, 0xF31B8AD7, 0x86DD7A46, 0x03E72091, 0x96A22589,
    0x74DCB7D4, 0x12D0FC03, 0x474A16E8, 0x2FF5717C, 0x54BDED92,
    0x783A9487, 0xE767978C, 0x3052D5CD, 0x16ECA191, 0x8EAF6D15};

uint32_t random_state[55];
int random_i, random_j;
bool random_started;

}  // namespace

// An additive lagged-Fibonacci step: the word at i grows by the word at j, and both indexes step
// down together, wrapping from 0 to 54, so i - j stays 31 modulo 55. The first call loads the seed
// table, so the first result is entry 54 plus entry 23.
uint32_t next_random32()
{
    if (!random_started) {
        for (int k = 0; k < 55; k++)
            random_state[k] = seed_table[k];
        random_i = 54;
        random_j = 23;
        random_started = true;
    }
    random_state[random_i] += random_state[random_j];
    const uint32_t result = random_state[random_i];
    if (--random_j < 0)
        random_j = 54;
    if (--random_i < 0)
        random_i = 54;
    return result;
}

void init_hash_keys()
{
    for (int q = 0; q < 64; q++)
        for (int index = 0; index < 13; index++) {
            // Each key takes two draws, the first as its upper half, square by square and then
            // code by code: 64 x 13 = 832 keys from 1664 draws, so this loop order is part of
            // every key.
            const uint64_t high = next_random32();
            const uint64_t low = next_random32();
            zobrist[q][index] = high << 32 | low;
        }
    for (int index = 0; index < 13; index++)
        for (int q = 0; q < 64; q++)
            placement_key[index][q] = zobrist[q][index] ^ zobrist[q][6];
    if (board_allocate_hash)
        board_allocate_hash();
}

void compute_keys()
{
    hash_key = pawn_key = 0;
    for (int q = 0; q < 64; q++) {
        const int piece = board[q];
        hash_key ^= zobrist[q][piece + 6];
        // Every square adds a term, empty squares too (code 6). The pawn key counts only pawns and
        // kings and treats every other square as empty.
        const bool pawn_or_king = piece == 1 || piece == -1 || piece == 6 || piece == -6;
        pawn_key ^= zobrist[q][pawn_or_king ? piece + 6 : 6];
    }
    // Rights (0 to 15) are XORed in raw at bit 32, and the en-passant square raw at bit 0, rather
    // than as random keys.
    hash_key ^= uint64_t(uint32_t(castle_rights)) << 32;
    pawn_key ^= uint64_t(uint32_t(castle_rights)) << 32;
    if (ep_square > 0)
        hash_key ^= uint64_t(uint32_t(ep_square));
}


// Computes what hash_key will be after the move without making it, taking the same steps on the
// key that makemove takes; the board is only read.
void key_after_move(EngineMove move, uint64_t& key)
{
    const int from = move_from(move), to = move_to(move);
    const uint32_t flags = move_flags(move);
    uint64_t k = hash_key;
    if (from > 63 || to > 63) {  // not a move of any position
        key = k;
        return;
    }

    if (flags & mf_castle) {
        const int index = castle_index(to);
        if (index < 0) {
            board_print_error("move", "Tried a castle move to an illegal square\n");
            fatal_exit(1);
        }
        if (ep_square > 0)
            k ^= uint64_t(uint32_t(ep_square));
        // The castling side's rights go.
        const int32_t lost = index >= 2 ? castle_rights & ~3 : castle_rights & ~12;
        k ^= uint64_t(uint32_t(lost)) << 32;
        const int king = index >= 2 ? -6 : 6, rook = index >= 2 ? -4 : 4;
        const int king_from = castle_squares[index][0];
        const int rook_from = castle_squares[index][2], rook_to = castle_squares[index][3];
        k ^= placement_key[king + 6][king_from] ^ placement_key[king + 6][to] ^
             placement_key[rook + 6][rook_from] ^ placement_key[rook + 6][rook_to];
        key = k;
        return;
    }

    if (castle_rights) {
        // castle_mask of both squares decides which rights survive; XORing old ^ kept turns the
        // key's term from the old rights into the kept ones.
        const int32_t kept = castle_rights & castle_mask[from] & castle_mask[to];
        k ^= uint64_t(uint32_t(castle_rights ^ kept)) << 32;
    }
    if (ep_square > 0)
        k ^= uint64_t(uint32_t(ep_square));
    const int piece = board[from];
    // Example: White e2-e4 has to = 36; a black pawn on d4 (35) or f4 (37) makes e3 = 44 the
    // en-passant square.
    if (flags & mf_double) {
        // The same rule as makemove: an en-passant square only when a pawn of
        // the opponent stands beside the pawn that made the double step.
        const int enemy_pawn = piece > 0 ? -1 : 1;
        const int f = to & 7;
        if ((f > 0 && board[to - 1] == enemy_pawn) || (f < 7 && board[to + 1] == enemy_pawn))
            k ^= uint64_t(uint32_t(piece > 0 ? to + 8 : to - 8));
    }
    // Takes the man off from, puts it on to and removes whatever stood on to. placement_key of the
    // empty code is 0, so a quiet move adds nothing for the target.
    k ^= displacement_key(from, to);
    if (piece == 1 || piece == -1) {
        const int type = move_promotion(move);
        if ((flags & mf_promotion) && type >= 2 && type <= 5) {
            const int promoted = piece > 0 ? type : -type;
            k ^= placement_key[piece + 6][to] ^ placement_key[promoted + 6][to];
        }
        if (flags & mf_ep) {
            // The target square of en passant was empty, so the taken pawn, one rank behind it, is
            // removed here.
            const int behind = piece > 0 ? to + 8 : to - 8;
            k ^= placement_key[-piece + 6][behind];
        }
    }
    key = k;
}
