#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chessdb/Database.h"
#include "chessdb/IndexFile.h"
#include "database_fixture.h"
#include "scratch.h"
#include "syscall_trap.h"

// Power cuts, as near as a test gets to them. A power cut keeps of each file
// what was made durable (fsync, fdatasync) and, beyond that, any part of
// what was written: the worst case for a database is a header written in
// full beside game and index files as they were when last made durable. In
// a child, every call to make a file durable is caught (syscall_trap.h); at
// each, a copy of the set as that worst case leaves it is put aside: the
// header as written so far and every other file as it was at its last such
// call. Each copy must open with every counted game readable and each
// search equal to a scan of the games.
//
// What this cannot show: that the disk or the file system keeps what they
// were asked to make durable, a file torn inside a write, or the name of a
// file surviving a rename (the folder sync after a rename is seen only as a
// call in the right place).

namespace {

const char* const kExts[] = {".fdb", ".fgf", ".fgr", ".fpi", ".fsi"};

// State of the child's handler: plain memory and system calls only.
char folder[400];
int images = 0;
int logFd = -1;
ino_t indexInode = 0;
char indexPath[460];

void add(char*& at, const char* text) {
    while (*text)
        *at++ = *text++;
    *at = '\0';
}

void addNumber(char*& at, long n) {
    char digits[24];
    int k = 0;
    do
        digits[k++] = static_cast<char>('0' + n % 10);
    while ((n /= 10) > 0);
    while (k > 0)
        *at++ = digits[--k];
    *at = '\0';
}

void copyRaw(const char* from, const char* to) {
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    char buffer[8192];
    for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
        if (out < 0 || write(out, buffer, static_cast<std::size_t>(n)) != n)
            break;
    close(in);
    if (out >= 0)
        close(out);
}

// folder/<dir>/games<ext>
void setFile(char* path, const char* dir, const char* ext) {
    char* at = path;
    add(at, folder);
    add(at, "/");
    if (*dir) {
        add(at, dir);
        add(at, "/");
    }
    add(at, "games");
    add(at, ext);
}

// cut<n>: the header as it stands, the rest as last made durable.
void takeImage() {
    char dir[16], *at = dir;
    add(at, "cut");
    addNumber(at, images++);
    char path[480], from[480];
    setFile(path, dir, "");
    *std::strrchr(path, '/') = '\0';
    mkdir(path, 0755);
    for (const char* ext : kExts) {
        setFile(from, std::strcmp(ext, ".fdb") == 0 ? "" : "synced", ext);
        setFile(path, dir, ext);
        copyRaw(from, path);
    }
}

// The path a descriptor stands for, written to the log on a line.
void pathOf(int fd, char* path, std::size_t size) {
    char link[40], *at = link;
    add(at, "/proc/self/fd/");
    addNumber(at, fd);
    const ssize_t n = readlink(link, path, size - 1);
    path[n > 0 ? n : 0] = '\0';
}

void logLine(const char* text, bool renamed) {
    if (logFd < 0)
        return;
    if (write(logFd, text, std::strlen(text)) < 0 || write(logFd, renamed ? " renamed\n" : "\n", renamed ? 9 : 1) < 0)
        logFd = -1;
}

void imageAtSync(int fd) {
    char path[480];
    pathOf(fd, path, sizeof path);
    logLine(path, false);
    for (const char* ext : kExts) {
        char own[480];
        setFile(own, "", ext);
        if (std::strcmp(path, own) != 0)
            continue;
        takeImage();
        if (std::strcmp(ext, ".fdb") != 0) {
            char synced[480];
            setFile(synced, "synced", ext);
            copyRaw(own, synced);
        }
    }
}

// Logs each sync with whether the index's name already stands for another
// file than at the start, i.e. whether the rename has been done.
void logAtSync(int fd) {
    char path[480];
    pathOf(fd, path, sizeof path);
    struct stat now;
    logLine(path, stat(indexPath, &now) == 0 && now.st_ino != indexInode);
}

std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

class PowerCut : public ::testing::Test {
protected:
    void SetUp() override {
        startLibrary();
        std::snprintf(folder, sizeof folder, "%s", dir.path().c_str());
        images = 0;
        Database db;
        ASSERT_FALSE(db.Create(base().c_str(), true, true));
        ASSERT_FALSE(saveRandomGames(db, 3, 41));
    }
    std::string base(const char* name = "games") { return dir.file(name); }

