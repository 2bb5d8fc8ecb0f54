#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chessdb/Database.h"
#include "database_fixture.h"
#include "scratch.h"
#include "syscall_trap.h"

// Processes killed in the middle of an import or a rename, and readers and
// writers arriving while another process rebuilds: whatever the moment, the
// database opens with every counted game readable, the indexes agree with a
// scan, and no save that answered success is lost.

namespace {

class Killed : public ::testing::Test {
protected:
    void SetUp() override { startLibrary(); }
    std::string base(const char* name = "games") { return dir.file(name); }

    // Ten random games in a database with both indexes.
    void makeTen(const std::string& at) {
        Database db;
        ASSERT_FALSE(db.Create(at.c_str(), true, true));
        ASSERT_FALSE(saveRandomGames(db, 10, 33));
    }

    void copySet(const std::string& from, const std::string& to) {
        for (const char* ext : {".fdb", ".fgf", ".fgr", ".fpi", ".fsi"})
            std::filesystem::copy_file(from + ext, to + ext, std::filesystem::copy_options::overwrite_existing);
    }

    // The database opens for writing, holds from low to high games, each
    // readable, and the searches find what a scan of the games finds; with
    // indexed, both indexes are present (an import cut short leaves them to
    // be built, and the searches scan).
    void expectSound(const std::string& at, int low, int high, bool indexed = false) {
        Database db;
        ASSERT_FALSE(db.Open(at.c_str(), true));
        if (indexed) {
            EXPECT_EQ(db.PositionIndexState(), Database::kIndexPresent);
            EXPECT_EQ(db.PlayerIndexState(), Database::kIndexPresent);
        }
        const int n = db.GetNrGames();
        ASSERT_GE(n, low);
        ASSERT_LE(n, high);
        Position afterE4;
        afterE4.SetFEN("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
        std::set<int> scanE4, scanQuentaro;
        for (int g = 1; g <= n; g++) {
            int flags = 0;
            Game* game = db.Get(g, flags);
            ASSERT_NE(game, nullptr) << "game " << g << " of " << n;
            if (passesThrough(mainLine(*game), afterE4))
                scanE4.insert(g);
            Tag* white = game->GetTag(kTagWhite);
            if (white && std::string(white->TagStrValue()).rfind("Quentaro", 0) == 0)
                scanQuentaro.insert(g);
            delete game;
        }
        std::set<int> found;
        ASSERT_FALSE(db.StartPositionSearch(afterE4));
        for (int g; (g = db.FindPositionNextGame()) != 0;)
            found.insert(g);
        EXPECT_EQ(found, scanE4);
        found.clear();
        ASSERT_FALSE(db.StartPlayerSearch("Quentaro", 0));
        for (int g; (g = db.FindPlayerNextGame(0)) != 0;)
            found.insert(g);
        EXPECT_EQ(found, scanQuentaro);
    }

    // Runs the import in a child, killed once the child has shown a number
    // of progress marks (a seeded choice, some beyond the last) and a few
    // microseconds more, and checks the database after each kill. The rounds
    // are counted by where the kill landed: before the import showed
    // progress, during it, or after its last line; some must land during it.
    void killImports(const std::function<bool(Database&)>& import, int added) {
        makeTen(base("pristine"));
        enum Landing { kBefore, kDuring, kAfter };
        auto runOnce = [&](long marks, long extraMicros, std::string& out) {
            copySet(base("pristine"), base());
            int fds[2];
            EXPECT_EQ(pipe(fds), 0);
            std::fflush(nullptr);
            pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                dup2(fds[1], STDOUT_FILENO);
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, STDERR_FILENO);
                Database db;
                const int rc = db.Open(base().c_str(), true) || import(db) ? 1 : 0;
                std::fflush(stdout);
                _exit(rc);
            }
            close(fds[1]);
            long seen = 0;
            char buf[512];
            ssize_t n;
            while ((marks < 0 || seen < marks) && (n = read(fds[0], buf, sizeof buf)) > 0) {
                out.append(buf, static_cast<std::size_t>(n));
                seen = static_cast<long>(std::count(out.begin(), out.end(), '\r'));
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(extraMicros);
            while (std::chrono::steady_clock::now() < until) {
            }
            if (marks >= 0)
                kill(pid, SIGKILL);
            while ((n = read(fds[0], buf, sizeof buf)) > 0)
                out.append(buf, static_cast<std::size_t>(n));
            close(fds[0]);
            int status = 0;
            waitpid(pid, &status, 0);
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0) << out;
                return kAfter;
            }
            if (out.find("games imported.\n") != std::string::npos)
                return kAfter;
            return out.find('\r') == std::string::npos ? kBefore : kDuring;
        };
        std::string whole;
        ASSERT_EQ(runOnce(-1, 0, whole), kAfter);
        expectSound(base(), 10 + added, 10 + added);
        const long allMarks = static_cast<long>(std::count(whole.begin(), whole.end(), '\r'));
        ASSERT_GT(allMarks, 0);
        int landed[3] = {0, 0, 0};
        for (unsigned seed = 1; seed <= 24 && !HasFatalFailure(); seed++) {
            std::mt19937 rng(seed);
            const long marks = static_cast<long>(rng() % static_cast<unsigned>(allMarks + allMarks / 8 + 1));
            const long extra = static_cast<long>(rng() % 200);
            SCOPED_TRACE("seed " + std::to_string(seed) + ": kill after " + std::to_string(marks) + " of " +
                         std::to_string(allMarks) + " progress marks and " + std::to_string(extra) + " us");
            std::string out;
            landed[runOnce(marks, extra, out)]++;
            expectSound(base(), 10, 10 + added);
        }
        std::printf("kills before the import: %d, during it: %d, after it: %d\n", landed[kBefore], landed[kDuring],
                    landed[kAfter]);
        EXPECT_GT(landed[kDuring], 0);
    }

    ScratchDir dir;
};

