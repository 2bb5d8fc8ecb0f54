// Name prefixes as searches compare them: ASCII letters without regard to
// case, every other byte only to itself, so that the result never depends on
// the locale.
#pragma once

inline bool beginsWithName(const char* text, const char* prefix) {
    auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    for (; *prefix; ++prefix, ++text) {
        if (!*text || fold(static_cast<unsigned char>(*text)) != fold(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}
