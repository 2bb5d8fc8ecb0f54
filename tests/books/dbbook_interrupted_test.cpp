// The database-style book after a process ended part-way through writing it:
// files left as a killed creation or append leaves them open again, and
// lose at most the last change.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "books/Book.h"
#include "chessdb/Position.h"
#include "dbbook_fixture.h"
#include "kill_points.h"
#include "tests/chessdb/syscall_trap.h"

using namespace dbbook_test;

namespace {

const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

template <class F>
std::string stderr_of(F f)
{
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// Record i of the tests: a key of its own (low 32 bits too), the move e2e4.
BookPosition numbered(int32_t i)
{
    Position start;
    start.SetFEN(start_fen);
    BookPosition r;
    r.Init(start, Move("e2e4"));
    r.key = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(i + 1);
    r.refWins = i;
    return r;
}

// How many of the records 1..n the book finds under their own keys, each
// exactly once and with its own contents.
int found_once(Book& book, int32_t n)
{
    int found = 0;
    for (int32_t i = 1; i <= n; i++) {
        const BookPosition want = numbered(i);
        EXPECT_FALSE(book.PositionFile().StartSearch(want.key));
        int seen = 0;
        while (const BookPosition* r = book.PositionFile().FindNext())
            seen += r->refWins == want.refWins;
        EXPECT_LE(seen, 1) << i;
        found += seen == 1;
    }
    return found;
}

// A book of the description alone, with the records 1..n saved by the book.
std::string book_with(const std::string& name, int32_t n)
{
    const std::string dir = fresh_dir(name);
    write_description(dir + "/zorva.bdf", 4, "", "", "", "");
    Book book;
    EXPECT_FALSE(book.Open((dir + "/zorva").c_str()));
    bool added;
    for (int32_t i = 1; i <= n; i++)
        EXPECT_FALSE(book.PositionFile().Save(numbered(i), added));
    return dir;
}

} // namespace

// The index one record behind the positions file (the count reached the
// disk, the index entry did not) and one ahead of it (the other way round).
TEST(BookInterrupted, AnIndexOneRecordOffItsPositionsFileIsMended)
{
    const std::string two = book_with("off_two", 2);
    const std::string three = book_with("off_three", 3);

    // Behind: the unlisted record is listed again, with a message.
    const std::string behind = book_with("off_behind", 3);
    std::filesystem::copy_file(two + "/zorva.bpi", behind + "/zorva.bpi",
                               std::filesystem::copy_options::overwrite_existing);
    {
        Book book;
        const std::string err = stderr_of([&] { EXPECT_FALSE(book.Open((behind + "/zorva").c_str())); });
        EXPECT_NE(err.find("missed the last 1 positions"), std::string::npos) << err;
        EXPECT_EQ(book.PositionFile().Count(), 3);
        EXPECT_EQ(found_once(book, 3), 3);
    }
    Book mended;
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(mended.Open((behind + "/zorva").c_str())); }), "");
    EXPECT_EQ(found_once(mended, 3), 3);

    // Ahead: the entry beyond the count is passed over, and the append that
    // comes again is listed once.
    const std::string ahead = book_with("off_ahead", 2);
    std::filesystem::copy_file(three + "/zorva.bpi", ahead + "/zorva.bpi",
                               std::filesystem::copy_options::overwrite_existing);
    Book book;
    ASSERT_FALSE(book.Open((ahead + "/zorva").c_str()));
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(found_once(book, 3), 2); }), "");
    bool added = false;
    for (int32_t i = 1; i <= 4; i++)
        EXPECT_FALSE(book.PositionFile().Save(numbered(i), added)) << i;
    EXPECT_TRUE(added);
    EXPECT_EQ(book.PositionFile().Count(), 4);
    EXPECT_EQ(found_once(book, 4), 4);
}

