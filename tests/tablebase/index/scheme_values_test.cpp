// Index values of the five- and six-man schemes for positions worked out by
// hand from the layout of the tables.
#include <gtest/gtest.h>

#include <string>

#include "tablebase/index/enumeration.h"
#include "tb_positions.h"

namespace {

struct Case {
    const char* table;
    int side;
    const char* white;
    const char* black;
    const char* ep;
    uint64_t index;
};

uint64_t index_of(const Case& c)
{
    auto w = tbtest::men(c.white), b = tbtest::men(c.black);
    uint32_t ep = std::string(c.ep) == "-" ? 127u : static_cast<uint32_t>(tbtest::square(c.ep));
    TbIndexFunction fn = tbtest::index_fn(c.table, c.side);
    return fn ? fn(w.slots, b.slots, ep, 0) : ~uint64_t(0);
}

void expect_cases(const Case* cases, size_t n)
{
    init_enumerations();
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(index_of(c), c.index) << c.table << (c.side ? " b: " : " w: ") << c.white << " / " << c.black
                                        << " ep " << c.ep;
    }
}

// Five-man schemes. The layouts give no worked positions for these; the
// values were computed independently from the same layouts.
const Case five_men[] = {
    {"knppk", 0, "Kb1 Nc3 Pf2 Pg2", "Kg8", "-", 6743227},
    {"knppk", 1, "Kb1 Nc3 Pf2 Pg2", "Kg8", "-", 7648398},
    {"krbnk", 0, "Kb2 Ra1 Bc1 Nd2", "Kg7", "-", 45701046},
    {"krbnk", 1, "Kb2 Ra1 Bc1 Nd2", "Kg7", "-", 53326131},
    {"kbnkn", 0, "Kc2 Bf4 Nb1", "Kf8 Nc7", "-", 58040327},
    {"kbnkn", 1, "Kc2 Bf4 Nb1", "Kf8 Nc7", "-", 28590238},
    {"krpkr", 0, "Ke1 Ra1 Pe4", "Ke8 Rh8", "-", 36801833},
    {"krpkr", 1, "Ke1 Ra1 Pe4", "Ke8 Rh8", "-", 295260787},
    {"kbnkp", 0, "Kc3 Bf1 Ng1", "Ke8 Ph7", "-", 99813071},
    {"kbnkp", 1, "Kc3 Bf1 Ng1", "Ke8 Ph7", "-", 36040141},
    {"krpkp", 0, "Kg1 Rb1 Pd5", "Ka8 Pe5", "e6", 224738147},
    {"krpkp", 0, "Kg1 Rb1 Pd5", "Ka8 Pe5", "-", 14734480},
    {"krpkp", 1, "Kh1 Rb1 Pc4", "Ke7 Pd4", "c3", 231524365},
    {"krpkp", 1, "Kh1 Rb1 Pc4", "Ke7 Pd4", "-", 57457755},
    {"kppkp", 0, "Kg1 Pd5 Pf5", "Ka8 Pe5", "e6", 83179311},
    {"kppkp", 0, "Kg1 Pd5 Pf5", "Ka8 Pe5", "-", 5541462},
    {"kppkp", 1, "Kh1 Pc4 Pg2", "Ke7 Pd4", "c3", 89213281},
    {"kppkp", 1, "Kh1 Pc4 Pg2", "Ke7 Pd4", "-", 22025566},
};

TEST(SchemeValues, FiveMen) { expect_cases(five_men, std::size(five_men)); }

TEST(SchemeValues, BareKingCountsAreRadixProducts)
{
    init_enumerations();
    EXPECT_EQ(tb_enum3_total[tbp][tbp][tbp], 28388716u);
    EXPECT_EQ(uint64_t(tb_enum2_total[tbp][tbp]) * 60, 114742320u);
    EXPECT_EQ(uint64_t(tb_enum1_total[tbp]) * 1830, 153741960u);
}

} // namespace
