// The database-style book's files and statistics: description versions,
// positions and check files with their indexes, opening the book, counting
// games and drawing moves by weight.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "books/Book.h"
#include "chessdb/IndexFile.h"
#include "chessdb/Position.h"
#include "dbbook_fixture.h"

using namespace dbbook_test;

namespace {

// FEN strings for the start position and for the position after 1.e4 with Black to move; the tests
// key records by each one's Hash64.
const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const after_e4_fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

// Parses a FEN into a Position. SetFEN returns true on failure, so EXPECT_FALSE passes only when
// the FEN is accepted, and the FEN text is added to any failure message.
Position position_of(const char* fen)
{
    Position p;
    EXPECT_FALSE(p.SetFEN(fen)) << fen;
    return p;
}

// Builds one book record for a position and move through Init, then overwrites the three reference
// counts and learn. The own-game counts keep whatever Init gives them, and the cases that need
// them set them afterwards.
BookPosition record(const Position& p, const char* move, int refW, int refD, int refL, int learn = 0)
{
    BookPosition r;
    r.Init(p, Move(move));
    r.refWins = refW;
    r.refDraws = refD;
    r.refLosses = refL;
    r.learn = learn;
    return r;
}

struct Captured {
    std::string text;
};

// Runs f with standard error captured.
template <class F>
std::string stderr_of(F f)
{
    // Capture starts before f runs and GetCapturedStderr ends it, so the returned text is only
    // what f wrote to standard error.
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

} // namespace

// Writes one description for each format version with non-default parameters and checks what each
// keeps. Versions 0 and 1 fall back to defaults, 2 keeps the parameters, 3 also keeps the
// prefer-learned flag, and only 4 keeps a check-file name.
TEST(BookDescription, ReadsEveryVersionAndRewritesOlderOnesAsTheCurrent)
{
    const std::string dir = fresh_dir("desc_versions");
    BookParameters p;
    // The comma operator sets several parameters in one statement. Each value differs from the
    // default the getters return for old versions, so a kept value and a default can be told
    // apart.
    p.referenceWeight = 60, p.learnWeight = 90, p.minGames = 7, p.ownGamesFull = 9, p.drawValue = 40;
    p.totalPercent = 2, p.whiteMinWeight = 51, p.blackMinWeight = 44, p.weightWindow = 25, p.preferLearned = 1;
    struct Case {
        int version;
        bool keepsParameters, keepsFlag, keepsCheck;
    } cases[] = {{0, false, false, false}, {1, false, false, false}, {2, true, false, false},
                 {3, true, true, false}, {4, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string base = dir + "/v" + std::to_string(c.version);
        // The last argument is the added-record count, which every version carries, as the
        // AddedRecords check shows.
        write_description(base + ".bdf", c.version, "refdb", "own", "pos", "chk", p, 12);
        const Bytes before = read_bytes(base + ".bdf");
        BookDescription d;
        // Read returns true on failure. It takes the base name without extension, and the .bdf
        // file is the one written above.
        ASSERT_FALSE(d.Read(base.c_str()));
        EXPECT_STREQ(d.ReferenceDatabase(), "refdb");
        EXPECT_STREQ(d.GamesDatabase(), "own");
        EXPECT_STREQ(d.PositionFile(), "pos");
        EXPECT_EQ(d.AddedRecords(), 12);
        EXPECT_EQ(d.MinGames(), c.keepsParameters ? 7 : 50);
        EXPECT_EQ(d.WeightWindow(), c.keepsParameters ? 25 : 20);
        EXPECT_EQ(d.BlackMinWeight(), c.keepsParameters ? 44 : 45);
        EXPECT_EQ(d.PreferLearned(), c.keepsFlag);
        // A missing check-file name reads back as a null pointer, not as an empty string.
        if (c.keepsCheck)
            EXPECT_STREQ(d.CheckFile(), "chk");
        else
            EXPECT_EQ(d.CheckFile(), nullptr);
        d.Close();

        const Bytes after = read_bytes(base + ".bdf");
        if (c.version == 4) {
            EXPECT_EQ(after, before);  // current files are not rewritten
            continue;
        }
        // An older file is rewritten in the current layout: at least 177 bytes, version byte 4, a
        // fixed 32-bit field at offset 152, and a zero byte at 176 where an empty check-file name
        // begins.
        ASSERT_GE(after.size(), 177u);
        EXPECT_EQ(after[0], 4);
        EXPECT_EQ(le32(after, 152), 77u);
        EXPECT_EQ(after[176], 0);  // an empty check file name
        if (!c.keepsParameters) {
            // For versions that lost their parameters, the sixteen bytes from offset 160 must
            // equal this block exactly. The rewrite therefore stores a fixed block rather than
            // zeros.
            const Bytes defaults = {0x32, 0x64, 0x32, 0, 0, 0, 5, 0, 0, 0, 0x32, 3, 0x32, 0x2D, 0x14, 0};
            EXPECT_EQ(Bytes(after.begin() + 160, after.begin() + 176), defaults);
        }
        // A second Read of the rewritten file shows that it parses as the current version and
        // still gives the defaults and the names.
        BookDescription again;
        ASSERT_FALSE(again.Read(base.c_str()));
        EXPECT_EQ(again.MinGames(), c.keepsParameters ? 7 : 50);
        EXPECT_STREQ(again.PositionFile(), "pos");
    }
}

// Each bad description must make Read return true and print exactly one error line. The whole
// captured text is compared, newline included.
TEST(BookDescription, RefusesNewerVersionsMissingAndShortFiles)
{
    const std::string dir = fresh_dir("desc_refused");
    write_description(dir + "/v5.bdf", 5, "r", "g", "p", "c");
    write_bytes(dir + "/empty.bdf", {});
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {{"/v5", "Error (BookDescription): Book version cannot be read by this version of the program\n"},
                 {"/missing", "Error (BookDescription): Could not open the description file\n"},
                 {"/empty", "Error (BookDescription): Could not read the description file\n"}};
    for (const Case& c : cases) {
        BookDescription d;
        const std::string base = dir + c.name;
        bool failed = false;
        // The lambda captures by reference, so the result of Read reaches the test from inside the
        // stderr capture.
        EXPECT_EQ(stderr_of([&] { failed = d.Read(base.c_str()); }), c.message);
        EXPECT_TRUE(failed) << c.name;
    }
    // Refusing a newer version leaves its version byte as it was, and a failed open does not
    // create the missing file.
    EXPECT_EQ(read_bytes(dir + "/v5.bdf")[0], 5);
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing.bdf"));
}

// Checks that a rewrite which cannot finish leaves the version-1 file intact and still readable.
TEST(BookDescription, AnInterruptedRewriteKeepsTheOldVersion)
{
    const std::string dir = fresh_dir("desc_interrupted");
    write_description(dir + "/old.bdf", 1, "ref", "own", "pos", "");
    // The rewrite needs 177 bytes; the file may not grow past 170.
    std::signal(SIGXFSZ, SIG_IGN);
    // Writing past RLIMIT_FSIZE normally raises SIGXFSZ, which ends the process. With the signal
    // ignored above, the write fails with an error instead, and Read must report that error.
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 170;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    BookDescription d;
    const bool failed = d.Read((dir + "/old").c_str());
    d.Close();
    // The file-size limit is put back before the checks, so later writes in this process are not
    // cut off at 170 bytes.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_TRUE(failed);
    const Bytes after = read_bytes(dir + "/old.bdf");
    ASSERT_FALSE(after.empty());
    // A version byte still equal to 1 means the old file was never replaced, and a fresh reader
    // then gets the old names.
    EXPECT_EQ(after[0], 1);
    BookDescription again;
    ASSERT_FALSE(again.Read((dir + "/old").c_str()));
    EXPECT_STREQ(again.GamesDatabase(), "own");
}

// Covers a position file's life: create, save, overwrite in place, lookup by the whole 64-bit key,
// reopen, and refusal to create over an existing pair.
TEST(BookPositionFile, CreatesSavesAndFindsRecordsByTheirWholeKey)
{
    const std::string base = fresh_dir("pos_basic") + "/book";
    BookPositionFile f;
    ASSERT_FALSE(f.Create(base.c_str()));
    // A new file is a 6-byte header holding the version byte 3 and a 32-bit record count of zero.
    // The .bpi index is created beside it.
    EXPECT_EQ(read_bytes(base + ".bpf"), (Bytes{3, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(std::filesystem::exists(base + ".bpi"));

    const Position start = position_of(start_fen);
    // The expected hash fixes the key, because the record bytes compared below contain it.
    EXPECT_EQ(start.Hash64(), 0x1650C3BB2F813D4Eull);
    BookPosition e4 = record(start, "e2e4", 1, 0, 0);
    e4.lastReferenceGame = 2;
    bool added = false;
    // Save returns true on failure. It sets added only when it appended a new record, not when it
    // overwrote an existing one.
    ASSERT_FALSE(f.Save(e4, added));
    EXPECT_TRUE(added);
    // Flush puts the record on disk so that the byte checks below can see it.
    ASSERT_FALSE(f.Flush());
    const Bytes bytes = read_bytes(base + ".bpf");
    // Records start at offset 20 and take 40 bytes each, so a single record gives a 60-byte file.
    ASSERT_EQ(bytes.size(), 60u);
    const Bytes expected = {0xFF, 0x4E, 0x3D, 0x81, 0x2F, 0xBB, 0xC3, 0x50, 0x16, 2, 0, 0, 0, 0, 0, 0,
                            0x34, 0x09, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0, 0, 0};
    // Only the record is compared byte for byte. The count in the header is checked on its own as
    // a little-endian 32-bit value at offset 2.
    EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.end()), expected);
    EXPECT_EQ(le32(bytes, 2), 1u);

    // Same key and move: overwritten in place.
    e4.refWins = 5;
    // Same whole key and same move: the record is found and rewritten, added stays false and the
    // count stays 1.
    ASSERT_FALSE(f.Save(e4, added));
    EXPECT_FALSE(added);
    EXPECT_EQ(f.Count(), 1);
    // A key sharing the low 32 bits, and the castling move that packs to 0.
    BookPosition twin = record(start, "d2d4", 0, 1, 0);
    // Flipping bits 40 to 47 leaves the low 32 bits unchanged, and those are what the index
    // stores. The twin therefore shares index entries with the start position but not its whole
    // key.
    twin.key ^= 0xFFull << 40;
    BookPosition castle = record(start, "a1a1", 0, 0, 0);
    // A packed move of 0 and negative learn and own-win values check that a zero move is kept as a
    // move and that signed fields come back from disk intact.
    castle.move = Move(uint16_t{0});
    castle.learn = -3;
    castle.ownWins = -2;
    ASSERT_FALSE(f.Save(twin, added));
    ASSERT_FALSE(f.Save(castle, added));
    EXPECT_TRUE(added);
    EXPECT_EQ(f.Count(), 3);

    // StartSearch also returns false on success. FindNext then yields only records whose whole key
    // matches, in file order, so the twin is skipped and two records remain: the first one saved
    // and the zero-move one.
    ASSERT_FALSE(f.StartSearch(start.Hash64()));
    std::vector<uint16_t> found;
    while (BookPosition* r = f.FindNext())
        found.push_back(r->move.Packed());
    EXPECT_EQ(found, (std::vector<uint16_t>{0x0934, 0}));
    // Find uses the same rule, where false means found. The zero move exists under the start key,
    // while d2d4 exists only under the twin key, so the middle call returns true and the last one
    // false.
    EXPECT_FALSE(f.Find(start.Hash64(), Move(uint16_t{0})));
    EXPECT_TRUE(f.Find(start.Hash64(), Move("d2d4")));
    EXPECT_FALSE(f.Find(twin.key, Move("d2d4")));
    f.Close();

    BookPositionFile reopened;
    ASSERT_FALSE(reopened.Open(base.c_str()));
    EXPECT_EQ(reopened.Count(), 3);
    ASSERT_FALSE(reopened.StartSearch(start.Hash64()));
    // After reopening, records come from disk: the first carries the overwritten refWins of 5, and
    // the second carries the negative values.
    const BookPosition* first = reopened.FindNext();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->refWins, 5);
    const BookPosition* second = reopened.FindNext();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->learn, -3);
    EXPECT_EQ(second->ownWins, -2);

    // An existing pair is never created over.
    const Bytes kept = read_bytes(base + ".bpf");
    BookPositionFile again;
    // Create fails with an error that names the .bpf file, and it leaves the existing pair
    // untouched.
    EXPECT_EQ(stderr_of([&] { EXPECT_TRUE(again.Create(base.c_str())); }),
              "Error (BookPositionFile): Position file " + base + ".bpf already exists\n");
    reopened.Close();
    EXPECT_EQ(read_bytes(base + ".bpf"), kept);
}

// Each damaged or mismatched book must fail to open, report its own error, stay closed, and leave
// its .bpf bytes unchanged.
TEST(BookPositionFile, RefusesFilesItCannotTrust)
{
    const std::string dir = fresh_dir("pos_refused");
    const Position start = position_of(start_fen);
    // make creates a book holding the first few moves from the start position and closes it. An
    // ASSERT inside this void lambda returns only from the lambda.
    auto make = [&](const std::string& base, int records) {
        BookPositionFile f;
        ASSERT_FALSE(f.Create(base.c_str()));
        const char* moves[] = {"e2e4", "d2d4", "g1f3"};
        bool added;
        for (int i = 0; i < records; i++)
            ASSERT_FALSE(f.Save(record(start, moves[i], 1, 0, 0), added));
        f.Close();
    };
    make(dir + "/short", 2);
    // The header still counts two records, but the file now ends 10 bytes into the second slot: 20
    // + 40 + 10 = 70, short of the 100 bytes two records need.
    std::filesystem::resize_file(dir + "/short.bpf", 20 + 40 + 10);
    make(dir + "/swapped", 2);
    {
        // An index of another book, whose first record is not this one's.
        BookPositionFile other;
        ASSERT_FALSE(other.Create((dir + "/other").c_str()));
        bool added;
        ASSERT_FALSE(other.Save(record(position_of(after_e4_fen), "e7e5", 1, 0, 0), added));
    }
    // other was destroyed at the end of the block above, so this copy takes its index as it was
    // left on disk. That index was built for a book whose only record is a different position.
    std::filesystem::copy_file(dir + "/other.bpi", dir + "/swapped.bpi",
                               std::filesystem::copy_options::overwrite_existing);
    make(dir + "/v1", 0);
    // The version byte alone decides these two cases: 1 is too old to convert, and 4 is newer than
    // the reader.
    write_bytes(dir + "/v1.bpf", {1, 0, 0, 0, 0, 0});
    make(dir + "/v4", 0);
    write_bytes(dir + "/v4.bpf", {4, 0, 0, 0, 0, 0});
    make(dir + "/noindex", 0);
    // A positions file whose index is gone must not open.
    std::filesystem::remove(dir + "/noindex.bpi");

    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"short", "shorter than its record count"},
        {"swapped", "The index does not match the positions file"},
        {"v1", "Book is in an old format and cannot be converted by this version of the program"},
        {"v4", "Book version cannot be read by this version of the program"},
        {"noindex", "Could not open the position index file"},
        {"absent", "Could not open the positions file"},
    };
    for (const Case& c : cases) {
        const std::string base = dir + "/" + c.name;
        const Bytes before = read_bytes(base + ".bpf");
        BookPositionFile f;
        bool failed = false;
        const std::string err = stderr_of([&] { failed = f.Open(base.c_str()); });
        EXPECT_TRUE(failed) << c.name;
        // Only a fragment of each message is matched, because some errors include the path.
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        // A failed Open leaves IsOpen false, so nothing stays half open.
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(read_bytes(base + ".bpf"), before) << c.name;
    }
    // The check file: missing is silent (the book then creates it), newer
    // versions are refused.
    BookCheckFile check;
    // Opening a missing check file fails without printing anything.
    EXPECT_EQ(stderr_of([&] { EXPECT_TRUE(check.Open((dir + "/nocheck").c_str())); }), "");
    ASSERT_FALSE(check.Create((dir + "/chk").c_str()));
    check.Close();
    // A new check file has the same 6-byte header shape as a positions file, with version 1 and a
    // count of zero.
    EXPECT_EQ(read_bytes(dir + "/chk.bcf"), (Bytes{1, 0, 0, 0, 0, 0}));
    // Setting the version byte to 2 makes Open refuse the file with an error.
    write_bytes(dir + "/chk.bcf", {2, 0, 0, 0, 0, 0});
    EXPECT_NE(stderr_of([&] { EXPECT_TRUE(check.Open((dir + "/chk").c_str())); })
                  .find("Error (BookCheckFile): Book version cannot be read"),
              std::string::npos);
    // Create with a null base name fails.
    EXPECT_TRUE(check.Create(nullptr));
}

