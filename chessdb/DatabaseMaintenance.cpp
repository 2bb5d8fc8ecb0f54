#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "chessdb/Database.h"
#include "chessdb/DatabaseMessages.h"
#include "chessdb/DatabaseSet.h"
#include "chessdb/Game.h"
#include "chessdb/OsFile.h"
#include "chessdb/OwnedTemporary.h"
#include "chessdb/Tag.h"

// Switching the indexes, reindexing, optimising, rebuilding, removing
// duplicates and importing another database.

namespace {

int32_t clampExpected(int64_t n) {
    return static_cast<int32_t>(std::clamp<int64_t>(n, 0, INT32_MAX));
}

uint8_t switched(uint8_t state, bool on) {
    if (on)
        return (state == Database::kIndexAbsent || state == Database::kIndexOff) ? uint8_t{Database::kIndexOn}
                                                                                 : state;
    return (state == Database::kIndexPresent || state == Database::kIndexOn) ? uint8_t{Database::kIndexOff}
                                                                             : state;
}

void progressLine(int count, int message, const char* end) {
    std::printf("%d %s%s", count, dbMessage(message), end);
    std::fflush(stdout);
}

}  // namespace

bool Database::PosIndex(bool on) {
    if (RefuseUnlessWritable())
        return true;
    posState = switched(posState, on);
    return PutHeader8(kOffsetPosState, posState) || header.Flush();
}

bool Database::PlayerIndex(bool on) {
    if (RefuseUnlessWritable())
        return true;
    playerState = switched(playerState, on);
    return PutHeader8(kOffsetPlayerState, playerState) || header.Flush();
}

// A build that stops half-way leaves the state at "to be built": an index
// missing games must never count as present.
bool Database::ReindexOne(uint8_t& state, IndexFile& index, uint32_t& entries, const char* extension,
                          int stateOffset, int64_t entriesPerGame, bool (Database::*add)(Game&, int)) {
    if (state == kIndexOn || state == kIndexOff) {
        index.Close();
        osDelete(FileName(extension).c_str());
    }
    if (state == kIndexPresent)
        return false;
    if (state != kIndexOn) {
        state = kIndexAbsent;
        return PutHeader8(stateOffset, state);
    }
    std::printf("%s\n", dbMessage(24));
    auto fail = [&](uint8_t failedState) {
        index.Close();
        state = failedState;
        PutHeader8(stateOffset, state);
        Flush();
        return true;
    };
    state = kIndexPresent;
    if (index.Create(FileName(extension).c_str(), clampExpected(int64_t{nrGames} * entriesPerGame)))
        return fail(kIndexAbsent);
    entries = 0;
    int indexed = 0, at, skipped = 0;
    auto visit = [&](Game& game, int g) {
        if ((this->*add)(game, g))
            return true;
        if (++indexed % 10 == 0)
            progressLine(indexed, 22, "\r");
        return false;
    };
    if (EachLiveGame(at, visit, &skipped) || index.Flush())
        return fail(kIndexOn);
    progressLine(indexed, 22, "\n");
    return false;
}

bool Database::PosReindex() {
    return ReindexOne(posState, posIndex, nrPositions, ".fpi", kOffsetPosState, 100,
                      &Database::AddPositions);
}

bool Database::PlayerReindex() {
    return ReindexOne(playerState, playerIndex, nrPlayers, ".fsi", kOffsetPlayerState, 2,
                      &Database::AddPlayers);
}

bool Database::Reindex() {
    if (RefuseUnlessWritable())
        return true;
    auto fail = [this] {
        PutStates();
        Flush();
        return true;
    };
    bool failed = PosReindex();
    if (posIndex.Optimize())
        return fail();
    failed = PutHeader32(kOffsetPositions, nrPositions) || PutHeader8(kOffsetPosState, posState) ||
             header.Flush() || failed;
    failed = PlayerReindex() || failed;
    if (playerIndex.Optimize())
        return fail();
    failed = PutHeader32(kOffsetPlayers, nrPlayers) || PutHeader8(kOffsetPlayerState, playerState) ||
             header.Flush() || failed;
    return failed;
}

bool Database::Optimize() {
    if (RefuseUnlessWritable())
        return true;
    if (posIndex.Optimize() || playerIndex.Optimize()) {
        Flush();
        return true;
    }
    return false;
}

