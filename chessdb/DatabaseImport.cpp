#include <cstdio>
#include <iostream>
#include <string>

#include "chessdb/Database.h"
#include "chessdb/DatabaseMessages.h"
#include "chessdb/DatabaseSet.h"
#include "chessdb/Game.h"
#include "chessdb/OwnedTemporary.h"

// Importing a PGN file: the games are read into a temporary database beside
// this one first, so that a file that breaks off half-way adds nothing to
// this database from the games it could not store.

namespace {

constexpr int kRebuildAbove = 100;

}  // namespace

bool Database::ImportPGN(const char* fileName) {
    if (RefuseUnlessWritable())
        return true;
    std::FILE* pgn = fileName ? std::fopen(fileName, "r") : nullptr;
    if (!pgn) {
        std::printf("%s: %s: %s\n", dbMessage(3), dbMessage(43), fileName ? fileName : "");
        std::fflush(stdout);
        return true;
    }
    int line = 1;
    OwnedTemporary owner(TempName("__TMPIMP_"));
    const std::string tempBase = owner.Stem();
    Database temp;
    auto fail = [&] {
        EndBulk();
        if (pgn)
            std::fclose(pgn);
        std::cerr << dbMessage(3) << ": " << dbMessage(14) << " " << line << std::endl;
        temp.Close();
        if (owner.Made())
            removeDatabaseFiles(tempBase);
        lastRead = 0;
        return true;
    };
    if (!owner.Made() || temp.CreateSet(tempBase, false, false, false) || temp.BeginBulk())
        return fail();

    int read = 0;
    while (!std::feof(pgn) && !std::ferror(pgn)) {
        Game game;
        if (game.PGNRead(pgn, line))
            return fail();
        if (game.NrMoves() <= 1)
            continue;
        if (temp.FastSave(game))
            return fail();
        temp.lastRead = 0;
        std::printf("%d %s, %d %s\r", ++read, dbMessage(17), line, dbMessage(18));
        std::fflush(stdout);
    }
    if (std::ferror(pgn) || temp.EndBulk() || temp.Flush())
        return fail();
    std::printf("%u %s.\n", temp.nrGames, dbMessage(1));
    std::fflush(stdout);
    std::fclose(pgn);
    pgn = nullptr;

    if (temp.nrGames > nrGames && temp.nrGames > kRebuildAbove &&
        (posState == kIndexPresent || posState == kIndexOn)) {
        std::printf("%s\n", dbMessage(19));
        std::fflush(stdout);
        if (Rebuild(static_cast<int>(nrGames + temp.nrGames)))
            return fail();
    }

    lastRead = 0;
    if (BeginBulk())
        return fail();
    int stored = 0, at;
    auto store = [&](Game& game, int) {
        const bool failed = FastSave(game);
        lastRead = 0;
        if (failed) {
            Flush();
            return true;
        }
        std::printf("%d %s\r", ++stored, dbMessage(2));
        std::fflush(stdout);
        return false;
    };
    // A game the temporary set cannot give back is not in this database: the
    // import has failed, whatever it could store beside it.
    int unreadable = 0;
    if (temp.EachLiveGame(at, store, &unreadable) || unreadable > 0)
        return fail();
    std::printf("%d %s.\n", stored, dbMessage(5));
    std::fflush(stdout);
    temp.DeleteDB();
    return EndBulk() || Flush();
}