// A record whose marker byte is zeroed must stop a Save that has to scan past it, rather than
// letting it append a second record for a move that may already be there.
TEST(BookPositionFile, ADamagedRecordStopsTheSaveInsteadOfDoublingIt)
{
    const std::string base = fresh_dir("pos_damaged") + "/book";
    const Position start = position_of(start_fen);
    {
        BookPositionFile f;
        ASSERT_FALSE(f.Create(base.c_str()));
        bool added;
        for (const char* m : {"e2e4", "d2d4", "g1f3"})
            ASSERT_FALSE(f.Save(record(start, m, 1, 0, 0), added));
    }
    Bytes b = read_bytes(base + ".bpf");
    // Record 2 starts at 20 + 40 = 60, and its first byte is the marker the loader checks.
    b[60] = 0;  // the marker of record 2
    write_bytes(base + ".bpf", b);
    BookPositionFile f;
    ASSERT_FALSE(f.Open(base.c_str()));
    // added starts as true so the test can see the failed Save clear it.
    bool added = true;
    const std::string err = stderr_of([&] { EXPECT_TRUE(f.Save(record(start, "c2c4", 1, 0, 0), added)); });
    EXPECT_NE(err.find("Error: could not load a book position from the position file"), std::string::npos) << err;
    EXPECT_FALSE(added);
    // No record was appended, so the count is still 3.
    EXPECT_EQ(f.Count(), 3);
    ASSERT_FALSE(f.StartSearch(start.Hash64()));
    // The search returns the intact first record, then stops at the damaged second one with the
    // same error and no result.
    EXPECT_NE(f.FindNext(), nullptr);
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(f.FindNext(), nullptr); }),
              "Error: could not load a book position from the position file\n");
}

