// The weighing of each king's attack against its defence and shelter: attack
// indexes, king danger, kings on opposite wings, the king-zone test and the
// "kingsafety" percentage, on attack points set by hand.
#include <gtest/gtest.h>

#include <climits>
#include <utility>

#include "engine/board/board.h"
#include "engine/control/settings.h"
#include "engine/eval/eval.h"
#include "eval_support.h"

namespace {

const char* const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// One side's points going into the weighing: its attack points against the
// other king, the defence of its own king, its attackers, its king's
// shelter and its king safety so far.
struct Points {
    int attack, defence, attackers, shelter, safety;
};

// The weighing after the full evaluation of fen, with the points replaced;
// `wings` forces the opposite-wings flag on or off.
int weigh(const char* fen, Points w, Points b, bool wings = false)
{
    set_position(fen);
    fresh_evaluate();
    white_king_attack = w.attack;
    white_king_defence = w.defence;
    white_attacker_count = w.attackers;
    pawn_entry_ptr->shelter_white = int16_t(w.shelter);
    white_king_safety = w.safety;
    black_king_attack = b.attack;
    black_king_defence = b.defence;
    black_attacker_count = b.attackers;
    pawn_entry_ptr->shelter_black = int16_t(b.shelter);
    black_king_safety = b.safety;
    pawn_entry_ptr->shelter_flags = uint8_t((pawn_entry_ptr->shelter_flags & ~1) | (wings ? 1 : 0));
    return eval_king_safety();
}

// Settings restored whatever a test does.
class KingSafety : public ::testing::Test {
protected:
    void TearDown() override
    {
        kingattackthreshold = -50;
        kingsafety = 100;
        pawnshield = 100;
    }
};

}  // namespace

// Black's attack points a against White's defence d with n attackers give the
// index (a - d + 8, at least 0, divided by 5 - n below four attackers), and
// White's king pays (64 - shelter) * king_danger[index] / 64.
TEST_F(KingSafety, AttackIndexAndKingDanger)
{
    kingattackthreshold = INT_MIN / 2;  // no king-zone test here
    struct Case {
        int attack, attackers, defence, shelter;
        int index, safety;
    } cases[] = {
        {40, 4, 10, 0, 38, -135},
        {40, 4, 10, 32, 38, -67},            // 32 * 135 / 64 = 67.5
        {40, 4, 10, 64, 38, 0},
        {40, 4, 10, -35, 38, -208},          // 99 * 135 / 64 = 208.8
        {20, 4, 10, 0, 18, -68},
        {26, 4, 10, 0, 24, -123},
        {200, 4, 0, 0, 208, -135},           // past the table: its last entry
        {20, 3, 10, 0, 9, -1},               // 18 / 2
        {20, 2, 10, 0, 6, 6},                // 18 / 3: a negative entry
        {20, 2, 10, 16, 6, 4},               // 48 * -6 / 64 = -4.5
        {20, 1, 10, 0, 4, 11},               // 18 / 4
        {20, 0, 10, 0, 3, 12},               // 18 / 5
        {0, 4, 20, 0, 0, 16},                // -12 counts as 0
    };
    // The other king: index 8 / 5 = 1 against a shelter of 64 costs 0.
    for (const Case& c : cases) {
        // White's king under attack.
        EXPECT_EQ(weigh(start, {0, c.defence, 0, c.shelter, 0}, {c.attack, 0, c.attackers, 64, 0}), c.safety)
            << c.attack << " " << c.attackers << " " << c.defence << " " << c.shelter;
        EXPECT_EQ(black_attack_index, c.index);
        EXPECT_EQ(white_king_safety, c.safety);
        // Black's king under the same attack.
        EXPECT_EQ(weigh(start, {c.attack, 0, c.attackers, 64, 0}, {0, c.defence, 0, c.shelter, 0}), -c.safety);
        EXPECT_EQ(white_attack_index, c.index);
        EXPECT_EQ(black_king_safety, c.safety);
    }
}

TEST_F(KingSafety, LastClassAndThePercentage)
{
    kingattackthreshold = INT_MIN / 2;
    const Points attack{40, 0, 4, 64, 0}, shelterless{0, 10, 0, 0, 0};
    // Black without pieces: White's king is safe whatever the index.
    weigh("4k3/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", shelterless, attack);
    EXPECT_EQ(white_king_safety, 0);
    // A lone black queen: a quarter of -135.
    weigh("3qk3/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", shelterless, attack);
    EXPECT_EQ(white_king_safety, -33);
    // Two rooks, bishop and knight are class 2: the danger counts whole.
    weigh("r1b1k1nr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", shelterless, attack);
    EXPECT_EQ(white_king_safety, -135);
    kingsafety = 50;
    EXPECT_EQ(weigh(start, shelterless, attack), -67);
    kingsafety = 0;
    EXPECT_EQ(weigh(start, shelterless, attack), 0);
}

