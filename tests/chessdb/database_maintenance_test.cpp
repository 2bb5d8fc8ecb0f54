#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <thread>

#include "chessdb/Database.h"
#include "database_fixture.h"
#include "scratch.h"
#include "syscall_trap.h"

namespace {

using Bytes = std::vector<unsigned char>;

class Maintenance : public ::testing::Test {
protected:
    void SetUp() override { startLibrary(); }
    std::string base(const char* name = "games") { return dir.file(name); }

    // Ten games, each a different line, with 3, 5 and 8 deleted.
    void makeTen(bool posIdx = true, bool playerIdx = true) {
        lines.clear();
        Database db;
        ASSERT_FALSE(db.Create(base().c_str(), posIdx, playerIdx));
        ASSERT_FALSE(saveRandomGames(db, 10, 10, &lines));
        for (int n : {3, 5, 8})
            ASSERT_FALSE(db.Delete(n));
    }

    // The database under the base name holds either the ten games as made or
    // the seven live ones renumbered, complete either way.
    void expectOldOrNew() {
        Database db;
        ASSERT_FALSE(db.Open(base().c_str(), true));
        std::vector<int> numbers;
        if (db.GetNrGames() == 10) {
            EXPECT_EQ(db.GetNrDeleted(), 3);
            numbers = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        } else {
            ASSERT_EQ(db.GetNrGames(), 7);
            EXPECT_EQ(db.GetNrDeleted(), 0);
            numbers = {1, 2, 4, 6, 7, 9, 10};
        }
        expectLines(db, numbers, lines);
        Position start;
        ASSERT_FALSE(db.StartPositionSearch(start));
        int found = 0;
        while (db.FindPositionNextGame() != 0)
            found++;
        EXPECT_EQ(found, 7);
        EXPECT_FALSE(std::filesystem::exists(base() + ".fdb-journal"));
    }

    // Names left in the directory besides the database's own five files.
    std::vector<std::string> strays() {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(dir.path())) {
            std::string leaf = e.path().filename().string();
            if (leaf.rfind("games.", 0) != 0)
                names.push_back(leaf);
        }
        return names;
    }

    ScratchDir dir;
    std::vector<std::vector<Move>> lines;
};

// Silences the progress lines of the operation in the test's output.
template <class F>
auto quietly(F f) {
    testing::internal::CaptureStdout();
    auto r = f();
    testing::internal::GetCapturedStdout();
    return r;
}

}  // namespace

TEST_F(Maintenance, SwitchingIndexesOffAndOn) {
    makeTen();
    Database db;
    ASSERT_FALSE(db.Open(base().c_str(), true));
    const uint32_t positions = le32(readBytes(base() + ".fdb"), 12);
    ASSERT_FALSE(db.PosIndex(false));
    ASSERT_FALSE(db.PlayerIndex(false));
    EXPECT_EQ(readBytes(base() + ".fdb")[20], 3);
    ASSERT_FALSE(quietly([&] { return db.Reindex(); }));
    Bytes fdb = readBytes(base() + ".fdb");
    EXPECT_EQ(fdb[20], 1);
    EXPECT_EQ(fdb[21], 1);
    EXPECT_FALSE(std::filesystem::exists(base() + ".fpi"));
    EXPECT_FALSE(std::filesystem::exists(base() + ".fsi"));

    ASSERT_FALSE(db.PosIndex(true));
    ASSERT_FALSE(db.PlayerIndex(true));
    EXPECT_EQ(readBytes(base() + ".fdb")[20], 2);
    ASSERT_FALSE(quietly([&] { return db.Reindex(); }));
    fdb = readBytes(base() + ".fdb");
    EXPECT_EQ(fdb[20], 0);
    EXPECT_EQ(fdb[21], 0);
    // Only the live games are indexed again.
    uint32_t livePositions = 0;
    for (int n : {1, 2, 4, 6, 7, 9, 10})
        livePositions += static_cast<uint32_t>(lines[static_cast<std::size_t>(n - 1)].size() + 1);
    EXPECT_LT(livePositions, positions);
    EXPECT_EQ(le32(fdb, 12), livePositions);
    EXPECT_EQ(le32(fdb, 16), 14u);
    db.Close();
    expectOldOrNew();
}

