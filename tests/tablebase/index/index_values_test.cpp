// Index values worked out by hand from the layout of the tables, and the
// enumeration facts they rest on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tablebase/descriptors.h"
#include "tablebase/index/enumeration.h"
#include "tablebase/index/scheme.h"
#include "tablebase/index/tb_tables.h"
#include "tb_positions.h"

using tbtest::men;
using tbtest::square;

namespace {

class IndexValues : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_enumerations(); }
};

int sq(const char* name) { return square(name); }

TEST_F(IndexValues, KingPairs)
{
    EXPECT_EQ(tb_king_pairs_pawnless[sq("a1")][sq("c1")], 0);
    EXPECT_EQ(tb_king_pairs_pawnless[sq("a1")][sq("a8")], 4000);
    EXPECT_EQ(tb_king_pairs_pawnless[sq("d4")][sq("h8")], 461);
    EXPECT_EQ(tb_king_pairs_pawns[sq("a1")][sq("c1")], 0);
    EXPECT_EQ(tb_king_pairs_pawns[sq("h1")][sq("a8")], 4000);

    // First and last pair number of each square of the triangle.
    struct Range { const char* k1; int first, last; };
    const Range ranges[] = {{"a1", 0, 32},    {"b1", 33, 90},   {"c1", 91, 148},  {"d1", 149, 206},
                            {"b2", 207, 236}, {"c2", 237, 291}, {"d2", 292, 346}, {"c3", 347, 376},
                            {"d3", 377, 431}, {"d4", 432, 461}};
    for (const Range& r : ranges) {
        int lo = 4000, hi = -1;
        for (int k2 = 0; k2 < 64; ++k2) {
            int kp = tb_king_pairs_pawnless[sq(r.k1)][k2];
            if (kp == 4000) continue;
            lo = std::min(lo, kp);
            hi = std::max(hi, kp);
        }
        EXPECT_EQ(lo, r.first) << r.k1;
        EXPECT_EQ(hi, r.last) << r.k1;
    }

    // 3612 ordered placements of two kings that do not touch: half of them
    // with the first king on files a-d, 462 classes under all symmetries.
    int pawns = 0, pawnless = 0, max_pawns = -1, max_pawnless = -1;
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            if (tb_king_pairs_pawns[a][b] != 4000) ++pawns, max_pawns = std::max<int>(max_pawns, tb_king_pairs_pawns[a][b]);
            if (tb_king_pairs_pawnless[a][b] != 4000)
                ++pawnless, max_pawnless = std::max<int>(max_pawnless, tb_king_pairs_pawnless[a][b]);
        }
    EXPECT_EQ(pawns, 1806);
    EXPECT_EQ(max_pawns, 1805);
    EXPECT_EQ(pawnless, 462);
    EXPECT_EQ(max_pawnless, 461);
}

TEST_F(IndexValues, PawnlessFrameFlipsOnlyWhenNeeded)
{
    // First king on b2: a second king above the diagonal is reflected below it.
    tb_scheme::PawnlessFrame above(sq("b2"), sq("a3"));
    EXPECT_TRUE(above.flip);
    EXPECT_EQ(above.k2, static_cast<uint32_t>(sq("c1")));
    tb_scheme::PawnlessFrame below(sq("b2"), sq("c1"));
    EXPECT_FALSE(below.flip);
    // A first king outside the triangle is brought into it.
    tb_scheme::PawnlessFrame far(sq("g6"), sq("a1"));
    EXPECT_EQ(far.k1, static_cast<uint32_t>(sq("c2")));
    EXPECT_EQ(far.k2, static_cast<uint32_t>(sq("h8")));
}

TEST_F(IndexValues, Enumeration)
{
    EXPECT_EQ(tb_enum_sq_count[tbN][sq("h8")], 61);
    EXPECT_EQ(tb_enum_sq[tbN][64 * sq("h8") + sq("f7")], 255);
    EXPECT_EQ(tb_enum_sq[tbN][64 * sq("h8") + sq("g6")], 255);
    EXPECT_EQ(tb_enum_sq_count[tbP][sq("e6")], 45);
    EXPECT_EQ(tb_enum_sq[tbP][64 * sq("e6") + sq("d5")], 255);
    EXPECT_EQ(tb_enum_sq[tbP][64 * sq("e6") + sq("f5")], 255);
    EXPECT_EQ(tb_enum_sq[tbP][64 * sq("e6") + sq("e1")], 255);

    const uint32_t one[6] = {84012, 81664, 102748, 106500, 105684, 100212};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(tb_enum1_total[k], one[k]) << k;
    const uint32_t pawnless[6] = {0, 0, 26282, 27243, 27036, 25635};
    for (int k = tbN; k < 6; ++k) EXPECT_EQ(tb_enum1_pawnless_total[k], pawnless[k]) << k;
    EXPECT_EQ(tb_enum2_total[tbP][tbP], 1806671u);
    EXPECT_EQ(tb_enum2_total[tbN][tbP], 4648581u);
    EXPECT_EQ(tb_enum3_total[tbB][tbN][tbP], 274352986u);
    // The sentinel after the last pair holds the total.
    EXPECT_EQ(tb_enum2[tbN][tbP][1806], 4648581u);
}

using Case = tbtest::WorkedCase;

const Case cases[] = {
    {"kpk", 0, "Ke1 Pe2", "Ke8", "-", 10487},
    {"kpkp", 0, "Ke1 Pe5", "Ke8 Pd5", "d6", 3841424},
    {"kpkp", 0, "Ke1 Pe5", "Ke8 Pd5", "-", 494044},
    // Mirrored left to right or top to bottom the index stays; the image in
    // the diagonal differs, as no reflection is chosen when both kings stand
    // on the diagonal.
    {"knk", 1, "Ka1 Nb5", "Kc3", "-", 21545},
    {"knk", 1, "Kh1 Ng5", "Kf3", "-", 21545},
    {"knk", 1, "Ka8 Nb4", "Kc6", "-", 21545},
    {"knk", 1, "Ka1 Ne2", "Kc3", "-", 21525},
};

TEST_F(IndexValues, WorkedPositions)
{
    for (const Case& c : cases) {
        TbIndexFunction fn = tbtest::index_fn(c.table, c.side);
        ASSERT_NE(fn, nullptr) << c.table;
        EXPECT_EQ(tbtest::index_of(fn, c), c.index) << c.table << " " << c.side << " " << c.white << " / " << c.black;
    }
}

TEST_F(IndexValues, SymmetricTableReadsBlackToMoveAsColoursExchanged)
{
    auto w = men("Kc2 Bd3"), b = men("Kf7 Bg4");
    EXPECT_EQ(index_kbkb_b(w.slots, b.slots, 127, 0), index_kbkb_w(b.slots, w.slots, 127, 0));
}

} // namespace