// The weaker king's safety falls once more by its deficit, 50 at most, halved
// when the stronger side is in class 2 or 3.
TEST_F(KingSafety, KingsOnOppositeWings)
{
    kingattackthreshold = INT_MIN / 2;
    // Index 8 with four attackers: king_danger 0, so only the safety so far counts.
    auto sides = [](int white, int black, const char* fen, bool wings) {
        weigh(fen, {0, 0, 4, 64, white}, {0, 0, 4, 64, black}, wings);
        return std::make_pair(white_king_safety, black_king_safety);
    };
    const char* white_class2 = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R2QK2R w KQkq - 0 1";
    const char* black_class2 = "r2qk2r/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* white_class1 = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK2R w KQkq - 0 1";
    // Black without pieces (class 3): White's safety is 0 and the wings rule,
    // which wants both sides below the last class, leaves Black's alone.
    const char* black_bare = "4k3/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1";
    EXPECT_EQ(sides(-30, -70, start, true), std::make_pair(-30, -110));
    EXPECT_EQ(sides(-70, -30, start, true), std::make_pair(-110, -30));
    EXPECT_EQ(sides(-10, -200, start, true), std::make_pair(-10, -250));
    EXPECT_EQ(sides(-40, -40, start, true), std::make_pair(-40, -40));
    EXPECT_EQ(sides(-30, -70, white_class2, true), std::make_pair(-30, -90));
    EXPECT_EQ(sides(-70, -30, white_class2, true), std::make_pair(-110, -30));
    EXPECT_EQ(sides(-70, -30, black_class2, true), std::make_pair(-90, -30));
    EXPECT_EQ(sides(-30, -70, white_class1, true), std::make_pair(-30, -110));
    EXPECT_EQ(sides(-30, -70, black_bare, true), std::make_pair(0, -70));
    EXPECT_EQ(sides(-30, -70, start, false), std::make_pair(-30, -70));
}

// Below the threshold (-50) the safety is pulled toward it by the share the
// contested squares next to the king leave: 1/4 with none, 1/2 with one square
// that Black holds with more men, unchanged with two.
TEST_F(KingSafety, KingZoneTest)
{
    const Points none{0, 0, 4, 64, 0};
    auto white_after = [&](const char* fen, int safety) {
        weigh(fen, {0, 0, 0, 64, safety}, none);
        return white_king_safety;
    };
    EXPECT_EQ(white_after(start, -80), -57);
    EXPECT_EQ(white_after(start, -200), -87);
    EXPECT_EQ(white_after(start, -50), -50);
    kingattackthreshold = -100;
    EXPECT_EQ(white_after(start, -180), -120);
    kingattackthreshold = -50;
    // Doubled black rooks on rank 1 hold g1 two to one against the king.
    EXPECT_EQ(white_after("k7/8/q7/3p4/3P4/8/8/rr5K w - - 0 1", -80), -65);
    // And on rank 2 g2 and h2 as well: four points, no change.
    EXPECT_EQ(white_after("k7/8/q7/3p4/3P4/8/rr6/rr5K w - - 0 1", -80), -80);
}

// A raised "pawnshield" makes a worse shelter cost more against a strong
// attack, and never pays a larger bonus against a weak one.
TEST_F(KingSafety, RaisedPawnshieldNeverRewardsAWorseShelter)
{
    kingattackthreshold = INT_MIN / 2;
    // A shelter of -160 as the pawn entry stores it at each setting.
    const Points weak{0, 0, 4, 64, 0}, strong{40, 0, 4, 64, 0};
    for (int percent : {100, 200, 1000}) {
        pawnshield = percent;
        const int stored = -160 * percent / 100;
        // Index 0: king_danger -16, as at the default: 224 * 16 / 64.
        weigh(start, {0, 20, 0, stored, 0}, weak);
        EXPECT_EQ(white_king_safety, 56) << percent;
        // Index 38: the full stored shelter counts.
        weigh(start, {0, 10, 0, stored, 0}, strong);
        EXPECT_EQ(white_king_safety, -(64 - stored) * 135 / 64) << percent;
    }
    // Through the whole evaluation: a king whose pawn cover is gone.
    const char* fen = "r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/2N2N2/PPPP4/R1BQ1RK1 w - - 0 1";
    pawnshield = 100;
    set_position(fen);
    fresh_evaluate();
    const int at_default = white_king_safety;
    for (int percent : {200, 1000}) {
        pawnshield = percent;
        set_position(fen);
        fresh_evaluate();
        EXPECT_LE(white_king_safety, at_default) << percent;
    }
}
