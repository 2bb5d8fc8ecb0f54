// The descriptor data table against what each row's name implies, and every
// side's entry count against the index range of its scheme.
#include <gtest/gtest.h>

#include <string>

#include "tablebase/descriptors.h"
#include "tablebase/index/enumeration.h"
#include "scheme_info.h"

namespace {

// The scheme a table belongs to, from its name: White's pieces as X, Y, Z
// (alike pieces repeat a letter) then its pawns as P, "K", and the same for
// Black in lower case. Kinds: the distinct pieces, White's then Black's.
std::string scheme_of(const std::string& name, int kinds[4])
{
    std::string scheme;
    int n = 0;
    size_t second = name.find('k', 1);
    for (int colour = 0; colour < 2; ++colour) {
        std::string men = colour == 0 ? name.substr(1, second - 1) : name.substr(second + 1);
        std::string distinct;
        scheme += 'K';
        for (char c : men) {
            if (c == 'p') continue;
            if (distinct.find(c) == std::string::npos) {
                distinct += c;
                kinds[n++] = std::string("  nbrq").find(c);
            }
            scheme += (colour == 0 ? "XYZ" : "xyz")[distinct.find(c)];
        }
        for (char c : men)
            if (c == 'p') scheme += colour == 0 ? 'P' : 'p';
    }
    return scheme;
}

bool pieces_in_order(const std::string& men)
{
    const std::string order = "qrbnp";
    for (size_t i = 1; i < men.size(); ++i)
        if (order.find(men[i - 1]) > order.find(men[i])) return false;
    return true;
}

TEST(Descriptors, RowsAgreeWithTheirNames)
{
    EXPECT_STREQ(tb_descriptors[0].name, "kk");
    EXPECT_EQ(tb_descriptors[0].flags, TB_SYMMETRIC);
    EXPECT_EQ(tb_descriptors[0].index_fn[0], nullptr);
    int symmetric = 0, two_byte = 0, split = 0;
    for (int id = 1; id < tb_table_count; ++id) {
        const TbDescriptor& d = tb_descriptors[id];
        std::string name = d.name;
        SCOPED_TRACE(name);
        EXPECT_EQ(d.id, id);
        ASSERT_EQ(name[0], 'k');
        size_t second = name.find('k', 1);
        ASSERT_NE(second, std::string::npos);
        EXPECT_TRUE(pieces_in_order(name.substr(1, second - 1)));
        EXPECT_TRUE(pieces_in_order(name.substr(second + 1)));
        EXPECT_EQ(static_cast<int>(name.size()), tb_men(id));

        int kinds[4] = {};
        EXPECT_EQ(scheme_of(name, kinds), tb_schemes[id].scheme);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(kinds[i], tb_schemes[id].kinds[i]) << i;

        // A symmetric table has the same men on both sides and one count;
        // kpkp is the one such material kept as two files.
        bool same_men = name.substr(1, second - 1) == name.substr(second + 1);
        EXPECT_EQ((d.flags & TB_SYMMETRIC) != 0, same_men && name != "kpkp");
        if (d.flags & TB_SYMMETRIC) {
            EXPECT_EQ(d.entries[0], d.entries[1]);
        }
        if (d.flags & (TB_TWO_BYTE | TB_SPLIT)) {
            EXPECT_EQ(tb_men(id), 6);
        }
        symmetric += (d.flags & TB_SYMMETRIC) != 0;
        two_byte += (d.flags & TB_TWO_BYTE) != 0;
        split += (d.flags & TB_SPLIT) != 0;
    }
    EXPECT_EQ(symmetric, 19);
    EXPECT_EQ(two_byte, 66);
    EXPECT_EQ(split, 153);
}

TEST(Descriptors, Extents)
{
    auto id = [](const char* name) {
        for (int i = 1; i < tb_table_count; ++i)
            if (std::string(name) == tb_descriptors[i].name) return i;
        return 0;
    };
    const TbDescriptor& kbnknp = tb_descriptors[id("kbnknp")];
    EXPECT_EQ(kbnknp.id, 211);
    EXPECT_EQ(tb_extent_count(kbnknp, 0), 16);
    EXPECT_EQ(tb_extent_count(tb_descriptors[id("krbknp")], 0), 17);
    EXPECT_EQ(tb_extent_count(tb_descriptors[id("kpk")], 0), 1);
    EXPECT_EQ(tb_extent_count(tb_descriptors[id("kbnkbn")], 0), 1); // unsplit, above 4 GB
    int most = 0;
    for (int i = 1; i < tb_table_count; ++i)
        for (int side = 0; side < 2; ++side) most = std::max(most, tb_extent_count(tb_descriptors[i], side));
    EXPECT_EQ(most, 17);

    // One-byte extents hold 2^31 entries, two-byte extents 2^30.
    uint64_t in_extent = 0;
    const TbDescriptor& one_byte = tb_descriptors[id("kqbnkq")];
    EXPECT_EQ(one_byte.flags, TB_SPLIT);
    EXPECT_EQ(tb_extent_of(one_byte, (uint64_t(1) << 31) + 5, &in_extent), 1);
    EXPECT_EQ(in_extent, 5u);
    EXPECT_EQ(tb_extent_of(kbnknp, (uint64_t(3) << 30) + 7, &in_extent), 3);
    EXPECT_EQ(in_extent, 7u);
    EXPECT_EQ(tb_extent_of(tb_descriptors[id("kbnkbn")], 5000000000ull, &in_extent), 0);
    EXPECT_EQ(in_extent, 5000000000ull);

    EXPECT_EQ(tb_men(35), 4);
    EXPECT_EQ(tb_men(36), 5);
    EXPECT_EQ(tb_men(145), 5);
    EXPECT_EQ(tb_men(146), 6);
}

// Every side's count lies within the range of its scheme's index formula; it
// may end short of it where the last indices belong to no legal position.
TEST(Descriptors, EntriesWithinSchemeRange)
{
    init_enumerations();
    int checked = 0;
    for (int id = 1; id < tb_table_count; ++id)
        for (int side = 0; side < 2; ++side) {
            const TbDescriptor& d = tb_descriptors[id];
            auto range = tb_schemes[id].range[side];
            ASSERT_NE(d.index_fn[side], nullptr) << d.name;
            ASSERT_NE(range, nullptr) << d.name;
            EXPECT_LE(d.entries[side], range()) << d.name << " side " << side;
            ++checked;
        }
    EXPECT_EQ(checked, 880);
}

} // namespace
