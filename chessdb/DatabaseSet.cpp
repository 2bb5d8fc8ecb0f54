#include "chessdb/DatabaseSet.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <vector>

#include "chessdb/DatabaseLocks.h"
#include "chessdb/OsFile.h"

const char* const kDatabaseExtensions[5] = {".fdb", ".fgf", ".fgr", ".fpi", ".fsi"};

namespace {

// The header moves last: until it is in place the old header still names
// the old counts, and it is what an open reads first.
const int kMoveOrder[5] = {3, 4, 2, 1, 0};

// The temporaries of the library, each a stem with an owner's mark.
const char* const kTemporaryPrefixes[] = {"__TMPREB_", "__TMPIMP_", "__TMPDOU_", "__TMPREI_"};
const char kMarkEnd[] = ".own";

// Names no other file of the library takes: index temporaries end in
// ".fxi", and a file the library did not write must never be taken for a
// journal.
std::string journalName(const std::string& target) { return target + ".fdb-journal"; }
std::string movingMarkName(const std::string& base) { return base + ".fdb-moving"; }
std::string unfinished(const std::string& path) { return path + ".part"; }

std::string leafName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool isRegularOrMissing(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return true;
    return S_ISREG(st.st_mode);
}

// How a journal or mark beside at names the base name path: by its leaf
// within one folder, else by the whole path.
std::string storedName(const std::string& path, const std::string& at) {
    if (databaseDirectory(path) == databaseDirectory(at))
        return leafName(path);
    std::error_code ec;
    const std::string whole = std::filesystem::absolute(path, ec).string();
    return ec ? std::string() : whole;
}

// The base name that a journal or mark at the path `at` names.
std::string resolvedName(const std::string& stored, const std::string& at) {
    return stored[0] == '/' ? stored : databaseDirectory(at) + stored;
}

// Whether two base names stand for one set: one leaf in one folder.
bool sameBase(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return leafName(a) == leafName(b) && stat(osFolderOf(a).c_str(), &sa) == 0 &&
           stat(osFolderOf(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Writes a journal or mark in one piece and makes it durable, its entry in
// the folder included: it must either be complete, or be seen as no file
// at all. It is written under a name of its own and renamed into place, so
// that a process killed while writing leaves no empty or cut-short text,
// which an open could not tell from someone else's file and would leave in
// place for good. The unfinished text is removed by the next writer.
bool writeWhole(const std::string& path, const std::string& text) {
    const std::string part = unfinished(path);
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (!f)
        return true;
    bool failed = std::fputs(text.c_str(), f) < 0 || std::fflush(f) != 0 || fsync(fileno(f)) != 0;
    failed = (std::fclose(f) != 0) || failed;
    failed = failed || osRename(part.c_str(), path.c_str()) || osSyncFolder(path.c_str());
    if (failed)
        osDelete(part.c_str());
    return failed;
}

// The whole text of a small file, when it ends with a line end.
bool readLines(const std::string& path, std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[8192];
    std::size_t n = std::fread(buf, 1, sizeof buf, f);
    const bool whole = std::fgetc(f) == EOF;
    std::fclose(f);
    text.assign(buf, n);
    return whole && !text.empty() && text.back() == '\n';
}

bool readMembers(std::istringstream& in, std::vector<int>& members) {
    int e;
    while (in >> e) {
        if (e < 0 || e > 4)
            return false;
        members.push_back(e);
    }
    // A new set has at least the three main files, and nothing follows them.
    return in.eof() && members.size() >= 3;
}

// The base name of the new set and the extensions of its files; false when
// the journal is missing or incomplete. A journal is the new set's name on
// one line and its extensions on the next; older versions wrote a leaf and
// the extensions on one line.
bool readJournal(const std::string& path, std::string& source, std::vector<int>& members) {
    std::string text;
    if (!readLines(path, text))
        return false;
    const std::size_t first = text.find('\n');
    std::string stored, numbers;
    if (first + 1 == text.size()) {
        std::istringstream in(text);
        if (!(in >> stored) || stored.find('/') != std::string::npos || !readMembers(in, members))
            return false;
    } else {
        stored = text.substr(0, first);
        numbers = text.substr(first + 1, text.size() - first - 2);
        std::istringstream in(numbers);
        if (stored.empty() || numbers.find('\n') != std::string::npos ||
            (stored.find('/') != std::string::npos && stored[0] != '/') || !readMembers(in, members))
            return false;
    }
    source = resolvedName(stored, path);
    return true;
}

// A rename's mark: this line, then where the set goes. A file of that name
// that does not read so is not the library's, and is left alone.
const char kMovingMarkHead[] = "renamed to\n";

// Where the rename marked beside base sends its set.
bool readMovingMark(const std::string& base, std::string& target) {
    const std::string path = movingMarkName(base);
    const std::string head = kMovingMarkHead;
    std::string text;
    if (!readLines(path, text) || text.compare(0, head.size(), head) != 0 || text.size() < head.size() + 2 ||
        text.find('\n', head.size()) + 1 != text.size())
        return false;
    const std::string stored = text.substr(head.size(), text.size() - head.size() - 1);
    if (stored.find('/') != std::string::npos && stored[0] != '/')
        return false;
    target = resolvedName(stored, path);
    return true;
}

bool isMember(const std::vector<int>& members, int e) {
    for (int m : members)
        if (m == e)
            return true;
    return false;
}

// Moves every file of the new set that is still under its old name, and
// removes the old indexes the new set has no file for.
bool rollForward(const std::string& target, const std::string& source, const std::vector<int>& members) {
    bool failed = false;
    for (int e : kMoveOrder) {
        const std::string to = target + kDatabaseExtensions[e];
        if (isMember(members, e)) {
            const std::string from = source + kDatabaseExtensions[e];
            if (databaseFileExists(from) && osRename(from.c_str(), to.c_str()))
                failed = true;
        } else if (databaseFileExists(to)) {
            osDelete(to.c_str());
        }
    }
    return failed;
}

// The move is complete: the journal goes, and with it the mark of a rename
// beside the set's old name. The folders are synced, so that a move
// reported done survives a power cut.
void completeMove(const std::string& target, const std::string& source) {
    osDelete(journalName(target).c_str());
    std::string markTarget;
    if (readMovingMark(source, markTarget) && sameBase(markTarget, target))
        osDelete(movingMarkName(source).c_str());
    osSyncFolder(target.c_str());
    if (databaseDirectory(source) != databaseDirectory(target))
        osSyncFolder(source.c_str());
}

}  // namespace

bool databaseFileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string databaseDirectory(const std::string& base) {
    std::size_t slash = base.rfind('/');
    return slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
}

bool replaceDatabaseFiles(const std::string& target, const std::string& temp) {
    std::vector<int> members;
    std::ostringstream text;
    text << leafName(temp) << '\n';
    for (int e = 0; e < 5; e++) {
        if (!databaseFileExists(temp + kDatabaseExtensions[e]))
            continue;
        // A rename over a directory is refused; find out before anything
        // has moved.
        if (!isRegularOrMissing(target + kDatabaseExtensions[e]))
            return true;
        members.push_back(e);
        text << (members.size() > 1 ? " " : "") << e;
    }
    text << '\n';
    if (members.size() < 3 || databaseDirectory(target) != databaseDirectory(temp))
        return true;
    // From the journal on, the new set is the database: its files must be
    // on the disk first, not in the cache of a machine that may go down.
    for (int e : members)
        if (osSyncFile((temp + kDatabaseExtensions[e]).c_str()))
            return true;
    FolderLock moving(target, true);
    if (moving.Refused())
        return true;
    if (writeWhole(journalName(target), text.str()))
        return true;
    if (rollForward(target, temp, members))
        return true;
    completeMove(target, temp);
    return false;
}

MoveResult moveDatabaseFiles(const std::string& from, const std::string& to) {
    std::vector<int> members;
    std::ostringstream numbers;
    for (int e = 0; e < 5; e++) {
        if (!databaseFileExists(from + kDatabaseExtensions[e]))
            continue;
        if (databaseFileExists(to + kDatabaseExtensions[e]))
            return MoveResult::kRefused;
        numbers << (members.empty() ? "" : " ") << e;
        members.push_back(e);
    }
    const std::string source = storedName(from, to), target = storedName(to, from);
    // A rename cannot leave its file system; a name the journal cannot
    // hold on one line cannot be journalled.
    if (members.size() < 3 || !osSameFileSystem(from, to) || source.empty() || target.empty() ||
        source.find('\n') != std::string::npos || target.find('\n') != std::string::npos)
        return MoveResult::kRefused;
    FolderLock moving(from, true, to);
    if (moving.Refused())
        return MoveResult::kRefused;
    // The mark first: once the journal names the old name, every open of it
    // must find out that the set is leaving.
    const std::string mark = movingMarkName(from);
    if (writeWhole(mark, kMovingMarkHead + target + "\n"))
        return MoveResult::kRefused;
    if (writeWhole(journalName(to), source + "\n" + numbers.str() + "\n")) {
        osDelete(mark.c_str());
        return MoveResult::kRefused;
    }
    if (rollForward(to, from, members))
        return MoveResult::kPending;
    completeMove(to, from);
    return MoveResult::kDone;
}

bool finishDatabaseReplace(const std::string& target) {
    const std::string journal = journalName(target);
    std::string source;
    std::vector<int> members;
    // Cut short while it was written, nothing had moved yet; a file that
    // does not read as a journal is left as it is, whoever wrote it.
    if (!readJournal(journal, source, members))
        return false;
    FolderLock moving(target, true, source);
    if (moving.Refused())
        return true;
    // Read again under the lock: another process may have finished it.
    members.clear();
    if (!readJournal(journal, source, members))
        return false;
    if (rollForward(target, source, members))
        return true;
    completeMove(target, source);
    return false;
}

bool databaseReplacePending(const std::string& target) {
    std::string source;
    std::vector<int> members;
    return readJournal(journalName(target), source, members);
}

bool databaseMovingAway(const std::string& base, std::string& target) {
    std::string source;
    std::vector<int> members;
    return readMovingMark(base, target) && readJournal(journalName(target), source, members) &&
           sameBase(source, base);
}

bool settleDatabase(const std::string& base) {
    osDelete(unfinished(journalName(base)).c_str());
    osDelete(unfinished(movingMarkName(base)).c_str());
    if (finishDatabaseReplace(base)) {
        std::cerr << "ERROR: Database " << base << " is in the middle of a replacement" << std::endl;
        return true;
    }
    std::string target;
    if (!readMovingMark(base, target))
        return false;
    if (!databaseMovingAway(base, target)) {
        // The rename ended before its journal was complete, or after it was
        // done: the set is where it stands.
        osDelete(movingMarkName(base).c_str());
        return false;
    }
    // The set has left this name: the move is finished where it goes, under
    // the lock of that name.
    int fd = -1;
    const bool finished = takeWriterLock(target, fd) == WriterLockResult::kTaken && !finishDatabaseReplace(target);
    releaseWriterLock(fd, target);
    if (!finished) {
        std::cerr << "ERROR: Database " << base << " is being renamed to " << target << std::endl;
        return true;
    }
    return false;
}

bool anyDatabaseFileExists(const std::string& base) {
    for (const char* ext : kDatabaseExtensions)
        if (databaseFileExists(base + ext))
            return true;
    return false;
}

void removeDatabaseFiles(const std::string& base) {
    for (const char* ext : kDatabaseExtensions)
        osDelete((base + ext).c_str());
}

// Temporaries of older versions, named by a process number alone, are left
// alone: the number may belong to a live process in another process-number
// space, and nothing else tells.
void removeStaleTemporaries(const std::string& directory) {
    const std::filesystem::path dir = directory.empty() ? std::filesystem::path(".") : std::filesystem::path(directory);
    std::error_code ec;
    std::vector<std::string> leaves;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        leaves.push_back(it->path().filename().string());
    // A set a journal names is the new database waiting to be moved in,
    // whoever made it.
    std::set<std::string> named;
    for (const std::string& leaf : leaves) {
        if (!endsWith(leaf, ".fdb-journal"))
            continue;
        std::string source;
        std::vector<int> members;
        if (readJournal(directory + leaf, source, members) && databaseDirectory(source) == directory)
            named.insert(leafName(source));
    }
    for (const std::string& mark : leaves) {
        bool temporary = false;
        for (const char* prefix : kTemporaryPrefixes)
            temporary = temporary || mark.rfind(prefix, 0) == 0;
        if (!temporary || !endsWith(mark, kMarkEnd))
            continue;
        const std::string stem = mark.substr(0, mark.size() - (sizeof kMarkEnd - 1));
        if (named.count(stem) || !osOwnerGone((directory + mark).c_str()))
            continue;
        for (const std::string& leaf : leaves)
            if (leaf != mark && leaf.compare(0, stem.size() + 1, stem + ".") == 0)
                osDelete((directory + leaf).c_str());
        osDelete((directory + mark).c_str());
    }
}
