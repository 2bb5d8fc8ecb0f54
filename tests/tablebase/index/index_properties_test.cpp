// Properties every index function keeps, checked on random legal positions
// (fixed seed) of every table, both sides to move: the index lies in
// its side's range, symmetric images and reordered alike men share it,
// en-passant positions come after all others, and a symmetric table's Black
// side reads the White side with the colours exchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "tablebase/descriptors.h"
#include "tablebase/index/enumeration.h"
#include "scheme_info.h"
#include "tb_positions.h"

namespace {

using tbtest::Man;
using tbtest::Position;

std::string describe(const std::vector<Man>& kinds, const Position& p)
{
    std::ostringstream out;
    for (size_t i = 0; i < kinds.size(); ++i)
        out << (kinds[i].colour ? "b" : "w") << "PNBRQK"[kinds[i].type] << char('a' + (p.sq[i] & 7))
            << char('1' + (p.sq[i] >> 3)) << ' ';
    out << (p.side ? "btm" : "wtm");
    if (p.ep != 127) out << " ep " << char('a' + (p.ep & 7)) << char('1' + (p.ep >> 3));
    return out.str();
}

Position mapped(const Position& p, int symmetry)
{
    Position q = p;
    for (int& s : q.sq) s = tbtest::transform(symmetry, s);
    if (q.ep != 127) q.ep = static_cast<uint32_t>(tbtest::transform(symmetry, static_cast<int>(q.ep)));
    return q;
}

// Alike men in the opposite slot order.
Position reordered(const std::vector<Man>& kinds, const Position& p)
{
    Position q = p;
    for (size_t i = 0; i < kinds.size();) {
        size_t j = i + 1;
        while (j < kinds.size() && kinds[j].colour == kinds[i].colour && kinds[j].type == kinds[i].type) ++j;
        std::reverse(q.sq.begin() + static_cast<long>(i), q.sq.begin() + static_cast<long>(j));
        i = j;
    }
    return q;
}

bool kings_on_one_long_diagonal(const std::vector<Man>& kinds, const Position& p)
{
    int k[2], n = 0;
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i].type == 5) k[n++] = p.sq[i];
    auto main_diag = [](int s) { return (s & 7) == (s >> 3); };
    auto anti_diag = [](int s) { return (s & 7) + (s >> 3) == 7; };
    return (main_diag(k[0]) && main_diag(k[1])) || (anti_diag(k[0]) && anti_diag(k[1]));
}

// The colours exchanged: Black's men become the first array.
uint64_t exchanged_white_index(TbIndexFunction w, const std::vector<Man>& kinds, const Position& p, int32_t invert)
{
    tbtest::Men white, black;
    tbtest::fill_slots(kinds, p, white, black);
    return w(black.slots, white.slots, p.ep, invert);
}

void check_side(int id, int side, int samples, int ep_samples)
{
    const TbDescriptor& d = tb_descriptors[id];
    TbIndexFunction fn = d.index_fn[side];
    ASSERT_NE(fn, nullptr) << d.name;
    auto kinds = tbtest::table_men(d.name);
    uint64_t entries = d.entries[side];
    auto ep_start_fn = tb_schemes[id].ep_start[side];
    uint64_t ep_start = ep_start_fn ? ep_start_fn() : entries;
    bool pawns = std::any_of(kinds.begin(), kinds.end(), [](const Man& m) { return m.type == 0; });
    bool ep_possible = std::any_of(kinds.begin(), kinds.end(), [](const Man& m) { return m.type == 0 && m.colour == 0; }) &&
                       std::any_of(kinds.begin(), kinds.end(), [](const Man& m) { return m.type == 0 && m.colour == 1; });
    EXPECT_EQ(ep_start_fn != nullptr, ep_possible) << d.name;
    bool symmetric = (d.flags & TB_SYMMETRIC) && side == 1;

    tbtest::Random rng{0x9E3779B97F4A7C15ull ^ (uint64_t(id) << 1 | uint64_t(side))};
    for (int n = 0; n < samples + (ep_possible ? ep_samples : 0); ++n) {
        bool with_ep = n >= samples;
        Position p = tbtest::random_legal(kinds, side, rng, with_ep);
        SCOPED_TRACE(std::string(d.name) + " " + describe(kinds, p));
        uint64_t index = tbtest::index_of(fn, kinds, p);
        EXPECT_LT(index, entries);
        if (with_ep) {
            EXPECT_GE(index, ep_start);
        } else {
            EXPECT_LT(index, ep_start);
        }

        EXPECT_EQ(tbtest::index_of(fn, kinds, mapped(p, 1)), index) << "left-right mirror";
        EXPECT_EQ(tbtest::index_of(fn, kinds, reordered(kinds, p)), index) << "alike men reordered";
        // Turned upside down and read with invert 1 (pawnless tables ignore invert).
        EXPECT_EQ(tbtest::index_of(fn, kinds, pawns ? mapped(p, 2) : p, 1), index) << "turned";
        if (!pawns && !kings_on_one_long_diagonal(kinds, p)) {
            for (int sym = 2; sym < 8; ++sym)
                EXPECT_EQ(tbtest::index_of(fn, kinds, mapped(p, sym)), index) << "symmetry " << sym;
        }
        if (!ep_possible) {
            Position q = p;
            q.ep = static_cast<uint32_t>(rng.next() % 64);
            EXPECT_EQ(tbtest::index_of(fn, kinds, q), index) << "en passant ignored";
        }
        if (symmetric) {
            EXPECT_EQ(exchanged_white_index(d.index_fn[0], kinds, p, pawns ? 1 : 0), index) << "colours exchanged";
        }
    }
}

