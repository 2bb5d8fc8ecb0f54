#include <cstring>
#include <iostream>
#include <string>

#include "chessdb/Database.h"
#include "chessdb/Game.h"
#include "chessdb/NamePrefix.h"
#include "chessdb/OsFile.h"
#include "chessdb/Tag.h"

// Storing, fetching, deleting and restoring games.

namespace {

// Index entries carry the game number in 24 bits.
constexpr uint32_t kMaxIndexedGame = 0xFFFFFF;
// The locations file is addressed with 32-bit positions, 4 bytes a game.
constexpr uint32_t kMaxGame = 0x1FFFFFFF;
// Games stored in bulk between two writes of the header's counts.
constexpr int kBulkCommit = 256;

// Hands what a file's stream holds to the system and, when durable, has the
// file reach the disk. After a power cut the header may hold anything
// written to it, the other files only what reached the disk: a count is
// written only once what it counts is durable.
bool flushed(File32& file, bool durable) {
    return file.Flush() || (durable && osSyncFile(file.Name()));
}

bool flushed(IndexFile& index, bool durable) {
    return index.IsOpen() && (index.Flush() || (durable && osSyncFile(index.Name())));
}

}  // namespace

bool Database::GameLocation(int n, FileLoc& loc) {
    return locations.SeekSet(locationAt(int64_t{n} * 4)) || locations.ReadLoc(loc) || !loc.IsInitialized();
}

bool Database::SeekGame(int n) {
    FileLoc loc;
    return GameLocation(n, loc) || games.SeekSet(loc);
}

bool Database::AddPosition(uint32_t key, int game) {
    if (posState != kIndexPresent)
        return false;
    if (posIndex.AddEntry(key, game))
        return true;
    nrPositions++;
    return false;
}

bool Database::AddPlayer(const char* player, int side, int game) {
    if (playerState != kIndexPresent)
        return false;
    if (!player)
        return true;
    if (playerIndex.AddEntry(playerKey(player, side), game))
        return true;
    nrPlayers++;
    return false;
}

bool Database::AddPositions(Game& game, int n) {
    if (posState != kIndexPresent)
        return false;
    game.TakebackAll();
    do {
        if (AddPosition(game.Hash32(), n))
            return true;
    } while (!game.PlayMove());
    return false;
}

bool Database::AddPlayers(Game& game, int n) {
    if (playerState != kIndexPresent)
        return false;
    Tag* white = game.GetTag(kTagWhite);
    const std::string whiteName = white ? white->TagStrValue() : "";
    Tag* black = game.GetTag(kTagBlack);
    const std::string blackName = black ? black->TagStrValue() : "";
    return AddPlayer(whiteName.c_str(), 0, n) || AddPlayer(blackName.c_str(), 1, n);
}

bool Database::Save(Game& game) {
    if (RefuseUnlessWritable())
        return true;
    bool failed = FastSave(game, true);
    return Flush() || failed;
}

bool Database::FastSave(Game& game) { return FastSave(game, false); }

// The game counts only once its record, its location and its index entries
// are written and handed to the system: a failure on the way (a full disk, a
// games file past the reach of 32-bit positions) or the process killed
// leaves the database as it was, and the next save writes over the
// unfinished location entry. With durable, the game is on the disk before
// the count takes it in; without, the caller makes its run durable at its
// end.
bool Database::FastSave(Game& game, bool durable) {
    if (RefuseUnlessWritable() || Refresh())
        return true;
    const uint32_t number = nrGames + 1;
    const bool indexed = posState == kIndexPresent || playerState == kIndexPresent;
    if (number > kMaxGame || (indexed && number > kMaxIndexedGame))
        return true;
    const int n = static_cast<int>(number);

    FileLoc loc;
    if (games.SeekEnd(0) || games.Location(loc) || !loc.IsInitialized())
        return true;
    if (locations.SeekSet(locationAt(int64_t{n} * 4)) || locations.WriteLoc(loc))
        return true;
    if (games.SeekSet(loc) || game.DBWrite(games, gamesVersion))
        return true;

    if (AddPositions(game, n) || AddPlayers(game, n))
        return true;

    if (bulk) {
        nrGames = number;
        if (++uncommitted >= kBulkCommit && CommitBulk())
            return true;
    } else {
        if (flushed(games, durable) || flushed(locations, durable) || flushed(posIndex, durable) ||
            flushed(playerIndex, durable))
            return true;
        nrGames = number;
        if (PutHeader32(kOffsetPositions, nrPositions) || PutHeader32(kOffsetPlayers, nrPlayers) ||
            PutHeader32(kOffsetGames, nrGames)) {
            nrGames = number - 1;
            return true;
        }
    }
    const int replaced = lastRead;
    lastRead = n;
    if (replaced != 0 && Delete(replaced))
        return true;
    return false;
}

