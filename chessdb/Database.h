// A game database: five files sharing one base name. ".fdb" is the header
// (a File64), ".fgf" holds the game records and ".fgr" one stored location
// per game (File32 files), ".fpi" and ".fsi" are the position and player
// indexes. Games are numbered from 1 in the order stored and keep their
// number; deleting only marks a record.
//
// Header ".fdb", 22 bytes, little-endian: version (1; 0 in the older 20-byte
// form), games (deleted ones included), deleted games, position-index
// entries, player-index entries, then one state byte per index (see
// IndexState).
//
// Operations return false on success and true on failure; isOpen and the
// searches' next-game results answer as their names say.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "chessdb/Exported.h"
#include "chessdb/File32.h"
#include "chessdb/File64.h"
#include "chessdb/IndexFile.h"
#include "chessdb/List.h"
#include "chessdb/MoveStatistics.h"
#include "chessdb/NodeStatistics.h"

class Filter;
class Game;
class Position;

class Database {
public:
    // Longest base name kept; a longer one is cut.
    static constexpr int kMaxBaseName = 80;
    // The older name of the same limit, kept for the callers that use it.
    static constexpr int kMaxName = kMaxBaseName;
    // Longest player name a player search keeps.
    static constexpr int kMaxPlayerName = 80;
    static constexpr int kHeaderSize = 22;

    enum IndexState : uint8_t {
        kIndexPresent = 0,  // kept up to date
        kIndexAbsent = 1,
        kIndexOn = 2,       // to be built by the next reindex or rebuild
        kIndexOff = 3,      // to be removed by the next reindex or rebuild
    };

    Database();
    // Opened for writing; open exactly when that succeeded.
    explicit Database(const char* name);
    // Copies share the files, indexes and search statistics, and each takes
    // the game counts from the shared header before it stores or deletes, so
    // that copies never hand out one game number twice. A file closes once:
    // through Close on any copy, or when the last copy goes away.
    Database(const Database&) = default;
    Database& operator=(const Database&) = default;
    ~Database();

    bool Create(const char* name, bool positionIndex, bool playerIndex);
    bool Open(const char* name, bool write);
    bool Close();
    // Closes the database and removes its files.
    bool DeleteDB();
    // Renames the set on disk and opens it under the new name.
    bool Rename(const char* newName);
    CHESSDB_EXPORTED bool isOpen() const { return open; }
    CHESSDB_EXPORTED int GetNrGames() const { return static_cast<int>(nrGames); }
    CHESSDB_EXPORTED int GetNrDeleted() const { return static_cast<int>(nrDeleted); }
    CHESSDB_EXPORTED const char* Name() const { return name.c_str(); }
    CHESSDB_EXPORTED int PositionIndexState() const { return posState; }
    CHESSDB_EXPORTED int PlayerIndexState() const { return playerState; }

    // Stores the game as the next number. When a game was fetched with Get
    // (and not released with UnGet), that game is marked deleted: fetching,
    // changing and saving a game replaces it.
    bool Save(Game& game);
    // Game n at its start, owned by the caller; none for a number outside 1
    // to the number of games or a record that cannot be read. flags receives
    // 1 for a deleted game, else 0.
    Game* Get(int n, int& flags);
    bool UnGet();
    bool Delete(int n);
    bool Restore(int n);

    // Searches: start, then next-game calls return the qualifying games in
    // increasing order, each once, and 0 at the end. The position and the
    // filter are referred to, not copied, while the search runs.
    bool StartPlayerSearch(const char* name, int side);
    int FindPlayerNextGame(int side);
    bool FindPlayerSetGame(int n);
    bool StartPositionSearch(const Position& position);
    int FindPositionNextGame();
    bool FindPositionSetGame(int n);
    bool StartFilterSearch(const Position& position, const Filter& filter);
    int FindFilterNextGame();
    bool FindFilterSetGame(int n);
    // Results of the games found by the running search; none before the
    // first search. The per-move list exists for position and filter
    // searches only.
    CHESSDB_EXPORTED const NodeStatistics* GetStatistics() const { return stats.get(); }
    CHESSDB_EXPORTED List<MoveStatistics>* GetMoveStatistics() const { return moveStats.get(); }

    // Maintenance.
    bool PosIndex(bool on);
    bool PlayerIndex(bool on);
    bool Reindex();
    bool Optimize();
    bool Rebuild(int expected);
    bool Doubles();
    bool ImportPGN(const char* fileName);
    bool ImportDB(const char* name);

    // Reports.
    void Display(std::ostream& os);
    void DisplayHeader(std::ostream& os, int n, bool showDeleted);
    void DisplayStats(std::ostream& os) const;

private:
    // Places of the header's fields in ".fdb": the version word at 0, then
    // the counters (32-bit) and the index states (8-bit).
    static constexpr int kOffsetGames = 4;
    static constexpr int kOffsetDeleted = 8;
    static constexpr int kOffsetPositions = 12;
    static constexpr int kOffsetPlayers = 16;
    static constexpr int kOffsetPosState = 20;
    static constexpr int kOffsetPlayerState = 21;

