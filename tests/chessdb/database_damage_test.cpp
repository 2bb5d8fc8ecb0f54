#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chessdb/Database.h"
#include "chessdb/OsFile.h"
#include "database_fixture.h"
#include "scratch.h"

// Damaged and left-over files: an open refuses a header it cannot trust
// with a message, an index cut short is not trusted, the library's own
// tools salvage every readable game, and the temporaries of killed
// processes are cleared away.

namespace {

using Bytes = std::vector<unsigned char>;

class Damaged : public ::testing::Test {
protected:
    void SetUp() override {
        startLibrary();
        Database db;
        ASSERT_FALSE(db.Create(base().c_str(), true, true));
        ASSERT_FALSE(saveRandomGames(db, 8, 5, &lines));
    }
    std::string base(const char* name = "games") { return dir.file(name); }

    // Opens and tells what the open wrote to the error stream.
    bool openCapturing(Database& db, bool write, std::string& err) {
        testing::internal::CaptureStderr();
        const bool failed = db.Open(base().c_str(), write);
        err = testing::internal::GetCapturedStderr();
        return failed;
    }

    // Rebuilds, and returns the standard output; failed receives the result.
    std::string rebuild(bool& failed) {
        Database db;
        EXPECT_FALSE(db.Open(base().c_str(), true));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        failed = db.Rebuild(0);
        testing::internal::GetCapturedStderr();
        return testing::internal::GetCapturedStdout();
    }

    // The games of the database are those of lines at the given numbers.
    void expectGames(const std::vector<int>& numbers) {
        Database db;
        ASSERT_FALSE(db.Open(base().c_str(), false));
        ASSERT_EQ(db.GetNrGames(), static_cast<int>(numbers.size()));
        expectLines(db, numbers, lines);
    }

    ScratchDir dir;
    std::vector<std::vector<Move>> lines;
};

TEST_F(Damaged, HeaderThatCannotBeTrustedIsRefusedWithAMessage) {
    const Bytes good = readBytes(base() + ".fdb");
    std::vector<std::pair<std::string, Bytes>> cases;
    for (std::size_t n = 0; n < good.size(); n++)
        cases.emplace_back("cut to " + std::to_string(n), Bytes(good.begin(), good.begin() + n));
    // The header with one byte changed.
    auto changed = [&](const char* what, std::size_t at, unsigned char value) {
        Bytes v = good;
        v[at] = value;
        cases.emplace_back(what, v);
    };
    changed("version 2", 0, 2);
    changed("a negative version", 3, 0xFF);
    changed("games beyond the files", 7, 0xFF);
    changed("one game more than the files hold", 4, 9);
    changed("more deleted than games", 8, 9);
    changed("unknown index state", 20, 7);
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        writeBytes(base() + ".fdb", bytes);
        for (bool write : {false, true}) {
            Database db;
            std::string err;
            EXPECT_TRUE(openCapturing(db, write, err));
            EXPECT_FALSE(db.isOpen());
            EXPECT_NE(err.find("ERROR: Database " + base() + ": "), std::string::npos) << err;
        }
        EXPECT_EQ(readBytes(base() + ".fdb"), bytes);
    }
    writeBytes(base() + ".fdb", good);
    Database db;
    ASSERT_FALSE(db.Open(base().c_str(), false));
    EXPECT_EQ(db.GetNrGames(), 8);
}

// An index cut inside its header or its bucket table counts as absent: the
// searches scan and find what a scan finds.
TEST_F(Damaged, IndexCutShortIsTreatedAsAbsent) {
    const Bytes fpi = readBytes(base() + ".fpi");
    const Bytes fsi = readBytes(base() + ".fsi");
    ASSERT_GE(fpi.size(), 12u);
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{6}, std::size_t{10}}) {
        SCOPED_TRACE(cut);
        writeBytes(base() + ".fpi", Bytes(fpi.begin(), fpi.begin() + static_cast<long>(cut)));
        writeBytes(base() + ".fsi", Bytes(fsi.begin(), fsi.begin() + static_cast<long>(cut)));
        Database db;
        ASSERT_FALSE(db.Open(base().c_str(), false));
        EXPECT_EQ(db.PositionIndexState(), Database::kIndexAbsent);
        EXPECT_EQ(db.PlayerIndexState(), Database::kIndexAbsent);
        Position start;
        ASSERT_FALSE(db.StartPositionSearch(start));
        int found = 0;
        while (db.FindPositionNextGame() != 0)
            found++;
        EXPECT_EQ(found, 8);
    }
}

// What a search finds, in order.
std::vector<int> positionSearch(Database& db, const Position& p) {
    std::vector<int> found;
    EXPECT_FALSE(db.StartPositionSearch(p));
    for (int g; (g = db.FindPositionNextGame()) != 0;)
        found.push_back(g);
    return found;
}

std::vector<int> playerSearch(Database& db, const char* name, int side) {
    std::vector<int> found;
    EXPECT_FALSE(db.StartPlayerSearch(name, side));
    for (int g; (g = db.FindPlayerNextGame(side)) != 0;)
        found.push_back(g);
    return found;
}

