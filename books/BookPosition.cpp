/*
 * Creates, reads and writes the 40-byte records of the database-style book. Init fills a record
 * for a position and move with zero counts and marks it valid. DBRead decodes the fields in the
 * order the header gives, and DBWrite encodes them in that same order. Values wider than their
 * on-disk field are clamped rather than cut to their low bytes.
 */
#include "books/BookPosition.h"

#include <algorithm>

#include "chessdb/File.h"
#include "chessdb/Position.h"

namespace {

// A counter that outgrew its field keeps its largest value rather than
// wrapping round to a negative count.
int32_t fit24(int32_t v)
{
    // For example, 9,000,000 own wins are stored as 8,388,607 (kMax24), not as a wrapped negative
    // three-byte value.
    return std::clamp(v, BookPosition::kMin24, BookPosition::kMax24);
}

} // namespace

BookPosition::BookPosition()
    : key(0), lastReferenceGame(0), lastOwnGame(0), refWins(0), refDraws(0), refLosses(0), ownWins(0),
      ownDraws(0), ownLosses(0), learn(0), valid(false)
{
}

// Never fails; every count and game number starts at zero, so a new move is scanned from the first
// game.
bool BookPosition::Init(const Position& position, const Move& played)
{
    key = position.Hash64();
    move = played;
    lastReferenceGame = lastOwnGame = 0;
    refWins = refDraws = refLosses = 0;
    ownWins = ownDraws = ownLosses = 0;
    learn = 0;
    valid = true;
    return false;
}

bool BookPosition::DBRead(File& file)
{
    // Cleared first so that any failed read leaves the record invalid; the fields are only
    // assigned after every read succeeded, so on failure they keep their earlier values.
    valid = false;
    int marker, packed;
    uint64_t k;
    int v[10];
    if (file.Read8(marker) || (marker & 0xFF) != 0xFF || file.Read64(k) || file.Read32(v[0]) ||
        file.Read24(v[1]) || file.Read16(packed) || file.Read32(v[2]) || file.Read32(v[3]) ||
        file.Read32(v[4]) || file.Read24(v[5]) || file.Read24(v[6]) || file.Read24(v[7]) ||
        file.Read8(v[8]))
        return true;
    key = k;
    lastReferenceGame = v[0];
    lastOwnGame = v[1];
    move = Move(static_cast<uint16_t>(packed));
    refWins = v[2];
    refDraws = v[3];
    refLosses = v[4];
    ownWins = v[5];
    ownDraws = v[6];
    ownLosses = v[7];
    learn = v[8];
    valid = true;
    return false;
}

bool BookPosition::DBWrite(File& file) const
{
    if (!valid)
        return true;
    // Stops at the first failed write and returns true. The four-byte fields go out unchanged;
    // only the three-byte own fields and the learn byte are clamped, so a learn value of 200 is
    // written as 127.
    return file.Write8(0xFF) || file.Write64(key) || file.Write32(lastReferenceGame) ||
           file.Write24(fit24(lastOwnGame)) || file.Write16(move.Packed()) || file.Write32(refWins) ||
           file.Write32(refDraws) || file.Write32(refLosses) || file.Write24(fit24(ownWins)) ||
           file.Write24(fit24(ownDraws)) || file.Write24(fit24(ownLosses)) ||
           file.Write8(std::clamp(learn, -128, 127));
}