    bool Flush();
    // Open and Close without the writer's lock: Rebuild and Rename hold it
    // while the files change under the base name.
    bool OpenFiles(bool write);
    void CloseFiles();
    // True, with a message, unless the set is open for writing: a reader
    // never changes a file.
    bool RefuseUnlessWritable();
    // Many stores in a row (imports, the new set of a rebuild). The counts
    // reach the header only at commits, once what they count is in the
    // files, and the indexes stand as "to be built" in the header until the
    // end: a process killed on the way leaves every counted game readable
    // and searches that scan instead of trusting an index missing games.
    bool BeginBulk();
    bool CommitBulk();
    bool EndBulk();
    // Create under a base name taken whole: the temporary sets beside a
    // database may need a few characters more than a base name keeps.
    // A temporary set takes no lock: its name is this process's own (see
    // OwnedTemporary).
    bool CreateSet(const std::string& baseName, bool positionIndex, bool playerIndex, bool lock = true);
    bool FastSave(Game& game);
    // With durable, the game's record, location and index entries are made
    // durable before the header counts it (Save); FastSave alone leaves that
    // to a caller that makes a whole run durable at its end.
    bool FastSave(Game& game, bool durable);
    uint32_t GetChecksum(int n, int& deleted);
    bool AddPlayer(const char* player, int side, int game);
    bool AddPosition(uint32_t key, int game);
    bool PosReindex();
    bool PlayerReindex();
    // Builds one index afresh from the live games, counting its entries in
    // entries; add enters a game's keys.
    bool ReindexOne(uint8_t& state, IndexFile& index, uint32_t& entries, const char* extension,
                    int stateOffset, int64_t entriesPerGame, bool (Database::*add)(Game&, int));
    // Game n's entries in the position index (every main-line position) and
    // in the player index, each while that index is present.
    bool AddPositions(Game& game, int n);
    bool AddPlayers(Game& game, int n);

    std::string FileName(const char* extension) const { return name + extension; }
    bool ValidNumber(int n) const { return open && n >= 1 && static_cast<uint32_t>(n) <= nrGames; }
    // Hands each live game, in order, to visit as a game of its own (no later
    // Save replaces it). Stops with true, the game's number in at, at a game
    // that cannot be read or on which visit fails.
    // A game that cannot be read is reported and skipped, counted in
    // skipped when given, so that one damaged record does not cost the
    // games after it.
    bool EachLiveGame(int& at, const std::function<bool(Game&, int)>& visit, int* skipped = nullptr);
    // Where game n's record lies, from the locations file.
    bool GameLocation(int n, FileLoc& loc);
    // Positions the games file on the record of game n.
    bool SeekGame(int n);
    bool SetDeletedByte(int n, int value);
    // Delete without making the header durable: a caller marking many
    // games flushes once at the end.
    bool MarkDeleted(int n);
    bool PutHeader32(int offset, uint32_t value);
    bool PutHeader8(int offset, int value);
    bool PutStates();
    // Takes the counters from the header again: a copy sharing the files may
    // have stored or deleted games since.
    bool Refresh();
    bool PutCounts();
    void ResetState();
    // Next candidate of a search, from the index or the scan; 0 at the end.
    int NextCandidate(IndexFile* index, int& nextScan);
    // Goes on with the running search by a scan from game from, index being
    // one that could not be read; reported.
    void ScanInstead(IndexFile& index, int& nextScan, int from);
    bool SetCandidate(IndexFile* index, int& nextScan, int n);
    // The next candidate that is live and matches, counted in the statistics;
    // 0 at the end; a game that cannot be read is passed over.
    int NextMatch(IndexFile* index, int& nextScan, const std::function<bool(Game&)>& matches);
    void NewStatistics(bool perMove);
    // Gathers index entries and writes them a bucket at a time (on), or
    // writes what was gathered and goes back to one write per entry (off).
    bool BatchIndexes(bool on);
    // Takes the lock that keeps a second writer out of the set of baseName.
    bool LockWriter(const std::string& baseName);
    void ReleaseLock();
    // Folder and start of the name of a temporary made beside this
    // database (see OwnedTemporary).
    std::string TempName(const char* prefix) const;

    std::string name;
    bool open;
    bool writable;
    bool bulk;
    int uncommitted;
    // A temporary set made beside a database (by CreateSet without a lock):
    // nothing counts on it until it is complete, so its bulk commits need
    // not reach the disk.
    bool scratch;
    uint32_t nrGames;
    uint32_t nrDeleted;
    uint32_t nrPositions;
    uint32_t nrPlayers;
    File64 header;
    int headerVersion;
    File32 games;
    int gamesVersion;
    File32 locations;
    int locationsWord;
    int lastRead;
    IndexFile posIndex;
    IndexFile playerIndex;

    const Position* searchPosition;
    const Filter* searchFilter;
    bool filterUsesIndex;
    int nextFilterGame;
    int nextPositionGame;
    std::string searchName;
    int nextPlayerGame;
    // Whether the running search of each kind reads its index or scans.
    bool playerByIndex;
    bool positionByIndex;
    // The last candidate handed out: an index lists a game once per matching
    // entry, and a game must come out once.
    int lastCandidate;

    uint8_t posState;
    uint8_t playerState;
    std::shared_ptr<NodeStatistics> stats;
    std::shared_ptr<List<MoveStatistics>> moveStats;
    // Held while the set is open for writing (shared by copies): the lock on
    // base name + ".fdb-lock", a file that no rebuild replaces, so that the
    // right to write stays with one process while the set's files move (see
    // DatabaseLocks.h). path: the base name.
    struct WriterLock {
        int fd;
        std::string path;
    };
    std::shared_ptr<WriterLock> writerLock;
};
