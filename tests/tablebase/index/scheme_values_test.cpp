// Index values of the five- and six-man schemes for positions worked out by
// hand from the layout of the tables.
#include <gtest/gtest.h>

#include <iterator>

#include "tablebase/index/enumeration.h"
#include "tb_positions.h"

namespace {

using Case = tbtest::WorkedCase;

// Looks up each case's index function by table name and side, builds the position from the case's
// strings and compares the computed index. The enumeration tables are initialised first, as in
// every test here that computes an index.
void expect_cases(const Case* cases, size_t n)
{
    init_enumerations();
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        // A failing case is reported with its table, side, men and en-passant square, so it can be
        // found in the arrays below.
        EXPECT_EQ(tbtest::index_of(tbtest::index_fn(c.table, c.side), c), c.index)
            << c.table << (c.side ? " b: " : " w: ") << c.white << " / " << c.black << " ep " << c.ep;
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

// Each table with a pawn on both sides has an en-passant case beside the same men without it. The
// en-passant index is the larger one, for example krpkp White 224738147 against 14734480.
TEST(SchemeValues, FiveMen) { expect_cases(five_men, std::size(five_men)); }

// Six-man schemes: positions whose indexes the layouts work out in full.
const Case six_men[] = {
    // Two pieces against two pieces.
    {"kppkpp", 0, "Ke1 Pa2 Pb2", "Ke8 Pa7 Pb7", "-", 243104939},
    {"kppkpp", 1, "Ke1 Pa2 Pb2", "Ke8 Pa7 Pb7", "-", 243104939},
    {"kppkpp", 0, "Ke1 Pd5 Pg2", "Ke8 Pe5 Pa7", "e6", 1875996126},
    {"kppkpp", 0, "Ke1 Pd5 Pf5", "Ke8 Pe5 Pa7", "e6", 1875996482},
    {"knpkpp", 0, "Ke1 Nb1 Pe5", "Ke8 Pd5 Ph7", "d6", 5033112269},
    {"knpkpp", 1, "Ke1 Nb1 Pe4", "Ke8 Pd4 Ph7", "e3", 4964789793},
    {"knpkpp", 1, "Ke1 Nb1 Pe4", "Ke8 Pd4 Ph7", "-", 638426202},
    {"kbpknp", 0, "Ke1 Bc1 Pe5", "Ke8 Nb8 Pd5", "d6", 13368659350},
    {"kbpknp", 1, "Ke1 Bc1 Pe4", "Ke8 Nb8 Pd4", "e3", 12970065398},
    {"knnkpp", 0, "Kc1 Nb1 Ng1", "Kh8 Pa7 Pb7", "-", 311560100},
    {"knnkpp", 0, "Kc1 Nb1 Ng1", "Kh8 Pa7 Pb7", "a6", 311560100},
    {"kbnkpp", 1, "Kc1 Bf1 Ng1", "Kh8 Pa7 Pb7", "-", 207274140},
    {"kbbknp", 0, "Kc1 Bc4 Bf1", "Kh8 Nb8 Pa7", "-", 845807533},
    {"kbpknn", 0, "Kd1 Bc1 Pe2", "Kd8 Nb8 Ng8", "-", 1093052817},
    {"kbpknn", 1, "Kd1 Bc1 Pe2", "Kd8 Nb8 Ng8", "-", 7899991678},
    {"kbnknp", 0, "Kc3 Bf1 Ng1", "Ke8 Nb8 Ph7", "-", 5888971242},
    {"kbnknp", 1, "Kc3 Bf1 Ng1", "Ke8 Nb8 Ph7", "-", 1975366080},
    {"kqrkqp", 0, "Kg2 Qd1 Ra1", "Kb7 Qh8 Pc5", "-", 3088456354},
    {"kqrkqp", 1, "Kg2 Qd1 Ra1", "Kb7 Qh8 Pc5", "-", 3004854662},
    // Three men against a pawn.
    {"kpppkp", 0, "Ke1 Pa2 Pb2 Pc2", "Ke8 Ph7", "-", 154390132},
    {"kpppkp", 1, "Ke1 Pa2 Pb2 Pc2", "Ke8 Ph7", "-", 169998115},
    {"kpppkp", 0, "Kg1 Pa2 Pd5 Pf5", "Ka8 Pe5", "e6", 1174330885},
    {"kpppkp", 1, "Kh1 Pc4 Pg2 Ph2", "Ke7 Pd4", "c3", 1344272919},
    {"knppkp", 0, "Kb1 Nc3 Pf2 Pg2", "Kg8 Pa7", "-", 310188480},
    {"knppkp", 1, "Kb1 Nc3 Pf2 Pg2", "Kg8 Pa7", "-", 339259961},
    {"knppkp", 0, "Kb1 Nc3 Pb5 Pg2", "Kg8 Pa5", "a6", 4737391926},
    {"knppkp", 1, "Kh8 Nc3 Pb4 Pg2", "Kf8 Pa4", "b3", 5269660196},
    {"knnpkp", 0, "Kd1 Nb1 Ng1 Pe2", "Ke8 Pd7", "-", 782361572},
    {"knnpkp", 1, "Kd1 Nb1 Ng1 Pe2", "Ke8 Pd7", "-", 876323980},
    {"kbnpkp", 0, "Kb1 Bc1 Nd1 Pd5", "Kh8 Pe5", "-", 840292394},
    {"kbnpkp", 0, "Kb1 Bc1 Nd1 Pd5", "Kh8 Pe5", "e6", 12900051892},
    {"kbnpkp", 1, "Ka1 Bc1 Nd1 Pb4", "Kh8 Pa4", "b3", 13660342808},
    {"knnnkp", 0, "Ka1 Nb1 Nc1 Nd1", "Kh8 Ph7", "-", 81274703},
    {"knnnkp", 1, "Ka1 Nb1 Nc1 Nd1", "Kh8 Ph7", "-", 97281004},
    {"kqrbkp", 0, "Ke1 Qd1 Rh1 Bc1", "Ke8 Pe7", "-", 2096908075},
    {"kqrbkp", 1, "Ke1 Qd1 Rh1 Bc1", "Ke8 Pe7", "-", 2264573402},
    {"kbnnkp", 0, "Kc2 Bf4 Nb1 Ng1", "Kf8 Pc7", "-", 1785389994},
    {"kbnnkp", 1, "Kc2 Bf4 Nb1 Ng1", "Kf8 Pc7", "-", 816189496},
    {"kbbnkp", 0, "Kc2 Bc1 Bf1 Ng1", "Kf8 Pc7", "-", 1854288618},
    {"kbbnkp", 1, "Kc2 Bc1 Bf1 Ng1", "Kf8 Pc7", "-", 816145939},
    // Three men against a piece.
    {"knnnkn", 0, "Ka1 Nb1 Nc1 Nd1", "Kh8 Ng6", "-", 53787215},
    {"knnnkn", 1, "Ka1 Nb1 Nc1 Nd1", "Kh8 Ng6", "-", 65609769},
    {"kbnnkn", 0, "Kc2 Bf4 Nb1 Ng1", "Kf8 Nc7", "-", 1589803426},
    {"kbnnkn", 1, "Kc2 Bf4 Nb1 Ng1", "Kf8 Nc7", "-", 843412016},
    {"kbbnkn", 0, "Kc2 Bc1 Bf1 Ng1", "Kf8 Nc7", "-", 1651006132},
    {"kbbnkn", 1, "Kc2 Bc1 Bf1 Ng1", "Kf8 Nc7", "-", 843454374},
    {"krrnkb", 0, "Ke5 Ra1 Rh1 Ng2", "Kc6 Ba8", "-", 2532588577},
    {"krrnkb", 1, "Ke5 Ra1 Rh1 Ng2", "Kc6 Ba8", "-", 2310341684},
    {"kqrrkq", 0, "Kf6 Qb3 Ra7 Rh2", "Kc5 Qd1", "-", 2007499717},
    {"kqrrkq", 1, "Kf6 Qb3 Ra7 Rh2", "Kc5 Qd1", "-", 2458393594},
    {"krbnkn", 0, "Kb2 Ra1 Bc1 Nd2", "Kg7 Nf6", "-", 2696361755},
    {"krbnkn", 1, "Kb2 Ra1 Bc1 Nd2", "Kg7 Nf6", "-", 2866819372},
    {"knppkn", 0, "Kf3 Nb1 Pe4 Pa2", "Kc7 Nd8", "-", 2060347492},
    {"knppkn", 1, "Kf3 Nb1 Pe4 Pa2", "Kc7 Nd8", "-", 5621648758},
    {"kpppkn", 1, "Kh8 Pf7 Pg7 Ph7", "Kd8 Ng8", "-", 1777129407}, // the last entry of the side
    {"knnpkn", 0, "Kf3 Nb1 Ng1 Pe4", "Kc7 Nd8", "-", 2598981502},
    {"knnpkn", 1, "Kf3 Nb1 Ng1 Pe4", "Kc7 Nd8", "-", 7176571988},
    {"kbnpkn", 0, "Kf3 Bc1 Nb1 Pe4", "Kc7 Nd8", "-", 5488028189},
    {"kbnpkn", 1, "Kf3 Bc1 Nb1 Pe4", "Kc7 Nd8", "-", 14353148132},
};

// The first two kppkpp cases place each side as the colour image of the other and give the same
// index, 243104939, for both sides to move. The knnkpp case with a6 equals the one without it,
// because White has no pawn. kpppkn Black's 1777129407 is marked as that side's last entry, so its
// count is one more.
TEST(SchemeValues, SixMen) { expect_cases(six_men, std::size(six_men)); }

// Six-man schemes without worked positions in their layouts: values computed
// independently from the same layouts.
const Case six_men_second_reading[] = {
    {"krbkrn", 0, "Kb2 Rd1 Bc1", "Kg7 Re8 Nf6", "-", 2853611506},
    {"krbkrn", 1, "Kb2 Rd1 Bc1", "Kg7 Re8 Nf6", "-", 2745903480},
    {"knnknn", 0, "Kb2 Nc3 Nd4", "Kg7 Nf6 Ne7", "-", 654472878},
    {"knnknn", 1, "Kg7 Nf6 Ne7", "Kb2 Nc3 Nd4", "-", 654472878},
    {"krpkbn", 0, "Ke1 Ra1 Pe4", "Ke8 Bc8 Nb8", "-", 2171308499},
    {"krpkbn", 1, "Ke1 Ra1 Pe4", "Ke8 Bc8 Nb8", "-", 16658113991},
};

// For knnknn, the second case exchanges the colours of the first and moves Black. It gives the
// same 654472878, because a symmetric table's Black side reads the White side with the colours
// exchanged.
TEST(SchemeValues, SixMenSecondReading) { expect_cases(six_men_second_reading, std::size(six_men_second_reading)); }

TEST(SchemeValues, SixManTotals)
{
    // The expected totals are only valid once init_enumerations has filled the tables.
    init_enumerations();
    // Pawnless two-man totals of the mover's pair in the two-against-two tables.
    EXPECT_EQ(tb_enum2_pawnless_total[tbN][tbN], 735304u);
    EXPECT_EQ(tb_enum2_pawnless_total[tbR][tbR], 777639u);
    EXPECT_EQ(tb_enum2_pawnless_total[tbB][tbN], 1550621u);
    EXPECT_EQ(tb_enum2_pawnless_total[tbQ][tbR], 1500642u);
    EXPECT_EQ(tb_enum2_total[tbN][tbN], 2874826u);
    EXPECT_EQ(tb_enum3_pawnless_total[tbR][tbB][tbN], 90787360u);
    EXPECT_EQ(tb_enum3_pawnless_total[tbQ][tbR][tbB], 88558020u);
    EXPECT_EQ(tb_enum3_pawnless[tbN][tbN][tbN][32], 911647u);
    EXPECT_EQ(tb_enum3_pawnless[tbB][tbN][tbN][289], 26944832u);
    EXPECT_EQ(tb_enum3_pawnless[tbB][tbB][tbN][289], 27982452u);
    EXPECT_EQ(tb_enum3_pawnless[tbR][tbR][tbN][447], 42834660u);
    EXPECT_EQ(tb_enum3_pawnless[tbR][tbB][tbN][234], 45700920u);
    EXPECT_EQ(tb_enum1_pawnless[tbN][234], 13258u);
    // Where the en-passant parts begin.
    EXPECT_EQ(uint64_t(tb_enum2_total[tbP][tbP]) * 1035, 1869904485u);
    // 4648581 × 1081 = 5025116061. The same total is multiplied by 2773 further down.
    EXPECT_EQ(uint64_t(tb_enum2_total[tbN][tbP]) * 1081, 5025116061u);
    EXPECT_EQ(uint64_t(tb_enum1_total[tbN]) * 616, 63292768u);
    EXPECT_EQ(uint64_t(tb_enum2_total[tbN][tbP]) * 2773, 12890515113u);
}

TEST(SchemeValues, BareKingCountsAreRadixProducts)
{
    init_enumerations();
    // The three-pawn total for Black's men is checked directly, and the smaller totals are checked
    // through their products.
    EXPECT_EQ(tb_enum3_total[tbp][tbp][tbp], 28388716u);
    // For this to hold, the two-pawn total must be 1912372, since 1912372 × 60 = 114742320.
    EXPECT_EQ(uint64_t(tb_enum2_total[tbp][tbp]) * 60, 114742320u);
    // This requires a one-pawn total of 84012, since 84012 × 1830 = 153741960.
    EXPECT_EQ(uint64_t(tb_enum1_total[tbp]) * 1830, 153741960u);
}

} // namespace