TEST_F(Killed, ImportPGNAtAnyMoment) {
    const std::string pgn = dir.file("many.pgn");
    std::mt19937 rng(8);
    for (int i = 0; i < 80; i++) {
        Game g;
        randomGame(rng, g);
        ASSERT_FALSE(g.PGNWrite(pgn.c_str()));  // appends
    }
    killImports([&](Database& db) { return db.ImportPGN(pgn.c_str()); }, 80);
}

TEST_F(Killed, ImportDBAtAnyMoment) {
    {
        Database other;
        ASSERT_FALSE(other.Create(base("other").c_str(), false, false));
        ASSERT_FALSE(saveRandomGames(other, 80, 9));
    }
    killImports([&](Database& db) { return db.ImportDB(base("other").c_str()); }, 80);
}

// One process opens, rebuilds and closes the database over and over while
// this one keeps opening it for writing and storing a game between the
// rebuilds. Every save that answered success is in the database at the end,
// once: the count is the start's ten plus the saves.
TEST_F(Killed, WriterBesideARebuildLosesNoSave) {
    makeTen(base());
    constexpr int kRebuilds = 20;
    int rebuilt[2];
    ASSERT_EQ(pipe(rebuilt), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(rebuilt[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        for (int i = 0; i < kRebuilds;) {
            Database db;
            if (db.Open(base().c_str(), true))
                continue;
            if (db.Rebuild(0))
                _exit(3);
            db.Close();
            if (write(rebuilt[1], "r", 1) != 1)
                _exit(2);
            i++;
        }
        _exit(0);
    }
    close(rebuilt[1]);
    std::vector<std::string> saved;
    int rebuildsSeen = 0, refused = 0, status = 0;
    bool childDone = false;
    testing::internal::CaptureStderr();
    for (int attempt = 0;; attempt++) {
        Database db;
        if (db.Open(base().c_str(), true)) {
            refused++;
            // Refused with the rebuilding process gone, nobody holds the lock.
            if (childDone)
                break;
            childDone = waitpid(pid, &status, WNOHANG) == pid;
            continue;
        }
        const std::string white = "Writer " + std::to_string(attempt);
        Game g = makeGame({"e4", "e5", "Nf3"}, white.c_str());
        if (!db.Save(g))
            saved.push_back(white);
        db.Close();
        // The next save comes after the next rebuild, which must take this
        // one along.
        char c;
        if (read(rebuilt[0], &c, 1) != 1)
            break;
        rebuildsSeen++;
    }
    testing::internal::GetCapturedStderr();
    close(rebuilt[0]);
    if (!childDone)
        waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(rebuildsSeen, kRebuilds);
    std::printf("saves %zu, refused opens %d, rebuilds %d\n", saved.size(), refused, rebuildsSeen);
    ASSERT_GT(saved.size(), 1u) << "no save came between two rebuilds";

    Database db;
    ASSERT_FALSE(db.Open(base().c_str(), false));
    EXPECT_EQ(db.GetNrGames(), 10 + static_cast<int>(saved.size()));
    std::multiset<std::string> present;
    for (int g = 1; g <= db.GetNrGames(); g++) {
        int flags = 0;
        Game* game = db.Get(g, flags);
        ASSERT_NE(game, nullptr);
        if (Tag* white = game->GetTag(kTagWhite))
            present.insert(white->TagStrValue());
        delete game;
    }
    for (const std::string& w : saved)
        EXPECT_EQ(present.count(w), 1u) << w << " answered success";
}

// A writer's lock held elsewhere is reported as such, also when its holder
// lets it go, removing the lock file, between the refusal and the message;
// only a lock file that cannot be made at all says that the database cannot
// be opened for writing.
TEST_F(Killed, ABusyLockIsReportedAsAWriterElsewhere) {
    makeTen(base());
    static std::string lockName;
    lockName = base() + ".fdb-lock";
    ChildResult r = runChild([&] {
        dup2(STDOUT_FILENO, STDERR_FILENO);
        // The lock is refused as held by another, and the holder is gone
        // the moment after.
        syscall_trap::answer = [](long, const greg_t*) -> long {
            unlink(lockName.c_str());
            return -EWOULDBLOCK;
        };
        if (!syscall_trap::trapCalls({SYS_flock}, 0))
            return 77;
        Database db;
        return db.Open(base().c_str(), true) ? 0 : 1;
    });
    if (r.exitCode == 77)
        GTEST_SKIP() << "the system refuses seccomp filters here";
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "ERROR: Database " + base() + " is open for writing elsewhere\n");

    testing::internal::CaptureStderr();
    Database db;
    EXPECT_TRUE(db.Open(dir.file("no-such-folder/games").c_str(), true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Database " + dir.file("no-such-folder/games") + " cannot be opened for writing\n");
}

// Rename killed just before each of its renames, from the first to past the
// last: exactly one of the two names opens, with every game, both indexes
// present and searches finding what a scan finds. Also with names holding
// blanks and a new name in another folder (the journal names the old one
// by its whole path), the new name opened first.
TEST_F(Killed, RenameAtEveryStepLeavesOneWholeSet) {
    const struct {
        const char* from;
        const char* to;
    } pairs[] = {{"old", "new"}, {"my old", "other folder/my new"}};
    for (const auto& pair : pairs) {
        int killed = 0;
        for (int call = 1; call < 40; call++) {
            SCOPED_TRACE(std::string(pair.to) + ", killed before rename call " + std::to_string(call));
            for (const auto& e : std::filesystem::directory_iterator(dir.path()))
                std::filesystem::remove_all(e.path());
            std::filesystem::create_directory(dir.file("other folder"));
            makeTen(base(pair.from));
            ChildResult r = runChild([&] {
                Database db;
                if (db.Open(base(pair.from).c_str(), true))
                    return 1;
                if (!syscall_trap::trapCalls({SYS_rename}, call))
                    return 77;
                return db.Rename(base(pair.to).c_str()) ? 2 : 0;
            });
            if (r.exitCode == 77)
                GTEST_SKIP() << "the system refuses seccomp filters here";
            std::vector<std::string> opened;
            testing::internal::CaptureStderr();
            const bool newFirst = pair.to != std::string("new");
            for (const char* name : {newFirst ? pair.to : pair.from, newFirst ? pair.from : pair.to}) {
                Database db;
                if (!db.Open(base(name).c_str(), false))
                    opened.push_back(name);
            }
            const std::string err = testing::internal::GetCapturedStderr();
            ASSERT_EQ(opened.size(), 1u) << err;
            expectSound(base(opened[0].c_str()), 10, 10, true);
            if (r.exitCode == 0) {
                EXPECT_EQ(opened[0], pair.to);
                break;
            }
            ASSERT_EQ(r.exitCode, -1) << "the rename failed instead of being killed";
            killed++;
        }
        EXPECT_GE(killed, 3) << "the rename moves at least three files";
    }
}

// A game of its own for every serial number: White names the number, the
// moves come from it, and every third has Black "Quentaro".
std::vector<Move> serialGame(int serial, Game& game) {
    std::mt19937 rng(static_cast<unsigned>(serial));
    Game made;
    Known k = randomGame(rng, made);
    for (const Move& m : k.moves)
        game.PlayMove(m);
    game.AddTag(Tag(kTagWhite, ("S" + std::to_string(serial)).c_str()));
    game.AddTag(Tag(kTagBlack, serial % 3 == 0 ? "Quentaro" : "Zed"));
    game.AddTag(Tag(kTagResult, "*"));
    return k.moves;
}

// Read-only opens in a loop, for twenty seconds, beside a process that
// deletes, saves and rebuilds in a loop. Every open sees one whole set: each
// game is the one its tag names, and the searches by index find what a scan
// finds (games whose deleted mark changed while this reader looked apart).
// No open is refused: a reader arriving during a replacement waits for it.
TEST_F(Killed, ReadersBesideARebuildSeeOneWholeSet) {
    {
        Database db;
        ASSERT_FALSE(db.Create(base().c_str(), true, true));
        for (int serial = 1; serial <= 30; serial++) {
            Game g;
            serialGame(serial, g);
            ASSERT_FALSE(db.Save(g));
            db.UnGet();
        }
    }
    const auto seconds = std::chrono::seconds(20);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        Database db;
        if (db.Open(base().c_str(), true))
            _exit(1);
        const auto end = std::chrono::steady_clock::now() + seconds;
        int rebuilds = 0;
        for (int serial = 31; std::chrono::steady_clock::now() < end; serial++) {
            Game g;
            serialGame(serial, g);
            db.UnGet();
            if (db.Delete(1 + serial % db.GetNrGames()) || db.Save(g) || db.Rebuild(0))
                _exit(2);
            rebuilds++;
        }
        _exit(std::min(rebuilds, 100));
    }
    std::map<int, std::vector<Move>> lines;
    auto lineOf = [&](int serial) -> const std::vector<Move>& {
        auto it = lines.find(serial);
        if (it == lines.end()) {
            Game g;
            it = lines.emplace(serial, serialGame(serial, g)).first;
        }
        return it->second;
    };
    Position afterE4;
    afterE4.SetFEN("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    int opens = 0, refused = 0, wrong = 0;
    std::string firstWrong;
    testing::internal::CaptureStderr();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        Database db;
        if (db.Open(base().c_str(), false)) {
            refused++;
            continue;
        }
        opens++;
        const int n = db.GetNrGames();
        std::string fault;
        // Per game: live at the first look, live at the second, passing
        // through the position after 1.e4, Black "Quentaro".
        std::vector<int> live1(static_cast<std::size_t>(n) + 1), live2(live1), e4(live1), quentaro(live1);
        for (int g = 1; g <= n && fault.empty(); g++) {
            int flags = 0;
            Game* game = db.Get(g, flags);
            Tag* white = game ? game->GetTag(kTagWhite) : nullptr;
            if (!white || white->TagStrValue()[0] != 'S') {
                fault = "game " + std::to_string(g) + " cannot be read";
            } else {
                const int serial = std::atoi(white->TagStrValue() + 1);
                const std::vector<Move> line = mainLine(*game);
                if (line != lineOf(serial))
                    fault = "game " + std::to_string(g) + " is not game S" + std::to_string(serial);
                live1[g] = flags == 0;
                e4[g] = passesThrough(line, afterE4);
                quentaro[g] = serial % 3 == 0;
            }
            delete game;
        }
        std::set<int> byPosition, byPlayer;
        if (fault.empty()) {
            db.StartPositionSearch(afterE4);
            for (int g; (g = db.FindPositionNextGame()) != 0;)
                byPosition.insert(g);
            db.StartPlayerSearch("Quentaro", 1);
            for (int g; (g = db.FindPlayerNextGame(1)) != 0;)
                byPlayer.insert(g);
        }
        for (int g = 1; g <= n && fault.empty(); g++) {
            int flags = 0;
            Game* game = db.Get(g, flags);
            live2[g] = game && flags == 0;
            delete game;
            if (live1[g] != live2[g])
                continue;
            if (byPosition.count(g) != static_cast<std::size_t>(live1[g] && e4[g]) ||
                byPlayer.count(g) != static_cast<std::size_t>(live1[g] && quentaro[g]))
                fault = "the searches disagree with the scan at game " + std::to_string(g);
        }
        if (!fault.empty() && wrong++ == 0)
            firstWrong = fault;
    }
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(WIFEXITED(status));
    const int rebuilds = WEXITSTATUS(status);
    std::printf("opens %d, refused %d, wrong %d, rebuilds %d\n", opens, refused, wrong, rebuilds);
    EXPECT_GE(rebuilds, 2);
    EXPECT_GT(opens, 0);
    EXPECT_EQ(wrong, 0) << firstWrong;
    EXPECT_EQ(refused, 0);
}

// Runs body in a process-number space of its own, as the second process
// there (process 1 of a space, its init, is spared its own signals): two
// such bodies have the same process number, received in number. Answers
// body's exit code, -1 when it was killed, 77 when the system allows no new
// space.
int inOwnProcessSpace(const std::function<int()>& body, int& number) {
    int fds[2];
    if (pipe(fds) != 0)
        return 77;
    std::fflush(nullptr);
    const pid_t outer = fork();
    if (outer == 0) {
        close(fds[0]);
        if (unshare(CLONE_NEWPID) != 0)
            _exit(77);
        const pid_t init = fork();
        if (init == 0) {
            const pid_t worker = fork();
            if (worker == 0)
                _exit(body());
            const int n = static_cast<int>(worker);
            if (write(fds[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n))
                _exit(202);
            int status = 0;
            waitpid(worker, &status, 0);
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 200);
        }
        int status = 0;
        waitpid(init, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 201);
    }
    close(fds[1]);
    number = 0;
    if (read(fds[0], &number, sizeof number) != static_cast<ssize_t>(sizeof number))
        number = 0;
    close(fds[0]);
    int status = 0;
    waitpid(outer, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 201;
    return code == 200 ? -1 : code;
}

// Rebuilds whose processes have the same number, each in a process-number
// space of its own as programs in containers often are: neither touches the
// other's set. X's rebuild is killed at its renames, so that its new set
// waits, named by a journal, when Y's rebuild (as the same number) runs.
// Then a rebuild of Z stops half-way, and a writer in another space opens a
// database beside it: Z's temporaries are not taken for a dead process's.
TEST_F(Killed, RebuildsOfOneProcessNumberInTwoSpacesKeepApart) {
    // Both lose deleted games in their rebuilds: a set over another's
    // numbering would show.
    makeTen(base("x"));
    {
        Database x;
        ASSERT_FALSE(x.Open(base("x").c_str(), true));
        ASSERT_FALSE(x.Delete(3));
        ASSERT_FALSE(x.Delete(6));
    }
    {
        Database y;
        ASSERT_FALSE(y.Create(base("y").c_str(), true, true));
        ASSERT_FALSE(saveRandomGames(y, 18, 44));
        ASSERT_FALSE(y.Delete(2));
    }
    const int quiet = open("/dev/null", O_WRONLY);
    auto rebuild = [&](const char* name, int killBeforeRename, int& number) {
        return inOwnProcessSpace([&] {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            Database db;
            if (db.Open(base(name).c_str(), true))
                return 1;
            if (killBeforeRename > 0 && !syscall_trap::trapCalls({SYS_rename}, killBeforeRename))
                return 77;
            return db.Rebuild(0) ? 2 : 0;
        }, number);
    };
    // The journal's rename, the first file's, then killed.
    int xNumber = 0, yNumber = 0;
    const int x = rebuild("x", 3, xNumber);
    if (x == 77)
        GTEST_SKIP() << "the system refuses a new process-number space or a seccomp filter here";
    ASSERT_EQ(x, -1) << "the rebuild of x was not killed";
    ASSERT_TRUE(std::filesystem::exists(base("x") + ".fdb-journal"));
    ASSERT_EQ(rebuild("y", 0, yNumber), 0);
    ASSERT_EQ(xNumber, yNumber) << "the two rebuilds had different process numbers";
    expectSound(base("x"), 8, 8, true);
    expectSound(base("y"), 17, 17, true);

    // Z's rebuild, in this space, stops at its first flush to the disk: its
    // new set is made and being written.
    makeTen(base("z"));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t z = fork();
    if (z == 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        Database db;
        if (db.Open(base("z").c_str(), true))
            _exit(1);
        syscall_trap::stopBefore = 1;
        if (!syscall_trap::trapCalls({SYS_fdatasync}, 0))
            _exit(77);
        _exit(db.Rebuild(0) ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(z, &status, WUNTRACED), z);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the rebuild of z did not stop";
    int writerNumber = 0;
    EXPECT_EQ(inOwnProcessSpace(
                  [&] {
                      dup2(quiet, STDERR_FILENO);
                      Database db;
                      return db.Open(base("y").c_str(), true) ? 1 : 0;
                  },
                  writerNumber),
              0);
    kill(z, SIGCONT);
    ASSERT_EQ(waitpid(z, &status, 0), z);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the rebuild of z failed";
    close(quiet);
    expectSound(base("z"), 10, 10, true);
}

}  // namespace
