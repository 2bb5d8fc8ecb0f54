#include "chessdb/Database.h"

#include <iostream>

#include "chessdb/DatabaseSet.h"
#include "chessdb/OsFile.h"

namespace {

constexpr int kOpenRead = 0;
constexpr int kOpenReadWrite = File::kReadWrite | File::kBinary;
constexpr int kCreate = File::kWrite | File::kReadWrite | File::kBinary;

}  // namespace

Database::Database()
    : open(false), writable(false), bulk(false), uncommitted(0), nrGames(0), nrDeleted(0), nrPositions(0), nrPlayers(0), headerVersion(1),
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
        osDelete(writerLock->path.c_str());
        osClose(writerLock->fd);
        writerLock->fd = -1;
    }
    writerLock.reset();
}

void Database::CloseFiles() {
    open = false;
    writable = false;
    bulk = false;
    uncommitted = 0;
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
    if (lock && LockWriter(baseName))
        return true;
    posState = positionIndex ? kIndexPresent : kIndexAbsent;
    playerState = playerIdx ? kIndexPresent : kIndexAbsent;
    name = baseName;
    open = true;
    writable = true;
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
    // that the set opened is always one complete set. Only a writer moves
    // files, under the lock, so that no other process is still moving them;
    // a reader is refused a set that is half old and half new.
    if (write) {
        if (LockWriter(name))
            return true;
        const bool pending = finishDatabaseReplace(name);
        if (!pending)
            removeStaleTemporaries(databaseDirectory(name));
        if (pending || OpenFiles(true)) {
            if (pending)
                std::cerr << "ERROR: Database " << name << " is in the middle of a replacement" << std::endl;
            Close();
            return true;
        }
        return false;
    }
    if (databaseReplacePending(name)) {
        std::cerr << "ERROR: Database " << name << " is in the middle of a replacement" << std::endl;
        return true;
    }
    return OpenFiles(false);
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
    // The new name is locked as well before anything moves, and the old
    // lock is held until the set is open under the new one: no writer comes
    // in between under either name.
    std::shared_ptr<WriterLock> oldLock = writerLock;
    writerLock.reset();
    if (LockWriter(target)) {
        // Releasing a lock this call took, never the one the set holds.
        ReleaseLock();
        writerLock = oldLock;
        return true;
    }
    CloseFiles();
    // The three main files move together or not at all; the indexes follow
    // when they exist.
    int moved = 0;
    for (; moved < 3; moved++) {
        const std::string from = oldName + kDatabaseExtensions[moved];
        const std::string to = target + kDatabaseExtensions[moved];
        if (osRename(from.c_str(), to.c_str()))
            break;
    }
    if (moved < 3) {
        while (moved-- > 0)
            osRename((target + kDatabaseExtensions[moved]).c_str(),
                     (oldName + kDatabaseExtensions[moved]).c_str());
        ReleaseLock();
        writerLock = oldLock;
        name = oldName;
        if (OpenFiles(true))
            Close();
        return true;
    }
    for (int e = 3; e < 5; e++) {
        const std::string from = oldName + kDatabaseExtensions[e];
        if (databaseFileExists(from))
            osRename(from.c_str(), (target + kDatabaseExtensions[e]).c_str());
    }
    name = target;
    const bool failed = OpenFiles(true);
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
    const std::string lockName = baseName + ".fdb-lock";
    // Taken on a lock file that its holder removed in the meantime, the
    // lock would keep nobody out: the file under the name is taken instead.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        fd = osOpen(lockName.c_str(), OsAccess::Read, true, false, true);
        if (fd < 0)
            break;
        if (!osSameFile(fd, lockName.c_str())) {
            osClose(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        // A lock file that could not even be made says nothing of another
        // writer: the directory is missing or not writable.
        if (databaseFileExists(lockName))
            std::cerr << "ERROR: Database " << baseName << " is open for writing elsewhere" << std::endl;
        else
            std::cerr << "ERROR: Database " << baseName << " cannot be opened for writing" << std::endl;
        return true;
    }
    writerLock = std::shared_ptr<WriterLock>(new WriterLock{fd, lockName}, [](WriterLock* held) {
        if (held->fd >= 0) {
            osDelete(held->path.c_str());
            osClose(held->fd);
        }
        delete held;
    });
    return false;
}

std::string Database::TempName(const char* prefix) const {
    return databaseDirectory(name) + prefix;
}
