/*
 * Builds and changes FileLoc values so that the flags always say which fields hold the position:
 * the 32-bit form keeps it in position, and the 64-bit form keeps it in low and high with kWide
 * set. Value and operator-- both read the form from the flags before choosing which fields to use.
 */
#include "chessdb/FileLoc.h"

// A null location keeps its number fields at zero, so seeking to one that came
// from the very start of a file still lands on position 0.
FileLoc::FileLoc() : flags(0), low(0), high(0), position(0) {}

FileLoc::FileLoc(int32_t pos) : flags(kInitialized), low(0), high(0), position(pos) {}

FileLoc::FileLoc(uint32_t lo, int32_t hi) : FileLoc() { Loc64(lo, hi); }

FileLoc::FileLoc(uint64_t pos)
    : flags(kInitialized | kWide), low(static_cast<uint32_t>(pos)),
      high(static_cast<int32_t>(static_cast<uint32_t>(pos >> 32))), position(0) {}

void FileLoc::Loc32(int32_t pos) {
    flags = pos == 0 ? 0 : kInitialized;
    low = 0;
    high = 0;
    position = pos;
}

void FileLoc::Loc64(uint32_t lo, int32_t hi) {
    // A null 64-bit location keeps kWide, so Is64 still answers true for it.
    flags = (lo == 0 && hi == 0) ? kWide : (kInitialized | kWide);
    low = lo;
    high = hi;
    position = 0;
}

void FileLoc::Offset64(int offset) {
    flags = kInitialized | kWide;
    low = static_cast<uint32_t>(offset);
    // The sign goes into high, so -8 gives low 0xFFFFFFF8 and high -1, and Value reads back -8.
    high = offset < 0 ? -1 : 0;
    position = 0;
}

int64_t FileLoc::Value() const {
    if (Is64())
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
    return position;
}

FileLoc& FileLoc::operator--() {
    if (Is64()) {
        uint64_t v = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
        // The halves are joined before subtracting, so a borrow crosses into high: low 4, high 1
        // becomes low 0xFFFFFFFC, high 0.
        v -= 8;
        low = static_cast<uint32_t>(v);
        high = static_cast<int32_t>(static_cast<uint32_t>(v >> 32));
    } else {
        position -= 4;
    }
    return *this;
}