Game* Database::Get(int n, int& flags) {
    if (!ValidNumber(n) || SeekGame(n))
        return nullptr;
    Game* game = new Game;
    int deleted = 0;
    if (game->DBRead(games, deleted, gamesVersion)) {
        delete game;
        return nullptr;
    }
    flags = deleted;
    lastRead = n;
    return game;
}

bool Database::EachLiveGame(int& at, const std::function<bool(Game&, int)>& visit, int* skipped) {
    for (uint32_t g = 1; g <= nrGames; g++) {
        at = static_cast<int>(g);
        int deleted = 0;
        Game* game = Get(at, deleted);
        if (!game) {
            std::cerr << "ERROR: game " << at << " cannot be read and is skipped" << std::endl;
            if (skipped)
                ++*skipped;
            continue;
        }
        const bool failed = !deleted && visit(*game, at);
        delete game;
        lastRead = 0;
        if (failed)
            return true;
    }
    return false;
}

bool Database::UnGet() {
    lastRead = 0;
    return false;
}

bool Database::SetDeletedByte(int n, int value) {
    FileLoc loc;
    if (GameLocation(n, loc))
        return true;
    return games.SeekSet(locationAt(loc.Value() + 1)) || games.Write8(value) || games.Flush();
}

bool Database::Delete(int n) { return MarkDeleted(n) || header.Flush(); }

bool Database::MarkDeleted(int n) {
    if (RefuseUnlessWritable() || Refresh() || !ValidNumber(n) || SetDeletedByte(n, 1))
        return true;
    nrDeleted++;
    if (n == lastRead)
        lastRead = 0;
    return PutHeader32(kOffsetDeleted, nrDeleted);
}

bool Database::Restore(int n) {
    if (RefuseUnlessWritable() || Refresh() || !ValidNumber(n) || SetDeletedByte(n, 0))
        return true;
    if (nrDeleted > 0)
        nrDeleted--;
    return PutHeader32(kOffsetDeleted, nrDeleted) || header.Flush();
}

uint32_t Database::GetChecksum(int n, int& deleted) {
    if (!ValidNumber(n) || SeekGame(n))
        return 0;
    int marker;
    if (games.Read8(marker) || marker != 255) {
        std::cerr << "ERROR: Expected game begin marker" << std::endl;
        return 0;
    }
    int value;
    if (games.Read8(deleted) || games.Read32(value))
        return 0;
    return static_cast<uint32_t>(value);
}

bool Database::BeginBulk() {
    if (RefuseUnlessWritable() || bulk)
        return true;
    // On disk the indexes are "to be built" until EndBulk: an entry still
    // waiting in memory must never be missed by a search trusting the index.
    bool failed = false;
    if (posState == kIndexPresent)
        failed = PutHeader8(kOffsetPosState, kIndexOn);
    if (playerState == kIndexPresent)
        failed = PutHeader8(kOffsetPlayerState, kIndexOn) || failed;
    if (failed || header.Flush()) {
        PutStates();
        return true;
    }
    bulk = true;
    uncommitted = 0;
    BatchIndexes(true);
    return false;
}

// The games and their locations reach the disk before the count that takes
// them in: once a batch, which keeps the cost of it small in an import. A
// temporary set is made durable as a whole by EndBulk, before anything
// relies on it.
bool Database::CommitBulk() {
    uncommitted = 0;
    return flushed(games, !scratch) || flushed(locations, !scratch) || PutHeader32(kOffsetGames, nrGames);
}

bool Database::EndBulk() {
    if (!bulk)
        return true;
    // At its end a temporary set counts like any other (a rebuild's is about
    // to become the database), so its games go to the disk now.
    scratch = false;
    bool failed = CommitBulk();
    bulk = false;
    // Every entry is written and on the disk before an index counts as
    // present again; an index that could not be completed stays "to be
    // built".
    const bool unindexed = BatchIndexes(false) || flushed(posIndex, true) || flushed(playerIndex, true);
    if (unindexed) {
        if (posState == kIndexPresent)
            posState = kIndexOn;
        if (playerState == kIndexPresent)
            playerState = kIndexOn;
    }
    failed = PutCounts() || PutStates() || header.Flush() || unindexed || failed;
    return failed;
}
