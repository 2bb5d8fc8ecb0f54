// One record of the database-style book: a position (by the library's 64-bit
// key) with one move played in it and the results of the games that played
// it, or the position record that only carries how far the databases were
// scanned for a position in which no move has been seen yet.
//
// On disk, 40 bytes little-endian: marker 255, key (8), last reference game
// (4), last own game (3), packed move (2), reference wins, draws, losses (4
// each), own wins, draws, losses (3 each), learn value (1).
#pragma once

#include <cstdint>

#include "chessdb/Move.h"

class File;
class Position;

class BookPosition {
public:
    static constexpr int kRecordSize = 40;
    // From square 15 to square 0: no piece can make it.
    static constexpr uint16_t kPositionRecord = 15;
    // The widest values the three-byte and one-byte fields hold.
    static constexpr int32_t kMax24 = 0x7FFFFF;
    static constexpr int32_t kMin24 = -0x800000;

    BookPosition();

    bool Init(const Position& position, const Move& played);
    // A complete record at the file's current place; true on a short read or
    // a wrong marker, and the record is not valid then.
    bool DBRead(File& file);
    // True at once for a record that is not valid.
    bool DBWrite(File& file) const;

    bool IsPositionRecord() const { return move.Packed() == kPositionRecord; }

    uint64_t key;
    int32_t lastReferenceGame;
    int32_t lastOwnGame;
    Move move;
    int32_t refWins;
    int32_t refDraws;
    int32_t refLosses;
    int32_t ownWins;
    int32_t ownDraws;
    int32_t ownLosses;
    int32_t learn;
    bool valid;
};
