// Piece terms on positions where only a few of their rules fire.
#include <gtest/gtest.h>

#include "engine/board/board.h"
#include "engine/eval/eval.h"
#include "eval_support.h"

namespace {

int white_rooks_of(const char* fen)
{
    set_position(fen);
    fresh_evaluate();
    return eval_white_rooks();
}

}  // namespace

TEST(Rooks, OpenFilesDoublingAndTheSeventh)
{
    // Black has no pieces, so the square tables are flat and only the file
    // terms count: the one open file is worth 35 ...
    EXPECT_EQ(white_rooks_of("6k1/ppp1pppp/8/8/8/8/PPP1PPPP/3R2K1 w - - 0 1"), 35);
    // ... and the rear of two doubled rooks 13 more.
    EXPECT_EQ(white_rooks_of("6k1/ppp1pppp/8/8/8/8/PPPRPPPP/3R2K1 w - - 0 1"), 35 + 35 + 13);
    // A rook on the seventh with the king on the eighth: two open files (25),
    // +20 for the seventh, and two pawns attacked on the rank (+3).
    EXPECT_EQ(white_rooks_of("6k1/ppp1Rppp/8/8/8/8/PPP2PPP/6K1 w - - 0 1"), 25 + 20 + 3);
}
