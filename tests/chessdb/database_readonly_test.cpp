/*
 * Builds a set of four saved games with game 2 deleted, plus a second set to import from, and
 * snapshots the bytes of each file. Each listed change then runs on a fresh read-only open of the
 * set. It must return failure and leave both counts unchanged. After Close, every file must match
 * its snapshot byte for byte.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "chessdb/Database.h"
#include "database_fixture.h"
#include "scratch.h"

// A database opened without write access answers every change with a
// failure and leaves its files exactly as they were.

namespace {

TEST(ReadOnlyDatabase, EveryChangeIsRefusedBeforeAnyFileIsTouched) {
    startLibrary();
    ScratchDir dir;
    const std::string base = dir.file("games");
    {
        Database db;
        ASSERT_FALSE(db.Create(base.c_str(), true, true));
        // The first and fourth games share every move and the player, so the set holds a duplicate
        // pair.
        for (const char* first : {"e4", "d4", "c4", "e4"}) {
            Game g = makeGame({first, "e5", "Nf3"}, "Quentaro");
            ASSERT_FALSE(db.Save(g));
            db.UnGet();
        }
        // The deleted game gives Restore something to undo and fixes the expected deleted count at
        // 1 for every check below.
        ASSERT_FALSE(db.Delete(2));
        Database other;
        ASSERT_FALSE(other.Create(dir.file("other").c_str(), false, false));
        Game g = makeGame({"c4", "c5", "g3"});
        ASSERT_FALSE(other.Save(g));
    }
    writeText(dir.file("one.pgn"), "[White \"a\"]\n\n1. e4 e5 2. Nf3 *\n\n");
    // The snapshot is taken after the writable handles have gone out of scope, so it holds what
    // they left on disk.
    const char* const exts[] = {".fdb", ".fgf", ".fgr", ".fpi", ".fsi"};
    std::vector<std::vector<unsigned char>> before;
    for (const char* ext : exts)
        before.push_back(readBytes(base + ext));

    Game fresh = makeGame({"d4", "d5", "c4"});
    const std::vector<std::pair<const char*, std::function<bool(Database&)>>> operations = {
        {"Save", [&](Database& db) { return db.Save(fresh); }},
        {"Save of a fetched game",
         [&](Database& db) {
             int flags;
             // Saving right after a Get covers a save made while a fetched game is current.
             delete db.Get(1, flags);
             return db.Save(fresh);
         }},
        {"Delete", [](Database& db) { return db.Delete(1); }},
        {"Restore", [](Database& db) { return db.Restore(2); }},
        {"Rebuild", [](Database& db) { return db.Rebuild(0); }},
        {"Reindex", [](Database& db) { return db.Reindex(); }},
        {"Optimize", [](Database& db) { return db.Optimize(); }},
        {"Doubles", [](Database& db) { return db.Doubles(); }},
        {"ImportPGN", [&](Database& db) { return db.ImportPGN(dir.file("one.pgn").c_str()); }},
        {"ImportDB", [&](Database& db) { return db.ImportDB(dir.file("other").c_str()); }},
        {"PosIndex off", [](Database& db) { return db.PosIndex(false); }},
        {"PlayerIndex off", [](Database& db) { return db.PlayerIndex(false); }},
    };
    for (const auto& [what, operation] : operations) {
        SCOPED_TRACE(what);
        Database db;
        // A new handle per operation keeps one refusal from changing what the next one sees.
        ASSERT_FALSE(db.Open(base.c_str(), false));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(operation(db));
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(db.GetNrGames(), 4);
        EXPECT_EQ(db.GetNrDeleted(), 1);
        // Closing before comparing puts anything the handle might write on close into the byte
        // check.
        db.Close();
        for (std::size_t i = 0; i < before.size(); i++)
            EXPECT_EQ(readBytes(base + exts[i]), before[i]) << exts[i];
    }
    // Nothing was left beside the database either.
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    // A refused operation must not leave temporary files named with __TMP in the folder either.
    for (const std::string& n : names)
        EXPECT_EQ(n.find("__TMP"), std::string::npos) << n;
}

}  // namespace
