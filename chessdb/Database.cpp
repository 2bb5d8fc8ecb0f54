#include "chessdb/Database.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "chessdb/DatabaseLocks.h"
#include "chessdb/DatabaseSet.h"
#include "chessdb/OsFile.h"

namespace {

constexpr int kOpenRead = 0;
constexpr int kOpenReadWrite = File::kReadWrite | File::kBinary;
constexpr int kCreate = File::kWrite | File::kReadWrite | File::kBinary;

}  // namespace

Database::Database()
    : open(false), writable(false), bulk(false), uncommitted(0), scratch(false), nrGames(0), nrDeleted(0), nrPositions(0), nrPlayers(0), headerVersion(1),
      gamesVersion(1), locationsWord(0), lastRead(0), searchPosition(nullptr), searchFilter(nullptr),
      filterUsesIndex(false), nextFilterGame(1), nextPositionGame(1), nextPlayerGame(1),
      playerByIndex(false), positionByIndex(false), lastCandidate(0), posState(kIndexPresent),
      playerState(kIndexPresent) {}

Database::Database(const char* baseName) : Database() { Open(baseName, true); }

// The files close when the last copy sharing them goes away; closing them
// here would pull them from under a copy still in use.
Database::~Database() = default;

void Database::ResetState() {
    nrGames = nrDeleted = nrPositions = nrPlayers = 0;
    lastRead = 0;
    posState = playerState = kIndexPresent;
    stats.reset();
    moveStats.reset();
    searchPosition = nullptr;
    searchFilter = nullptr;
    lastCandidate = 0;
}

// The files are complete before the lock goes: the next writer may begin
// the moment it does.
bool Database::Close() {
    CloseFiles();
    ReleaseLock();
    return false;
}

// The lock file lives only while a writer holds it. It is removed before it
// is let go, and a writer that locks a file no longer under the name tries
// again (see LockWriter).
void Database::ReleaseLock() {
    // Like the files, the lock goes for every copy sharing it.
    if (writerLock && writerLock->fd >= 0) {
        releaseWriterLock(writerLock->fd, writerLock->path);
        writerLock->fd = -1;
    }
    writerLock.reset();
}

void Database::CloseFiles() {
    open = false;
    writable = false;
    bulk = false;
    uncommitted = 0;
    scratch = false;
    header.Close();
    games.Close();
    locations.Close();
    posIndex.Close();
    playerIndex.Close();
    ResetState();
}

bool Database::RefuseUnlessWritable() {
    if (!open)
        return true;
    if (writable)
        return false;
    std::cerr << "ERROR: Database " << name << " is open for reading only" << std::endl;
    return true;
}

bool Database::PutHeader32(int offset, uint32_t value) {
    return header.SeekSet(locationAt(offset)) || header.Write32(static_cast<int>(value));
}

bool Database::PutHeader8(int offset, int value) {
    return header.SeekSet(locationAt(offset)) || header.Write8(value);
}

bool Database::PutStates() {
    return PutHeader8(kOffsetPosState, posState) || PutHeader8(kOffsetPlayerState, playerState);
}

bool Database::PutCounts() {
    return PutHeader32(kOffsetGames, nrGames) || PutHeader32(kOffsetDeleted, nrDeleted) ||
           PutHeader32(kOffsetPositions, nrPositions) || PutHeader32(kOffsetPlayers, nrPlayers);
}

bool Database::Refresh() {
    // In bulk the header lags behind on purpose; this process is the only
    // writer, so the counts in hand are the true ones.
    if (bulk)
        return false;
    int counts[4];
    if (header.SeekSet(locationAt(kOffsetGames)))
        return true;
    for (int& c : counts)
        if (header.Read32(c))
            return true;
    nrGames = static_cast<uint32_t>(counts[0]);
    nrDeleted = static_cast<uint32_t>(counts[1]);
    nrPositions = static_cast<uint32_t>(counts[2]);
    nrPlayers = static_cast<uint32_t>(counts[3]);
    return false;
}

bool Database::Create(const char* baseName, bool positionIndex, bool playerIdx) {
    if (!baseName) {
        if (open)
            Close();
        return true;
    }
    return CreateSet(std::string(baseName).substr(0, kMaxBaseName), positionIndex, playerIdx);
}