class IndexProperties : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { init_enumerations(); }
};

TEST_P(IndexProperties, RandomLegalPositions)
{
    int men = GetParam();
    for (int id = 1; id < tb_table_count; ++id)
        if (tb_men(id) == men)
            for (int side = 0; side < 2; ++side) check_side(id, side, men == 6 ? 12 : 40, men == 6 ? 6 : 12);
}

INSTANTIATE_TEST_SUITE_P(Men, IndexProperties, ::testing::Values(3, 4, 5, 6));

// The probe passes squares of the board as they are, legal or not (adjacent
// kings after a bad setup, pawns on the first rank). Whatever the arrays hold,
// no function may read outside its tables; the sanitizer build checks this.
// The index of an illegal position may lie past the table (the probe refuses
// it by the entry count); that of every legal one lies inside.
TEST(IndexInput, AnyArraysStayInsideTheTables)
{
    init_enumerations();
    tbtest::Random rng{12345};
    int legal_inputs = 0;
    for (int id = 1; id < tb_table_count; ++id)
        for (int side = 0; side < 2; ++side) {
            TbIndexFunction fn = tb_descriptors[id].index_fn[side];
            const uint64_t entries = tb_descriptors[id].entries[side];
            const auto kinds = tbtest::table_men(tb_descriptors[id].name);
            for (int n = 0; n < 200; ++n) {
                uint32_t white[16], black[16];
                // Mostly board squares, sometimes anything at all.
                for (int i = 0; i < 16; ++i) {
                    white[i] = static_cast<uint32_t>(n % 4 ? rng.next() % 64 : rng.next());
                    black[i] = static_cast<uint32_t>(n % 4 ? rng.next() % 64 : rng.next());
                }
                if (n % 8 == 1) black[15] = white[15] + 1; // kings side by side
                if (n % 8 == 2) black[15] = white[15];
                uint32_t ep = n % 3 ? 127u : static_cast<uint32_t>(rng.next() % 128);
                const int32_t invert = n & 1;
                const uint64_t index = fn(white, black, ep, invert);

                // The position the arrays hold, when it is one and is read
                // the right way up.
                tbtest::Position p;
                p.side = side;
                p.ep = ep;
                int taken[2][5] = {};
                bool on_board = true;
                for (const tbtest::Man& m : kinds) {
                    const uint32_t* a = m.colour ? black : white;
                    const uint32_t sq = m.type == 5 ? a[15] : a[3 * m.type + taken[m.colour][m.type]++];
                    on_board = on_board && sq < 64;
                    p.sq.push_back(static_cast<int>(sq & 63));
                }
                if (!invert && on_board && tbtest::legal(kinds, p)) {
                    legal_inputs++;
                    ASSERT_LT(index, entries) << tb_descriptors[id].name << " side " << side << " input " << n;
                }
            }
        }
    EXPECT_GT(legal_inputs, 5000);
}

} // namespace
