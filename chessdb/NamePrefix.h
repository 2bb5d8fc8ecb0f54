// Name prefixes as searches compare them: ASCII letters without regard to
// case, every other byte only to itself, so that the result never depends on
// the locale.
#pragma once

#include <cstdint>

#include "chessdb/Tag.h"

inline bool beginsWithName(const char* text, const char* prefix) {
    auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    for (; *prefix; ++prefix, ++text) {
        if (!*text || fold(static_cast<unsigned char>(*text)) != fold(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

// The player index's key of a name: the simpleChar codes of its first six
// characters, five bits each from the low end, and the top bit for Black.
inline uint32_t playerKey(const char* player, int side) {
    uint32_t key = 0;
    for (int i = 0; i < 6 && player[i]; i++)
        key |= static_cast<uint32_t>(simpleChar(player[i])) << (5 * i);
    if (side != 0)
        key |= 0x80000000u;
    return key;
}