// The new files are made beside the old ones, so that putting them in place
// is a rename within one file system, and the old set goes only when the new
// one is complete (see DatabaseSet.h).
bool Database::Rebuild(int expected) {
    if (RefuseUnlessWritable())
        return true;
    OwnedTemporary owner(TempName("__TMPREB_"));
    if (!owner.Made())
        return true;
    const std::string tempBase = owner.Stem();
    const bool wantPos = posState == kIndexPresent || posState == kIndexOn;
    const bool wantPlayer = playerState == kIndexPresent || playerState == kIndexOn;
    Database temp;
    auto abandon = [&] {
        temp.Close();
        removeDatabaseFiles(tempBase);
        lastRead = 0;
        return true;
    };
    if (temp.CreateSet(tempBase, wantPos, wantPlayer, false))
        return abandon();
    // The expected number is one of games, as the reindex counts them: a
    // hundred position entries and two player entries a game. Taken as a
    // number of entries it would put a large import's whole position index
    // into one bucket.
    const int64_t games = std::max<int64_t>(expected, nrGames);
    if (wantPos) {
        temp.posIndex.Delete();
        if (temp.posIndex.Create(temp.FileName(".fpi").c_str(),
                                 clampExpected(std::max<int64_t>(games * 100, nrPositions))))
            return abandon();
    }
    if (wantPlayer) {
        temp.playerIndex.Delete();
        if (temp.playerIndex.Create(temp.FileName(".fsi").c_str(),
                                    clampExpected(std::max<int64_t>(games * 2, nrPlayers))))
            return abandon();
    }
    if (temp.BeginBulk())
        return abandon();

    int copied = 0, dropped = 0, at;
    auto copy = [&](Game& game, int g) {
        if (gamesVersion < 1) {
            game.Repair();
        } else {
            // A record cut short reads as a shorter game; its stored checksum
            // tells.
            int deleted = 0;
            if (GetChecksum(g, deleted) != game.Checksum()) {
                std::cerr << "ERROR: game " << g << " does not match its checksum and is skipped" << std::endl;
                dropped++;
                return false;
            }
        }
        game.CalculateChecksum();
        if (temp.FastSave(game))
            return true;
        progressLine(++copied, 16, "\r");
        temp.lastRead = 0;
        return false;
    };
    if (EachLiveGame(at, copy, &dropped) || temp.EndBulk() || temp.Flush())
        return abandon();
    std::printf("%u %s, %u %s.\n", nrGames, dbMessage(1), temp.nrGames, dbMessage(2));
    if (dropped > 0)
        std::printf("%d games could not be read and were dropped.\n", dropped);
    std::fflush(stdout);

    temp.Close();
    // The writer's lock stays held from here until the set is open again:
    // a writer arriving between would store into files about to be
    // replaced, or move files itself.
    const std::string target = name;
    CloseFiles();
    const bool failed = replaceDatabaseFiles(target, tempBase);
    // Before the journal was complete the old set is untouched; after, the
    // move is completed here if it can be.
    if (failed && !databaseReplacePending(target))
        removeDatabaseFiles(tempBase);
    name = target;
    if (databaseReplacePending(target) && finishDatabaseReplace(target)) {
        // The journal names the new set: it stays, with its mark, for the
        // next open to move in.
        owner.Keep();
        Close();
        return true;
    }
    if (OpenFiles(true)) {
        Close();
        return true;
    }
    return failed;
}

bool Database::Doubles() {
    if (RefuseUnlessWritable())
        return true;
    IndexFile sums;
    OwnedTemporary owner(TempName("__TMPDOU_"));
    if (!owner.Made())
        return true;
    const std::string sumName = owner.Stem() + ".fgi";
    if (sums.Create(sumName.c_str(), clampExpected(nrGames)))
        return true;
    // The games removed by earlier runs are kept: a "deleted" set that is
    // there but will not open (locked, damaged) is never made anew.
    Database removed;
    if (removed.Open("deleted", true) &&
        (anyDatabaseFileExists("deleted") || removed.Create("deleted", false, true))) {
        sums.Delete();
        return true;
    }
    lastRead = 0;
    int count = 0;
    int examined = 0;
    bool failed = false;
    for (uint32_t g = 1; g <= nrGames && !failed; g++) {
        examined = static_cast<int>(g);
        std::printf("Examined %d/%u, deleted %d games\r", examined, nrGames, count);
        std::fflush(stdout);
        int deleted = 0;
        const uint32_t sum = GetChecksum(examined, deleted);
        if (deleted)
            continue;
        Game* game = nullptr;
        bool duplicate = false;
        sums.StartSearch(sum, 0xFFFFFFFF);
        for (int earlier; !duplicate && (earlier = sums.FindNext()) != 0;) {
            int earlierDeleted = 0;
            Game* other = Get(earlier, earlierDeleted);
            if (!game)
                game = Get(examined, deleted);
            duplicate = other && game && !earlierDeleted && *other == *game;
            delete other;
        }
        if (duplicate) {
            // The copy is stored before the game is marked, so a failure never
            // loses it.
            removed.UnGet();
            failed = removed.FastSave(*game) || MarkDeleted(examined);
            if (!failed)
                count++;
        } else {
            failed = sums.AddEntry(sum, examined);
        }
        delete game;
        lastRead = 0;
    }
    std::printf("Examined %d/%u, deleted %d games\n", examined, nrGames, count);
    std::fflush(stdout);
    sums.Delete();
    // One flush to the disk for the run: each copy already reached its file
    // before its game was marked.
    failed = removed.Flush() || failed;
    removed.Close();
    return Flush() || failed;
}

bool Database::ImportDB(const char* otherName) {
    if (RefuseUnlessWritable())
        return true;
    Database other;
    if (!otherName || other.Open(otherName, true)) {
        std::cerr << dbMessage(3) << ": Could not open the database: " << (otherName ? otherName : "")
                  << std::endl;
        return true;
    }
    lastRead = 0;
    if (BeginBulk()) {
        other.Close();
        return true;
    }
    int stored = 0, at = 0, skipped = 0;
    auto store = [&](Game& game, int) {
        // Each game is a new one here, never the replacement of the last.
        const bool failed = FastSave(game);
        lastRead = 0;
        if (!failed)
            progressLine(++stored, 2, "\r");
        return failed;
    };
    if (other.EachLiveGame(at, store, &skipped)) {
        std::cerr << dbMessage(3) << ": Error occured when importing database " << otherName
                  << " with game " << at << std::endl;
        other.Close();
        EndBulk();
        Flush();
        return true;
    }
    std::printf("%d %s.\n", other.GetNrGames(), dbMessage(5));
    if (skipped > 0)
        std::printf("%d games could not be read and were skipped.\n", skipped);
    std::fflush(stdout);
    other.Close();
    return EndBulk() || Flush();
}
