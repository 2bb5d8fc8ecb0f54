/*
 * Tests the chess game database through its public calls and the bytes of its files on disk. Each
 * test works on a set that lives in a scratch directory: a header (.fdb), a games file (.fgf), a
 * table of record offsets (.fgr), and optionally a position index (.fpi) and a player index
 * (.fsi). The tests cover creating, saving, fetching, replacing, deleting and restoring games;
 * reading FEN starts; renaming and deleting sets; searches by player, position and filter;
 * statistics and display text; damaged files; and two writing processes at once. Nearly every call
 * returns false on success. Tests call UnGet after a Save so that the next Save appends a new game
 * instead of replacing the one just stored. Messages go through captured stdout and stderr, so
 * they can be checked or kept out of the test output.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <cstring>
#include <sstream>

#include "chessdb/Database.h"
#include "chessdb/Filter.h"
#include "database_fixture.h"
#include "pgn_text.h"
#include "scratch.h"

namespace {

// Each test gets its own fixture object, so the scratch directory and the sets made in it are
// never shared between tests.
class DatabaseTest : public ::testing::Test {
protected:
    // The library is started before every test body, because positions, moves and hashes are used
    // from the first line of each test.
    void SetUp() override { startLibrary(); }
    // Gives the path of a set without its extension; callers add ".fdb", ".fpi" and so on, and
    // different names let one test keep several sets side by side.
    std::string base(const char* name = "games") { return dir.file(name); }
    // Reads one whole file of a set; for example bytes(".fgr") gives every byte of games.fgr for
    // an exact comparison.
    std::vector<unsigned char> bytes(const char* ext, const char* name = "games") {
        return readBytes(base(name) + ext);
    }
    ScratchDir dir;
};

using Bytes = std::vector<unsigned char>;

// The record of 1.e4 e5 2.Nf3 with the seven roster tags.
const Bytes kRecord = {0xFF, 0x00, 0x17, 0x36, 0x82, 0x8F, 0xFA, 0xFE, 0x01, 0x3F, 0x00, 0x02, 0x3F, 0x00,
                       0x03, 0x00, 0x00, 0x00, 0x00, 0x04, 0x31, 0x00, 0x05, 0x3F, 0x00, 0x06, 0x3F, 0x00,
                       0x07, 0x00, 0xF2, 0xFD, 0x0A, 0x0E, 0x1B};

}  // namespace

// Pins the exact bytes of a new set and of the same set after one stored game.
TEST_F(DatabaseTest, FilesOfANewDatabaseAndOfOneStoredGame) {
    Database db;
    // The flags true, false give a position index but no player index, as the existence checks
    // below show.
    ASSERT_FALSE(db.Create(base().c_str(), true, false));
    // The header is 22 bytes. Its first byte is 1. Bytes 20 and 21 are the position and player
    // index states: 0 for the index that exists and 1 for the one that was not made, as the
    // older-header test below also shows.
    EXPECT_EQ(bytes(".fdb"), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    // The games file starts as a 4-byte header of version 1. Records are appended after it, so the
    // first record begins at offset 4.
    EXPECT_EQ(bytes(".fgf"), (Bytes{1, 0, 0, 0}));
    // The offset table holds one 32-bit slot per game number, with slot 0 unused, so game n's
    // offset is at byte 4*n.
    EXPECT_EQ(bytes(".fgr"), (Bytes{0, 0, 0, 0}));
    EXPECT_TRUE(std::filesystem::exists(base() + ".fpi"));
    EXPECT_FALSE(std::filesystem::exists(base() + ".fsi"));

    Game g = makeGame({"e4", "e5", "Nf3"});
    ASSERT_FALSE(db.Save(g));
    // After one save, the value at offset 4 (the game count) becomes 1 and the value at 12 becomes
    // 4, matching the four main-line positions of the stored game.
    EXPECT_EQ(bytes(".fdb"), (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    Bytes fgf = {1, 0, 0, 0};
    fgf.insert(fgf.end(), kRecord.begin(), kRecord.end());
    EXPECT_EQ(bytes(".fgf"), fgf);
    // Slot 1 now holds 4, the offset just past the games-file header where the game's record
    // starts.
    EXPECT_EQ(bytes(".fgr"), (Bytes{0, 0, 0, 0, 4, 0, 0, 0}));

    // One bucket, one appended block of 4096 slots holding the four main-line
    // positions with game number 1, the start position first.
    Bytes fpi = bytes(".fpi");
    // 28,696 bytes is 4096 slots of 7 bytes (28,672) plus 24 more bytes.
    ASSERT_EQ(fpi.size(), 28696u);
    // The value at offset 4 is the bucket count; the scale test reads the same field to see 64
    // buckets.
    EXPECT_EQ(le32(fpi, 0), 1u);
    EXPECT_EQ(le32(fpi, 4), 1u);
    EXPECT_EQ(le32(fpi, 8), 12u);
    // The block has 4096 slots, of which four are used.
    EXPECT_EQ(le32(fpi, 12), 4096u);
    EXPECT_EQ(le32(fpi, 16), 4u);
    // Fixes the start position's 32-bit hash as a literal value, so a change in Hash32 fails here
    // even if the loop below still agrees with itself.
    EXPECT_EQ(le32(fpi, 20), 0x2F813D4Eu);
    Position pos;
    PlayedMove pm;
    for (int i = 0; i < 4; i++) {
        // Each slot is 7 bytes: a 32-bit hash followed by a 3-byte little-endian game number,
        // which here is 1, 0, 0 for game 1.
        EXPECT_EQ(le32(fpi, 20 + 7 * i), pos.Hash32()) << i;
        EXPECT_EQ((Bytes{fpi.begin() + 24 + 7 * i, fpi.begin() + 27 + 7 * i}), (Bytes{1, 0, 0})) << i;
        // The move is played after the checks, so slot i holds the position before move i, and
        // slot 3 holds the position after Nf3.
        if (i < 3)
            pos.PlayMove(Move(std::vector<const char*>{"e2e4", "e7e5", "g1f3"}[static_cast<std::size_t>(i)]), pm);
    }
}

namespace {

// The main line in standard notation; the game is left at its start.
std::vector<std::string> sanLine(Game& game) {
    // One SAN string is collected for each successful PlayMove; PlayMove returns true when the
    // main line has no further move, and that ends the loop.
    std::vector<std::string> moves;
    // Starting from the first position, whatever the caller left, makes the list always begin with
    // the first move.
    game.TakebackAll();
    while (!game.PlayMove())
        moves.push_back(game.CurrentNode()->MainMove()->SAN());
    game.TakebackAll();
    return moves;
}

}  // namespace

// Games whose FEN tag lacks a field, or names rights the board does not
// allow, come back from a database as they were read: saved and fetched, and
// imported. A start that no record can give back is refused when it is read.
TEST_F(DatabaseTest, GamesFromShortFENTagsReadBackMoveForMove) {
    // One case is a FEN tag value, the move text that follows it, and the main line expected back.
    struct Case {
        const char* fen;
        const char* text;
        std::vector<std::string> moves;  // empty: the tag is refused
    };
    // Most tags give only the board, or the board and the side to move. Two name castling rights
    // whose rooks are not on the board. The last board has two pawns and no kings, and it is the
    // only case expected to be refused.
    const Case cases[] = {
        {"r5rk/ppq2p2/2pb1P1B/3n4/3P4/2PB3P/PP1QNP2/1K6", "1. Bg7+ Rxg7 2. Qh6 Rh7 3. Qxh7# *",
         {"Bg7", "Rxg7", "Qh6", "Rh7", "Qxh7"}},
        {"4k3/8/8/8/8/8/8/4K3", "1. Kd2 Kd7 2. Kc3 Kc6 *", {"Kd2", "Kd7", "Kc3", "Kc6"}},
        {"7k/8/8/8/8/8/8/1K6 w", "1. Kc2 Kg8 2. Kd3 Kf7 *", {"Kc2", "Kg8", "Kd3", "Kf7"}},
        {"r3k2r/8/8/8/8/8/8/4K3 b", "1... O-O 2. Kd2 Rfe8 3. Kd3 *", {"O-O", "Kd2", "Rfe8", "Kd3"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w", "1. O-O O-O-O 2. Kg2 Kb8 *", {"O-O", "O-O-O", "Kg2", "Kb8"}},
        {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", "1. Kd2 Kd7 2. Kc3 Kc6 *", {"Kd2", "Kd7", "Kc3", "Kc6"}},
        {"4k3/8/8/8/8/8/4K3/1R5R w KQ - 0 1", "1. Kd2 Kd7 2. Rh7+ Ke6 *", {"Kd2", "Kd7", "Rh7", "Ke6"}},
        {"8/4p3/8/8/8/8/4P3/8", "1. e3 e6 2. e4 e5 *", {}},
    };
    // Numbers each case so that its PGN file and its databases get their own names.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        // Builds a one-game PGN whose SetUp and FEN tags make the reader start from the case's
        // board.
        const std::string pgn = std::string("[Event \"fen\"]\n[SetUp \"1\"]\n[FEN \"") + c.fen + "\"]\n\n" +
                                c.text + "\n\n";
        Game read;
        std::FILE* f = streamOf(pgn);
        int line = 0;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // PGNRead returns true when it refuses the game; line is the line counter it advances.
        const bool refused = read.PGNRead(f, line);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        std::fclose(f);
        const std::string pgnFile = dir.file("game" + std::to_string(++n) + ".pgn");
        // The same text is written to a file, so the import reads exactly what PGNRead read from
        // the stream.
        writeText(pgnFile, pgn);
        Database imported;
        ASSERT_FALSE(imported.Create(base(("imported" + std::to_string(n)).c_str()).c_str(), true, false));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // ImportPGN returns true on failure; its stdout carries the count message checked below.
        const bool importFailed = imported.ImportPGN(pgnFile.c_str());
        const std::string importSaid = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        // For a refused start, the import stores nothing and prints no count, and NewFEN fails as
        // well.
        if (c.moves.empty()) {
            EXPECT_TRUE(refused);
            EXPECT_TRUE(importFailed);
            EXPECT_EQ(imported.GetNrGames(), 0);
            EXPECT_EQ(importSaid.find("imported"), std::string::npos) << importSaid;
            Game direct;
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            EXPECT_TRUE(direct.NewFEN(c.fen));
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
            // A failed NewFEN leaves the game at the standard start position.
            EXPECT_STREQ(direct.PosFEN(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
            continue;
        }
        ASSERT_FALSE(refused);
        ASSERT_EQ(sanLine(read), c.moves);
        // The start as the reader settled it, including the castling rights it kept, is what the
        // saved and imported copies must reproduce.
        const std::string start = read.PosFEN();

        Database saved;
        ASSERT_FALSE(saved.Create(base(("saved" + std::to_string(n)).c_str()).c_str(), true, false));
        ASSERT_FALSE(saved.Save(read));
        int flags = -1;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Game* fetched = saved.Get(1, flags);
        testing::internal::GetCapturedStdout();
        const std::string fetchSaid = testing::internal::GetCapturedStderr();
        ASSERT_NE(fetched, nullptr) << fetchSaid;
        EXPECT_EQ(sanLine(*fetched), c.moves);
        EXPECT_EQ(fetched->PosFEN(), start);
        // Beyond the moves and the start FEN, the fetched game must equal the one read in full.
        EXPECT_TRUE(*fetched == read);
        // The index holds the start as it was stored.
        ASSERT_FALSE(saved.StartPositionSearch(fetched->GetPosition()));
        // The start FEN is stored and indexed as read, so a search for that start finds game 1
        // first.
        EXPECT_EQ(saved.FindPositionNextGame(), 1);
        delete fetched;

        EXPECT_FALSE(importFailed) << importSaid;
        // The import reports its count in this fixed form, even for a single game.
        EXPECT_NE(importSaid.find("1 games imported.\n"), std::string::npos) << importSaid;
        ASSERT_EQ(imported.GetNrGames(), 1);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        fetched = imported.Get(1, flags);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_NE(fetched, nullptr);
        EXPECT_EQ(sanLine(*fetched), c.moves);
        EXPECT_EQ(fetched->PosFEN(), start);
        delete fetched;
    }
}

// Checks the player index of a set made with only that index, after one save with two named
// players.
TEST_F(DatabaseTest, PlayerKeysInTheIndex) {
    Database db;
    ASSERT_FALSE(db.Create(base().c_str(), false, true));
    Game g = makeGame({"e4", "e5", "Nf3"}, "Quentaro", "Vorel, K");
    ASSERT_FALSE(db.Save(g));
    db.Close();
    // Closing the database first means the checks read the files as the database left them.
    Bytes fsi = bytes(".fsi");
    // Two entries, one for each player of the game.
    EXPECT_EQ(le32(fsi, 16), 2u);
    // The two 7-byte slots from offset 20 hold one key per player; the second key is compared with
    // its top bit set.
    EXPECT_EQ(le32(fsi, 20), 0x01369290u);
    EXPECT_EQ(le32(fsi, 27), 0x34B245D5u | 0x80000000u);
    // The header byte at 16 matches the two player entries.
    EXPECT_EQ(bytes(".fdb")[16], 2);
}

// Save replaces the game last stored or fetched: the old copy is marked deleted and the new one is
// appended. After UnGet, Save only appends.
TEST_F(DatabaseTest, SaveReplacesTheGameLastFetched) {
    Database db;
    ASSERT_FALSE(db.Create(base().c_str(), true, true));
    Game g = makeGame({"d4", "d5", "c4"});
    ASSERT_FALSE(db.Save(g));
    // Replacing game 1 appends game 2 and marks game 1 deleted, so there are 2 games with 1
    // deleted.
    ASSERT_FALSE(db.Save(g));  // replaces the game it just stored
    EXPECT_EQ(db.GetNrGames(), 2);
    EXPECT_EQ(db.GetNrDeleted(), 1);

    int flags = -1;
    Game* first = db.Get(1, flags);
    ASSERT_NE(first, nullptr);
    // A flags value of 1 marks a deleted game, and 0 a live one.
    EXPECT_EQ(flags, 1);
    delete first;
    ASSERT_FALSE(db.UnGet());
    ASSERT_FALSE(db.Save(g));  // after UnGet: appended, nothing replaced
    EXPECT_EQ(db.GetNrDeleted(), 1);

    Game* third = db.Get(3, flags);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(flags, 0);
    EXPECT_TRUE(*third == g);
    // Three forward steps reach the end of d4 d5 c4, so playing e6 extends the main line by one
    // move.
    third->PlayMove();
    third->PlayMove();
    third->PlayMove();
    third->PlayMove("e6");
    // Because game 3 was the last fetched, this save marks 3 as deleted and appends the longer
    // game as 4.
    ASSERT_FALSE(db.Save(*third));
    delete third;
    EXPECT_EQ(db.GetNrGames(), 4);
    EXPECT_EQ(db.GetNrDeleted(), 2);
    Game* fourth = db.Get(4, flags);
    ASSERT_NE(fourth, nullptr);
    // The three-move games in these tests report 2 from NrMoves, so 3 confirms the game with the
    // extra move was stored.
    EXPECT_EQ(fourth->NrMoves(), 3);
    delete fourth;
    Game* replaced = db.Get(3, flags);
    EXPECT_EQ(flags, 1);
    delete replaced;
}

// Every Delete call adds to the deleted count, even on a game already deleted, and every Restore
// call takes one off.
TEST_F(DatabaseTest, DeleteAndRestoreCountEveryCall) {
    Database db;
    ASSERT_FALSE(db.Create(base().c_str(), false, false));
    Game g = makeGame({"e4", "c5", "Nf3"});
    for (int i = 0; i < 3; i++) {
        ASSERT_FALSE(db.Save(g));
        // UnGet after each save makes the next save append, giving games 1 to 3.
        db.UnGet();
    }
    ASSERT_FALSE(db.Delete(2));
    // A second delete of the same game still counts, taking the count to 2.
    ASSERT_FALSE(db.Delete(2));
    EXPECT_EQ(db.GetNrDeleted(), 2);
    ASSERT_FALSE(db.Restore(2));
    EXPECT_EQ(db.GetNrDeleted(), 1);
    int flags = -1;
    delete db.Get(2, flags);
    // After a single Restore the game reads as live, while the counter still shows one deleted
    // game.
    EXPECT_EQ(flags, 0);
    // The header's value at offset 8 holds the same deleted count.
    EXPECT_EQ(le32(bytes(".fdb"), 8), 1u);
}

// A number outside 1 to the number of games reads and writes nothing.
TEST_F(DatabaseTest, GameNumbersOutsideTheDatabaseAreRefused) {
    Database db;
    ASSERT_FALSE(db.Create(base().c_str(), true, true));
    Game g = makeGame({"e4", "e5", "Nf3"});
    ASSERT_FALSE(db.Save(g));
    db.UnGet();
    const Bytes fgf = bytes(".fgf"), fdb = bytes(".fdb");
    // The numbers checked are zero, negatives down to INT32_MIN, one past the last game, and a far
    // one.
    for (int n : {0, -1, -4, 2, 1000, INT32_MIN}) {
        int flags = 7;
        EXPECT_EQ(db.Get(n, flags), nullptr) << n;
        // The flags argument is left untouched, so the 7 put in beforehand is still there.
        EXPECT_EQ(flags, 7) << n;
        EXPECT_TRUE(db.Delete(n)) << n;
        EXPECT_TRUE(db.Restore(n)) << n;
        std::ostringstream os;
        // DisplayHeader writes nothing for such a number.
        db.DisplayHeader(os, n, true);
        EXPECT_EQ(os.str(), "") << n;
    }
    // Both files are byte for byte as before, so none of the refused calls wrote anything.
    EXPECT_EQ(bytes(".fgf"), fgf);
    EXPECT_EQ(bytes(".fdb"), fdb);
    EXPECT_EQ(db.GetNrDeleted(), 0);
}

// Opening copes with an older header, a missing position index and an older games file, and
// refuses a newer games file, a missing set and a null name.
TEST_F(DatabaseTest, OpenReadsOlderAndDamagedSets) {
    {
        Database db;
        ASSERT_FALSE(db.Create(base().c_str(), true, true));
        Game g = makeGame({"e4", "e5", "Nf3"});
        ASSERT_FALSE(db.Save(g));
    }
    // Older header: 20 bytes, version 0; the states 0 and 1 are appended.
    Bytes fdb = bytes(".fdb");
    Bytes old(fdb.begin(), fdb.begin() + 20);
    // Setting the first byte to 0 marks the header as version 0.
    old[0] = 0;
    writeBytes(base() + ".fdb", old);
    {
        Database db;
        ASSERT_FALSE(db.Open(base().c_str(), true));
        EXPECT_EQ(db.GetNrGames(), 1);
        EXPECT_EQ(db.PositionIndexState(), 0);
        // Opening the old header yields the states 0 and 1, the same pair the test header comment
        // says are appended.
        EXPECT_EQ(db.PlayerIndexState(), 1);
    }
    Bytes now = bytes(".fdb");
    // The open has written the header back at the current 22-byte size, with those states in bytes
    // 20 and 21.
    ASSERT_EQ(now.size(), 22u);
    EXPECT_EQ(now[20], 0);
    EXPECT_EQ(now[21], 1);

    // A missing position index: the database opens without it and says so in
    // the header.
    std::filesystem::remove(base() + ".fpi");
    {
        Database db;
        ASSERT_FALSE(db.Open(base().c_str(), true));
        EXPECT_EQ(db.PositionIndexState(), 1);
    }
    // The missing index is recorded as state 1 in the header byte for the position index.
    EXPECT_EQ(bytes(".fdb")[20], 1);

    // Games file of version 0 opens with a warning; version 2 is refused.
    Bytes fgf = bytes(".fgf");
    // The games file's first byte is its version.
    fgf[0] = 0;
    writeBytes(base() + ".fgf", fgf);
    testing::internal::CaptureStderr();
    {
        Database db;
        // A version-0 games file still opens successfully; the only effect is the warning checked
        // below.
        EXPECT_FALSE(db.Open(base().c_str(), true));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: gamesfile is using an older format. Rebuild the database to correct this\n");
    fgf[0] = 2;
    writeBytes(base() + ".fgf", fgf);
    Database db;
    // Version 2 is refused, and the database is left closed.
    EXPECT_TRUE(db.Open(base().c_str(), true));
    EXPECT_FALSE(db.isOpen());
    // Opening a set that does not exist, or a null name, returns true.
    EXPECT_TRUE(db.Open(base("none").c_str(), true));
    EXPECT_TRUE(db.Open(nullptr, true));
}

// Names longer than 80 characters are cut to 80. The checks then show that Rename moves every file
// of the set and that DeleteDB removes them all.
TEST_F(DatabaseTest, LongNamesAreCutAndRenameKeepsTheGames) {
    const std::string longName = base() + std::string(90, 'x');
    const std::string cut = longName.substr(0, 80);
    Database db;
    ASSERT_FALSE(db.Create(longName.c_str(), true, false));
    // The database reports the cut name, and its files are made under that name.
    EXPECT_EQ(std::string(db.Name()), cut);
    EXPECT_TRUE(std::filesystem::exists(cut + ".fdb"));
    Game g = makeGame({"e4", "e5", "Nf3"});
    ASSERT_FALSE(db.Save(g));
    ASSERT_FALSE(db.Rename(base("renamed").c_str()));
    EXPECT_EQ(db.GetNrGames(), 1);
    EXPECT_EQ(db.PositionIndexState(), 0);
    // No file is left under the old name after the rename.
    EXPECT_FALSE(std::filesystem::exists(cut + ".fdb"));
    EXPECT_FALSE(std::filesystem::exists(cut + ".fpi"));
    ASSERT_FALSE(db.DeleteDB());
    // Once DeleteDB has run, the scratch directory is empty, so every file of the renamed set went
    // with it.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // A second DeleteDB has nothing to delete and returns true.
    EXPECT_TRUE(db.DeleteDB());
}

// A rename onto the name of another database would replace it: refused with
// a message while any file of a set is there under the new name, before a
// file of either set is touched.
TEST_F(DatabaseTest, RenameOntoAnExistingDatabaseIsRefused) {
    Database db;
    ASSERT_FALSE(db.Create(base("sixty").c_str(), true, true));
    // Fills the set with games through the shared helper; false means every save succeeded.
    ASSERT_FALSE(saveRandomGames(db, 60, 60));
    {
        Database seven;
        ASSERT_FALSE(seven.Create(base("seven").c_str(), true, false));
        ASSERT_FALSE(saveRandomGames(seven, 7, 7));
    }
    // A single index file copied under the name "stray" is enough to count that name as taken.
    std::filesystem::copy_file(base("seven") + ".fpi", base("stray") + ".fpi");
    // Records every file in the directory with its bytes, so any write to either set, or any new
    // file, shows up as a difference.
    auto snapshot = [&] {
        std::map<std::string, Bytes> files;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            files[e.path().filename().string()] = readBytes(e.path().string());
        return files;
    };
    const auto before = snapshot();
    for (const char* taken : {"seven", "stray"}) {
        SCOPED_TRACE(taken);
        testing::internal::CaptureStderr();
        // The rename is refused with true, and the database stays open under its old name with its
        // 60 games.
        EXPECT_TRUE(db.Rename(base(taken).c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ERROR: Database " + base(taken) + " already exists\n");
        EXPECT_TRUE(db.isOpen());
        EXPECT_EQ(std::string(db.Name()), base("sixty"));
        EXPECT_EQ(db.GetNrGames(), 60);
        EXPECT_TRUE(snapshot() == before);
    }
    // A free name is accepted, and the player index is still usable afterwards.
    ASSERT_FALSE(db.Rename(base("free").c_str()));
    EXPECT_EQ(db.GetNrGames(), 60);
    EXPECT_EQ(db.PlayerIndexState(), 0);
    Database seven;
    // The other set is unharmed and still opens with its 7 games.
    ASSERT_FALSE(seven.Open(base("seven").c_str(), false));
    EXPECT_EQ(seven.GetNrGames(), 7);
}

// The journal that moves a renamed set names it whole: a name with blanks,
// and a new name in another folder, move like any other.
TEST_F(DatabaseTest, RenameIntoAnotherFolderAndUnderNamesWithBlanks) {
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("other folder")));
    Database db;
    ASSERT_FALSE(db.Create(base("my games").c_str(), true, true));
    ASSERT_FALSE(saveRandomGames(db, 12, 12));
    // The last target is the original name, so the set travels into the folder, back out, and home
    // again.
    for (const char* to : {"other folder/moved here", "back again", "my games"}) {
        SCOPED_TRACE(to);
        ASSERT_FALSE(db.Rename(base(to).c_str()));
        // Closing before listing means the check looks at the files on disk rather than at handles
        // still held open.
        db.Close();
        std::vector<std::string> names;
        // A recursive listing, so a file left behind in either folder would appear in the
        // comparison.
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            if (e.is_regular_file())
                names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected;
        // Exactly the five files of a set with both indexes are expected, all under the new name.
        for (const char* ext : {".fdb", ".fgf", ".fgr", ".fpi", ".fsi"})
            expected.push_back(base(to) + ext);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        ASSERT_FALSE(db.Open(base(to).c_str(), true));
        EXPECT_EQ(db.GetNrGames(), 12);
        EXPECT_EQ(db.PositionIndexState(), 0);
        EXPECT_EQ(db.PlayerIndexState(), 0);
    }
}

// Copies share the open files. Whichever copy closes or goes away, no
// descriptor is closed twice: a file opened afterwards, which may get the
// same descriptor number, never receives the database's writes.
TEST_F(DatabaseTest, CopiesCloseEachFileOnce) {
    Database db;
    ASSERT_FALSE(db.Create(base().c_str(), true, true));
    Game g = makeGame({"e4", "e5", "Nf3"});
    {
        // Destroying the copy must leave the original's files open, as the save on db below shows.
        Database copy(db);
        ASSERT_FALSE(copy.Save(g));
        copy.UnGet();
    }
    EXPECT_TRUE(db.isOpen());
    ASSERT_FALSE(db.Save(g));
    db.UnGet();
    EXPECT_EQ(db.GetNrGames(), 2);

    Database other;
    other = db;
    // Closing the assigned copy closes the files it shares with db, so db can no longer write.
    other.Close();
    const std::string bystander = dir.file("bystander");
    int fds[8];
    // Opening eight files right after the close is likely to reuse the freed descriptor numbers; a
    // stale descriptor in db would then write into the bystander file.
    for (int& fd : fds)
        fd = ::open(bystander.c_str(), O_CREAT | O_RDWR, 0644);
    EXPECT_TRUE(db.Save(g));  // its files are closed
    for (int fd : fds)
        ::close(fd);
    // The bystander is still empty, so the failed save wrote through no reused descriptor.
    EXPECT_EQ(std::filesystem::file_size(bystander), 0u);
    Database again;
    ASSERT_FALSE(again.Open(base().c_str(), true));
    // Only the two saves made before the close were stored; the third failed.
    EXPECT_EQ(again.GetNrGames(), 3 - 1);
}

// The same player checks run once with a player index and once by scanning the games, and must
// give the same numbers.
TEST_F(DatabaseTest, PlayerSearchFoldsCaseAndReturnsEachGameOnce) {
    for (bool index : {true, false}) {
        SCOPED_TRACE(index ? "index" : "scan");
        Database db;
        ASSERT_FALSE(db.Create(base(index ? "i" : "s").c_str(), false, index));
        // Whites are Abel, zed, AB, Xab, ab, Dora; blacks are Zed, aBBA, ab, Abc, Q, Zed. Game 5
        // is deleted below.
        const char* pairs[][2] = {{"Abel", "Zed"}, {"zed", "aBBA"}, {"AB", "ab"}, {"Xab", "Abc"}, {"ab", "Q"},
                                  {"Dora", "Zed"}};
        for (auto& p : pairs) {
            Game g = makeGame({"e4", "e5", "Nf3"}, p[0], p[1], "1-0");
            ASSERT_FALSE(db.Save(g));
            db.UnGet();
        }
        ASSERT_FALSE(db.Delete(5));
        // Side 0 is White. "Ab" matches Abel and AB as case-folded prefixes; ab in game 5 would
        // match too, but that game is deleted, which gives 1 and 3.
        ASSERT_FALSE(db.StartPlayerSearch("Ab", 0));
        std::vector<int> found;
        for (int n; (n = db.FindPlayerNextGame(0)) != 0;)
            found.push_back(n);
        EXPECT_EQ(found, (std::vector<int>{1, 3}));
        // The statistics count the games the search found, which is 2.
        EXPECT_EQ(db.GetStatistics()->NrGames(), 2);

        // On the Black side, "ab" matches aBBA, ab and Abc, so games 2, 3 and 4, each once.
        ASSERT_FALSE(db.StartPlayerSearch("ab", 1));
        found.clear();
        for (int n; (n = db.FindPlayerNextGame(1)) != 0;)
            found.push_back(n);
        EXPECT_EQ(found, (std::vector<int>{2, 3, 4}));

        // The empty name matches every live game, also through the index.
        ASSERT_FALSE(db.StartPlayerSearch("", 0));
        found.clear();
        for (int n; (n = db.FindPlayerNextGame(0)) != 0;)
            found.push_back(n);
        EXPECT_EQ(found, (std::vector<int>{1, 2, 3, 4, 6}));
        // A null name is refused with true.
        EXPECT_TRUE(db.StartPlayerSearch(nullptr, 0));
        if (!index)
            continue;
        // With several buckets a name too short to choose one is searched by
        // a scan: the index would walk the first bucket only.
        testing::internal::CaptureStdout();
        // Rebuilding for a larger size spreads the player index over four buckets, as the header
        // field at offset 4 then shows.
        ASSERT_FALSE(db.Rebuild(10000));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(le32(readBytes(base("i") + ".fsi"), 4), 4u);
        ASSERT_FALSE(db.StartPlayerSearch("", 1));
        found.clear();
        for (int n; (n = db.FindPlayerNextGame(1)) != 0;)
            found.push_back(n);
        // The results fit a rebuild that keeps the five live games as 1 to 5, the deleted game
        // dropped; the empty name still finds them all.
        EXPECT_EQ(found, (std::vector<int>{1, 2, 3, 4, 5}));
        ASSERT_FALSE(db.StartPlayerSearch("AB", 1));
        found.clear();
        for (int n; (n = db.FindPlayerNextGame(1)) != 0;)
            found.push_back(n);
        // The black names are now Zed, aBBA, ab, Abc, Zed, so "AB" again gives 2, 3 and 4.
        EXPECT_EQ(found, (std::vector<int>{2, 3, 4}));
    }
}

// Checks the result shares of a position search and the table that DisplayStats prints from them.
TEST_F(DatabaseTest, StatisticsReport) {
    Database db;
    ASSERT_FALSE(db.Create(base().c_str(), true, false));
    const char* results[] = {"1-0", "1/2-1/2", "*", "1-0"};
    const std::vector<std::vector<const char*>> lines = {
        {"e4", "e5", "Nf3"}, {"d4", "d5", "c4"}, {"e4", "c5", "Nf3"}, {"Nf3", "Nf6", "Ng1", "Ng8", "e4"}};
    for (int i = 0; i < 4; i++) {
        Game g = makeGame(lines[static_cast<std::size_t>(i)], "W", "B", results[i]);
        ASSERT_FALSE(db.Save(g));
        db.UnGet();
    }
    std::ostringstream before;
    db.DisplayStats(before);
    // Before any search there are no figures, only the column heads.
    EXPECT_EQ(before.str(), "        NrGames   Total    White    Draw   Black  Unknown\n");

    Position start;
    ASSERT_FALSE(db.StartPositionSearch(start));
    std::vector<int> found;
    for (int n; (n = db.FindPositionNextGame()) != 0;)
        found.push_back(n);
    // Game 4 passes the start position twice and still comes once.
    EXPECT_EQ(found, (std::vector<int>{1, 2, 3, 4}));
    const NodeStatistics* s = db.GetStatistics();
    // Result is White's score in percent over the games with a known result: 100 + 50 + 100 = 250
    // over 3 games. The game with result "*" is left out.
    EXPECT_DOUBLE_EQ(s->Result(), 250.0 / 3);
    // WhiteResult is the share of all four games that White won: 2 of 4, which is 50%.
    EXPECT_DOUBLE_EQ(s->WhiteResult(), 50.0);
    std::ostringstream os;
    db.DisplayStats(os);
    // The rows follow the order the first moves were met. e2e4 has two games, 1-0 and *, so Total
    // is 100% from one known result and Unknown is 50%. d2d4 is the single draw, giving 50% Total.
    // Game 4 counts under g1f3, the move from its first visit to the start.
    EXPECT_EQ(os.str(),
              "        NrGames   Total    White    Draw   Black  Unknown\n"
              "total:        4  83.3333%     50%     25%      0%     25%\n"
              "e2e4:         2    100%     50%      0%      0%     50%\n"
              "d2d4:         1     50%      0%    100%      0%      0%\n"
              "g1f3:         1    100%    100%      0%      0%      0%\n");
}

TEST(NodeStatistics, Shares) {
    NodeStatistics s;
    // With no games, the shares are 0.
    EXPECT_EQ(s.Result(), 0.0);
    EXPECT_EQ(s.WhiteResult(), 0.0);
    s.Unknown();
    s.Unknown();
    // Games of unknown result do not enter the score, which stays 0 with nothing to average.
    EXPECT_EQ(s.Result(), 0.0);
    EXPECT_EQ(s.UnknownResult(), 100.0);
    s.BlackWins();
    // A Black win scores 0 for White, so one known result gives 0%, and all three games are
    // counted.
    EXPECT_EQ(s.Result(), 0.0);
    EXPECT_EQ(s.NrGames(), 3);
}

// FindPositionSetGame moves a running search on to a given game number, both through the index and
// in a scan.
TEST_F(DatabaseTest, SetGameSkipsAheadInIndexAndScan) {
    for (bool index : {true, false}) {
        SCOPED_TRACE(index ? "index" : "scan");
        Database db;
        ASSERT_FALSE(db.Create(base(index ? "i" : "s").c_str(), index, false));
        for (int i = 0; i < 12; i++) {
            // Games i = 0, 3, 6 and 9, which are numbers 1, 4, 7 and 10, open with d4; all the
            // others pass through the position after e4.
            Game g = makeGame(i % 3 ? std::vector<const char*>{"e4", "e5", "Nf3"}
                                    : std::vector<const char*>{"d4", "d5", "c4"});
            ASSERT_FALSE(db.Save(g));
            db.UnGet();
        }
        Position afterE4("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
        ASSERT_FALSE(db.StartPositionSearch(afterE4));
        EXPECT_EQ(db.FindPositionNextGame(), 2);
        // Skipping to 7 means the next match is at 7 or later; 7 is a d4 game, so 8 comes next.
        EXPECT_FALSE(db.FindPositionSetGame(7));
        EXPECT_EQ(db.FindPositionNextGame(), 8);
        EXPECT_EQ(db.FindPositionNextGame(), 9);
        // Numbers past the 12 games, and 0, are refused with true.
        EXPECT_TRUE(db.FindPositionSetGame(13));
        EXPECT_TRUE(db.FindPositionSetGame(0));
    }
}

// Runs a filter search over four games with different players, ratings, events, dates and results,
// changing one setting at a time.
TEST_F(DatabaseTest, FilterSearch) {
    Database db;
    ASSERT_FALSE(db.Create(base().c_str(), true, false));
    struct G {
        const char* white;
        const char* black;
        const char* result;
        const char* welo;
        const char* belo;
        const char* event;
        const char* date;
    } games[] = {
        {"Kasa", "Lind", "1-0", "2400", nullptr, "Open A", "1999.01.02"},
        {"Lind", "Kasa", "0-1", nullptr, "2500", "Open B", "2005.??.??"},
        {"Mora", "Nix", "1/2-1/2", "1800", "1900", "Cup", "2010.05.05"},
        {"kasab", "Mora", "*", "2600", "2000", "open", "2001.01.01"},
    };
    for (auto& x : games) {
        Game g = makeGame({"e4", "e5", "Nf3"}, x.white, x.black, x.result);
        if (x.welo)
            g.AddTag(Tag(kTagWhiteElo, x.welo));
        if (x.belo)
            g.AddTag(Tag(kTagBlackElo, x.belo));
        g.AddTag(Tag(kTagEvent, x.event));
        g.AddTag(Tag(kTagDate, x.date));
        ASSERT_FALSE(db.Save(g));
        db.UnGet();
    }
    Position start;
    auto run = [&](const Filter& f) {
        std::vector<int> found;
        EXPECT_FALSE(db.StartFilterSearch(start, f));
        for (int n; (n = db.FindFilterNextGame()) != 0;)
            found.push_back(n);
        return found;
    };
    using V = std::vector<int>;
    Filter f;
    EXPECT_EQ(run(f), (V{1, 2, 3, 4}));
    f.WhitePlayer("KASA");
    // Player names match as case-folded prefixes, so "KASA" also takes kasab in game 4.
    EXPECT_EQ(run(f), (V{1, 4}));
    f.PlayersReversed(true);
    // With reversal allowed, game 2, where Kasa plays Black, matches too.
    EXPECT_EQ(run(f), (V{1, 2, 4}));
    f.ResetFilter();
    // 0 and 10000 are refused with true; 2450 is accepted.
    EXPECT_TRUE(f.WhiteMinRating(0));
    EXPECT_TRUE(f.WhiteMinRating(10000));
    EXPECT_FALSE(f.WhiteMinRating(2450));
    // Game 1's 2400 is too low. Game 4's 2600 matches. Game 2 has only Black's 2500, which counts
    // because of the reversal.
    EXPECT_EQ(run(f), (V{2, 4}));  // game 2 by Black's rating, reversal allowed
    f.RatingReversed(false);
    EXPECT_EQ(run(f), (V{4}));
    f.ResetFilter();
    f.EventName("open");
    // "open" matches "Open A", "Open B" and "open" as case-folded prefixes, but not "Cup".
    EXPECT_EQ(run(f), (V{1, 2, 4}));
    f.BeginDate(2000);
    f.EndDate(2005);
    // Only the years 2000 to 2005 pass: game 2 (2005) and game 4 (2001); game 1 is from 1999.
    EXPECT_EQ(run(f), (V{2, 4}));
    f.ResetFilter();
    f.ResultDraw(false);
    f.ResultUnknown(false);
    // With draws and unknown results left out, the two decisive games remain.
    EXPECT_EQ(run(f), (V{1, 2}));
    Position other("8/8/8/8/8/8/8/K6k w - -");
    f.ResetFilter();
    EXPECT_EQ(run(f), (V{1, 2, 3, 4}));
    ASSERT_FALSE(db.StartFilterSearch(other, f));
    // No game reaches a board with only two kings, so the search ends at once with 0.
    EXPECT_EQ(db.FindFilterNextGame(), 0);
    f.UsePosition(false);
    EXPECT_EQ(run(f), (V{1, 2, 3, 4}));
}

// Match on a single game, and the text that Display prints for a filter.
TEST(Filter, ResultsWithoutTagAndDisplay) {
    startLibrary();
    Position start;
    Filter f;
    f.UsePosition(false);
    Game win = makeGame({"e4"}, "a", "b", "1-0");
    EXPECT_TRUE(f.Match(win, start));
    f.ResultDraw(false);
    // Turning draws off does not affect a White win.
    EXPECT_TRUE(f.Match(win, start));
    Game draw = makeGame({"e4"}, "a", "b", "1/2-1/2");
    EXPECT_FALSE(f.Match(draw, start));

    std::ostringstream os;
    Filter shown;
    shown.UsePosition(false);
    shown.WhitePlayer("Kasa");
    shown.BlackMinRating(2000);
    shown.ResultBlackWins(false);
    shown.ResultUnknown(false);
    shown.Display(os);
    // Only the settings that were changed show their value; the rating lines show the range 0 -
    // 9999, and the results list names only the ones still included.
    EXPECT_EQ(os.str(),
              "Filter Settings:\n"
              "\tUse Position Search:    no\n"
              "\tWhite Player:           Kasa\n"
              "\tColors Reverse Allowed: no\n\n"
              "\tWhite Rating:           0 - 9999\n"
              "\tBlack Rating:           2000 - 9999\n"
              "\tColors Reverse Allowed: yes\n"
              "\n"
              "\tInclude Games where White wins\n"
              "\tInclude Games that ended in a draw\n");
    std::ostringstream fresh, reset;
    Filter all;
    all.Display(fresh);
    // A new filter prints a single line for results, while ResetFilter leads to each of the four
    // being listed separately.
    EXPECT_NE(fresh.str().find("\tAll Game Results are included\n"), std::string::npos);
    all.ResetFilter();
    all.Display(reset);
    EXPECT_NE(reset.str().find("\tInclude Games where White wins\n\tInclude Games where Black wins\n"
                               "\tInclude Games that ended in a draw\n"
                               "\tInclude Games that have an unknown result\n"),
              std::string::npos);
}

// Display prints the counts and, for every game, two lines of its head, including a deleted game.
TEST_F(DatabaseTest, DisplayShowsCountsAndGameHeads) {
    Database db;
    std::ostringstream closed;
    db.Display(closed);
    // A database that is not open prints only this line.
    EXPECT_EQ(closed.str(), "The database is not open\n");
    ASSERT_FALSE(db.Create(base().c_str(), true, false));
    Game a = makeGame({"e4", "e5", "Nf3"}, "Kasa", "Lind", "1-0");
    a.AddTag(Tag(kTagWhiteElo, "2405"));
    a.AddTag(Tag(kTagWhiteTitle, "GM"));
    a.AddTag(Tag(kTagEvent, "Open"));
    ASSERT_FALSE(db.Save(a));
    db.UnGet();
    Game b;
    ASSERT_FALSE(b.NewNr(254));  // a start whose number holds the byte 254
    b.PlayMove("a3");
    b.PlayMove("a6");
    b.PlayMove("b3");
    b.AddTag(Tag(kTagWhite, "Nix"));
    ASSERT_FALSE(db.Save(b));
    db.UnGet();
    ASSERT_FALSE(db.Delete(2));
    std::ostringstream os;
    db.Display(os);
    // The title and Elo frame the white name as "GM Kasa (2405)". The deleted game 2 shows a D
    // right after its number. Each game's four main-line positions add up to 8.
    EXPECT_EQ(os.str(), "Database \"" + base() +
                            "\":\n"
                            "\t2 games\n"
                            "\t1 deleted games\n"
                            "\t8 positions\n"
                            "1. GM Kasa (2405) - Lind 1-0. \n"
                            "   Event: Open. Site: ?. Date: ????.??.??, Round 1. \n"
                            "2.DNix - ? *. \n"
                            "   Event: ?. Site: ?. Date: ????.??.??, Round 1. \n"
                            "\n");
    std::ostringstream hidden;
    db.DisplayHeader(hidden, 2, false);
    // With false as the last argument, the deleted game 2 prints nothing, although Display above
    // listed it.
    EXPECT_EQ(hidden.str(), "");
}

// Damaged files give errors and no games, never a crash or a game made up.
TEST_F(DatabaseTest, DamagedRecordsAreReportedNotRead) {
    {
        Database db;
        ASSERT_FALSE(db.Create(base().c_str(), true, false));
        for (auto line : {std::vector<const char*>{"e4", "e5", "Nf3"}, std::vector<const char*>{"d4", "d5", "c4"},
                          std::vector<const char*>{"c4", "c5", "Nc3"}}) {
            Game g = makeGame(line);
            ASSERT_FALSE(db.Save(g));
            db.UnGet();
        }
    }
    // Later corruptions overwrite bytes of this copy, so the record offsets are taken from the
    // unchanged offset table.
    Bytes fgf = bytes(".fgf");
    // Game 1 loses its begin marker. (A record ends where the next begins, so
    // damage to a later marker would run game 1 into game 2.)
    fgf[le32(bytes(".fgr"), 4)] = 0x12;
    writeBytes(base() + ".fgf", fgf);

    Database db;
    // Opening still succeeds; the damage is only found when a record is read.
    ASSERT_FALSE(db.Open(base().c_str(), true));
    int flags = 0;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Game* one = db.Get(1, flags);
    Game* two = db.Get(2, flags);
    std::ostringstream os;
    // The head of game 1 is not printed either, since its record fails the same check.
    db.DisplayHeader(os, 1, true);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(one, nullptr);
    ASSERT_NE(two, nullptr);
    // The record after the damaged one reads normally.
    EXPECT_EQ(two->NrMoves(), 2);
    delete two;
    EXPECT_EQ(os.str(), "");
    EXPECT_NE(err.find("ERROR: game record does not begin with its marker\n"), std::string::npos);

    // A search passes over a game it cannot read and finds the ones after.
    Position start;
    testing::internal::CaptureStderr();
    ASSERT_FALSE(db.StartPositionSearch(start));
    EXPECT_EQ(db.FindPositionNextGame(), 2);
    EXPECT_EQ(db.FindPositionNextGame(), 3);
    EXPECT_EQ(db.FindPositionNextGame(), 0);
    // The players default to "?", so this search also passes over game 1 and finds game 2.
    ASSERT_FALSE(db.StartPlayerSearch("?", 0));
    EXPECT_EQ(db.FindPlayerNextGame(0), 2);
    testing::internal::GetCapturedStderr();

    // A location past the end of the games file.
    Bytes fgr = bytes(".fgr");
    // Raising two bytes of game 1's offset points it past the end of the games file.
    fgr[4] = 0xFF;
    fgr[5] = 0xFF;
    // The database is closed before the write, so the changed table is read fresh at the next
    // open.
    db.Close();
    writeBytes(base() + ".fgr", fgr);
    ASSERT_FALSE(db.Open(base().c_str(), true));
    testing::internal::CaptureStderr();
    EXPECT_EQ(db.Get(1, flags), nullptr);
    testing::internal::GetCapturedStderr();
}

// A head is read from the head of its record alone: damaged moves do not
// hide it, and a record that ends inside its tags is reported.
TEST_F(DatabaseTest, HeadsComeFromTheRecordHeadAlone) {
    {
        Database db;
        ASSERT_FALSE(db.Create(base().c_str(), false, false));
        Game one = makeGame({"e4", "e5", "Nf3"}, "Kasa", "Lind", "1-0");
        Game two = makeGame({"d4"});
        ASSERT_FALSE(db.Save(one));
        db.UnGet();
        ASSERT_FALSE(db.Save(two));
    }
    Bytes fgf = bytes(".fgf");
    const Bytes fgr = bytes(".fgr");
    // The offsets of the two records, taken from slots 1 and 2 of the table.
    const std::size_t first = le32(fgr, 4), second = le32(fgr, 8);
    // The first 0xFD byte in game 1's record is where this test changes the move data; the byte
    // after it is overwritten below.
    const std::size_t moves = std::find(fgf.begin() + first, fgf.end(), 0xFD) - fgf.begin();
    fgf[moves + 1] = 0xDF;  // no list has 223 moves
    // Cutting the file 12 bytes into game 2's record leaves that record ending inside its tags.
    fgf.resize(second + 12);
    writeBytes(base() + ".fgf", fgf);

    Database db;
    ASSERT_FALSE(db.Open(base().c_str(), true));
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int flags = 0;
    // The game with damaged moves cannot be fetched, but its head still prints in full.
    EXPECT_EQ(db.Get(1, flags), nullptr);
    std::ostringstream os;
    db.DisplayHeader(os, 1, true);
    db.DisplayHeader(os, 2, true);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // Game 2 prints only its number before the tags fail to read, and the error goes to stderr.
    EXPECT_EQ(os.str(), "1. Kasa - Lind 1-0. \n   Event: ?. Site: ?. Date: ????.??.??, Round 1. \n2. ");
    EXPECT_NE(err.find("\nERROR: the tags of the game record cannot be read\n"), std::string::npos) << err;
}

// Game numbers from 8,388,608 up fill the top bit of an index value; in a
// 64-bit index they must still come back as the game numbers they are.
TEST_F(DatabaseTest, LargeGameNumbersFromAWideIndex) {
    {
        Database db;
        ASSERT_FALSE(db.Create(base().c_str(), true, false));
        Game g = makeGame({"e4", "e5", "Nf3"});
        ASSERT_FALSE(db.Save(g));
    }
    // 0x800001 is 8,388,609, one past the first number that sets the top bit of a 24-bit value.
    const int big = 0x800001;
    Position start;
    {
        IndexFile wide;
        // Replaces the set's position index with a new file made for this size; the test only goes
        // on if its flags are 0x1001.
        ASSERT_FALSE(wide.Create((base() + ".fpi").c_str(), 67108865));
        ASSERT_EQ(wide.Flags(), 0x1001u);
        ASSERT_FALSE(wide.AddEntry(start.Hash32(), 1));
        // Both entries carry the start hash, one for game 1 and one for the large number.
        ASSERT_FALSE(wide.AddEntry(start.Hash32(), big));
    }
    // Game 8,388,609 is a second location of game 1's record.
    Bytes fdb = bytes(".fdb");
    // The three low bytes of the header's game count become the large number, so that number is
    // within range.
    fdb[4] = big & 0xFF;
    fdb[5] = (big >> 8) & 0xFF;
    fdb[6] = (big >> 16) & 0xFF;
    writeBytes(base() + ".fdb", fdb);
    {
        std::fstream fgr(base() + ".fgr", std::ios::in | std::ios::out | std::ios::binary);
        // The offset slot for the large number is at 4 times that number; writing 4 there points
        // it at game 1's record.
        fgr.seekp(std::streamoff{big} * 4);
        fgr.write("\x04\x00\x00\x00", 4);
    }
    Database db;
    ASSERT_FALSE(db.Open(base().c_str(), true));
    ASSERT_FALSE(db.StartPositionSearch(start));
    EXPECT_EQ(db.FindPositionNextGame(), 1);
    // The large number comes back whole after passing through the index.
    EXPECT_EQ(db.FindPositionNextGame(), big);
    EXPECT_EQ(db.FindPositionNextGame(), 0);
}

// Two processes storing games in one database at once: either both lots end
// up stored and readable, or the second writer is refused at its open. A
// reader opens beside a writer all the same.
TEST_F(DatabaseTest, TwoWritersNeverLoseGames) {
    {
        Database db;
        ASSERT_FALSE(db.Create(base().c_str(), true, true));
    }
    // Each writer stores 150 games.
    constexpr int kEach = 150;
    int pipes[2][2], opened[2][2];
    pid_t pids[2];
    for (int w = 0; w < 2; w++) {
        // Each child has two pipes: one to report that its open is done, and one on which it waits
        // for the signal to start saving.
        ASSERT_EQ(pipe(pipes[w]), 0);
        ASSERT_EQ(pipe(opened[w]), 0);
        pids[w] = fork();
        if (pids[w] == 0) {
            // Each process closes the ends it does not use, so a read sees end of file if the
            // other side is gone.
            close(pipes[w][1]);
            close(opened[w][0]);
            char go;
            // Both open before either saves, so that the opens overlap.
            Database db;
            const bool refused = db.Open(base().c_str(), true);
            // Exit codes: 3 for a pipe failure, 2 for an open that was refused, 1 for a save that
            // failed, 0 when all games were saved. _exit skips the exit handlers and destructors
            // copied from the parent.
            if (write(opened[w][1], "o", 1) != 1 || read(pipes[w][0], &go, 1) != 1)
                _exit(3);
            // The refused child still reports its open first, so the parent never waits on it.
            if (refused)
                _exit(2);
            for (int i = 0; i < kEach; i++) {
                // Each writer uses its own first move and White name, so its games can be counted
                // apart by the player search.
                Game g = makeGame({w ? "d4" : "e4", "e5", "Nf3"}, w ? "Second" : "First");
                if (db.Save(g))
                    _exit(1);
                db.UnGet();
            }
            db.Close();
            _exit(0);
        }
        close(pipes[w][0]);
        close(opened[w][1]);
    }
    // Both children have opened (or been refused) before the saves begin.
    for (int w = 0; w < 2; w++) {
        char o = 0;
        EXPECT_EQ(read(opened[w][0], &o, 1), 1);
        close(opened[w][0]);
    }
    {
        Database reader;
        // The parent opens read-only while both writers hold the set, and this must succeed.
        EXPECT_FALSE(reader.Open(base().c_str(), false)) << "a reader shares with a writer";
    }
    int codes[2];
    for (int w = 0; w < 2; w++) {
        // Both children are released together, so their saves can overlap.
        ASSERT_EQ(write(pipes[w][1], "g", 1), 1);
        close(pipes[w][1]);
    }
    for (int w = 0; w < 2; w++) {
        int status = 0;
        waitpid(pids[w], &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        codes[w] = WEXITSTATUS(status);
        // A writer may be refused at its open, but a save that fails after an accepted open is an
        // error.
        EXPECT_NE(codes[w], 1) << "a save reported failure";
    }
    // Counts the writers that stored all their games; at least one must.
    const int stored = (codes[0] == 0) + (codes[1] == 0);
    EXPECT_GE(stored, 1);
    Database db;
    ASSERT_FALSE(db.Open(base().c_str(), false));
    // The set holds exactly 150 games per successful writer, and each reads back as a live
    // three-move game.
    ASSERT_EQ(db.GetNrGames(), stored * kEach);
    for (int n = 1; n <= db.GetNrGames(); n++) {
        int flags = -1;
        Game* g = db.Get(n, flags);
        ASSERT_NE(g, nullptr) << "game " << n;
        EXPECT_EQ(flags, 0);
        EXPECT_EQ(g->NrMoves(), 2);
        delete g;
    }
    int found = 0;
    for (const char* white : {"First", "Second"}) {
        ASSERT_FALSE(db.StartPlayerSearch(white, 0));
        while (db.FindPlayerNextGame(0) != 0)
            found++;
    }
    // Every stored game is found through the player search under its writer's name.
    EXPECT_EQ(found, stored * kEach);
}