TEST_F(Maintenance, RebuildRenumbersTheLiveGamesBesideTheDatabase) {
    makeTen();
    Database db;
    ASSERT_FALSE(db.Open(base().c_str(), true));
    testing::internal::CaptureStdout();
    ASSERT_FALSE(db.Rebuild(0));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("7 games copied\r"), std::string::npos);
    EXPECT_NE(out.find("10 games read, 7 games stored.\n"), std::string::npos);
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(db.GetNrGames(), 7);
    EXPECT_EQ(strays(), std::vector<std::string>{});
    db.Close();
    expectOldOrNew();
    Database check;
    ASSERT_FALSE(check.Open(base().c_str(), true));
    EXPECT_EQ(check.GetNrGames(), 7);
}

TEST_F(Maintenance, DoublesKeepsTheLowerNumberAndTheDeletedDatabase) {
    ChildResult r = runChild([&] {
        if (chdir(dir.path().c_str()) != 0)
            return 1;
        Database db;
        if (db.Create("games", true, false))
            return 2;
        Game a = makeGame({"e4", "e5", "Nf3"}), b = makeGame({"d4", "d5", "c4"});
        for (Game* g : {&a, &b, &a}) {
            db.Save(*g);
            db.UnGet();
        }
        if (db.Doubles())
            return 3;
        int flags = 0;
        delete db.Get(3, flags);
        Database removed;
        if (removed.Open("deleted", true))
            return 4;
        if (flags != 1 || db.GetNrDeleted() != 1 || removed.GetNrGames() != 1)
            return 5;
        removed.Close();
        // The "deleted" database keeps what earlier runs removed: one that
        // is there but will not open is reported, never made anew.
        const std::vector<unsigned char> kept = readBytes("deleted.fgf");
        writeBytes("deleted.fdb", {1, 0, 0});
        db.Save(a);
        db.UnGet();
        if (!db.Doubles())
            return 6;
        return readBytes("deleted.fgf") == kept && kept.size() > 4 ? 0 : 7;
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Examined 3/3, deleted 1 games\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("__TMPDOU_" + std::to_string(getpid()) + ".fgi")));
}

