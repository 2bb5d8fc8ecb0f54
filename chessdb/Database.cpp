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
    : open(false), nrGames(0), nrDeleted(0), nrPositions(0), nrPlayers(0), headerVersion(1),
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

bool Database::Close() {
    open = false;
    // Like the files, the lock goes for every copy sharing it.
    if (writerLock && *writerLock >= 0) {
        osClose(*writerLock);
        *writerLock = -1;
    }
    writerLock.reset();
    header.Close();
    games.Close();
    locations.Close();
    posIndex.Close();
    playerIndex.Close();
    ResetState();
    return false;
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

bool Database::CreateSet(const std::string& baseName, bool positionIndex, bool playerIdx) {
    if (open)
        Close();
    ResetState();
    posState = positionIndex ? kIndexPresent : kIndexAbsent;
    playerState = playerIdx ? kIndexPresent : kIndexAbsent;
    name = baseName;
    open = true;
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
    if (locations.Open(FileName(".fgr").c_str(), kCreate) || LockWriter() || locations.Write32(0))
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
    // files; a reader is refused a set that is half old and half new.
    if (write ? finishDatabaseReplace(name) : databaseReplacePending(name)) {
        std::cerr << "ERROR: Database " << name << " is in the middle of a replacement" << std::endl;
        return true;
    }
    open = true;
    auto fail = [this] {
        Close();
        return true;
    };
    int v;
    if (header.Open(FileName(".fdb").c_str(), write ? kOpenReadWrite : kOpenRead) || header.Read32(v) ||
        v > 1)
        return fail();
    headerVersion = v;
    int counts[4];
    for (int& c : counts)
        if (header.Read32(c))
            return fail();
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
            return fail();
        posState = static_cast<uint8_t>(a);
        playerState = static_cast<uint8_t>(b);
    }

    if (games.Open(FileName(".fgf").c_str(), kOpenReadWrite) || games.Read32(v) || v > 1)
        return fail();
    gamesVersion = v;
    if (gamesVersion <= 0)
        std::cerr << "WARNING: gamesfile is using an older format. Rebuild the database to correct this"
                  << std::endl;
    if (locations.Open(FileName(".fgr").c_str(), kOpenReadWrite) || (write && LockWriter()) ||
        locations.Read32(v) || v > 0)
        return fail();
    locationsWord = v;

    if (posState == kIndexPresent && posIndex.Open(FileName(".fpi").c_str())) {
        posState = kIndexAbsent;
        PutHeader8(kOffsetPosState, posState);
    }
    if (playerState == kIndexPresent && playerIndex.Open(FileName(".fsi").c_str())) {
        playerState = kIndexAbsent;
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
    if (!open)
        return true;
    Close();
    for (const char* ext : kDatabaseExtensions)
        osDelete(FileName(ext).c_str());
    return false;
}

bool Database::Rename(const char* newName) {
    if (!open || !newName)
        return true;
    const std::string oldName = name;
    const std::string target = std::string(newName).substr(0, kMaxBaseName);
    Close();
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
        Open(oldName.c_str(), true);
        return true;
    }
    for (int e = 3; e < 5; e++) {
        const std::string from = oldName + kDatabaseExtensions[e];
        if (databaseFileExists(from))
            osRename(from.c_str(), (target + kDatabaseExtensions[e]).c_str());
    }
    return Open(target.c_str(), true);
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
// Writers therefore exclude each other through a lock on the locations file;
// readers lock only the header, shared, and go on reading beside a writer.
bool Database::LockWriter() {
    const int fd = osOpen(FileName(".fgr").c_str(), OsAccess::Read, false, false, true);
    if (fd < 0) {
        std::cerr << "ERROR: Database " << name << " is open for writing elsewhere" << std::endl;
        return true;
    }
    writerLock = std::shared_ptr<int>(new int(fd), [](int* held) {
        if (*held >= 0)
            osClose(*held);
        delete held;
    });
    return false;
}

std::string Database::TempName(const char* prefix) const {
    return databaseDirectory(name) + prefix + std::to_string(osProcessId());
}
