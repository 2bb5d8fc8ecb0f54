#include <gtest/gtest.h>

#include <algorithm>

#include "chessdb/Database.h"
#include "database_fixture.h"
#include "scratch.h"

namespace {

bool foldedPrefix(const std::string& text, const std::string& prefix) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); i++)
        if (fold(text[i]) != fold(prefix[i]))
            return false;
    return true;
}

// Whether the game's main line passes through the position, by replaying
// the generator's own moves.
std::vector<int> playerSearch(Database& db, const char* name, int side) {
    std::vector<int> found;
    EXPECT_FALSE(db.StartPlayerSearch(name, side));
    for (int n; (n = db.FindPlayerNextGame(side)) != 0;)
        found.push_back(n);
    return found;
}

std::vector<int> positionSearch(Database& db, const Position& pos) {
    std::vector<int> found;
    EXPECT_FALSE(db.StartPositionSearch(pos));
    for (int n; (n = db.FindPositionNextGame()) != 0;)
        found.push_back(n);
    return found;
}

}  // namespace

// A PGN file of a few thousand random legal games goes in through the import
// (which first rebuilds the empty database to size its index), comes back
// game for game, and the searches find exactly the games the generator knows
// of, each once, by index and by scan alike.
TEST(DatabaseScale, ImportFetchAndSearchGeneratedGames) {
    startLibrary();
    ScratchDir dir;
    const std::string pgn = dir.file("games.pgn");
    std::mt19937 rng(20261214);
    std::vector<Known> known;
    for (int i = 0; i < 2500; i++) {
        Game g;
        Known k = randomGame(rng, g);
        std::FILE* f = std::fopen(pgn.c_str(), "a");
        ASSERT_NE(f, nullptr);
        g.PGNWrite(f);
        // Games of fewer than three moves are not imported.
        if (k.moves.size() >= 3)
            known.push_back(k);
    }
    const int n = static_cast<int>(known.size());

    Database db;
    ASSERT_FALSE(db.Create(dir.file("big").c_str(), true, true));
    testing::internal::CaptureStdout();
    ASSERT_FALSE(db.ImportPGN(pgn.c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("The import is larger than the database: rebuilding it first\n"), std::string::npos);
    ASSERT_EQ(db.GetNrGames(), n);
    EXPECT_EQ(db.GetNrDeleted(), 0);
    EXPECT_EQ(db.PositionIndexState(), 0);
    EXPECT_EQ(db.PlayerIndexState(), 0);
    // The rebuild sized the position index for the games coming in: a hundred
    // entries a game spread over 64 buckets, not one bucket for all.
    EXPECT_EQ(le32(readBytes(dir.file("big.fpi")), 4), 64u);

    for (int g = 1; g <= n; g++) {
        int flags = -1;
        Game* game = db.Get(g, flags);
        ASSERT_NE(game, nullptr) << g;
        const Known& k = known[static_cast<std::size_t>(g - 1)];
        ASSERT_TRUE(mainLine(*game) == k.moves) << g;
        EXPECT_EQ(flags, 0);
        EXPECT_EQ(std::string(game->GetTag(kTagWhite)->TagStrValue()), k.white);
        EXPECT_EQ(std::string(game->GetTag(kTagBlack)->TagStrValue()), k.black);
        EXPECT_EQ(std::string(game->GetTag(kTagResult)->TagStrValue()), k.result);
        delete game;
    }
    db.UnGet();

    struct PlayerCase {
        const char* name;
        int side;
    } players[] = {{"vorel", 0}, {"QUENTA", 1}, {"a", 0}, {"Zed", 1}, {"Vorel, K", 1}};
    Position start;
    Position afterE4("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
    Position afterNf3Nf6;
    PlayedMove pm;
    afterNf3Nf6.PlayMove(Move("g1f3"), pm);
    afterNf3Nf6.PlayMove(Move("g8f6"), pm);
    const Position* positions[] = {&start, &afterE4, &afterNf3Nf6};

    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass == 0 ? "by index" : "by scan");
        for (const PlayerCase& p : players) {
            std::vector<int> expected;
            for (int g = 1; g <= n; g++) {
                const Known& k = known[static_cast<std::size_t>(g - 1)];
                if (foldedPrefix(p.side == 0 ? k.white : k.black, p.name))
                    expected.push_back(g);
            }
            EXPECT_EQ(playerSearch(db, p.name, p.side), expected) << p.name;
        }
        for (const Position* target : positions) {
            std::vector<int> expected;
            for (int g = 1; g <= n; g++)
                if (passesThrough(known[static_cast<std::size_t>(g - 1)].moves, *target))
                    expected.push_back(g);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(positionSearch(db, *target), expected);
        }
        // From the start position: one element per distinct first move in the
        // order first met, whose counts add up to every game.
        positionSearch(db, start);
        std::vector<Move> firstMoves;
        std::vector<int> counts;
        for (const Known& k : known) {
            auto it = std::find(firstMoves.begin(), firstMoves.end(), k.moves[0]);
            if (it == firstMoves.end()) {
                firstMoves.push_back(k.moves[0]);
                counts.push_back(1);
            } else {
                counts[static_cast<std::size_t>(it - firstMoves.begin())]++;
            }
        }
        List<MoveStatistics>* list = db.GetMoveStatistics();
        ASSERT_EQ(list->Size(), static_cast<int>(firstMoves.size()));
        std::size_t i = 0;
        for (bool end = list->First(); !end; end = list->Next(), i++) {
            EXPECT_TRUE(list->Element()->GetMove() == firstMoves[i]);
            EXPECT_EQ(list->Element()->NrGames(), counts[i]);
        }
        EXPECT_EQ(db.GetStatistics()->NrGames(), n);

        // The second pass searches by scan.
        ASSERT_FALSE(db.PosIndex(false));
        ASSERT_FALSE(db.PlayerIndex(false));
        testing::internal::CaptureStdout();
        ASSERT_FALSE(db.Reindex());
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(db.PositionIndexState(), 1);
    }
}
