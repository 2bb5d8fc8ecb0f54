// A numeric annotation glyph with its short and long texts.
#pragma once

#include <cstdint>

#include "chessdb/Exported.h"

class Nag {
public:
    static constexpr int kGlyphs = 140;  // 0 to 139 have meanings

    Nag() : nag(0) {}
    Nag(int n) : nag(n) {}

    CHESSDB_EXPORTED int NInt() const { return nag; }
    // "!", "?", "!!", "??", "!?", "?!" for 1 to 6; none (nullptr) otherwise.
    const char* SStr() const;
    // The long text of 7 to 139; none (nullptr) otherwise.
    const char* LStr() const;

private:
    int32_t nag;
};
