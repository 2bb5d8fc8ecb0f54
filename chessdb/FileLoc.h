// A position in a binary file of the library, in 32-bit or 64-bit form.
#pragma once

#include <cstdint>

#include "chessdb/Exported.h"

class FileLoc {
public:
    FileLoc();                          // null
    FileLoc(int32_t position);          // 32-bit form, initialised even for 0
    FileLoc(uint32_t low, int32_t high);// 64-bit form, null when both are 0
    FileLoc(uint64_t position);         // 64-bit form, initialised even for 0

    void Loc32(int32_t position);       // 0 makes the location null
    void Loc64(uint32_t low, int32_t high); // (0, 0) makes the location null
    void Offset64(int offset);          // sign-extended, always initialised

    CHESSDB_EXPORTED bool IsInitialized() const { return (flags & kInitialized) != 0; }
    CHESSDB_EXPORTED bool Is64() const { return (flags & kWide) != 0; }

    // The stored halves; meaningless for a null location, where they read 0.
    CHESSDB_EXPORTED uint32_t Low() const { return low; }
    CHESSDB_EXPORTED int32_t High() const { return high; }
    CHESSDB_EXPORTED int32_t Position32() const { return position; }
    // The position as a 64-bit number, whatever the form.
    int64_t Value() const;

    // One stored location back: 4 bytes in 32-bit form, 8 in 64-bit form.
    FileLoc& operator--();

private:
    static constexpr uint32_t kInitialized = 1;
    static constexpr uint32_t kWide = 2;

    uint32_t flags;
    uint32_t low;
    int32_t high;
    int32_t position;
};

// The location of a byte offset in a file, in the 64-bit form that both kinds
// of file take.
inline FileLoc locationAt(int64_t offset) { return FileLoc(static_cast<uint64_t>(offset)); }
