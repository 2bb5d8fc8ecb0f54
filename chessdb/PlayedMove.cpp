/*
 * Renders a played move as long or short algebraic text and gives played moves their class-pool
 * allocation. Both texts read the piece, capture, disambiguation and promotion fields that
 * Position fills. Both treat a move whose origin equals its target as castling, and tell the two
 * sides apart by the file of the origin. Allocation passes the pool the free-list head, the chunk
 * size and FreeLink, which finds the link field inside raw storage.
 */
#include "chessdb/PlayedMove.h"

#include <cstdio>

#include "chessdb/ClassPool.h"
#include "chessdb/Position.h"

PlayedMove* PlayedMove::freeStore = nullptr;

namespace {

// Both colours of a piece get the same letter because colour is only bit 3 of the code; a pawn
// gets none, so a pawn push reads "e2-e4".
const char* pieceLetter(int32_t piece) {
    switch (piece) {
    case 1: case 9: return "";
    case 2: case 10: return "N";
    case 3: case 11: return "K";
    case 5: case 13: return "B";
    case 6: case 14: return "R";
    case 7: case 15: return "Q";
    default: return "?";
    }
}

const char* promotionSuffix(int32_t promotion) {
    switch (promotion) {
    case 2: return "=N";
    case 5: return "=B";
    case 6: return "=R";
    case 7: return "=Q";
    default: return "";
    }
}

// Square 36 gives 'e' (36 & 7 = 4) and '4' ('8' minus 36 >> 3, which is 4).
char fileLetter(int32_t square) {
    return static_cast<char>('a' + (square & 7));
}

char rankDigit(int32_t square) {
    return static_cast<char>('8' - ((square >> 3) & 7));
}

} // namespace

PlayedMove::PlayedMove()
    : piece(0), captured(0), disambiguation(0), enPassant(false), castleKingSquare(0),
      prevCastling(0), prevEnPassant(-1), prevHalfmove(0), index(0), link(nullptr) {
}

PlayedMove::PlayedMove(const Move& move) : PlayedMove() {
    Move::operator=(move);
}

// Index and disambiguation described the old move in its list, so they are cleared; the take-back
// fields stay until PlayMove fills them again.
PlayedMove& PlayedMove::operator=(const Move& move) {
    Move::operator=(move);
    disambiguation = 0;
    index = 0;
    return *this;
}

PlayedMove::~PlayedMove() = default;

void PlayedMove::Display(std::ostream& os) const {
    Move::Display(os);
}

// The generator stores an A-side castle on the a-file corner, hence "O-O-O" for file 0. Every
// other move is piece letter, origin, '-' or 'x', target and promotion, e.g. "Ng1-f3".
const char* PlayedMove::LAN() const {
    static char buffer[16];
    if (from == to) {
        std::snprintf(buffer, sizeof buffer, "%s", (from & 7) == 0 ? "O-O-O" : "O-O");
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%s%c%c%c%c%c%s", pieceLetter(piece), fileLetter(from),
                  rankDigit(from), captured ? 'x' : '-', fileLetter(to), rankDigit(to),
                  promotionSuffix(promotion));
    return buffer;
}

// A pawn names its origin file only when it captures ("exd5"). Other pieces write their letter,
// then the origin file and rank as the disambiguation bits ask, e.g. bit 0 alone gives "Nbd2".
const char* PlayedMove::SAN() const {
    static char buffer[16];
    if (from == to) {
        std::snprintf(buffer, sizeof buffer, "%s", (from & 7) == 0 ? "O-O-O" : "O-O");
        return buffer;
    }
    char* p = buffer;
    if (piece == 1 || piece == 9) {
        if (captured)
            *p++ = fileLetter(from);
    } else {
        const char* letter = pieceLetter(piece);
        *p++ = letter[0];
        if (disambiguation & 1)
            *p++ = fileLetter(from);
        if (disambiguation & 2)
            *p++ = rankDigit(from);
    }
    if (captured)
        *p++ = 'x';
    *p++ = fileLetter(to);
    *p++ = rankDigit(to);
    const char* suffix = promotionSuffix(promotion);
    while (*suffix)
        *p++ = *suffix++;
    *p = '\0';
    return buffer;
}

// The offset of link is measured once on a static probe and then applied to any raw block, so the
// pool can chain free blocks through that field while no object lives there.
PlayedMove*& PlayedMove::FreeLink(void* storage) {
    static const PlayedMove probe;
    static const std::ptrdiff_t offset =
        reinterpret_cast<const char*>(&probe.link) - reinterpret_cast<const char*>(&probe);
    return *reinterpret_cast<PlayedMove**>(static_cast<char*>(storage) + offset);
}

void* PlayedMove::operator new(std::size_t size) {
    return poolTake(freeStore, memChunk, size, &FreeLink, "played moves");
}

void PlayedMove::operator delete(void* p, std::size_t size) {
    poolGive(freeStore, p, size, &FreeLink);
}
