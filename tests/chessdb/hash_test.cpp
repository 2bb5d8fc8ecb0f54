/*
 * Checks the library's hashing. The random generator and every Zobrist key are compared with an
 * independent MT19937 given the same four-word seed. The comparison follows the library's draw
 * order: 1024 piece keys, the side key, 64 en-passant keys and 16 castling keys, 1105 keys in all.
 * The stored keys of known positions, what changes a key, and the bounds of Random are checked as
 * well.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "chessdb/Position.h"
#include "chessdb/Random.h"

namespace {

// Calling InitializePosition during static initialization fills the key tables before any test
// body reads them; the bool only gives the call a place to run.
const bool libraryReady = (InitializePosition(), true);

// A second MT19937 written from the published reference code, so the keys
// are checked against something other than the library's own generator.
class ReferenceMT
{
public:
    // keyLength must be positive, since key[0] is read on the first step and j wraps modulo
    // keyLength. With four key words the first pass runs max(624, 4) = 624 steps.
    explicit ReferenceMT(const uint32_t* key, int keyLength)
    {
        seed(19650218u);
        int i = 1, j = 0;
        for (int k = n > keyLength ? n : keyLength; k; --k) {
            mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + key[j] + j;
            if (++i >= n) {
                // When i passes the end, the last word is copied into mt[0] and mixing restarts at
                // index 1.
                mt[0] = mt[n - 1];
                i = 1;
            }
            if (++j >= keyLength)
                j = 0;
        }
        for (int k = n - 1; k; --k) {
            mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - i;
            if (++i >= n) {
                mt[0] = mt[n - 1];
                i = 1;
            }
        }
        // Setting only the top bit keeps the state from being all zero, whatever the key.
        mt[0] = 0x80000000u;
    }

    // Every 624 outputs the whole state is regenerated in three stretches, because mt[k + m] runs
    // past the end for the later words. Each word is then tempered before it is returned.
    uint32_t next()
    {
        static const uint32_t mag01[2] = {0, 0x9908B0DFu};
        if (index >= n) {
            int k = 0;
            for (; k < n - m; ++k) {
                uint32_t y = (mt[k] & 0x80000000u) | (mt[k + 1] & 0x7FFFFFFFu);
                mt[k] = mt[k + m] ^ (y >> 1) ^ mag01[y & 1];
            }
            for (; k < n - 1; ++k) {
                uint32_t y = (mt[k] & 0x80000000u) | (mt[k + 1] & 0x7FFFFFFFu);
                // k + (m - n) is k + m wrapped back into the array.
                mt[k] = mt[k + (m - n)] ^ (y >> 1) ^ mag01[y & 1];
            }
            uint32_t y = (mt[n - 1] & 0x80000000u) | (mt[0] & 0x7FFFFFFFu);
            mt[n - 1] = mt[m - 1] ^ (y >> 1) ^ mag01[y & 1];
            index = 0;
        }
        uint32_t y = mt[index++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }

private:
    void seed(uint32_t s)
    {
        mt[0] = s;
        for (int i = 1; i < n; ++i)
            mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + i;
        index = n;
    }
    static const int n = 624, m = 397;
    uint32_t mt[n];
    // Starting at n forces a regeneration on the first call to next.
    int index = n;
};

const uint32_t fixedKey[4] = {0x123, 0x234, 0x345, 0x456};

TEST(Hash, GeneratorFollowsTheReferenceSequence)
{
    // The first outputs printed by the published reference example.
    SeedRandomArray(fixedKey);
    for (uint32_t expected : {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u})
        EXPECT_EQ(Rand32(), expected);

    // Every key drawn at start-up, in draw order, low half first.
    ReferenceMT reference(fixedKey, 4);
    auto draw = [&] {
        // The low half is drawn in its own statement so that its draw comes first; inside one
        // expression the two operands of | are unsequenced.
        const uint64_t low = reference.next();
        return low | static_cast<uint64_t>(reference.next()) << 32;
    };
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(zobristPieces[i], draw()) << "piece key " << i;
    EXPECT_EQ(zobristBlack, draw());
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(zobristEnPassant[i], draw()) << "en-passant key " << i;
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(zobristCastling[i], draw()) << "castling key " << i;

    // Pinned values catch the library and this reference class drifting together.
    EXPECT_EQ(zobristPieces[0], 0x38FA935F3FA23623u);
    EXPECT_EQ(zobristBlack, 0xF8C3715DFE82FE22u);
    EXPECT_EQ(zobristEnPassant[0], 0x611C98E7007E2B70u);
    EXPECT_EQ(zobristCastling[15], 0xC66C39DD8AE42059u);
}

TEST(Hash, StoredKeysOfKnownPositions)
{
    Position start;
    EXPECT_EQ(start.Hash64(), 0x1650C3BB2F813D4Eu);
    // Here Hash32 equals the low 32 bits of Hash64.
    EXPECT_EQ(start.Hash32(), 0x2F813D4Eu);
    PlayedMove pm;
    ASSERT_EQ(start.PlayMove(Move("e2e4"), pm), 10);
    EXPECT_EQ(start.Hash64(), 0x8BEC1895B110B654u);

    // The checksum that game records carry for 1.e4 e5 2.Nf3.
    Position game;
    uint32_t checksum = game.Hash32();
    for (const char* text : {"e2e4", "e7e5", "g1f3"}) {
        ASSERT_NE(game.PlayMove(Move(text), pm), 0);
        // The checksum is the start's 32-bit key XORed with the key after each move.
        checksum ^= game.Hash32();
    }
    EXPECT_EQ(checksum, 0x8F823617u);
}

TEST(Hash, WhatEntersTheKey)
{
    // Rook squares and the clock do not enter the key; the en-passant square does.
    const Position corners("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    // This differs only in castling written as file letters and a halfmove clock of 37.
    const Position files("4k3/8/8/8/8/8/8/R3K2R w HA - 37 1");
    EXPECT_EQ(corners.Hash64(), files.Hash64());
    const Position withEp("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    const Position withoutEp("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    EXPECT_NE(withEp.Hash64(), withoutEp.Hash64());

    // All 960 starts get distinct keys.
    std::set<uint64_t> keys;
    for (int n = 0; n < 960; ++n)
        keys.insert(Position(n == 0 ? 960 : n).Hash64());
    EXPECT_EQ(keys.size(), 960u);
}

TEST(Hash, RandomStaysInRange)
{
    for (int i = 0; i < 1000; ++i) {
        // Random(1) must always give 0, so results lie in [0, limit).
        EXPECT_EQ(Random(1), 0);
        const int r = Random(65536);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 65536);
    }
}

} // namespace