TEST_F(Maintenance, ImportsReportWhatTheyCannotRead) {
    Database db;
    ASSERT_FALSE(db.Create(base().c_str(), true, false));
    // Games of one and two moves are dropped.
    writeText(dir.file("short.pgn"),
              "[White \"a\"]\n\n1. e4 1-0\n\n[White \"b\"]\n\n1. e4 e5 0-1\n\n[White \"c\"]\n\n1. e4 e5 2. Nf3 *\n\n");
    ASSERT_FALSE(quietly([&] { return db.ImportPGN(dir.file("short.pgn").c_str()); }));
    EXPECT_EQ(db.GetNrGames(), 1);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(db.ImportPGN(dir.file("missing.pgn").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: cannot open the PGN file: " + dir.file("missing.pgn") + "\n");

    // A broken game stops the import; nothing of that file is added.
    writeText(dir.file("bad.pgn"), "[White \"a\"]\n\n1. e4 e5 2. Nf3 *\n\n[White \"b\"]\n\n1. e4 e5 2. Qxf7 *\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(db.ImportPGN(dir.file("bad.pgn").c_str()));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: the import stopped at PGN line 7\n");
    EXPECT_EQ(db.GetNrGames(), 1);
    for (const std::string& s : strays())
        EXPECT_EQ(s.find("__TMP"), std::string::npos) << s;

    testing::internal::CaptureStderr();
    EXPECT_TRUE(db.ImportDB(base("nothing").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Could not open the database: " + base("nothing") + "\n");

    Database other;
    ASSERT_FALSE(other.Create(base("other").c_str(), false, false));
    Game g = makeGame({"c4", "e5", "Nc3"});
    for (int i = 0; i < 3; i++) {
        other.Save(g);
        other.UnGet();
    }
    other.Delete(2);
    other.Close();
    testing::internal::CaptureStdout();
    ASSERT_FALSE(db.ImportDB(base("other").c_str()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("3 games imported.\n"), std::string::npos);
    EXPECT_EQ(db.GetNrGames(), 3);
    EXPECT_EQ(db.GetNrDeleted(), 0);

    // A game that cannot be read is reported and passed over; the games
    // after it are imported all the same.
    Game last = makeGame({"e4", "c5", "Nf3"});
    ASSERT_FALSE(other.Open(base("other").c_str(), true));
    ASSERT_FALSE(other.Save(last));
    other.Close();
    Bytes fgf = readBytes(base("other") + ".fgf");
    fgf[le32(readBytes(base("other") + ".fgr"), 12) + 6] = 0xF0;  // no start kind
    writeBytes(base("other") + ".fgf", fgf);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(db.ImportDB(base("other").c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: game 3 cannot be read and is skipped\n"), std::string::npos) << err;
    EXPECT_NE(out.find("1 games could not be read and were skipped.\n"), std::string::npos) << out;
    EXPECT_EQ(db.GetNrGames(), 5);
    int flags;
    Game* g5 = db.Get(5, flags);
    ASSERT_NE(g5, nullptr);
    EXPECT_TRUE(*g5 == last);
    delete g5;
}

// A save that runs out of disk reports it, and the database keeps every game
// it had.
TEST_F(Maintenance, SaveOnAFullDisk) {
    makeTen();
    const auto size = std::filesystem::file_size(base() + ".fgf");
    ChildResult r = runChild([&] {
        limitFileSize(size + 40);
        Database db;
        if (db.Open(base().c_str(), true))
            return 2;
        std::mt19937 rng(99);
        Game g;
        randomGame(rng, g);
        for (int i = 0; i < 20; i++) {
            if (db.Save(g))
                return 0;
            db.UnGet();
        }
        return 1;
    });
    EXPECT_EQ(r.exitCode, 0);
    Database db;
    ASSERT_FALSE(db.Open(base().c_str(), true));
    EXPECT_EQ(db.GetNrGames(), 10);
    db.Close();
    expectOldOrNew();
}

TEST_F(Maintenance, RebuildOnAFullDiskKeepsTheOldSet) {
    makeTen();
    ChildResult r = runChild([&] {
        limitFileSize(3000);
        Database db;
        if (db.Open(base().c_str(), true))
            return 2;
        return db.Rebuild(0) ? 0 : 1;
    });
    EXPECT_EQ(r.exitCode, 0);
    expectOldOrNew();
    Database db;
    ASSERT_FALSE(db.Open(base().c_str(), true));
    EXPECT_EQ(db.GetNrGames(), 10);
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

// A rename that cannot be made (here: a directory stands where the new
// player index would go) is found before anything moves.
TEST_F(Maintenance, RebuildWithARefusedRenameKeepsTheOldSet) {
    makeTen(true, false);
    ASSERT_TRUE(std::filesystem::create_directory(base() + ".fsi"));
    Database db;
    ASSERT_FALSE(db.Open(base().c_str(), true));
    ASSERT_FALSE(db.PlayerIndex(true));
    EXPECT_TRUE(quietly([&] { return db.Rebuild(0); }));
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(db.GetNrGames(), 10);
    EXPECT_EQ(db.PlayerIndexState(), 2);
    db.Close();
    std::filesystem::remove(base() + ".fsi");
    expectOldOrNew();
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

// The process killed at any moment of a rebuild: the next open finds the old
// set or the new one, never a mixture. The kills land from the start of the
// copy to shortly after its last progress line, where the files move; the
// last one comes late enough for a slow or busy machine to have finished.
TEST_F(Maintenance, RebuildKilledAtAnyMoment) {
    int oldSeen = 0, newSeen = 0;
    for (int delayMicros : {-1, 0, 0, 5, 10, 20, 40, 80, 150, 300, 600, 1200, 100000, 2000000}) {
        SCOPED_TRACE(delayMicros);
        makeTen();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            dup2(fds[1], STDOUT_FILENO);
            Database db;
            _exit(db.Open(base().c_str(), true) || db.Rebuild(0) ? 1 : 0);
        }
        close(fds[1]);
        if (delayMicros >= 0) {
            std::string seen;
            char buf[256];
            ssize_t n;
            while (seen.find("stored.") == std::string::npos && (n = read(fds[0], buf, sizeof buf)) > 0)
                seen.append(buf, static_cast<std::size_t>(n));
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(delayMicros);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(fds[0]);
        expectOldOrNew();
        Database db;
        ASSERT_FALSE(db.Open(base().c_str(), true));
        (db.GetNrGames() == 10 ? oldSeen : newSeen)++;
    }
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
}

// Doubles makes its work durable once for the run, not once per duplicate:
// forty duplicates cost a few flushes to the disk, not eighty, and at least
// the one that makes the run durable.
TEST_F(Maintenance, DoublesFlushesToTheDiskOncePerRun) {
    ChildResult r = runChild([&] {
        if (chdir(dir.path().c_str()) != 0)
            return 100;
        Database db;
        if (db.Create("games", true, false))
            return 101;
        Game a = makeGame({"e4", "e5", "Nf3"});
        for (int i = 0; i < 41; i++) {
            db.Save(a);
            db.UnGet();
        }
        // Kept from an earlier run: its making is not counted.
        Database removed;
        if (removed.Create("deleted", false, true))
            return 103;
        removed.Close();
        if (!syscall_trap::trapCalls({SYS_fsync, SYS_fdatasync}, 0))
            return 77;
        if (db.Doubles() || db.GetNrDeleted() != 40)
            return 102;
        std::printf("\nflushes %d\n", static_cast<int>(syscall_trap::seen));
        return 0;
    });
    if (r.exitCode == 77)
        GTEST_SKIP() << "the system refuses seccomp filters here";
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::size_t at = r.out.rfind("\nflushes ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const int flushes = std::atoi(r.out.c_str() + at + 9);
    EXPECT_GE(flushes, 1) << r.out.substr(at);
    EXPECT_LE(flushes, 6);
}

// A rebuild killed while its journal is being written (at the journal's
// flush to the disk: the data files are made durable with fdatasync, so the
// first fsync of a rebuild is the journal's): no journal is left under the
// journal's name, neither whole nor cut short, and the old set is the
// database. The unfinished journal is removed by the next writing open.
TEST_F(Maintenance, RebuildKilledWritingTheJournalLeavesNoJournal) {
    makeTen();
    ChildResult r = runChild([&] {
        Database db;
        if (db.Open(base().c_str(), true))
            return 1;
        if (!syscall_trap::trapCalls({SYS_fsync}, 1))
            return 77;
        db.Rebuild(0);
        return 0;
    });
    if (r.exitCode == 77)
        GTEST_SKIP() << "the system refuses seccomp filters here";
    ASSERT_EQ(r.exitCode, -1) << "the rebuild was not killed";
    EXPECT_FALSE(std::filesystem::exists(base() + ".fdb-journal"));
    const std::string part = base() + ".fdb-journal.part";
    EXPECT_TRUE(std::filesystem::exists(part));
    {
        Database reader;
        ASSERT_FALSE(reader.Open(base().c_str(), false));
        EXPECT_EQ(reader.GetNrGames(), 10);
    }
    EXPECT_TRUE(std::filesystem::exists(part)) << "a reader writes nothing";
    Database db;
    ASSERT_FALSE(db.Open(base().c_str(), true));
    EXPECT_EQ(db.GetNrGames(), 10);
    EXPECT_FALSE(std::filesystem::exists(part));
}

// Files of the same base name that the library did not write are left
// alone by every open, a read-only one above all.
TEST_F(Maintenance, OpenLeavesOtherFilesOfTheBaseNameAlone) {
    makeTen();
    for (const char* ext : {".fxi", ".fdb-journal", ".fdb-moving"}) {
        SCOPED_TRACE(ext);
        writeText(base() + ext, "not ours\n");
        for (bool write : {false, true}) {
            Database db;
            EXPECT_FALSE(db.Open(base().c_str(), write));
            EXPECT_EQ(db.GetNrGames(), 10);
        }
        EXPECT_EQ(readBytes(base() + ext).size(), 9u);
    }
}

// A journal left by a rebuild killed while it moved the files: the next
// open completes the move, a reader's too. A journal cut short while written
// means nothing had moved, and the old set stays.
TEST_F(Maintenance, OpenFinishesAnInterruptedReplacement) {
    makeTen();
    std::filesystem::remove(base() + ".fdb-journal");
    // Named after a live process (this one), so that no writer's open takes
    // the set for a killed process's leftover.
    const std::string temp_name = "__TMPREB_" + std::to_string(getpid());
    const std::string temp = base(temp_name.c_str());
    {
        Database db;
        ASSERT_FALSE(db.Open(base().c_str(), true));
        Database fresh;
        ASSERT_FALSE(fresh.Create(temp.c_str(), true, false));
        for (int n = 1; n <= 10; n++) {
            int flags;
            Game* g = db.Get(n, flags);
            ASSERT_NE(g, nullptr);
            if (!flags) {
                g->CalculateChecksum();
                ASSERT_FALSE(fresh.Save(*g));
                fresh.UnGet();
            }
            delete g;
        }
    }
    // A journal cut short while it was written: nothing had moved, and the
    // file is not ours to delete once it does not read as a journal.
    const std::string journal = base() + ".fdb-journal";
    writeText(journal, temp_name + " 0 1");
    {
        Database db;
        ASSERT_FALSE(db.Open(base().c_str(), true));
        EXPECT_EQ(db.GetNrGames(), 10);
    }
    EXPECT_TRUE(std::filesystem::exists(journal));

    writeText(journal, temp_name + " 0 1 2 3\n");
    // Two of the files had moved already.
    std::filesystem::rename(temp + ".fpi", base() + ".fpi");
    std::filesystem::rename(temp + ".fgr", base() + ".fgr");
    // A reader that finds nobody at it finishes it as a writer would: the
    // files of one set move, no game changes.
    {
        Database reader;
        ASSERT_FALSE(reader.Open(base().c_str(), false));
        EXPECT_EQ(reader.GetNrGames(), 7);
        EXPECT_FALSE(std::filesystem::exists(temp + ".fdb"));
        EXPECT_FALSE(std::filesystem::exists(journal));
    }
    expectOldOrNew();
    Database db;
    ASSERT_FALSE(db.Open(base().c_str(), true));
    EXPECT_EQ(db.GetNrGames(), 7);
    EXPECT_EQ(db.PlayerIndexState(), 1);
    EXPECT_FALSE(std::filesystem::exists(base() + ".fsi"));
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

// A database in another directory, under a base name of the full 80
// characters: the temporaries go beside it, and rebuild and import work
// there as anywhere.
TEST_F(Maintenance, LongBaseNameInAnotherDirectory) {
    const std::string sub = dir.file(std::string(40, 'd'));
    ASSERT_TRUE(std::filesystem::create_directory(sub));
    const std::string name = sub + "/" + std::string(80 - sub.size() - 1, 'g');
    ASSERT_EQ(name.size(), 80u);
    Database db;
    ASSERT_FALSE(db.Create(name.c_str(), true, true));
    Game a = makeGame({"e4", "e5", "Nf3"}), b = makeGame({"d4", "d5", "c4"});
    for (Game* g : {&a, &b, &a}) {
        ASSERT_FALSE(db.Save(*g));
        db.UnGet();
    }
    ASSERT_FALSE(db.Delete(1));
    ASSERT_FALSE(quietly([&] { return db.Rebuild(0); }));
    EXPECT_EQ(db.GetNrGames(), 2);
    writeText(dir.file("in.pgn"), "[White \"x\"]\n\n1. c4 e5 2. Nc3 *\n\n");
    ASSERT_FALSE(quietly([&] { return db.ImportPGN(dir.file("in.pgn").c_str()); }));
    EXPECT_EQ(db.GetNrGames(), 3);
    ASSERT_FALSE(quietly([&] { return db.Optimize(); }));
    Position start;
    ASSERT_FALSE(db.StartPositionSearch(start));
    EXPECT_EQ(db.FindPositionNextGame(), 1);
    EXPECT_EQ(db.FindPositionNextGame(), 2);
    EXPECT_EQ(db.FindPositionNextGame(), 3);
    db.Close();
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::current_path()))
        EXPECT_EQ(e.path().filename().string().find("__TMP"), std::string::npos) << e.path();
    std::vector<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(sub))
        left.push_back(e.path().filename().string().substr(80 - sub.size() - 1));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".fdb", ".fgf", ".fgr", ".fpi", ".fsi"}));
}

// A games file of the older format is rewritten in the present one.
TEST_F(Maintenance, RebuildUpgradesAnOlderGamesFile) {
    makeTen();
    Bytes fgf = readBytes(base() + ".fgf");
    fgf[0] = 0;
    writeBytes(base() + ".fgf", fgf);
    Database db;
    testing::internal::CaptureStderr();
    ASSERT_FALSE(db.Open(base().c_str(), true));
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(quietly([&] { return db.Rebuild(0); }));
    db.Close();
    EXPECT_EQ(readBytes(base() + ".fgf")[0], 1);
    testing::internal::CaptureStderr();
    expectOldOrNew();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