TEST(BookInterrupted, AnEmptyPositionsFileLeftByACreationIsTakenOver)
{
    const struct {
        const char* name;
        Bytes bytes;
    } left[] = {{"none", {}}, {"header", {3, 0, 0, 0, 0, 0}}, {"half_header", {3, 0}}};
    for (const auto& c : left) {
        const std::string dir = fresh_dir(std::string("orphan_") + c.name);
        write_description(dir + "/zorva.bdf", 4, "", "", "", "");
        write_bytes(dir + "/zorva.bpf", c.bytes);
        Book book;
        ASSERT_FALSE(book.Open((dir + "/zorva").c_str())) << c.name;
        EXPECT_STREQ(book.Description().PositionFile(), "zorva");
        bool added;
        ASSERT_FALSE(book.PositionFile().Save(numbered(1), added));
        book.Close();
        Book again;
        ASSERT_FALSE(again.Open((dir + "/zorva").c_str())) << c.name;
        EXPECT_EQ(found_once(again, 1), 1) << c.name;
    }

    // A positions file the description names but that is gone is made
    // again; a positions file that holds records is never taken over.
    const std::string gone = book_with("named_gone", 1);
    std::filesystem::remove(gone + "/zorva.bpf");
    Book book;
    const std::string err = stderr_of([&] { EXPECT_FALSE(book.Open((gone + "/zorva").c_str())); });
    EXPECT_NE(err.find("missing and is made again"), std::string::npos) << err;
    EXPECT_EQ(book.PositionFile().Count(), 0);
    book.Close();

    const std::string kept = book_with("unnamed_kept", 1);
    const Bytes records = read_bytes(kept + "/zorva.bpf");
    write_description(kept + "/zorva.bdf", 4, "", "", "", "");
    EXPECT_NE(stderr_of([&] { EXPECT_TRUE(book.Open((kept + "/zorva").c_str())); }).find("already exists"),
              std::string::npos);
    EXPECT_EQ(read_bytes(kept + "/zorva.bpf"), records);
}

namespace {

// The records a child saved to the book, read from the pipe it wrote each
// number to: the last one.
int32_t last_reported(int fd)
{
    int32_t last = 0, n = 0;
    while (read(fd, &n, sizeof n) == static_cast<ssize_t>(sizeof n))
        last = n;
    return last;
}

// Opens the book at name and appends the records after its last one, each
// number written to the pipe once its save has answered, until the kill
// placed before the kill_before-th call that changes a file after the open
// (none for 0: then `appends` records, and the calls counted after each
// are written to the pipe instead).
KilledRun appending_child(const std::string& name, long kill_before, int32_t appends, int fd)
{
    return run_killed_before(0, false, [&] {
        std::freopen("/dev/null", "w", stderr);
        Book book;
        if (book.Open(name.c_str()))
            return 1;
        kill_before_file_change(kill_before);
        bool added;
        const int32_t first = book.PositionFile().Count() + 1;
        for (int32_t i = first; kill_before != 0 || i < first + appends; i++) {
            if (book.PositionFile().Save(numbered(i), added))
                return 2;
            const int32_t told = kill_before != 0 ? i : static_cast<int32_t>(file_changes());
            if (write(fd, &told, sizeof told) != static_cast<ssize_t>(sizeof told))
                return 3;
        }
        return 0;
    });
}

} // namespace

// Records appended to a book, the process killed just before each call that
// changes a file in two appends, from an empty book and from one of forty
// records: every step of an append's order of writes is cut once. Every next
// start opens the book with every record reported as saved and at most one
// more, each found once, and takes the next record.
TEST(BookInterrupted, AKilledAppendCostsAtMostTheLastRecord)
{
    for (const int32_t held : {0, 40}) {
        SCOPED_TRACE(std::to_string(held) + " records before");
        const std::string start = book_with("appends_from_" + std::to_string(held), held);
        const std::string work = fresh_dir("appends_work");
        const std::string name = work + "/zorva";
        const auto fresh_copy = [&] {
            std::filesystem::remove_all(work);
            std::filesystem::copy(start, work);
        };

        // Two appends run to their end: the calls each of them makes.
        fresh_copy();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const KilledRun whole = appending_child(name, 0, 2, fds[1]);
        close(fds[1]);
        int32_t after_first = 0;
        ASSERT_EQ(read(fds[0], &after_first, sizeof after_first), static_cast<ssize_t>(sizeof after_first));
        close(fds[0]);
        ASSERT_EQ(whole.exit_code, 0);
        ASSERT_GT(after_first, 0);
        ASSERT_GT(whole.changes, after_first);
        std::printf("[ %d records ] two appends' calls: %s\n", held, whole.calls.c_str());

        int kept = 0, lost = 0;
        for (long k = 1; k <= whole.changes; k++) {
            SCOPED_TRACE("killed before call " + std::to_string(k));
            fresh_copy();
            ASSERT_EQ(pipe(fds), 0);
            const KilledRun run = appending_child(name, k, 0, fds[1]);
            close(fds[1]);
            const int32_t reported = std::max(held, last_reported(fds[0]));
            close(fds[0]);
            ASSERT_TRUE(run.killed);
            ASSERT_EQ(reported, held + (k > after_first ? 1 : 0));

            Book book;
            const std::string err = stderr_of([&] { book.Open(name.c_str()); });
            ASSERT_TRUE(book.IsOpen()) << err;
            const int32_t count = book.PositionFile().Count();
            ASSERT_GE(count, reported);
            ASSERT_LE(count, reported + 1);
            (count > reported ? kept : lost)++;
            EXPECT_EQ(found_once(book, count), count);
            bool added = false;
            ASSERT_FALSE(book.PositionFile().Save(numbered(count + 1), added));
            EXPECT_TRUE(added);
            EXPECT_EQ(found_once(book, count + 1), count + 1);
        }
        std::printf("[ %d records ] killed before %ld calls: the record being appended kept %d times, "
                    "lost %d times\n",
                    held, whole.changes, kept, lost);
    }
}

