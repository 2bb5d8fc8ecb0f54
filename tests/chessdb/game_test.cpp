#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chessdb/Game.h"

namespace {

const bool libraryReady = (InitializePosition(), true);

const char* const startFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

void play(Game& game, std::initializer_list<const char*> moves)
{
    for (const char* m : moves)
        ASSERT_FALSE(game.PlayMove(m)) << m;
}

std::string san(const PlayedMove* pm)
{
    return pm ? pm->SAN() : "";
}

TEST(Game, VariationsAndMainLines)
{
    Game game;
    play(game, {"e4", "e5"});
    game.TakebackMove();
    play(game, {"d5"});
    GameNode* e4 = game.FirstNode();
    EXPECT_EQ(san(e4->NextMainMove()), "e5");
    EXPECT_EQ(san(e4->VariantMove(1)), "d5");
    EXPECT_EQ(e4->VariantMove(2), nullptr);
    GameNode* d5 = e4->NextVariantNode(1);

    // Playing an existing move steps onto its node.
    game.TakebackMove();
    play(game, {"e5"});
    EXPECT_EQ(game.CurrentNode(), e4->NextNode());
    game.TakebackMove();
    play(game, {"d5"});
    EXPECT_EQ(game.CurrentNode(), d5);

    // PlayMoveMain promotes the move; the old main line becomes the first variation.
    game.TakebackMove();
    EXPECT_FALSE(game.PlayMoveMain("d5"));
    EXPECT_EQ(san(e4->NextMainMove()), "d5");
    EXPECT_EQ(san(e4->VariantMove(1)), "e5");
    game.TakebackMove();
    EXPECT_FALSE(game.PlayMoveMain("c5"));
    EXPECT_EQ(san(e4->VariantMove(1)), "d5");
    EXPECT_EQ(san(e4->VariantMove(2)), "e5");
    EXPECT_EQ(game.NrMoves(), 1);

    // Truncating drops every alternative after the node.
    game.TakebackMove();
    EXPECT_FALSE(game.PlayMoveTruncate("e5"));
    EXPECT_EQ(e4->VariantMove(1), nullptr);
    EXPECT_TRUE(game.PlayMove("e2e4")); // not legal here
    EXPECT_TRUE(game.PlayMove("Qxh9"));
    EXPECT_TRUE(game.PlayMove(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(game.PlayMove(Move()));
}

TEST(Game, FirstMoveReplacesTheTree)
{
    Game game;
    play(game, {"e4", "e5", "Nf3"});
    game.TakebackAll();
    // The same first move walks on; another one starts a new tree.
    play(game, {"e4"});
    EXPECT_EQ(game.NrMoves(), 2);
    game.TakebackAll();
    play(game, {"d4"});
    EXPECT_EQ(game.NrMoves(), 0);
    game.TakebackAll();
    EXPECT_FALSE(game.PlayMoveTruncate("d4"));
    EXPECT_EQ(game.NrMoves(), 0);

    // A variation of the first move cannot be held: refused, and the
    // position stays with the tree.
    play(game, {"d5"});
    game.TakebackAll();
    EXPECT_TRUE(game.PlayMoveVariation("e4"));
    EXPECT_EQ(std::string(game.PosFEN()), startFEN);
    EXPECT_EQ(game.CurrentNode(), nullptr);
    EXPECT_FALSE(game.PlayMove());
    EXPECT_EQ(san(game.CurrentNode()->MainMove()), "d4");

    // Replaying a played move at the start needs the same first move.
    Game other;
    play(other, {"e4"});
    PlayedMove e4 = *other.FirstNode()->MainMove();
    game.TakebackAll();
    EXPECT_TRUE(game.PlayMove(e4));
    EXPECT_EQ(std::string(game.PosFEN()), startFEN);
    EXPECT_EQ(game.CurrentNode(), nullptr);
}

TEST(Game, CountsChecksumsAndEquality)
{
    Game empty;
    EXPECT_EQ(empty.NrMoves(), 0);
    EXPECT_EQ(empty.Checksum(), Position().Hash32());

    Game game;
    play(game, {"e4", "e5", "Nf3"});
    EXPECT_EQ(game.NrMoves(), 2);
    game.TakebackMove();
    // Checksum leaves the game where it stood.
    EXPECT_EQ(game.Checksum(), 0x8F823617u);
    EXPECT_EQ(san(game.CurrentNode()->MainMove()), "e5");
    EXPECT_FALSE(game.CalculateChecksum());
    EXPECT_EQ(san(game.CurrentNode()->MainMove()), "Nf3");

    // Variations and comments do not matter; a prefix does.
    Game annotated;
    play(annotated, {"e4", "e5"});
    annotated.AddComment("solid");
    annotated.TakebackMove();
    play(annotated, {"c5"});
    annotated.TakebackMove();
    play(annotated, {"e5", "Nf3"});
    EXPECT_TRUE(annotated == game);
    Game prefix;
    play(prefix, {"e4", "e5"});
    EXPECT_FALSE(prefix == game);
    EXPECT_FALSE(game == prefix);

    Game one;
    play(one, {"d4"});
    EXPECT_EQ(one.NrMoves(), 0);
}

TEST(Game, CommentsGlyphsTagsAndNew)
{
    Game game;
    EXPECT_TRUE(game.AddNag(1));
    EXPECT_FALSE(game.AddComment("before the first move"));
    EXPECT_STREQ(game.GameComment(), "before the first move");
    play(game, {"e4"});
    EXPECT_FALSE(game.AddNag(3));
    EXPECT_FALSE(game.AddComment("best by test"));
    GameNode* node = game.CurrentNode();
    EXPECT_EQ(node->NAG(), 3);
    EXPECT_STREQ(node->Comment(), "best by test");
    EXPECT_EQ(node->EvalDepth(), -1);
    node->PV("e5 Nf3");
    node->Evaluation(25);
    EXPECT_STREQ(node->PV(), "e5 Nf3");
    EXPECT_EQ(node->Evaluation(), 25);

    EXPECT_FALSE(game.AddTag(Tag(kTagWhite, "Quentaro")));
    EXPECT_STREQ(game.GetTag(kTagWhite)->TagStrValue(), "Quentaro");
    EXPECT_FALSE(game.New());
    EXPECT_EQ(game.GameComment(), nullptr);
    EXPECT_EQ(game.FirstNode(), nullptr);
    EXPECT_EQ(game.Tags().Size(), 7);
    EXPECT_STREQ(game.GetTag(kTagWhite)->TagStrValue(), "?");
}

TEST(Game, StartsOtherThanTheStandardOne)
{
    Game game;
    EXPECT_FALSE(game.NewNr(1));
    EXPECT_EQ(game.StartType(), Game::NumberedStart);
    EXPECT_EQ(std::string(game.PosFEN()),
              "bqnbnrkr/pppppppp/8/8/8/8/PPPPPPPP/BQNBNRKR w HFhf -");
    // Out-of-range numbers and refused texts leave the ordinary start.
    EXPECT_TRUE(game.NewNr(961));
    EXPECT_EQ(game.StartType(), Game::StandardStart);
    EXPECT_EQ(std::string(game.PosFEN()), startFEN);
    EXPECT_TRUE(game.NewFEN("rnbqkbnr/ppp!pppp"));
    EXPECT_EQ(std::string(game.PosFEN()), startFEN);

    EXPECT_FALSE(game.NewFEN("4k3/8/8/8/8/8/8/4K2R b K - 0 1"));
    EXPECT_TRUE(game.StartBlack());
    EXPECT_FALSE(game.NewSFEN("RNBQKBNR"));
    EXPECT_EQ(game.StartType(), Game::FENStart);
    EXPECT_STREQ(game.StartFEN(), startFEN);

    // A new start keeps the moves and tags but stands at the start.
    play(game, {"e4"});
    EXPECT_TRUE(game.SetStartingFEN("8/8"));
    EXPECT_FALSE(game.SetStartingFEN(startFEN));
    EXPECT_EQ(game.CurrentNode(), nullptr);
    EXPECT_FALSE(game.PlayMove());
}

TEST(Game, CopiesAreDeepAndStandAtTheirStart)
{
    auto source = std::make_unique<Game>();
    play(*source, {"e4", "e5", "Nf3"});
    source->TakebackMove();
    play(*source, {"Nc3"});
    source->AddComment("Vienna");
    source->TakebackMove(); // stands after e5

    Game copy(*source);
    EXPECT_EQ(copy.CurrentNode(), nullptr);
    EXPECT_EQ(std::string(copy.PosFEN()), startFEN);
    EXPECT_EQ(copy.Checksum(), source->Checksum());

    Game assigned;
    play(assigned, {"d4"});
    assigned = *source;
    EXPECT_EQ(std::string(assigned.PosFEN()), startFEN);
    source.reset();
    // The copies own their trees: they outlive the source.
    for (Game* g : {&copy, &assigned}) {
        EXPECT_TRUE(*g == copy);
        g->PlayMove();
        g->PlayMove();
        EXPECT_STREQ(g->CurrentNode()->VariantMove(1)->SAN(), "Nc3");
        EXPECT_STREQ(g->CurrentNode()->NextVariantNode(1)->Comment(), "Vienna");
    }
}

TEST(Game, RepairKeepsTheTree)
{
    Game game;
    play(game, {"e4", "e5", "Nf3"});
    game.TakebackMove();
    play(game, {"Nc3", "Nf6"});
    const uint32_t before = game.Checksum();
    EXPECT_FALSE(game.Repair());
    EXPECT_EQ(game.CurrentNode(), nullptr);
    EXPECT_EQ(game.Checksum(), before);
    game.PlayMove();
    game.PlayMove();
    EXPECT_EQ(game.CurrentNode()->NextVariantNode(1)->MainMove()->Index(), 16);
}

TEST(Game, LongMainLinesDoNotExhaustTheStack)
{
    // Every walk along the main line is a loop: a hostile game of this
    // length would otherwise overflow the stack.
    Game game;
    const char* shuffle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    for (int i = 0; i < 200000; ++i)
        ASSERT_FALSE(game.PlayMove(shuffle[i % 4]));
    Game copy(game);
    EXPECT_EQ(copy.NrMoves(), 199999);
    EXPECT_TRUE(copy == game);
    EXPECT_FALSE(copy.Repair());
}

} // namespace
