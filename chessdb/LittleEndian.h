// Byte order of every number in the library's binary files.
#pragma once

#include <cstdint>

inline void toLittleEndian(uint64_t v, unsigned char* out, int n) {
    for (int i = 0; i < n; i++)
        out[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline uint64_t fromLittleEndian(const unsigned char* in, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = (v << 8) | in[i];
    return v;
}
