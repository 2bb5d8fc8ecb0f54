#include "chessdb/Random.h"

#include <cstdlib>
#include <ctime>
#include <random>

namespace {

std::mt19937 generator;

// Hands a state prepared by the reference array seeding to std::mt19937,
// whose own seed-sequence seeding takes the generated words unchanged.
struct PreparedState {
    using result_type = uint32_t;
    const uint32_t* words;
    template <class It>
    void generate(It begin, It end) const {
        for (int i = 0; begin != end; ++begin, ++i)
            *begin = words[i];
    }
};

} // namespace

void SeedRandom(uint32_t seed) {
    generator.seed(seed);
}

void SeedRandomArray(const uint32_t key[4]) {
    const int n = 624;
    const int keyLength = 4;
    uint32_t mt[n];
    mt[0] = 19650218u;
    for (int i = 1; i < n; ++i)
        mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<uint32_t>(i);
    int i = 1, j = 0;
    for (int k = n; k; --k) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + key[j] +
                static_cast<uint32_t>(j);
        ++i;
        ++j;
        if (i >= n) {
            mt[0] = mt[n - 1];
            i = 1;
        }
        if (j >= keyLength)
            j = 0;
    }
    for (int k = n - 1; k; --k) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) -
                static_cast<uint32_t>(i);
        ++i;
        if (i >= n) {
            mt[0] = mt[n - 1];
            i = 1;
        }
    }
    mt[0] = 0x80000000u;
    PreparedState state{mt};
    generator.seed(state);
}

uint32_t Rand32() {
    return static_cast<uint32_t>(generator());
}

uint64_t Rand64() {
    const uint64_t low = Rand32();
    const uint64_t high = Rand32();
    return low | (high << 32);
}

void InitRandom() {
    static const uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
    SeedRandomArray(key);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int r = std::rand() & 15; r > 0; --r)
        std::rand();
}

int Random(int n) {
    // Only 15 bits: the C library's range may reach 2^31, and the product
    // must stay within 32 bits for n up to 65536.
    return (std::rand() & 0x7FFF) * n / 32768;
}