// Opening a version-2 file converts it in place to version 3, or refuses the whole file if any
// record cannot be loaded.
TEST(BookPositionFile, ConvertsTheOlderVersionOrStaysClosed)
{
    const std::string dir = fresh_dir("pos_convert");
    const Position start = position_of(start_fen);
    const Position black = position_of(after_e4_fen);
    // make_v2 writes a version-3 file and then sets byte 0 to 2. The file holds a zero-move record
    // with no counts and lastReferenceGame 9, a zero-move record with counts, and an ordinary
    // move.
    auto make_v2 = [&](const std::string& base) {
        BookPositionFile f;
        ASSERT_FALSE(f.Create(base.c_str()));
        BookPosition scanned = record(black, "e2e4", 0, 0, 0);
        scanned.move = Move(uint16_t{0});
        scanned.lastReferenceGame = 9;
        BookPosition castle = record(start, "e2e4", 2, 0, 0);
        castle.move = Move(uint16_t{0});
        bool added;
        ASSERT_FALSE(f.Save(scanned, added));
        ASSERT_FALSE(f.Save(castle, added));
        ASSERT_FALSE(f.Save(record(start, "d2d4", 0, 0, 0), added));
        f.Close();
        Bytes b = read_bytes(base + ".bpf");
        b[0] = 2;
        write_bytes(base + ".bpf", b);
    };
    make_v2(dir + "/good");
    BookPositionFile f;
    ASSERT_FALSE(f.Open((dir + "/good").c_str()));
    EXPECT_EQ(f.Version(), 3);
    f.Close();
    Bytes b = read_bytes(dir + "/good.bpf");
    EXPECT_EQ(b[0], 3);
    // The 16-bit value at offset 16 of each record is compared. The zero-move record without
    // counts, at offset 20, gets a new value, while the one with counts, at offset 60, keeps 0.
    EXPECT_EQ(b[20 + 16] | (b[20 + 17] << 8), 15);  // the scan state became a position record
    EXPECT_EQ(b[60 + 16] | (b[60 + 17] << 8), 0);   // a move with counts stays a move

    // A damaged record half way through: the file is not opened as if whole.
    make_v2(dir + "/bad");
    b = read_bytes(dir + "/bad.bpf");
    // Damaging record 2 stops the conversion partway through. Open then fails and the file is not
    // left open.
    b[60] = 0;
    write_bytes(dir + "/bad.bpf", b);
    BookPositionFile g;
    const std::string err = stderr_of([&] { EXPECT_TRUE(g.Open((dir + "/bad").c_str())); });
    EXPECT_NE(err.find("Error: could not load a book position from the position file"), std::string::npos) << err;
    EXPECT_FALSE(g.IsOpen());
}

