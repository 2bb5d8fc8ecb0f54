// Shared by the database tests: library start-up, games built from move
// texts, and random legal games from a fixed seed with what they are known
// to contain.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "chessdb/Database.h"
#include "chessdb/Game.h"
#include "chessdb/Messages.h"
#include "chessdb/Position.h"
#include "chessdb/Tag.h"

inline void startLibrary() {
    static bool started = false;
    if (started)
        return;
    started = true;
    InitializePosition();
    mess.Read(ZORVA_SOURCE_DIR "/data/english.lng");
}

inline Game makeGame(const std::vector<const char*>& moves, const char* white = "?", const char* black = "?",
                     const char* result = "*") {
    Game g;
    for (const char* m : moves)
        if (g.PlayMove(m))
            break;
    g.AddTag(Tag(kTagWhite, white));
    g.AddTag(Tag(kTagBlack, black));
    g.AddTag(Tag(kTagResult, result));
    return g;
}

// A generated game as the generator knows it.
struct Known {
    std::vector<Move> moves;
    std::string white, black, result;
};

// Random legal games. A quarter begins with knights out and back, so that the
// start position occurs twice in them; half of the rest begin with 1.e4.
inline Known randomGame(std::mt19937& rng, Game& game) {
    static const char* const names[] = {"Vorel, K", "vorelli, A", "Quentaro", "QUENTAX", "Ab", "aBc", "Zed"};
    static const char* const results[] = {"1-0", "0-1", "1/2-1/2", "*"};
    Known k;
    k.white = names[rng() % 7];
    k.black = names[rng() % 7];
    k.result = results[rng() % 4];
    Position pos;
    std::vector<Move> prefix;
    const unsigned opening = rng() % 4;
    if (opening == 0)
        prefix = {Move("g1f3"), Move("g8f6"), Move("f3g1"), Move("f6g8")};
    else if (opening == 1 || opening == 2)
        prefix = {Move("e2e4")};
    const int plies = 6 + static_cast<int>(rng() % 50);
    for (int ply = 0; ply < plies; ply++) {
        PlayedMove pm;
        bool played = false;
        if (ply < static_cast<int>(prefix.size())) {
            played = pos.PlayMove(prefix[static_cast<std::size_t>(ply)], pm) != 0;
        } else {
            const int n = pos.NrMoves();
            const int startAt = n > 0 ? static_cast<int>(rng() % static_cast<unsigned>(n)) : 0;
            for (int i = 0; i < n && !played; i++)
                played = pos.PlayMove(1 + (startAt + i) % n, pm) != 0;
        }
        if (!played)
            break;
        Move m(pm.From(), pm.To(), pm.Promotion());
        if (game.PlayMove(m))
            break;
        k.moves.push_back(m);
    }
    game.AddTag(Tag(kTagWhite, k.white.c_str()));
    game.AddTag(Tag(kTagBlack, k.black.c_str()));
    game.AddTag(Tag(kTagResult, k.result.c_str()));
    game.AddTag(Tag(kTagEvent, "Generated"));
    return k;
}

// Stores count random games (the generator seeded with seed) in db, each as
// a new game; true when a save failed. The moves of each go to lines.
inline bool saveRandomGames(Database& db, int count, unsigned seed,
                            std::vector<std::vector<Move>>* lines = nullptr) {
    std::mt19937 rng(seed);
    for (int i = 0; i < count; i++) {
        Game g;
        Known k = randomGame(rng, g);
        if (lines)
            lines->push_back(std::move(k.moves));
        if (db.Save(g))
            return true;
        db.UnGet();
    }
    return false;
}

// The main line of a game from its start, as bare moves.
inline std::vector<Move> mainLine(Game& game) {
    std::vector<Move> line;
    game.TakebackAll();
    for (const PlayedMove* pm; (pm = game.GetNextMove()) != nullptr && !game.PlayMove();)
        line.emplace_back(pm->From(), pm->To(), pm->Promotion());
    return line;
}

// Whether a main line from the start position passes through target (at
// its start, or after any of its moves).
inline bool passesThrough(const std::vector<Move>& line, const Position& target) {
    Position pos;
    PlayedMove pm;
    if (pos == target)
        return true;
    for (const Move& m : line) {
        pos.PlayMove(m, pm);
        if (pos == target)
            return true;
    }
    return false;
}

// Game i of db (from 1) has the main line lines[numbers[i - 1] - 1], for
// every i up to the number of numbers.
inline void expectLines(Database& db, const std::vector<int>& numbers, const std::vector<std::vector<Move>>& lines) {
    for (std::size_t i = 0; i < numbers.size(); i++) {
        int flags;
        Game* g = db.Get(static_cast<int>(i + 1), flags);
        ASSERT_NE(g, nullptr) << i + 1;
        EXPECT_TRUE(mainLine(*g) == lines[static_cast<std::size_t>(numbers[i] - 1)]) << i + 1;
        delete g;
    }
}
