#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chessdb/Database.h"
#include "database_fixture.h"
#include "scratch.h"

// Processes killed in the middle of an import, and writers arriving while
// another process rebuilds: whatever the moment, the database opens with
// every counted game readable, the indexes agree with a scan, and no save
// that answered success is lost.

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
    // readable, and the searches by index find what a scan of the games
    // finds.
    void expectSound(int low, int high) {
        Database db;
        ASSERT_FALSE(db.Open(base().c_str(), true));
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
            std::vector<Move> line = mainLine(*game);
            if (!line.empty() && line[0] == Move("e2e4"))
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

    // Runs the import in a child killed after a random delay, some dozens of
    // times, and checks the database after each kill. The delays spread over
    // the time an import took on this machine, so that kills land early, in
    // the middle and after the end; the check holds for any of them.
    void killImports(const std::function<bool(Database&)>& import, int added) {
        makeTen(base("pristine"));
        auto runOnce = [&](long delayMicros) {
            copySet(base("pristine"), base());
            const auto began = std::chrono::steady_clock::now();
            pid_t pid = fork();
            if (pid == 0) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
                Database db;
                _exit(db.Open(base().c_str(), true) || import(db) ? 1 : 0);
            }
            int status = 0;
            if (delayMicros >= 0) {
                const auto until = began + std::chrono::microseconds(delayMicros);
                while (std::chrono::steady_clock::now() < until && waitpid(pid, &status, WNOHANG) == 0) {
                }
                kill(pid, SIGKILL);
            }
            waitpid(pid, &status, 0);
            if (delayMicros < 0) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began)
                .count();
        };
        const long whole = runOnce(-1);
        expectSound(10 + added, 10 + added);
        std::mt19937 rng(7);
        std::uniform_int_distribution<long> delay(0, whole + whole / 4);
        for (int round = 0; round < 24 && !HasFatalFailure(); round++) {
            const long d = delay(rng);
            SCOPED_TRACE("kill after " + std::to_string(d) + " us of " + std::to_string(whole));
            runOnce(d);
            expectSound(10, 10 + added);
        }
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

// One process rebuilds over and over while this one keeps trying to open
// the database for writing and store a game. An open is refused, or it sees
// the rebuilt set: every save that answered success is in the database at
// the end.
TEST_F(Killed, WriterBesideARebuildLosesNoSave) {
    makeTen(base());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        Database db;
        if (db.Open(base().c_str(), true))
            _exit(1);
        if (write(ready[1], "r", 1) != 1)
            _exit(2);
        for (int i = 0; i < 100; i++)
            if (db.Rebuild(0))
                _exit(3);
        _exit(0);
    }
    close(ready[1]);
    char r;
    ASSERT_EQ(read(ready[0], &r, 1), 1);
    close(ready[0]);
    std::vector<std::string> saved;
    int status = 0;
    testing::internal::CaptureStderr();
    for (int attempt = 0; waitpid(pid, &status, WNOHANG) == 0; attempt++) {
        Database db;
        if (db.Open(base().c_str(), true))
            continue;
        const std::string white = "Writer " + std::to_string(attempt);
        Game g = makeGame({"e4", "e5", "Nf3"}, white.c_str());
        if (!db.Save(g))
            saved.push_back(white);
    }
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    Database db;
    ASSERT_FALSE(db.Open(base().c_str(), false));
    std::set<std::string> present;
    for (int g = 1; g <= db.GetNrGames(); g++) {
        int flags = 0;
        Game* game = db.Get(g, flags);
        ASSERT_NE(game, nullptr);
        if (Tag* white = game->GetTag(kTagWhite))
            present.insert(white->TagStrValue());
        delete game;
    }
    for (const std::string& w : saved)
        EXPECT_TRUE(present.count(w)) << w << " answered success and is gone";
}

}  // namespace