// The index can number records only up to kMaxRecords. A file that already holds that many must
// refuse another record rather than write one the index cannot reach.
TEST(BookPositionFile, RefusesRecordsItsIndexCannotNumber)
{
    const std::string base = fresh_dir("pos_full") + "/full";
    const Position start = position_of(start_fen);
    BookPositionFile f;
    ASSERT_FALSE(f.Create(base.c_str()));
    bool added;
    ASSERT_FALSE(f.Save(record(start, "e2e4", 1, 0, 0), added));
    f.Close();
    // A sparse file whose last record is number 0xFFFFFF, listed in its index.
    const int32_t last = BookPositionFile::kMaxRecords;
    {
        // The one saved record's 40 bytes are copied into slot last of a file resized to end just
        // after that slot. The space in between is not written here and may stay a hole on file
        // systems that allow sparse files.
        const Bytes one = read_bytes(base + ".bpf");
        std::filesystem::resize_file(base + ".bpf", static_cast<uintmax_t>(BookPositionFile::RecordOffset(last + 1)));
        std::fstream io(base + ".bpf", std::ios::in | std::ios::out | std::ios::binary);
        io.seekp(BookPositionFile::RecordOffset(last));
        io.write(reinterpret_cast<const char*>(one.data()) + 20, 40);
        io.seekp(2);
        // The count at offset 2 becomes the bytes FF FF FF 00, which is the same number as last,
        // as the Count check below confirms.
        const char count[4] = {char(0xFF), char(0xFF), char(0xFF), 0};
        io.write(count, 4);
    }
    IndexFile index;
    ASSERT_FALSE(index.Open((base + ".bpi").c_str()));
    // The index is keyed by the low 32 bits of the hash, and this entry points at record last.
    ASSERT_FALSE(index.AddEntry(static_cast<uint32_t>(start.Hash64()), last));
    index.Close();

    BookPositionFile full;
    ASSERT_FALSE(full.Open(base.c_str()));
    EXPECT_EQ(full.Count(), last);
    // The save fails with an error, the count does not change, and the file keeps its size.
    const std::string err = stderr_of([&] { EXPECT_TRUE(full.Save(record(start, "d2d4", 1, 0, 0), added)); });
    EXPECT_NE(err.find("as many positions as its index can find"), std::string::npos) << err;
    EXPECT_EQ(full.Count(), last);
    full.Close();
    EXPECT_EQ(std::filesystem::file_size(base + ".bpf"), static_cast<uintmax_t>(BookPositionFile::RecordOffset(last + 1)));
    // The large sparse file is removed so it does not stay in the test directory.
    std::filesystem::remove(base + ".bpf");
}

