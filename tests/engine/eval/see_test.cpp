// Exchange evaluation on capture sequences whose values follow from the
// least-valuable-attacker rule.
#include <gtest/gtest.h>

#include "engine/board/board.h"
#include "engine/board/see.h"
#include "engine/eval/eval.h"
#include "eval_support.h"

namespace {

int sq(const char* name) { return (8 - (name[1] - '0')) * 8 + (name[0] - 'a'); }

}  // namespace

TEST(See, CaptureSequences)
{
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        int value;
    } cases[] = {
        // Undefended victim; a quiet move to a free square.
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", 100},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1", "a5", 0},
        // Pawn takes a knight defended by a pawn; knight takes a defended pawn.
        {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", 299},
        {"4k3/8/2p5/3p4/8/4N3/8/4K3 w - - 0 1", "e3", "d5", -299},
        // A rook battery: the rear rook joins once the front one has taken.
        {"4k3/4r3/8/4p3/8/8/4R3/4R1K1 w - - 0 1", "e2", "e5", 100},
        {"4k3/4r3/8/4p3/8/8/4R3/6K1 w - - 0 1", "e2", "e5", -535},
        // A queen behind a bishop on the diagonal.
        {"4k3/8/5p2/4p3/8/8/1Q6/B3K3 w - - 0 1", "a1", "e5", 100 - 402 + 100},
        // The king recaptures only when no enemy attacker is left.
        {"8/8/4k3/3p4/8/2N5/6B1/4K3 w - - 0 1", "c3", "d5", 100},
        {"8/8/4k3/3p4/8/2N5/8/4K3 w - - 0 1", "c3", "d5", -299},
        // Promotion: the new queen is counted, and it may be taken back.
        {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7", "a8", 635 + 1255 - 100},
        {"r2qk3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7", "a8", 635 - 100},
        // En passant: the target square is empty, so nothing is counted as won.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6", 0},
    };
    for (const Case& c : cases) {
        set_position(c.fen);
        const int promo = (sq(c.to) >> 3) == 0 && board[sq(c.from)] == 1 ? 5 : 0;
        EXPECT_EQ(see_capture(sq(c.from), sq(c.to), promo), c.value) << c.fen << " " << c.from << c.to;
    }
}

TEST(See, PromotingRecapturesAndBackRankCaptures)
{
    // A rook takes on b8; the knight retakes and the a7 pawn retakes with
    // promotion: the promoting order takes pawns after rooks.
    set_position("1r2k3/P2n4/8/8/8/8/8/1R2K3 w - - 0 1");
    EXPECT_EQ(see_full(sq("b1"), sq("b8"), 0), 635);
    // see_capture onto the last rank is see_full.
    EXPECT_EQ(see_capture(sq("b1"), sq("b8"), 0), see_full(sq("b1"), sq("b8"), 0));
}

TEST(See, PinnedMen)
{
    // The white knight on e4 is pinned by the rook on e8.
    set_position("4r1k1/8/3p4/8/4N3/8/8/4K3 w - - 0 1");
    fresh_evaluate();
    ASSERT_TRUE(pinned & (uint64_t(1) << sq("e4")));
    EXPECT_EQ(see_capture(sq("e4"), sq("d6"), 0), 100);
    EXPECT_EQ(see_pinned(sq("e4"), sq("d6"), 0, pinned, pinners), -1255);
    EXPECT_EQ(see_quiet(sq("e4"), sq("d6"), 0, pinned, pinners), -1255);
    // A pinned rook that takes its pinner along the line is scored normally.
    set_position("4r1k1/p7/8/8/4R3/8/P7/4K3 w - - 0 1");
    fresh_evaluate();
    ASSERT_TRUE(pinned & (uint64_t(1) << sq("e4")));
    EXPECT_EQ(see_quiet(sq("e4"), sq("e8"), 0, pinned, pinners), 635);
    // A pinned defender does not recapture in the pinned variants.
    set_position("4k3/4n3/8/3p4/8/2N5/8/4RK2 w - - 0 1");
    fresh_evaluate();
    ASSERT_TRUE(pinned & (uint64_t(1) << sq("e7")));
    EXPECT_EQ(see_capture(sq("c3"), sq("d5"), 0), -299);
    EXPECT_EQ(see_quiet(sq("c3"), sq("d5"), 0, pinned, pinners), 100);
}
