#pragma once

#include <cstdint>
#include <iosfwd>

#include "chessdb/Exported.h"

// A bare move: two library squares (a8 = 0 ... h1 = 63) and a colourless
// promotion code (0, knight 2, bishop 5, rook 6, queen 7). Castling is the
// one move whose origin and target are both the corner on the king's side of
// travel (h1, a1, h8, a8), in Chess960 starts too.
class Move {
public:
    Move();
    Move(int32_t from, int32_t to, int32_t promotion);
    explicit Move(const char* text);
    explicit Move(uint16_t packed);
    Move(const Move&) = default;
    Move& operator=(const Move&) = default;
    virtual ~Move();
    virtual void Display(std::ostream& os) const;

    CHESSDB_EXPORTED int32_t From() const { return from; }
    CHESSDB_EXPORTED int32_t To() const { return to; }
    CHESSDB_EXPORTED int32_t Promotion() const { return promotion; }
    CHESSDB_EXPORTED bool Initialized() const { return initialized; }

    // The initialised flag takes no part: a refused conversion compares by
    // its fields like any other move.
    bool operator==(const Move& other) const;

    uint16_t Packed() const;
    uint32_t Hash32() const;

protected:
    int32_t from;
    int32_t to;
    int32_t promotion;
    bool initialized;
};