// An index cut anywhere, before the open or while the database is open, for
// reading or for writing, never makes a search find less than a scan of the
// games: a cut index is refused at the open (the search scans), and a search
// that meets a cut reports it and scans the games its index could not give.
TEST_F(Damaged, CutIndexesNeverShortenASearch) {
    // The searches, and what a scan finds for each: the same games without
    // their index files.
    std::vector<Position> positions;
    {
        Database db;
        ASSERT_FALSE(db.Open(base().c_str(), false));
        for (int g = 1; g <= db.GetNrGames(); g++) {
            int flags;
            Game* game = db.Get(g, flags);
            ASSERT_NE(game, nullptr);
            game->TakebackAll();
            for (int ply = 0; ply <= 6; ply++) {
                if (ply != 3 && ply != 5)
                    positions.push_back(game->GetPosition());
                if (game->PlayMove())
                    break;
            }
            delete game;
        }
    }
    const char* const names[] = {"Vorel, K", "vorelli", "Quentaro", "QUENTA", "Ab", "Zed"};
    for (const char* ext : {".fdb", ".fgf", ".fgr"})
        std::filesystem::copy_file(base() + ext, base("scan") + ext);
    std::vector<std::vector<int>> scanned;
    auto searchAll = [&](Database& db) {
        std::vector<std::vector<int>> results;
        for (const Position& p : positions)
            results.push_back(positionSearch(db, p));
        for (const char* name : names)
            for (int side : {0, 1})
                results.push_back(playerSearch(db, name, side));
        return results;
    };
    {
        Database scan;
        ASSERT_FALSE(scan.Open(base("scan").c_str(), false));
        ASSERT_EQ(scan.PositionIndexState(), Database::kIndexAbsent);
        scanned = searchAll(scan);
    }
    ASSERT_EQ(scanned[0].size(), 8u) << "every game passes through the start position";

    const Bytes fdb = readBytes(base() + ".fdb"), fpi = readBytes(base() + ".fpi"),
                fsi = readBytes(base() + ".fsi");
    struct Cut {
        const char* ext;
        std::size_t at;
    };
    const Cut cuts[] = {
        {".fpi", 100},  {".fpi", 1000}, {".fpi", 5000}, {".fpi", fpi.size() - 1},
        {".fsi", 20},   {".fsi", 60},   {".fsi", 5000}, {".fsi", fsi.size() - 1},
    };
    for (const Cut& cut : cuts)
        for (bool write : {false, true})
            for (bool whileOpen : {false, true}) {
                SCOPED_TRACE(std::string(cut.ext) + " cut to " + std::to_string(cut.at) +
                             (write ? ", writing" : ", reading") + (whileOpen ? ", while open" : ", before the open"));
                writeBytes(base() + ".fdb", fdb);
                writeBytes(base() + ".fpi", fpi);
                writeBytes(base() + ".fsi", fsi);
                const std::string cutFile = base() + cut.ext;
                if (!whileOpen)
                    std::filesystem::resize_file(cutFile, cut.at);
                Database db;
                std::string err;
                ASSERT_FALSE(openCapturing(db, write, err)) << err;
                if (whileOpen)
                    std::filesystem::resize_file(cutFile, cut.at);
                testing::internal::CaptureStderr();
                const auto results = searchAll(db);
                // A search moved on to a game first, through FindSet.
                std::vector<int> fromThird;
                EXPECT_FALSE(db.StartPositionSearch(positions[0]));
                EXPECT_FALSE(db.FindPositionSetGame(3));
                for (int g; (g = db.FindPositionNextGame()) != 0;)
                    fromThird.push_back(g);
                err = testing::internal::GetCapturedStderr();
                EXPECT_EQ(fromThird, std::vector<int>(scanned[0].begin() + 2, scanned[0].end()));
                int shorter = 0;
                for (std::size_t i = 0; i < results.size(); i++)
                    shorter += results[i] != scanned[i];
                EXPECT_EQ(shorter, 0) << "of " << results.size() << " searches";
                // The entries in use end well before 1000 bytes in either
                // index: a cut below that, met by a search, is reported.
                if (whileOpen && cut.at <= 1000) {
                    EXPECT_NE(err.find(std::string("ERROR: Database ") + base() + ": "), std::string::npos)
                        << err;
                }
            }
}

