/*
 * Tests the transposition table: how a size in kilobytes becomes entry counts for the main and
 * pawn tables, how resizing refuses, reports or exits, and how store_hash and store_pv_hash pick a
 * slot in a bucket and encode depth, bound, flags and mate scores. The fixture sets the start
 * position and ply zero before each test. Tests that change the shared globals tt_age or ply put
 * them back at the end, and the resizing test restores the minimum sizes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/board/board.h"
#include "engine/search/search.h"
#include "engine/search/tt.h"
#include "search_support.h"

namespace {

constexpr const char* start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Two keys of one bucket: the index reads only the low 32 bits.
constexpr uint64_t key_one = 0x1111111100000040ULL;
constexpr uint64_t key_two = 0x2222222200000040ULL;

class TtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_position(start_fen);
        ply = 0;
    }
    // Returns key_one's slots, which are also key_two's, so tests read [0] and [1] to see which
    // slot each store took.
    TtEntry* bucket() { return tt_bucket(key_one); }
};

TEST(TtSizing, EntriesFollowTheSizeRule)
{
    struct Case {
        int64_t kb;
        uint64_t tt, pawn;
    };
    // Counts double only at 3072 and 384 kb, one and a half times 2048 and 256; 3071 still gives
    // 65536. In every row the pawn count is a quarter of the main count.
    const Case cases[] = {
        {2048, 65536, 16384}, {3071, 65536, 16384}, {3072, 131072, 32768}, {4096, 131072, 32768},
        {256, 8192, 2048},    {383, 8192, 2048},    {384, 16384, 4096},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tt_entries_for(c.kb), c.tt) << c.kb;
        EXPECT_EQ(pawn_entries_for(c.kb), c.pawn) << c.kb;
    }
}

TEST(TtSizing, SizesBeyondTheAddressSpaceAreRefusedAndTheTableStays)
{
    init_engine_once();
    // 512 x kb overflows 32 bits from 4194304 on: the table is then either
    // the honest 2^27 entries or refused, never a wrapped small one.
    const uint64_t n = tt_entries_for(4194304);
    // Either outcome passes, so the check only rules out a count that wrapped below 2^27.
    EXPECT_TRUE(n == (uint64_t(1) << 27) || n == 0) << n;
    EXPECT_EQ(tt_entries_for(int64_t(1) << 41), 0u);
    EXPECT_EQ(pawn_entries_for(int64_t(1) << 41), 0u);

    // The table pointer and count are saved to show that a refused size leaves the old table in
    // place.
    TtEntry* before = tt;
    const uint32_t entries = tt_entries;
    testing::internal::CaptureStdout();
    EXPECT_EQ(set_hash_size(int64_t(1) << 41), 0);
    EXPECT_EQ(set_pawn_hash_size(int64_t(1) << 41), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(tt, before);
    EXPECT_EQ(tt_entries, entries);
    EXPECT_NE(out.find("too large"), std::string::npos) << out;
}

TEST(TtSizing, ReallocationPrintsTheSizeAndEmptiesTheTable)
{
    init_engine_once();
    testing::internal::CaptureStdout();
    set_hash_size(4096);
    set_pawn_hash_size(384);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(tt_entries, 131072u);
    // The mask has bit 0 clear, so an index taken through it is always even.
    EXPECT_EQ(tt_mask, 131070u);
    EXPECT_NE(out.find("Size of hash element: 24 bytes\n"), std::string::npos);
    // 4096 kb is reported as 3072: 131072 entries of 24 bytes are 3145728 bytes.
    EXPECT_NE(out.find("Transposition Hashtables set to 3072 kbytes\n"), std::string::npos);
    EXPECT_NE(out.find("Pawn Evaluation Hashtables set to 384 kbytes\n"), std::string::npos);
    EXPECT_EQ(lookup_hash(key_one), nullptr);
    testing::internal::CaptureStdout();
    // Restores the minimum sizes so later tests see the small table again.
    set_hash_size(tt_min_kb);
    set_pawn_hash_size(pawn_min_kb);
    testing::internal::GetCapturedStdout();
}

TEST(TtSizingDeathTest, BelowTheMinimumEndsTheProgram)
{
    init_engine_once();
    // EXPECT_EXIT runs each call in a child process, so exit code 1 does not end the test run.
    EXPECT_EXIT(set_hash_size(2047), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(set_pawn_hash_size(255), testing::ExitedWithCode(1), "");
}

TEST_F(TtTest, OlderEntriesYieldByAgeAndBound)
{
    // Slot 0 holds a lower bound of depth 1024 from one search ago; a new
    // exact entry weighs it 1024 - 256 + 128 - 64 = 832.
    store_hash(key_one, 10, 0x1234, 1024, bound_lower, 0, 0);
    tt_age++;
    store_hash(key_two, 20, 0x2345, 768, bound_exact, 0, 0);
    EXPECT_EQ(bucket()[0].key, key_one);
    EXPECT_EQ(bucket()[1].key, key_two);

    // Depth 832 equals the old entry's weight and is enough to take slot 0; key_one moves to slot
    // 1, replacing the earlier key_two.
    store_hash(key_two, 30, 0x2345, 832, bound_exact, 0, 0);
    EXPECT_EQ(bucket()[0].key, key_two);
    EXPECT_EQ(bucket()[0].score, 30);
    EXPECT_EQ(bucket()[1].key, key_one);
    tt_age--;
}

TEST_F(TtTest, ShallowerResultForTheSameKeyIsNotStored)
{
    store_hash(key_one, 10, 0x1234, 1024, bound_exact, 0, 0);
    // Depth 512 is below the stored 1024, so slot 0 is untouched and slot 1 stays at depth -1.
    store_hash(key_one, 99, 0x4321, 512, bound_exact, 0, 0);
    EXPECT_EQ(bucket()[0].score, 10);
    EXPECT_EQ(bucket()[0].depth, 1024);
    EXPECT_EQ(bucket()[1].depth, -1);
}

TEST_F(TtTest, StoreWithoutMoveKeepsTheMoveFound)
{
    store_hash(key_one, 10, 0x1234, 512, bound_exact, 0, 0);
    // The last two arguments set tt_no_null and tt_mate_threat; bound and flags are replaced, but
    // the move is kept.
    store_hash(key_one, 5, no_move, 768, bound_upper, 1, 1);
    EXPECT_EQ(bucket()[0].move, 0x1234u);
    EXPECT_EQ(bucket()[0].bound, bound_upper);
    EXPECT_EQ(bucket()[0].flags, tt_no_null | tt_mate_threat);
}

TEST_F(TtTest, ScoresBeyondTheMateRangeAreNotStored)
{
    for (int32_t s : {35001, -35001}) {
        store_hash(key_one, s, 0x1234, 512, bound_exact, 0, 0);
        store_pv_hash(key_one, s, 0x1234, 512, bound_exact);
        EXPECT_EQ(lookup_hash(key_one), nullptr) << s;
    }
}

TEST_F(TtTest, MateWithinTheSearchedDepthHoldsAtAnyDepth)
{
    // A mate 3 plies below a node at ply 2: root-relative 32762.
    ply = 2;
    // The node-relative score is 32762 + 2 = 32764; depth 768 reaches the mate three plies down,
    // so the entry holds at any depth, while key_two's store at 512 stays bound_exact.
    store_hash(key_one, 32762, 0x1234, 768, bound_exact, 0, 0);
    EXPECT_EQ(bucket()[0].bound, bound_any_depth);
    EXPECT_EQ(bucket()[0].score, 32764);
    store_hash(key_two, 32762, 0x1234, 512, bound_exact, 0, 0);
    EXPECT_EQ(lookup_hash(key_two)->bound, bound_exact);
    ply = 0;
}

TEST_F(TtTest, StoredDepthStaysAValidDepth)
{
    // A depth past 16 bits must not wrap to "empty".
    store_hash(key_one, 10, 0x1234, 40000 * 256, bound_exact, 0, 0);
    ASSERT_NE(lookup_hash(key_one), nullptr);
    // The depth is clamped to 32767, the largest signed 16-bit value.
    EXPECT_EQ(lookup_hash(key_one)->depth, 32767);
}

TEST_F(TtTest, PvStoreAlwaysTakesSlotZero)
{
    store_hash(key_one, 10, 0x1234, 4096, bound_exact, 0, 0);
    // Slot 0 is taken despite the shallower depth; the deeper entry moves to slot 1.
    store_pv_hash(key_two, 20, 0x2345, 256, bound_exact);
    EXPECT_EQ(bucket()[0].key, key_two);
    EXPECT_EQ(bucket()[0].flags, 0);
    EXPECT_EQ(bucket()[1].key, key_one);
}

TEST_F(TtTest, MateScoreIsRelativeToTheNodeWhereverItIsRead)
{
    // Stored at ply 2 as "mated 3 plies below this node" (root-relative
    // -32762); read in the same position at ply 4 it is mate 7 plies from the
    // root.
    ply = 2;
    // Stored as -32762 - 2 = -32764; at ply 4 quiesce reads it as -32764 + 4 = -32760.
    store_hash(hash_key, -32762, no_move, 256, bound_exact, 0, 0);
    ply = 4;
    qsearch_root_ply = 4;
    EXPECT_EQ(quiesce(-32000, 32000), -32760);
    ply = 0;
}

}  // namespace