bool Database::CreateSet(const std::string& baseName, bool positionIndex, bool playerIdx, bool lock) {
    if (open)
        Close();
    ResetState();
    // What a killed process left unfinished under the name is settled
    // first: a journal or mark left there would later move files over the
    // new set.
    if (lock && (LockWriter(baseName) || settleDatabase(baseName))) {
        ReleaseLock();
        return true;
    }
    posState = positionIndex ? kIndexPresent : kIndexAbsent;
    playerState = playerIdx ? kIndexPresent : kIndexAbsent;
    name = baseName;
    open = true;
    writable = true;
    scratch = !lock;
    auto fail = [this] {
        Close();
        return true;
    };
    if (header.Open(FileName(".fdb").c_str(), kCreate) || header.Write32(1) || PutCounts() ||
        PutStates())
        return fail();
    headerVersion = 1;
    if (games.Open(FileName(".fgf").c_str(), kCreate) || games.Write32(1))
        return fail();
    gamesVersion = 1;
    if (locations.Open(FileName(".fgr").c_str(), kCreate) || locations.Write32(0))
        return fail();
    locationsWord = 0;
    if (posState == kIndexPresent && posIndex.Create(FileName(".fpi").c_str(), 0))
        return fail();
    if (playerState == kIndexPresent && playerIndex.Create(FileName(".fsi").c_str(), 0))
        return fail();
    lastRead = 0;
    if (Flush())
        return fail();
    return false;
}