namespace {

// A book in a fresh directory: the description names the two databases (or
// not) and leaves the positions and check files to the book.
std::string book_dir(const std::string& name, const std::string& reference, const std::string& games,
                     const BookParameters& p = BookParameters())
{
    const std::string dir = fresh_dir(name);
    write_description(dir + "/zorva.bdf", 4, reference, games, "", "", p);
    return dir;
}

// Collects one position's records keyed by packed move. A later record with the same packed move
// replaces an earlier one in the map.
std::map<uint16_t, BookPosition> records_of(Book& book, const Position& p)
{
    std::map<uint16_t, BookPosition> out;
    EXPECT_FALSE(book.PositionFile().StartSearch(p.Hash64()));
    while (BookPosition* r = book.PositionFile().FindNext())
        out[r->move.Packed()] = *r;
    return out;
}

} // namespace

// Opening a description that names no files creates positions and check files under the book's
// name and records that name in the description.
TEST(Book, OpensWithItsOwnFilesAndFindsThemAgain)
{
    const std::string dir = book_dir("book_open", "", "");
    const std::string name = dir + "/zorva";
    {
        Book book;
        ASSERT_FALSE(book.Open(name.c_str()));
        EXPECT_TRUE(book.IsOpen());
        EXPECT_STREQ(book.Description().PositionFile(), "zorva");
        EXPECT_STREQ(book.Description().CheckFile(), "zorva");
        EXPECT_EQ(read_bytes(dir + "/zorva.bcf"), (Bytes{1, 0, 0, 0, 0, 0}));
        bool added;
        ASSERT_FALSE(book.PositionFile().Save(record(position_of(start_fen), "e2e4", 1, 0, 0), added));
        // Without an own-games database no game can be kept.
        Game game;
        // With no own-games database named, SaveGame fails and prints "Book is not open".
        EXPECT_EQ(stderr_of([&] { EXPECT_TRUE(book.SaveGame(game)); }), "Book is not open\n");
        // Opening again closes first.
        ASSERT_FALSE(book.Open(name.c_str()));
        EXPECT_EQ(book.PositionFile().Count(), 1);
    }
    Book again;
    ASSERT_FALSE(again.Open(name.c_str()));
    // A fresh Book over the same files finds the one record through the index.
    EXPECT_EQ(again.PositionFile().Count(), 1);
    EXPECT_EQ(records_of(again, position_of(start_fen)).size(), 1u);
}

// Each failed opening must print its error, leave the book closed, and leave any existing database
// files as they were.
TEST(Book, FailedOpeningsLeaveNothingOpenAndNoDatabaseWiped)
{
    // A description that names no positions file, beside an existing one
    // that holds a record.
    {
        const std::string dir = book_dir("book_exists", "", "");
        // A positions file with a count of 1 already exists while the description names none. Open
        // therefore tries to create one, fails, and closes the description too.
        write_bytes(dir + "/zorva.bpf", {3, 0, 1, 0, 0, 0});
        Book book;
        const std::string err = stderr_of([&] { EXPECT_TRUE(book.Open((dir + "/zorva").c_str())); });
        EXPECT_NE(err.find("already exists\nError (Book): Could not create Positions File " + dir + "/zorva\n"),
                  std::string::npos)
            << err;
        EXPECT_FALSE(book.Description().IsOpen());
    }
    // A missing reference database: the files opened before it are closed.
    {
        // The reference database ref does not exist, and every file opened before it is closed
        // again.
        const std::string dir = book_dir("book_noref", "ref", "");
        Book book;
        const std::string err = stderr_of([&] { EXPECT_TRUE(book.Open((dir + "/zorva").c_str())); });
        EXPECT_NE(err.find("Error (Book): Could not open Games Database ref\n"), std::string::npos) << err;
        EXPECT_FALSE(book.IsOpen());
        EXPECT_FALSE(book.PositionFile().IsOpen());
        EXPECT_FALSE(book.CheckFile().IsOpen());
        EXPECT_FALSE(book.Description().IsOpen());
    }
    // An own-games database that is there but cannot be opened is kept as it
    // is, whichever of its files is damaged or missing.
    for (const char* damage : {"header", "nofdb"}) {
        const std::string dir = book_dir(std::string("book_badown_") + damage, "", "own");
        // The own-games database is made with one game. Then either its .fdb header is overwritten
        // with three bytes or the .fdb file is removed.
        make_database(dir + "/own", {{"e2e4 e7e5", "1-0"}});
        if (std::string(damage) == "header")
            write_bytes(dir + "/own.fdb", {9, 0, 0});
        else
            std::filesystem::remove(dir + "/own.fdb");
        // The .fgf bytes are kept to show that Open neither recreates nor truncates a database it
        // cannot open.
        const Bytes games = read_bytes(dir + "/own.fgf");
        Book book;
        const std::string err = stderr_of([&] { EXPECT_TRUE(book.Open((dir + "/zorva").c_str())); });
        EXPECT_NE(err.find("Error (Book): Could not open Games Database own\n"), std::string::npos) << err;
        EXPECT_EQ(read_bytes(dir + "/own.fgf"), games) << damage;
    }
    // A base name the description cannot hold is refused.
    {
        const std::string dir = fresh_dir("book_longname");
        // A 41-character base name. The description sits under its first 35 characters, so Open
        // finds it and then fails to create the positions file.
        const std::string longname = std::string(41, 'n');
        write_description(dir + "/" + longname.substr(0, 35) + ".bdf", 4, "", "", "", "");
        Book book;
        const std::string err = stderr_of([&] { EXPECT_TRUE(book.Open((dir + "/" + longname).c_str())); });
        EXPECT_NE(err.find("Could not create Positions File"), std::string::npos) << err;
        // After the failure only .bdf files remain, so no positions, index or check file is left
        // behind.
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(entry.path().extension(), ".bdf") << entry.path();
    }
}

