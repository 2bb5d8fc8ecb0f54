/*
 * Draws the Zobrist keys and combines them into a position key. The key XORs one entry per man by
 * code and square, then the side, the en-passant square and the set of held rights.
 */
#include "chessdb/Position.h"
#include "chessdb/Random.h"

uint64_t zobristPieces[1024];
uint64_t zobristBlack;
uint64_t zobristEnPassant[64];
uint64_t zobristCastling[16];

void InitializeHashKeys() {
    // The draw order is fixed: database indexes and books store these keys.
    InitRandom();
    for (uint64_t& key : zobristPieces)
        key = Rand64();
    zobristBlack = Rand64();
    for (uint64_t& key : zobristEnPassant)
        key = Rand64();
    for (uint64_t& key : zobristCastling)
        key = Rand64();
}

uint64_t Position::Hash64() const {
    uint64_t h = 0;
    // Index board[sq] * 64 + sq: code 15 on h1 gives 1023, the last entry.
    for (int sq = 0; sq < 64; ++sq)
        if (board[sq] > 0 && board[sq] < 16)
            h ^= zobristPieces[board[sq] * 64 + sq];
    if (side == 1)
        h ^= zobristBlack;
    h ^= zobristEnPassant[enPassant > 0 && enPassant < 64 ? enPassant : 0];
    int mask = 0;
    for (int i = 0; i < 4; ++i)
        if (castling[i])
            mask |= 1 << i;
    h ^= zobristCastling[mask];
    return h;
}