bool Database::Open(const char* baseName, bool write) {
    if (open)
        Close();
    ResetState();
    if (!baseName)
        return true;
    name = std::string(baseName).substr(0, kMaxBaseName);
    // A replacement of the files that was cut short is finished first, so
    // that the set opened is always one complete set. Files move only under
    // the writer's lock, so that no other process is still moving them.
    if (write) {
        if (LockWriter(name))
            return true;
        if (settleDatabase(name)) {
            Close();
            return true;
        }
        removeStaleTemporaries(databaseDirectory(name));
        if (OpenFiles(true)) {
            Close();
            return true;
        }
        return false;
    }
    // A reader opens the files under the folder lock, which a replacement
    // holds while it moves them: it sees the old set or the new one. A
    // replacement or rename left unfinished by a process that ended is
    // finished as a writer would, when the writer's lock is free: that is a
    // recovery, not a change of the games. While another process holds the
    // lock, the reader waits for it to finish, for a bounded time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(FolderLock::kWaitSeconds);
    for (int recoveries = 0;;) {
        bool pending = false;
        std::string movedTo;
        {
            FolderLock reading(name, false);
            if (reading.Refused()) {
                std::cerr << "ERROR: Database " << name << " is in the middle of a replacement" << std::endl;
                return true;
            }
            pending = databaseReplacePending(name);
            if (!pending && !databaseMovingAway(name, movedTo))
                return OpenFiles(false);
        }
        int fd = -1;
        const WriterLockResult lock = takeWriterLock(name, fd);
        if (lock == WriterLockResult::kTaken) {
            const bool failed = settleDatabase(name);
            releaseWriterLock(fd, name);
            if (failed)
                return true;
            if (++recoveries < 3)
                continue;
        } else if (lock == WriterLockResult::kBusy && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (pending)
            std::cerr << "ERROR: Database " << name << " is in the middle of a replacement" << std::endl;
        else
            std::cerr << "ERROR: Database " << name << " is being renamed to " << movedTo << std::endl;
        return true;
    }
}

bool Database::OpenFiles(bool write) {
    ResetState();
    open = true;
    writable = write;
    auto fail = [this] {
        CloseFiles();
        return true;
    };
    auto damaged = [&](const char* what) {
        std::cerr << "ERROR: Database " << name << ": " << what << std::endl;
        return fail();
    };
    if (header.Open(FileName(".fdb").c_str(), write ? kOpenReadWrite : kOpenRead))
        return fail();
    int v;
    if (header.Read32(v))
        return damaged("the header cannot be read");
    if (v < 0 || v > 1)
        return damaged("the header is of an unknown version");
    headerVersion = v;
    int counts[4];
    for (int& c : counts)
        if (header.Read32(c))
            return damaged("the header cannot be read");
    nrGames = static_cast<uint32_t>(counts[0]);
    nrDeleted = static_cast<uint32_t>(counts[1]);
    nrPositions = static_cast<uint32_t>(counts[2]);
    nrPlayers = static_cast<uint32_t>(counts[3]);
    if (headerVersion <= 0) {
        posState = kIndexPresent;
        playerState = kIndexAbsent;
        if (write)
            PutStates();
    } else {
        int a, b;
        if (header.Read8(a) || header.Read8(b))
            return damaged("the header cannot be read");
        if (a > kIndexOff || b > kIndexOff)
            return damaged("the header holds an unknown index state");
        posState = static_cast<uint8_t>(a);
        playerState = static_cast<uint8_t>(b);
    }

    const int fileMode = write ? kOpenReadWrite : (File::kBinary);
    if (games.Open(FileName(".fgf").c_str(), fileMode) || games.Read32(v) || v > 1)
        return fail();
    gamesVersion = v;
    if (gamesVersion <= 0)
        std::cerr << "WARNING: gamesfile is using an older format. Rebuild the database to correct this"
                  << std::endl;
    if (locations.Open(FileName(".fgr").c_str(), fileMode) || locations.Read32(v) || v > 0)
        return fail();
    locationsWord = v;
    // Counts the files cannot hold come from damage: taken, they would hand
    // out games that are not there.
    FileLoc end;
    if (locations.SeekEnd(0) || locations.Location(end))
        return fail();
    if (nrDeleted > nrGames || int64_t{nrGames} * 4 + 4 > end.Value())
        return damaged("the header counts more games than the files hold");

    if (posState == kIndexPresent && posIndex.Open(FileName(".fpi").c_str(), write)) {
        posState = kIndexAbsent;
        if (write)
            PutHeader8(kOffsetPosState, posState);
    }
    if (playerState == kIndexPresent && playerIndex.Open(FileName(".fsi").c_str(), write)) {
        playerState = kIndexAbsent;
        if (write)
            PutHeader8(kOffsetPlayerState, playerState);
    }
    lastRead = 0;
    return false;
}

bool Database::Flush() {
    bool failed = locations.Flush();
    failed = games.Flush() || failed;
    failed = header.Flush() || failed;
    if (posIndex.IsOpen())
        failed = posIndex.Flush() || failed;
    if (playerIndex.IsOpen())
        failed = playerIndex.Flush() || failed;
    return failed;
}

bool Database::DeleteDB() {
    if (RefuseUnlessWritable())
        return true;
    CloseFiles();
    for (const char* ext : kDatabaseExtensions)
        osDelete(FileName(ext).c_str());
    ReleaseLock();
    return false;
}

bool Database::Rename(const char* newName) {
    if (!newName || RefuseUnlessWritable())
        return true;
    const std::string oldName = name;
    const std::string target = std::string(newName).substr(0, kMaxBaseName);
    if (target == oldName)
        return false;
    // A rename onto another set would replace it; a set on its way in (a
    // journal) counts as there.
    auto taken = [&target] {
        if (!anyDatabaseFileExists(target) && !databaseFileExists(target + ".fdb-journal"))
            return false;
        std::cerr << "ERROR: Database " << target << " already exists" << std::endl;
        return true;
    };
    if (taken())
        return true;
    // The new name is locked as well before anything moves, and the old
    // lock is held until the set is open under the new one: no writer comes
    // in between under either name.
    std::shared_ptr<WriterLock> oldLock = writerLock;
    writerLock.reset();
    if (LockWriter(target) || settleDatabase(target) || taken()) {
        // Releasing a lock this call took, never the one the set holds.
        ReleaseLock();
        writerLock = oldLock;
        return true;
    }
    CloseFiles();
    const MoveResult moved = moveDatabaseFiles(oldName, target);
    if (moved == MoveResult::kRefused) {
        std::cerr << "ERROR: Database " << oldName << " cannot be renamed to " << target << std::endl;
        ReleaseLock();
        writerLock = oldLock;
        name = oldName;
        if (OpenFiles(true))
            Close();
        return true;
    }
    name = target;
    bool failed = moved == MoveResult::kPending && finishDatabaseReplace(target);
    if (failed)
        std::cerr << "ERROR: Database " << target << " is in the middle of a replacement" << std::endl;
    failed = failed || OpenFiles(true);
    std::swap(writerLock, oldLock);
    ReleaseLock();
    writerLock = oldLock;
    if (failed)
        Close();
    return failed;
}

bool Database::BatchIndexes(bool on) {
    bool failed = false;
    for (IndexFile* index : {&posIndex, &playerIndex})
        if (index->IsOpen())
            failed = (on ? index->BeginBatch() : index->EndBatch()) || failed;
    return failed;
}

// Two writers would both append at what each takes for the end and both
// count the header up: games are lost while every save reports success.
// Writers therefore exclude each other through a lock on a file of its own,
// which no rebuild renames; readers lock only the header, shared, and go on
// reading beside a writer.
bool Database::LockWriter(const std::string& baseName) {
    int fd = -1;
    switch (takeWriterLock(baseName, fd)) {
    case WriterLockResult::kTaken: break;
    case WriterLockResult::kBusy:
        std::cerr << "ERROR: Database " << baseName << " is open for writing elsewhere" << std::endl;
        return true;
    case WriterLockResult::kFailed:
        // A lock file that could not even be made says nothing of another
        // writer: the directory is missing or not writable.
        std::cerr << "ERROR: Database " << baseName << " cannot be opened for writing" << std::endl;
        return true;
    }
    writerLock = std::shared_ptr<WriterLock>(new WriterLock{fd, baseName}, [](WriterLock* held) {
        releaseWriterLock(held->fd, held->path);
        delete held;
    });
    return false;
}

std::string Database::TempName(const char* prefix) const {
    return databaseDirectory(name) + prefix;
}