TEST(Book, LongBaseNamesAreCutToThirtyFiveCharacters)
{
    // Books are named by the base name cut to 35 characters; the directory
    // part is kept whole, so that a cut never lands in another directory.
    const std::string dir = fresh_dir("book_cut_names_in_a_directory_longer_than_the_cut");
    // Thirty-seven characters, two more than the cut.
    const std::string name = "an_opening_book_under_a_long_name_37c";
    ASSERT_GT(name.size(), 35u);
    const std::string cut = dir + "/" + name.substr(0, 35);
    write_description(cut + ".bdf", 4, "", "", "", "");
    {
        Book book;
        ASSERT_FALSE(book.Open((dir + "/" + name).c_str()));
        // The description keeps the full name as the positions file name, while the files on disk
        // carry the cut name.
        EXPECT_STREQ(book.Description().PositionFile(), name.c_str());
        bool added;
        ASSERT_FALSE(book.PositionFile().Save(record(position_of(start_fen), "e2e4", 1, 0, 0), added));
    }
    // All four files exist under the cut name: positions and check, each with its index.
    for (const char* ext : {".bpf", ".bpi", ".bcf", ".bci"})
        EXPECT_TRUE(std::filesystem::exists(cut + ext)) << ext;
    Book again;
    ASSERT_FALSE(again.Open((dir + "/" + name).c_str()));
    EXPECT_EQ(again.PositionFile().Count(), 1);

    // A book made under those names by another program opens too.
    const std::string other = fresh_dir("book_cut_made_elsewhere");
    // A description that names the full name for both files, with the four files copied beside it
    // under the cut name, must open and show the same single record.
    write_description(other + "/" + name.substr(0, 35) + ".bdf", 4, "", "", name, name);
    for (const char* ext : {".bpf", ".bpi", ".bcf", ".bci"})
        std::filesystem::copy_file(cut + ext, other + "/" + name.substr(0, 35) + ext);
    again.Close();
    Book elsewhere;
    ASSERT_FALSE(elsewhere.Open((other + "/" + name).c_str()));
    EXPECT_EQ(elsewhere.PositionFile().Count(), 1);
}

// A check file whose header counts a record it does not hold is reported, but Open still succeeds
// and does not replace the file.
TEST(Book, ADamagedCheckFileIsReportedAndTheBookOpens)
{
    const std::string dir = book_dir("book_badcheck", "", "");
    {
        Book book;
        ASSERT_FALSE(book.Open((dir + "/zorva").c_str()));
    }
    // The check file claims a record it does not hold.
    Bytes check = read_bytes(dir + "/zorva.bcf");
    ASSERT_EQ(check.size(), 6u);
    // put32 writes 1 into the count at offset 2 of a file that holds no records.
    put32(check, 2, 1);
    write_bytes(dir + "/zorva.bcf", check);
    Book book;
    // Open returns false here, meaning success. The error names the check file, and no new check
    // file is created.
    const std::string err = stderr_of([&] { EXPECT_FALSE(book.Open((dir + "/zorva").c_str())); });
    EXPECT_TRUE(book.IsOpen());
    EXPECT_NE(err.find("zorva.bcf"), std::string::npos) << err;
    EXPECT_EQ(err.find("Could not create Position Check File"), std::string::npos) << err;
    // The damaged file is left as it was.
    EXPECT_EQ(read_bytes(dir + "/zorva.bcf"), check);
}

// A named own-games database that is missing is created on Open. SaveGame appends each game, and
// the count survives reopening.
TEST(Book, CreatesAMissingOwnGamesDatabaseAndAppendsGames)
{
    const std::string dir = book_dir("book_newown", "", "own");
    {
        Book book;
        ASSERT_FALSE(book.Open((dir + "/zorva").c_str()));
        EXPECT_TRUE(std::filesystem::exists(dir + "/own.fdb"));
        EXPECT_TRUE(std::filesystem::exists(dir + "/own.fpi"));
        for (int i = 0; i < 2; i++) {
            Game game;
            ASSERT_FALSE(game.PlayMove("e2e4"));
            // Each game gets one move and a result tag.
            game.AddTag(Tag(kTagResult, "1-0"));
            ASSERT_FALSE(book.SaveGame(game));
        }
        EXPECT_EQ(book.GamesDatabase().GetNrGames(), 2);
    }
    Book again;
    ASSERT_FALSE(again.Open((dir + "/zorva").c_str()));
    EXPECT_EQ(again.GamesDatabase().GetNrGames(), 2);
}