// The book's first opening, which makes its positions and check files and
// names them in its description, killed just before each call that changes
// a file: the next start opens the book, and it takes a record.
TEST(BookInterrupted, AKilledCreationLeavesABookThatOpens)
{
    const auto create = [](const std::string& dir, long kill_before) {
        write_description(dir + "/zorva.bdf", 4, "", "", "", "");
        const std::string name = dir + "/zorva";
        return run_killed_before(kill_before, false, [&] {
            std::freopen("/dev/null", "w", stderr);
            Book book;
            return book.Open(name.c_str()) ? 1 : 0;
        });
    };
    const KilledRun whole = create(fresh_dir("creation_whole"), 0);
    ASSERT_EQ(whole.exit_code, 0);
    ASSERT_GT(whole.changes, 2);
    std::printf("the creation's calls: %s\n", whole.calls.c_str());
    for (long k = 1; k <= whole.changes; k++) {
        SCOPED_TRACE("killed before call " + std::to_string(k));
        const std::string dir = fresh_dir("killed_creation");
        ASSERT_TRUE(create(dir, k).killed);
        Book book;
        const std::string err = stderr_of([&] { EXPECT_FALSE(book.Open((dir + "/zorva").c_str())); });
        ASSERT_TRUE(book.IsOpen()) << err;
        bool added;
        EXPECT_FALSE(book.PositionFile().Save(numbered(1), added));
        book.Close();
        Book again;
        ASSERT_FALSE(again.Open((dir + "/zorva").c_str()));
        EXPECT_EQ(found_once(again, 1), 1);
    }
}

// A rebuild of the reference database killed at its renames (after the first
// file moved) leaves the replacement pending. The next start opens the book
// all the same, and its moves come from the whole rebuilt set: the reference
// database's 1.d4 games were deleted before the rebuild, and none is
// counted.
TEST(BookInterrupted, AReferenceDatabaseLeftInTheMiddleOfARebuildIsTakenAsRebuilt)
{
    const std::string dir = fresh_dir("reference_mid_rebuild");
    write_description(dir + "/zorva.bdf", 4, "ref", "", "", "");
    const std::string ref = dir + "/ref";
    make_reference_from_pgn(ref, 30);
    {
        Database db;
        ASSERT_FALSE(db.Open(ref.c_str(), true));
        for (int g = 31; g <= 40; g++)
            ASSERT_FALSE(db.Delete(g));
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        Database db;
        if (db.Open(ref.c_str(), true))
            _exit(1);
        // The journal's rename, the first file's, then killed.
        if (!syscall_trap::trapCalls({SYS_rename}, 3))
            _exit(77);
        db.Rebuild(0);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "the system refuses seccomp filters here";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the rebuild was not killed";
    ASSERT_TRUE(std::filesystem::exists(ref + ".fdb-journal"));

    Book book;
    const std::string err = stderr_of([&] { EXPECT_FALSE(book.Open((dir + "/zorva").c_str())); });
    ASSERT_TRUE(book.IsOpen()) << err;
    Position start;
    ASSERT_FALSE(start.SetFEN(start_fen));
    ASSERT_FALSE(book.Update(start, 1000));
    std::map<uint16_t, BookPosition> found;
    ASSERT_FALSE(book.PositionFile().StartSearch(start.Hash64()));
    while (BookPosition* r = book.PositionFile().FindNext())
        found[r->move.Packed()] = *r;
    ASSERT_EQ(found.count(Move("e2e4").Packed()), 1u);
    EXPECT_EQ(found[Move("e2e4").Packed()].refWins, 24);
    EXPECT_EQ(found[Move("e2e4").Packed()].refDraws, 6);
    EXPECT_EQ(found.count(Move("d2d4").Packed()), 0u);
}
