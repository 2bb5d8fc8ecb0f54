// Bit scans and counts over 64-bit bitboards.
#pragma once

#include <cstdint>

// Bit n of a bitboard is square n (a8 = 0, h1 = 63).
inline constexpr uint64_t square_bit(int square) { return uint64_t(1) << square; }

#if UINTPTR_MAX == 0xffffffff
// The 32-bit program has no 64-bit scan instructions: each helper works on the
// two 32-bit halves with the 32-bit builtins (bsf/bsr), low half first, so the
// answer is the same as the 64-bit build's.
inline int lsb_index(uint64_t b)
{
    const uint32_t low = uint32_t(b);
    return low ? __builtin_ctz(low) : 32 + __builtin_ctz(uint32_t(b >> 32));
}
inline int msb_index(uint64_t b)
{
    const uint32_t high = uint32_t(b >> 32);
    return high ? 63 - __builtin_clz(high) : 31 - __builtin_clz(uint32_t(b));
}
inline int bit_count(uint64_t b)
{
    return __builtin_popcount(uint32_t(b)) + __builtin_popcount(uint32_t(b >> 32));
}
#else
inline int lsb_index(uint64_t b) { return __builtin_ctzll(b); }
inline int msb_index(uint64_t b) { return 63 - __builtin_clzll(b); }
inline int bit_count(uint64_t b) { return __builtin_popcountll(b); }
#endif

// Index of the lowest set bit, which is then cleared; b must not be empty.
inline int pop_lsb(uint64_t& b)
{
    const int index = lsb_index(b);
    b &= b - 1;
    return index;
}
