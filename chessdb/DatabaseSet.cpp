#include "chessdb/DatabaseSet.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#include "chessdb/OsFile.h"

const char* const kDatabaseExtensions[5] = {".fdb", ".fgf", ".fgr", ".fpi", ".fsi"};

namespace {

// The header moves last: until it is in place the old header still names
// the old counts, and it is what an open reads first.
const int kMoveOrder[5] = {3, 4, 2, 1, 0};

// The temporaries of the library, each a stem with an owner's mark.
const char* const kTemporaryPrefixes[] = {"__TMPREB_", "__TMPIMP_", "__TMPDOU_", "__TMPREI_"};
const char kMarkEnd[] = ".own";

// A name no other file of the library takes: index temporaries end in
// ".fxi", and a file the library did not write must never be taken for a
// journal.
std::string journalName(const std::string& target) { return target + ".fdb-journal"; }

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

// Writes the journal in one piece and makes it durable: it must either be
// complete, or be seen as no journal at all. It is written under a name of
// its own and renamed into place, so that a process killed while writing
// leaves no empty or cut-short journal, which an open could not tell from
// someone else's file and would leave in place for good.
bool writeJournal(const std::string& path, const std::string& text) {
    const std::string part = path + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (!f)
        return true;
    bool failed = std::fputs(text.c_str(), f) < 0 || std::fflush(f) != 0 || fsync(fileno(f)) != 0;
    failed = (std::fclose(f) != 0) || failed;
    failed = failed || osRename(part.c_str(), path.c_str());
    if (failed)
        osDelete(part.c_str());
    return failed;
}

// The temporary base name and the extensions of the new set; false when the
// journal is missing or incomplete.
bool readJournal(const std::string& path, std::string& temp, std::vector<int>& members) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[512];
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    std::string text(buf, n);
    if (text.empty() || text.back() != '\n')
        return false;
    std::istringstream in(text);
    std::string leaf;
    if (!(in >> leaf) || leaf.find('/') != std::string::npos)
        return false;
    temp = leaf;
    int e;
    while (in >> e) {
        if (e < 0 || e > 4)
            return false;
        members.push_back(e);
    }
    // A new set has at least the three main files, and nothing follows them.
    return in.eof() && members.size() >= 3;
}

bool isMember(const std::vector<int>& members, int e) {
    for (int m : members)
        if (m == e)
            return true;
    return false;
}

// Moves every file of the new set that is still under its temporary name,
// and removes the old indexes the new set has no file for.
bool rollForward(const std::string& target, const std::string& temp, const std::vector<int>& members) {
    bool failed = false;
    for (int e : kMoveOrder) {
        const std::string to = target + kDatabaseExtensions[e];
        if (isMember(members, e)) {
            const std::string from = temp + kDatabaseExtensions[e];
            if (databaseFileExists(from) && osRename(from.c_str(), to.c_str()))
                failed = true;
        } else if (databaseFileExists(to)) {
            osDelete(to.c_str());
        }
    }
    return failed;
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
    text << leafName(temp);
    for (int e = 0; e < 5; e++) {
        if (!databaseFileExists(temp + kDatabaseExtensions[e]))
            continue;
        // A rename over a directory is refused; find out before anything
        // has moved.
        if (!isRegularOrMissing(target + kDatabaseExtensions[e]))
            return true;
        members.push_back(e);
        text << ' ' << e;
    }
    text << '\n';
    if (members.size() < 3 || databaseDirectory(target) != databaseDirectory(temp))
        return true;
    // From the journal on, the new set is the database: its files must be
    // on the disk first, not in the cache of a machine that may go down.
    for (int e : members)
        if (osSyncFile((temp + kDatabaseExtensions[e]).c_str()))
            return true;
    const std::string journal = journalName(target);
    if (writeJournal(journal, text.str()))
        return true;
    if (rollForward(target, temp, members))
        return true;
    osDelete(journal.c_str());
    return false;
}

bool finishDatabaseReplace(const std::string& target) {
    const std::string journal = journalName(target);
    if (!databaseFileExists(journal))
        return false;
    std::string leaf;
    std::vector<int> members;
    // Cut short while it was written, nothing had moved yet; a file that
    // does not read as a journal is left as it is, whoever wrote it.
    if (!readJournal(journal, leaf, members))
        return false;
    if (rollForward(target, databaseDirectory(target) + leaf, members))
        return true;
    osDelete(journal.c_str());
    return false;
}

bool databaseReplacePending(const std::string& target) {
    std::string leaf;
    std::vector<int> members;
    return readJournal(journalName(target), leaf, members);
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
        std::string temp;
        std::vector<int> members;
        if (readJournal(directory + leaf, temp, members))
            named.insert(temp);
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