// Update scans the reference games that pass through the given position and credits each next move
// with the game's result, seen from the side to move.
TEST(Book, UpdateCountsReferenceGamesFromTheSideToMove)
{
    const std::string dir = book_dir("book_update", "ref", "");
    // Four games: 1.e4 White wins, 1.d4 draw, 1.e4 e5 White wins, 1.e4 c5 Black wins. From the
    // start, e4 therefore scores 2 wins and 1 loss, and d4 scores 1 draw.
    make_database(dir + "/ref", {{"e2e4", "1-0"}, {"d2d4", "1/2-1/2"}, {"e2e4 e7e5", "1-0"}, {"e2e4 c7c5", "0-1"}});
    Book book;
    ASSERT_FALSE(book.Open((dir + "/zorva").c_str()));
    const Position start = position_of(start_fen);
    ASSERT_FALSE(book.Update(start, 500));
    auto r = records_of(book, start);
    ASSERT_EQ(r.size(), 2u);
    const BookPosition& e4 = r[Move("e2e4").Packed()];
    const BookPosition& d4 = r[Move("d2d4").Packed()];
    EXPECT_EQ(e4.refWins, 2);
    EXPECT_EQ(e4.refLosses, 1);
    EXPECT_EQ(d4.refDraws, 1);
    // The first record, e4, carries 4, which covers the whole scan. d4 carries 2, matching game 2,
    // the game that played d4.
    EXPECT_EQ(e4.lastReferenceGame, 4);  // the first record carries the whole scan
    EXPECT_EQ(d4.lastReferenceGame, 2);
    EXPECT_EQ(book.Description().AddedRecords(), 2);
    // The added-record count is also written back into the description file at offset 156.
    EXPECT_EQ(le32(read_bytes(dir + "/zorva.bdf"), 156), 2u);

    // Black to move: White's win is Black's loss.
    const Position black = position_of(after_e4_fen);
    // From 1.e4, game 3 (1-0) is a Black loss after e5, and game 4 (0-1) is a Black win after c5.
    ASSERT_FALSE(book.Update(black, 500));
    r = records_of(book, black);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[Move("e7e5").Packed()].refLosses, 1);
    EXPECT_EQ(r[Move("c7c5").Packed()].refWins, 1);

    // Nothing new: nothing read, nothing added.
    const int32_t count = book.PositionFile().Count();
    // Repeating the scan finds no new games, so it adds no records and leaves the counts as they
    // were.
    ASSERT_FALSE(book.Update(start, 500));
    EXPECT_EQ(book.PositionFile().Count(), count);
    EXPECT_EQ(records_of(book, start)[Move("e2e4").Packed()].refWins, 2);

    // A position no game reaches gets a position record with the scan state,
    // which is not counted among the added records.
    const Position nowhere = position_of("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    // No reference game reaches this kings-only position, so only a position record holding the
    // scan state is written. AddedRecords went from 2 to 4 through the Black update, not through
    // this one.
    ASSERT_FALSE(book.Update(nowhere, 500));
    r = records_of(book, nowhere);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r.begin()->first, BookPosition::kPositionRecord);
    EXPECT_EQ(r.begin()->second.lastReferenceGame, 4);
    EXPECT_EQ(book.Description().AddedRecords(), 4);
    // A position that has only its position record has no move to give.
    EXPECT_EQ(book.SelectMove(nowhere), nullptr);
}

// With a limit of 1, each Update resumes where the last one stopped. Own games count only when
// Computer plays the side to move.
TEST(Book, UpdateResumesACutScanAndCountsOnlyTheEnginesOwnGames)
{
    const std::string dir = book_dir("book_resume", "ref", "own");
    make_database(dir + "/ref", {{"e2e4", "1-0"}, {"d2d4", "1-0"}, {"c2c4", "1-0"}});
    make_database(dir + "/own", {{"e2e4", "1-0", "Computer", "Opponent"},
                                 {"d2d4", "0-1", "Opponent", "Computer"},
                                 {"e2e4", "1/2-1/2", "Computer", "Opponent"}});
    Book book;
    ASSERT_FALSE(book.Open((dir + "/zorva").c_str()));
    const Position start = position_of(start_fen);
    // After the first call only e4 exists, since game 1 in both databases played it.
    ASSERT_FALSE(book.Update(start, 1));
    EXPECT_EQ(records_of(book, start).size(), 1u);  // both first games played e4
    ASSERT_FALSE(book.Update(start, 1));
    // These calls bring in d4 and c4 from the reference games and own games 2 and 3. Own game 2
    // has Computer as Black, so with White to move it adds nothing.
    ASSERT_FALSE(book.Update(start, 1));
    ASSERT_FALSE(book.Update(start, 1));
    auto r = records_of(book, start);
    ASSERT_EQ(r.size(), 3u);
    for (const char* m : {"e2e4", "d2d4", "c2c4"})
        EXPECT_EQ(r[Move(m).Packed()].refWins, 1) << m;
    // Game 2 had the engine as Black: not counted with White to move.
    const BookPosition& e4 = r[Move("e2e4").Packed()];
    EXPECT_EQ(e4.ownWins, 1);
    EXPECT_EQ(e4.ownDraws, 1);
    EXPECT_EQ(r[Move("d2d4").Packed()].ownLosses + r[Move("d2d4").Packed()].ownWins, 0);
    // A full scan after the step-by-step ones does not count own game 1 a second time.
    ASSERT_FALSE(book.Update(start, 500));
    EXPECT_EQ(records_of(book, start)[Move("e2e4").Packed()].ownWins, 1);
}

