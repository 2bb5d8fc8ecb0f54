#pragma once

#include <cstddef>
#include <cstdint>

#include "chessdb/Exported.h"
#include "chessdb/Move.h"

// A move as played in one position: with what it takes to show it in
// standard notation and to take it back. Position::PlayMove fills it.
class PlayedMove : public Move {
public:
    PlayedMove();
    PlayedMove(const Move& move);
    PlayedMove(const PlayedMove&) = default;
    PlayedMove& operator=(const PlayedMove&) = default;
    // Keeps the played-move fields: only the move, its disambiguation and its
    // number are replaced.
    PlayedMove& operator=(const Move& move);
    ~PlayedMove() override;
    void Display(std::ostream& os) const override;

    CHESSDB_EXPORTED int32_t Index() const { return index; }

    // Texts in static buffers that the next call of the same operation
    // overwrites.
    const char* LAN() const;
    const char* SAN() const;

    // Game trees create and drop played moves all the time, so they come
    // from a class pool that never hands memory back.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

private:
    friend class Position;

    int32_t piece;
    int32_t captured;
    int32_t disambiguation; // bit 0: name the origin file, bit 1: its rank
    bool enPassant;
    int32_t castleKingSquare;
    int32_t prevCastling; // 1 White A-side, 2 White H-side, 4 Black A-side, 8 Black H-side
    int32_t prevEnPassant;
    int32_t prevHalfmove;
    int32_t index; // number in the generated list, from 1; 0 when not numbered
    PlayedMove* link; // used only while the object waits in the pool

    // The link of a free object, addressed in its raw storage: no object
    // lives there while it waits in the pool.
    static PlayedMove*& FreeLink(void* storage);

    static PlayedMove* freeStore;
    static const int memChunk = 20;
};
