#include <gtest/gtest.h>

#include "tablebase/descriptors.h"
#include "tablebase/signatures.h"

namespace {

// Counts: white P N B R Q, black P N B R Q.
TEST(Signatures, FindsTablesWithColoursAsTheyAreOrExchanged)
{
    init_signatures();
    init_signatures(); // a second call keeps the tree
    const int32_t kk[10] = {};
    EXPECT_EQ(tb_find_table(kk), 0);

    ASSERT_TRUE(register_signature(tb_descriptors[69])); // krpkr
    const int32_t krpkr[10] = {1, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const int32_t krkrp[10] = {0, 0, 0, 1, 0, 1, 0, 0, 1, 0};
    EXPECT_EQ(tb_find_table(krpkr), 69);
    EXPECT_EQ(tb_find_table(krkrp), -69);

    ASSERT_TRUE(register_signature(tb_descriptors[8])); // knkn, symmetric
    const int32_t knkn[10] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(tb_find_table(knkn), 8);

    // kpkp is not flagged symmetric: its exchanged store overwrites the first.
    ASSERT_TRUE(register_signature(tb_descriptors[6]));
    const int32_t kpkp[10] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(tb_find_table(kpkp), -6);

    // Registered on one side only: the material is still found.
    const int32_t kbk[10] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(tb_find_table(kbk), 0);
    ASSERT_TRUE(register_signature(tb_descriptors[3]));
    EXPECT_EQ(tb_find_table(kbk), 3);
}

TEST(Signatures, CountsBeyondTheTreeFindNothing)
{
    init_signatures();
    const int32_t five_pawns[10] = {5, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const int32_t five_men[10] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 1};
    const int32_t negative[10] = {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(tb_find_table(five_pawns), 0);
    EXPECT_EQ(tb_find_table(five_men), 0);
    EXPECT_EQ(tb_find_table(negative), 0);
    EXPECT_FALSE(set_signature(1, five_pawns));
    EXPECT_FALSE(set_signature(1, negative));
}

TEST(Signatures, NameToCounts)
{
    int32_t c[10];
    name_to_counts(c, "kqbnkrp");
    const int32_t want[10] = {0, 1, 1, 0, 1, 1, 0, 0, 1, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(c[i], want[i]) << i;
    // An unknown letter counts as a pawn.
    int32_t five[5];
    const char* end = side_counts(five, "xnk");
    EXPECT_EQ(*end, 'k');
    EXPECT_EQ(five[0], 1);
    EXPECT_EQ(five[1], 1);
}

} // namespace