TEST(BookMoveWeight, ScoresByTheDescriptionsParameters)
{
    const Position start = position_of(start_fen);
    struct Case {
        int refW, refD, refL, ownW, ownD, ownL, learn;
        int minGames, total;
        int weight;
    } cases[] = {
        {10, 0, 0, 0, 0, 0, 0, 50, 10, 20},     // few games count as lost ones
        {60, 0, 0, 0, 0, 0, 0, 50, 60, 62},     // compressed above 50
        {60, 0, 0, 0, 0, 0, 1, 50, 60, 62},     // (100 + 1 - 50) / 4 + 50
        {0, 20, 0, 0, 0, 0, 0, 10, 20, 50},     // a draw is worth the draw value
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},         // no games, no minimum: no score
        {0, 0, 0, 0, 0, 0, 60, 0, 0, 60},       // a learned bonus of 50 or more
        {0, 0, 10, 5, 0, 0, 0, 10, 10, 50},     // own games in full from 5 on
        {0, 0, 10, 1, 0, 0, 0, 10, 10, 10},     // one own game: a fifth of its share
    };
    // Every case passes the same values for the arguments other than minGames and total. Worked
    // examples: 10 wins against minGames 50 gives 10 * 100 / 50 = 20, and 60 wins out of 60 gives
    // 100, which compresses to (100 - 50) / 4 + 50 = 62 in integer arithmetic.
    for (const Case& c : cases) {
        BookPosition r = record(start, "e2e4", c.refW, c.refD, c.refL, c.learn);
        r.ownWins = c.ownW, r.ownDraws = c.ownD, r.ownLosses = c.ownL;
        EXPECT_EQ(book_move_weight(r, 50, 100, c.minGames, 5, 50, 3, c.total), c.weight)
            << c.refW << "/" << c.refD << "/" << c.refL << " own " << c.ownW << " learn " << c.learn;
    }
}

// With minGames 1, moves are drawn in proportion to their weights, and a move below the best
// weight minus the window is never drawn.
TEST(Book, DrawsMovesInProportionToTheirWeights)
{
    BookParameters p;
    p.minGames = 1;
    const std::string dir = book_dir("book_select", "", "", p);
    Book book;
    ASSERT_FALSE(book.Open((dir + "/zorva").c_str()));
    const Position start = position_of(start_fen);
    bool added;
    // Weights 62, 60 (after the compression above 50) and 40, in file order;
    // the last is below the threshold of 62 - 20 and never drawn.
    ASSERT_FALSE(book.PositionFile().Save(record(start, "e2e4", 1, 0, 0), added));
    // d2d4 has 23 wins out of 25 games, which is 92, compressed to (92 - 50) / 4 + 50 = 60. g1f3
    // has 2 wins out of 5, which is 40, below 62 - 20 = 42.
    ASSERT_FALSE(book.PositionFile().Save(record(start, "d2d4", 23, 0, 2), added));
    ASSERT_FALSE(book.PositionFile().Save(record(start, "g1f3", 2, 0, 3), added));
    BookPosition scanned = record(start, "a2a3", 0, 0, 0);
    // A position record saved beside the moves must never be the one selected.
    scanned.move = Move(BookPosition::kPositionRecord);
    ASSERT_FALSE(book.PositionFile().Save(scanned, added));
    ASSERT_EQ(book_move_weight(record(start, "d2d4", 23, 0, 2), 50, 100, 1, 5, 50, 3, 30), 60);
    ASSERT_EQ(book_move_weight(record(start, "g1f3", 2, 0, 3), 50, 100, 1, 5, 50, 3, 30), 40);

    // A fixed seed makes the sequence of draws repeatable from run to run.
    std::srand(12345);
    std::map<uint16_t, int> seen;
    const int draws = 6100;
    for (int i = 0; i < draws; i++) {
        const Move* m = book.SelectMove(start);
        ASSERT_NE(m, nullptr);
        seen[m->Packed()]++;
    }
    EXPECT_EQ(seen.count(Move("g1f3").Packed()), 0u);
    EXPECT_EQ(seen.count(BookPosition::kPositionRecord), 0u);
    // Expected counts are 6100 * 62 / 122 = 3100 for e4 and 6100 * 60 / 122 = 3000 for d4, each
    // allowed to miss by 200.
    EXPECT_NEAR(seen[Move("e2e4").Packed()], draws * 62 / 122, 200);
    EXPECT_NEAR(seen[Move("d2d4").Packed()], draws * 60 / 122, 200);

    // Black's floor applies with Black to move; a closed book gives nothing.
    const Position black = position_of(after_e4_fen);
    // e7e5 has only losses, so it scores below Black's minimum weight and nothing is selected.
    ASSERT_FALSE(book.PositionFile().Save(record(black, "e7e5", 0, 0, 3), added));
    EXPECT_EQ(book.SelectMove(black), nullptr);
    book.Close();
    // A closed book returns null and prints an error saying so.
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(book.SelectMove(start), nullptr); }), "Error (Book): Database not open\n");
}

TEST(Book, PrefersLearnedMovesWhenTheDescriptionSaysSo)
{
    BookParameters p;
    // whiteMinWeight 0 keeps White's minimum weight from cutting the losing d4. With preferLearned
    // set, the move that has a learned value must win every draw over a better-scoring move that
    // has none.
    p.minGames = 1, p.preferLearned = 1, p.whiteMinWeight = 0;
    const std::string dir = book_dir("book_prefer", "", "", p);
    Book book;
    ASSERT_FALSE(book.Open((dir + "/zorva").c_str()));
    const Position start = position_of(start_fen);
    bool added;
    ASSERT_FALSE(book.PositionFile().Save(record(start, "e2e4", 9, 0, 0), added));
    ASSERT_FALSE(book.PositionFile().Save(record(start, "d2d4", 0, 0, 9, 1), added));
    for (int i = 0; i < 200; i++) {
        const Move* m = book.SelectMove(start);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Packed(), Move("d2d4").Packed());
    }
}