    // In the child, before the operation: the set as it is counts as
    // durable, and every later sync takes an image.
    bool trapForImages() {
        std::filesystem::create_directory(dir.file("synced"));
        for (const char* ext : kExts)
            std::filesystem::copy_file(base() + ext, dir.file("synced/games") + ext);
        logFd = open(dir.file("syncs.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return syscall_trap::trapSyncs(imageAtSync);
    }

    // Runs operation on the set, opened for writing, in a child that takes
    // an image at every sync and one at the end; the child's exit code (77:
    // this system cannot trap the calls).
    int imagesOf(const std::function<bool(Database&)>& operation) {
        return runChild([&] {
                   Database db;
                   if (db.Open(base().c_str(), true))
                       return 1;
                   if (!trapForImages())
                       return 77;
                   if (operation(db))
                       return 2;
                   takeImage();
                   return 0;
               })
            .exitCode;
    }

    // Every image opens, its counted games are readable and its searches
    // find what a scan finds. What each image held, in order.
    struct Image {
        int games;
        bool indexed;  // both indexes present: the searches went through them
    };
    std::vector<Image> expectImagesSound() {
        std::vector<Image> seen;
        // The games only ever grow, so a scan's results depend on the count.
        std::map<int, std::vector<std::vector<int>>> scanned;
        for (int n = 0; std::filesystem::exists(dir.file("cut" + std::to_string(n))); n++) {
            const std::string image = dir.file("cut" + std::to_string(n));
            SCOPED_TRACE("power cut at sync " + std::to_string(n));
            Database db;
            if (db.Open((image + "/games").c_str(), false)) {
                ADD_FAILURE() << "the set does not open";
                continue;
            }
            seen.push_back({db.GetNrGames(), db.PositionIndexState() == Database::kIndexPresent &&
                                                 db.PlayerIndexState() == Database::kIndexPresent});
            for (int g = 1; g <= db.GetNrGames(); g++) {
                int flags;
                Game* game = db.Get(g, flags);
                EXPECT_NE(game, nullptr) << "game " << g << " of " << db.GetNrGames();
                delete game;
            }
            if (!scanned.count(db.GetNrGames())) {
                for (const char* ext : {".fdb", ".fgf", ".fgr"})
                    std::filesystem::copy_file(image + "/games" + ext, image + "/scan" + ext);
                Database scan;
                EXPECT_FALSE(scan.Open((image + "/scan").c_str(), false));
                scanned[db.GetNrGames()] = searches(scan);
            }
            EXPECT_EQ(searches(db), scanned[db.GetNrGames()]);
        }
        EXPECT_FALSE(seen.empty()) << "no sync was seen";
        return seen;
    }

    // The games of a few position and player searches.
    static std::vector<std::vector<int>> searches(Database& db) {
        std::vector<std::vector<int>> found;
        Position start, e4, nf3;
        e4.SetFEN("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
        nf3.SetFEN("rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1");
        for (const Position* p : {&start, &e4, &nf3}) {
            found.emplace_back();
            EXPECT_FALSE(db.StartPositionSearch(*p));
            for (int g; (g = db.FindPositionNextGame()) != 0;)
                found.back().push_back(g);
        }
        for (const char* name : {"Quentaro", "Vorel", "Ab"})
            for (int side : {0, 1}) {
                found.emplace_back();
                EXPECT_FALSE(db.StartPlayerSearch(name, side));
                for (int g; (g = db.FindPlayerNextGame(side)) != 0;)
                    found.back().push_back(g);
            }
        return found;
    }

    ScratchDir dir;
};

// Each Save makes the game's record, its location and its index entries
// durable before the header counts it.
TEST_F(PowerCut, SaveMakesTheGameDurableBeforeTheCount) {
    const int rc = imagesOf([](Database& db) { return saveRandomGames(db, 3, 42); });
    if (rc == 77)
        GTEST_SKIP() << "no seccomp filter here";
    ASSERT_EQ(rc, 0);
    std::set<int> counts;
    for (const Image& image : expectImagesSound()) {
        counts.insert(image.games);
        EXPECT_TRUE(image.indexed);
    }
    // Among them a cut after each save's count was written.
    EXPECT_EQ(counts, (std::set<int>{3, 4, 5, 6}));
    int recordSyncs = 0;
    for (const std::string& line : lines(dir.file("syncs.log")))
        recordSyncs += line == base() + ".fgf" || line == base() + ".fgr";
    EXPECT_GE(recordSyncs, 6);
}

// An import stores in bulk: each commit makes the games and locations
// durable before the count that covers them, and the end makes the indexes
// durable before they count as present again.
TEST_F(PowerCut, BulkCommitsMakeTheGamesDurableBeforeTheCount) {
    const std::string pgn = dir.file("many.pgn");
    std::mt19937 rng(43);
    for (int i = 0; i < 300; i++) {
        Game g;
        randomGame(rng, g);
        ASSERT_FALSE(g.PGNWrite(pgn.c_str()));
    }
    {
        Database other;
        ASSERT_FALSE(other.Create(base("other").c_str(), false, false));
        testing::internal::CaptureStdout();
        ASSERT_FALSE(other.ImportPGN(pgn.c_str()));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(other.GetNrGames(), 300);
    }
    const int rc = imagesOf([&](Database& db) { return db.ImportDB(base("other").c_str()); });
    if (rc == 77)
        GTEST_SKIP() << "no seccomp filter here";
    ASSERT_EQ(rc, 0);
    const std::vector<Image> seen = expectImagesSound();
    ASSERT_FALSE(seen.empty());
    // Cuts before the import, after a commit in its middle and at its end,
    // where the indexes are present again.
    std::set<int> counts;
    for (const Image& image : seen)
        counts.insert(image.games);
    EXPECT_EQ(*counts.begin(), 3);
    EXPECT_EQ(counts.count(3 + 256), 1u) << "no cut after the commit in the middle";
    EXPECT_EQ(seen.back().games, 303);
    EXPECT_TRUE(seen.back().indexed);
}

// Optimize makes the new index durable before its rename puts it in the
// old one's place, and the folder durable after, so that the name holds the
// complete new index or the old one after a power cut.
TEST(PowerCutIndex, OptimizeMakesTheNewIndexAndItsNameDurable) {
    ScratchDir dir;
    const std::string path = dir.file("keep.fxi");
    {
        IndexFile index;
        ASSERT_FALSE(index.Create(path.c_str(), 0));
        for (int i = 1; i <= 5000; i++)
            ASSERT_FALSE(index.AddEntry(static_cast<uint32_t>(i), i));
    }
    const std::string log = dir.file("syncs.log");
    ChildResult r = runChild([&] {
        IndexFile index;
        if (index.Open(path.c_str()))
            return 1;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            return 2;
        indexInode = st.st_ino;
        std::snprintf(indexPath, sizeof indexPath, "%s", path.c_str());
        logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (!syscall_trap::trapSyncs(logAtSync))
            return 77;
        return index.Optimize() ? 3 : 0;
    });
    if (r.exitCode == 77)
        GTEST_SKIP() << "no seccomp filter here";
    ASSERT_EQ(r.exitCode, 0);
    const std::vector<std::string> syncs = lines(log);
    std::size_t newIndex = syncs.size(), folderAfter = syncs.size();
    for (std::size_t i = 0; i < syncs.size(); i++) {
        if (syncs[i].find("/__TMPREI_") != std::string::npos && newIndex == syncs.size())
            newIndex = i;
        if (syncs[i] == dir.path() + " renamed")
            folderAfter = i;
    }
    ASSERT_LT(newIndex, syncs.size()) << "the new index was never made durable";
    EXPECT_EQ(syncs[newIndex].find(" renamed"), std::string::npos) << "made durable only after the rename";
    EXPECT_LT(folderAfter, syncs.size()) << "no folder sync after the rename";
    IndexFile index;
    ASSERT_FALSE(index.Open(path.c_str()));
    for (uint32_t k : {1u, 2500u, 5000u}) {
        index.StartSearch(k, 0xFFFFFFFF);
        EXPECT_EQ(index.FindNext(), static_cast<int>(k));
    }
}

}  // namespace