// Rebuild salvages every game it can read: a record whose begin marker is
// damaged and a last record cut short (which reads as a shorter game, told
// by its stored checksum) are dropped and counted, the rest kept.
TEST_F(Damaged, RebuildDropsWhatItCannotReadAndKeepsTheRest) {
    const Bytes fgr = readBytes(base() + ".fgr");
    Bytes fgf = readBytes(base() + ".fgf");
    // Game 1's begin marker (a record ends where the next begins, so a later
    // marker damaged runs the game before into it).
    fgf[le32(fgr, 4)] = 0x12;
    fgf.resize(fgf.size() - 2);    // the end of game 8's moves
    writeBytes(base() + ".fgf", fgf);
    bool failed = true;
    const std::string out = rebuild(failed);
    EXPECT_FALSE(failed);
    EXPECT_NE(out.find("2 games could not be read and were dropped.\n"), std::string::npos) << out;
    expectGames({2, 3, 4, 5, 6, 7});

    // Every single damaged byte after the marker of a record: Rebuild
    // answers success and keeps the games before and after it, in their
    // order; the damaged game itself is kept when its moves came through
    // (damage in a tag, say) and dropped otherwise.
    lines.clear();
    SetUp();
    const char* const exts[] = {".fdb", ".fgf", ".fgr", ".fpi", ".fsi"};
    std::vector<Bytes> saved;
    for (const char* ext : exts)
        saved.push_back(readBytes(base() + ext));
    const Bytes& fgr2 = saved[2];
    // Game 4's record: from its location to game 5's.
    const uint32_t from = le32(fgr2, 4 * 4), to = le32(fgr2, 5 * 4);
    int kept = 0, dropped = 0;
    for (uint32_t at = from + 1; at < to; at++) {
        SCOPED_TRACE(at);
        for (std::size_t e = 0; e < 5; e++)
            writeBytes(base() + exts[e], saved[e]);
        Bytes damaged = saved[1];
        damaged[at] ^= 0x5A;
        writeBytes(base() + ".fgf", damaged);
        bool failedHere = true;
        rebuild(failedHere);
        EXPECT_FALSE(failedHere);
        Database db;
        ASSERT_FALSE(db.Open(base().c_str(), false));
        std::vector<int> games = {1, 2, 3, 4, 5, 6, 7, 8};
        if (db.GetNrGames() == 7) {
            games.erase(games.begin() + 3);
            dropped++;
        } else {
            kept++;
        }
        ASSERT_EQ(db.GetNrGames(), static_cast<int>(games.size()));
        expectLines(db, games, lines);
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(dropped, 0);
}

// A writer's open clears the temporaries whose makers have ended (no one
// holds their owner mark any more), the mark last; those of a running
// process stay, whatever its process number, and so does a set a journal
// names. Temporaries named by a process number alone, as older versions
// made them, are left alone: the number may belong to a live process in
// another process-number space. A reader removes nothing.
TEST_F(Damaged, TemporariesOfEndedProcessesAreRemoved) {
    std::vector<std::string> gone, kept;
    std::vector<int> held;
    auto owned = [&](const char* prefix, std::vector<const char*> exts, bool live) {
        std::string mark;
        const int fd = osCreateOwned(base(prefix), ".own", mark);
        ASSERT_GE(fd, 0);
        const std::string stem = mark.substr(0, mark.size() - 4);
        for (const char* ext : exts) {
            writeText(stem + ext, "left");
            (live ? kept : gone).push_back(stem + ext);
        }
        (live ? kept : gone).push_back(mark);
        if (live)
            held.push_back(fd);
        else
            osClose(fd);
    };
    owned("__TMPREB_", {".fdb", ".fgf", ".fgr", ".fpi", ".fsi"}, false);
    owned("__TMPIMP_", {".fdb", ".fgf", ".fgr"}, false);
    owned("__TMPDOU_", {".fgi"}, false);
    owned("__TMPREI_", {".fxi"}, false);
    owned("__TMPREB_", {".fdb", ".fgf", ".fgr"}, true);
    owned("__TMPREI_", {".fxi"}, true);
    // A set whose maker ended after its journal was complete: the new
    // database of "named", waiting to be moved in.
    {
        std::string mark;
        const int fd = osCreateOwned(base("__TMPREB_"), ".own", mark);
        ASSERT_GE(fd, 0);
        osClose(fd);
        const std::string stem = mark.substr(0, mark.size() - 4);
        for (const char* ext : {".fdb", ".fgf", ".fgr"}) {
            writeText(stem + ext, "new");
            kept.push_back(stem + ext);
        }
        kept.push_back(mark);
        writeText(base("named") + ".fdb-journal", stem.substr(stem.rfind('/') + 1) + " 0 1 2\n");
    }
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    for (const char* prefix : {"__TMPREB_", "__TMPIMP_"})
        kept.push_back(base((prefix + std::to_string(ended) + ".fdb").c_str()));
    kept.push_back(base(("__TMPDOU_" + std::to_string(ended) + ".fgi").c_str()));
    kept.push_back(base(("__TMPREI_" + std::to_string(ended) + ".fxi").c_str()));
    for (const std::string& f : kept)
        if (!std::filesystem::exists(f))
            writeText(f, "left");
    {
        Database reader;
        ASSERT_FALSE(reader.Open(base().c_str(), false));
    }
    for (const auto& f : gone)
        EXPECT_TRUE(std::filesystem::exists(f)) << f;
    {
        Database writer;
        ASSERT_FALSE(writer.Open(base().c_str(), true));
    }
    for (const auto& f : gone)
        EXPECT_FALSE(std::filesystem::exists(f)) << f;
    for (const auto& f : kept)
        EXPECT_TRUE(std::filesystem::exists(f)) << f;
    for (int fd : held)
        osClose(fd);
}

}  // namespace
