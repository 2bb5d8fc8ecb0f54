/*
 * Exercises the File32 and File64 binary file classes through one typed suite, then kind-specific
 * tests, the FileLoc location type and the OS helpers for owned temporary files. Every File call
 * returns false on success and true on failure, so ASSERT_FALSE and EXPECT_FALSE check that a call
 * worked. Each test opens with Create or Open before any read or write, and it closes the file
 * before checking the bytes on disk with readBytes. The tests also pin down where the two kinds
 * differ: the sign of short reads and the stored location width, 4 bytes for File32 and 8 for
 * File64.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fcntl.h>

#include "chessdb/File32.h"
#include "chessdb/File64.h"
#include "chessdb/FileLoc.h"
#include "chessdb/OsFile.h"
#include "scratch.h"

using Bytes = std::vector<unsigned char>;

// Later tests call these two combinations mode 11 and mode 3.
constexpr int kCreate = File::kWrite | File::kReadWrite | File::kBinary;  // 11
constexpr int kUpdate = File::kReadWrite | File::kBinary;                 // 3

template <class T>
class FileTest : public ::testing::Test {
protected:
    ScratchDir dir;
    // This initializer uses dir, so dir must stay declared above path; swapping the two would
    // build the path from an unconstructed ScratchDir.
    std::string path = dir.file("f.bin");
};
using FileKinds = ::testing::Types<File32, File64>;
// Every TYPED_TEST below runs twice, once with TypeParam = File32 and once with File64.
TYPED_TEST_SUITE(FileTest, FileKinds);

TYPED_TEST(FileTest, NumbersAreLittleEndianByteByByte) {
    TypeParam f;
    ASSERT_FALSE(f.Create(this->path.c_str(), kCreate));
    EXPECT_FALSE(f.Write8(0x1FF));  // only the low byte
    EXPECT_FALSE(f.Write16(0x1234));
    EXPECT_FALSE(f.Write24(0x123456));
    EXPECT_FALSE(f.Write32(static_cast<int>(0x89ABCDEFu)));
    EXPECT_FALSE(f.Write64(0x0102030405060708ull));
    EXPECT_FALSE(f.WriteStr("ab"));
    EXPECT_FALSE(f.Close());
    // Byte layout 1 + 2 + 3 + 4 + 8 + 2 = 20 bytes: each number is low byte first, and WriteStr
    // adds no terminating zero.
    Bytes expected = {0xFF, 0x34, 0x12, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89,
                      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 'a', 'b'};
    EXPECT_EQ(readBytes(this->path), expected);

    ASSERT_FALSE(f.Open(this->path.c_str(), kUpdate));
    int v = 0;
    uint64_t w = 0;
    // Skips the single 0xFF byte so the reads line up with the 16-bit value.
    EXPECT_FALSE(f.SeekCur(1));
    EXPECT_FALSE(f.Read16(v));
    EXPECT_EQ(v, 0x1234);
    EXPECT_FALSE(f.Read24(v));
    EXPECT_EQ(v, 0x123456);
    EXPECT_FALSE(f.Read32(v));
    EXPECT_EQ(static_cast<uint32_t>(v), 0x89ABCDEFu);
    EXPECT_FALSE(f.Read64(w));
    EXPECT_EQ(w, 0x0102030405060708ull);
    // A short read fails and leaves the result alone.
    v = 77;
    // The reads so far consumed 18 of the 20 bytes, so only 'a' and 'b' remain and a 4-byte read
    // comes up short.
    EXPECT_TRUE(f.Read32(v));
    EXPECT_EQ(v, 77);
}

// Callers alternate reads and writes without seeking in between; a C stream
// left to itself would lose or misplace bytes there.
TYPED_TEST(FileTest, ReadsAndWritesAlternate) {
    TypeParam f;
    ASSERT_FALSE(f.Create(this->path.c_str(), kCreate));
    EXPECT_FALSE(f.Write32(0x04030201));
    // FileLoc(int32_t{0}) is an initialized zero, unlike the null FileLoc(); either way the seek
    // goes to byte 0.
    EXPECT_FALSE(f.SeekSet(FileLoc(int32_t{0})));
    int v;
    EXPECT_FALSE(f.Read8(v));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(f.Write8(0x22));
    EXPECT_FALSE(f.Read8(v));
    EXPECT_EQ(v, 3);
    EXPECT_FALSE(f.Write16(0x6655));
    // Trace: read 1 at 0, write 0x22 at 1, read 3 at 2, write 0x55 0x66 over bytes 3–4. The file
    // is now 5 bytes, so this read fails, and the next write appends at 5.
    EXPECT_TRUE(f.Read8(v)) << "at the end";
    EXPECT_FALSE(f.Write8(0x77));
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(readBytes(this->path), (Bytes{1, 0x22, 3, 0x55, 0x66, 0x77}));
}

TYPED_TEST(FileTest, StoredLocationsRoundTrip) {
    const bool wide = std::is_same_v<TypeParam, File64>;
    TypeParam f;
    ASSERT_FALSE(f.Create(this->path.c_str(), kCreate));
    FileLoc start;
    EXPECT_FALSE(f.Location(start));
    EXPECT_FALSE(start.IsInitialized()) << "position 0 is the null location";
    EXPECT_FALSE(f.Write32(0x11111111));
    FileLoc here;
    EXPECT_FALSE(f.Location(here));
    EXPECT_TRUE(here.IsInitialized());
    EXPECT_EQ(here.Value(), 4);
    EXPECT_FALSE(f.WriteLoc(here));
    // With no argument WriteLoc stores the null location, which is all zero bytes of the location
    // width.
    EXPECT_FALSE(f.WriteLoc());
    EXPECT_FALSE(f.Close());

    Bytes expected = {0x11, 0x11, 0x11, 0x11, 4, 0, 0, 0};
    if (wide)
        expected.insert(expected.end(), {0, 0, 0, 0});
    // File32 gives 4 + 4 + 4 = 12 bytes, and File64 gives 4 + 8 + 8 = 20 bytes.
    expected.insert(expected.end(), wide ? 8 : 4, 0);
    EXPECT_EQ(readBytes(this->path), expected);

    ASSERT_FALSE(f.Open(this->path.c_str(), kUpdate));
    FileLoc loc;
    // The offset counts stored locations, not bytes. File32 gives 12 − 2·4 = 4 and File64 gives 20
    // − 2·8 = 4, both landing on the location written at byte 4.
    EXPECT_FALSE(f.SeekEndPtr(-2));
    EXPECT_FALSE(f.ReadLoc(loc));
    EXPECT_EQ(loc.Value(), 4);
    EXPECT_FALSE(f.ReadLoc(loc));
    EXPECT_FALSE(loc.IsInitialized());
    // At end of file the read fails and loc keeps the null value from the read before.
    EXPECT_TRUE(f.ReadLoc(loc)) << "end of file";
    EXPECT_FALSE(loc.IsInitialized());
    // Seeking back to a null location taken at the start lands on 0.
    EXPECT_FALSE(f.SeekSet(start));
    int v;
    EXPECT_FALSE(f.Read32(v));
    EXPECT_EQ(v, 0x11111111);
}

TYPED_TEST(FileTest, ReadStrStopsAtLineEndZeroOrLimit) {
    // The line holds 100 characters cycling A to Z, longer than one 80-character read.
    std::string line(100, 'x');
    for (int i = 0; i < 100; i++)
        line[i] = static_cast<char>('A' + i % 26);
    writeText(this->path, line + "\nsecond" + std::string(1, '\0') + "third");
    TypeParam f;
    ASSERT_FALSE(f.Open(this->path.c_str(), File::kBinary));
    char buf[81];
    // buf has room for 80 characters plus the terminating zero.
    EXPECT_FALSE(f.ReadStr(buf, 80));
    EXPECT_EQ(std::string(buf), line.substr(0, 80));
    // The newline is consumed but not stored, so this read returns the last 20 characters.
    EXPECT_FALSE(f.ReadStr(buf, 80));
    EXPECT_EQ(std::string(buf), line.substr(80)) << "continues with character 81";
    EXPECT_FALSE(f.ReadStr(buf, 80));
    EXPECT_STREQ(buf, "second");
    // A zero limit still succeeds and stores an empty string.
    EXPECT_FALSE(f.ReadStr(buf, 0));
    EXPECT_STREQ(buf, "");
    // Reaching end of file reports failure even though "third" was stored.
    EXPECT_TRUE(f.ReadStr(buf, 80)) << "the end of the file";
    EXPECT_STREQ(buf, "third");
    EXPECT_TRUE(f.ReadStr(nullptr, 80));
}

TYPED_TEST(FileTest, ClosedFileFailsAndMissingFileStaysClosed) {
    TypeParam f;
    int v = 5;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.Close());
    EXPECT_TRUE(f.Write8(1));
    EXPECT_TRUE(f.Read8(v));
    EXPECT_TRUE(f.SeekEnd(0));
    EXPECT_TRUE(f.WriteStr("x"));
    // Opening a missing file in update mode fails and does not create the file.
    EXPECT_TRUE(f.Open(this->dir.file("missing").c_str(), kUpdate));
    EXPECT_FALSE(f.IsOpen());
    // Names are refused, not cut, when they are too long to keep.
    std::string tooLong = this->dir.path() + "/" + std::string(File::kMaxPathLength, 'n');
    EXPECT_TRUE(f.Create(tooLong.c_str(), kCreate));
    EXPECT_FALSE(f.IsOpen());
}

TYPED_TEST(FileTest, RenameKeepsTheOldNameAndDeleteUsesIt) {
    TypeParam f;
    ASSERT_FALSE(f.Create(this->path.c_str(), kCreate));
    EXPECT_FALSE(f.Write32(1));
    std::string moved = this->dir.file("moved.bin");
    // Rename leaves the file closed, while Name still reports the original path.
    EXPECT_FALSE(f.Rename(moved.c_str()));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_STREQ(f.Name(), this->path.c_str());
    EXPECT_TRUE(f.Delete()) << "nothing is left under the old name";
    EXPECT_EQ(readBytes(moved).size(), 4u);
    ASSERT_FALSE(f.Open(moved.c_str(), kUpdate));
    // Delete succeeds here on a file that is open under its current name.
    EXPECT_FALSE(f.Delete());
    EXPECT_FALSE(std::filesystem::exists(moved));
}

// A copy shares the open file; neither the copy's Close nor its destruction
// may close a descriptor that by then belongs to another file.
TYPED_TEST(FileTest, CopiesNeverCloseTwice) {
    TypeParam a;
    ASSERT_FALSE(a.Create(this->path.c_str(), kCreate));
    {
        // The copy shares a's open file, so its write lands in the same file, as byte 1.
        TypeParam b(a);
        EXPECT_TRUE(b.IsOpen());
        EXPECT_FALSE(b.Write8(1));
    }
    EXPECT_TRUE(a.IsOpen()) << "the copy's end leaves the file open";
    EXPECT_FALSE(a.Write8(2));
    TypeParam c;
    c = a;
    EXPECT_FALSE(a.Close());
    EXPECT_FALSE(c.IsOpen()) << "closed through one, closed for all";

    // The next file opened may reuse the descriptor number.
    std::string other = this->dir.file("other.bin");
    TypeParam d;
    ASSERT_FALSE(d.Create(other.c_str(), kCreate));
    // c still refers to the descriptor that a closed. Closing it again must not touch d, which may
    // now hold that descriptor number.
    EXPECT_FALSE(c.Close());
    { TypeParam e(c); }
    EXPECT_FALSE(d.Write32(0x04030201));
    EXPECT_FALSE(d.Close());
    EXPECT_EQ(readBytes(other), (Bytes{1, 2, 3, 4}));
    // d holds only its own four bytes, and this file keeps the 1 from b and the 2 from a.
    EXPECT_EQ(readBytes(this->path), (Bytes{1, 2}));
}

// Where the two kinds differ: File32 reads 8 and 24 bits unsigned, File64
// sign-extends them; both sign-extend 16 bits.
TEST(FileReads, SignOfShortNumbers) {
    ScratchDir dir;
    std::string path = dir.file("ff.bin");
    // Six 0xFF bytes are exactly enough for one read each of 1, 2 and 3 bytes.
    writeBytes(path, Bytes(6, 0xFF));
    File32 f32;
    File64 f64;
    ASSERT_FALSE(f32.Open(path.c_str(), File::kBinary));
    ASSERT_FALSE(f64.Open(path.c_str(), File::kBinary));
    int a, b, c, d, e, g;
    // || stops at the first failing read, leaving the later variables unset.
    EXPECT_FALSE(f32.Read8(a) || f32.Read16(b) || f32.Read24(c));
    EXPECT_FALSE(f64.Read8(d) || f64.Read16(e) || f64.Read24(g));
    EXPECT_EQ(a, 255);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, 16777215);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(e, -1);
    EXPECT_EQ(g, -1);
}

TEST(FileLoc, Forms) {
    EXPECT_FALSE(FileLoc().IsInitialized());
    EXPECT_TRUE(FileLoc(int32_t{0}).IsInitialized());
    EXPECT_TRUE(FileLoc(uint64_t{0}).IsInitialized());
    // In the (low, high) form, only a zero in both halves gives the null location.
    EXPECT_FALSE(FileLoc(0u, 0).IsInitialized());
    EXPECT_TRUE(FileLoc(0u, 1).IsInitialized());

    FileLoc loc;
    loc.Loc32(0);
    EXPECT_FALSE(loc.IsInitialized());
    loc.Loc32(100);
    // Decrement on a 32-bit location steps back one 4-byte slot: 100 − 4 = 96.
    --loc;
    EXPECT_EQ(loc.Value(), 96);

    loc.Offset64(-8);
    EXPECT_TRUE(loc.IsInitialized());
    // −8 splits as two's complement: low half 0xFFFFFFF8, high half −1.
    EXPECT_EQ(loc.Low(), 0xFFFFFFF8u);
    EXPECT_EQ(loc.High(), -1);

    loc.Loc64(4, 1);  // 2^32 + 4: the step back borrows from the high half
    // A 64-bit location steps back 8: 4294967300 − 8 = 4294967292, which is low 0xFFFFFFFC and
    // high 0.
    --loc;
    EXPECT_EQ(loc.Low(), 0xFFFFFFFCu);
    EXPECT_EQ(loc.High(), 0);
}

// Positions beyond 4 GB: the file stays sparse, so this is quick.
TEST(File64, AddressesBeyondFourGigabytes) {
    ScratchDir dir;
    std::string path = dir.file("big.bin");
    // far = 5·2^30 + 12 = 5368709132, which is low 1073741836 and high 1.
    const uint64_t far = (uint64_t{5} << 30) + 12;
    File64 f;
    ASSERT_FALSE(f.Create(path.c_str(), kCreate));
    ASSERT_FALSE(f.SeekSet(FileLoc(far)));
    FileLoc here;
    EXPECT_FALSE(f.Location(here));
    EXPECT_EQ(here.Low(), static_cast<uint32_t>(far));
    EXPECT_EQ(here.High(), 1);
    EXPECT_FALSE(f.WriteLoc(here));
    EXPECT_FALSE(f.SeekEndPtr(-1));
    FileLoc back;
    EXPECT_FALSE(f.ReadLoc(back));
    EXPECT_EQ(back.Value(), static_cast<int64_t>(far));
    EXPECT_FALSE(f.Close());
    // Seeking past the end and writing 8 bytes there leaves the file size at far + 8.
    EXPECT_EQ(std::filesystem::file_size(path), far + 8);
}

TEST(File32, LocationBeyondThirtyTwoBitsIsNull) {
    ScratchDir dir;
    std::string path = dir.file("big.bin");
    File32 f;
    ASSERT_FALSE(f.Create(path.c_str(), kCreate));
    EXPECT_FALSE(f.SeekSet(FileLoc(int32_t{INT32_MAX})));
    FileLoc loc;
    EXPECT_FALSE(f.Location(loc));
    EXPECT_EQ(loc.Value(), INT32_MAX);
    EXPECT_FALSE(f.Write8(0));
    // After one byte the position is 2^31, which does not fit an int32. Location fails and loc
    // becomes null.
    EXPECT_TRUE(f.Location(loc));
    EXPECT_FALSE(loc.IsInitialized());
    // A negative position is refused.
    EXPECT_TRUE(f.SeekSet(FileLoc(int32_t{-4})));
}

// Mode 3 lets other readers in; mode 11 and Create keep everyone out. A
// refused exclusive open must not truncate the file it was refused.
TEST(File64, SharedReadsExclusiveWrites) {
    ScratchDir dir;
    std::string path = dir.file("shared.bin");
    writeBytes(path, {1, 2, 3, 4});
    File64 writer, reader, other;
    ASSERT_FALSE(writer.Open(path.c_str(), kUpdate));
    EXPECT_FALSE(reader.Open(path.c_str(), 0)) << "readers share a mode-3 file";
    EXPECT_TRUE(other.Open(path.c_str(), kCreate)) << "an exclusive open waits for no one";
    // Neither the exclusive Open nor Create may succeed while another open exists. The next check
    // shows that the refused Create left the four bytes intact.
    EXPECT_TRUE(other.Create(path.c_str(), kCreate));
    EXPECT_EQ(readBytes(path), (Bytes{1, 2, 3, 4}));
    EXPECT_FALSE(writer.Close());
    EXPECT_FALSE(reader.Close());

    ASSERT_FALSE(writer.Open(path.c_str(), kCreate));
    EXPECT_TRUE(reader.Open(path.c_str(), 0)) << "a mode-11 file is not shared";
    EXPECT_FALSE(writer.Close());
    // Once the exclusive writer is closed, readers can open the file again.
    EXPECT_FALSE(reader.Open(path.c_str(), 0));
}

// Writes past a file-size limit (or onto a full disk) are reported, never
// taken for success: File64 at once, File32 when its buffer goes out.
TEST(FileWrites, FailuresAreReported) {
    ScratchDir dir;
    std::string p64 = dir.file("limit64.bin"), p32 = dir.file("limit32.bin");
    // runChild runs the lambda in a separate process, so the size limit stays inside it. Exit
    // codes 10–13 name the step that went wrong, and 0 means pass.
    ChildResult r = runChild([&] {
        limitFileSize(4096);
        File64 f;
        if (f.Create(p64.c_str(), kCreate) || f.SeekSet(FileLoc(int32_t{4094})) || f.Write16(1))
            return 10;
        // Bytes 4094–4095 fill the file to exactly 4096, so this byte at 4096 must be refused.
        if (!f.Write8(1))
            return 11;  // past the limit, yet reported as written
        File32 g;
        if (g.Create(p32.c_str(), kCreate))
            return 12;
        bool failed = false;
        // 2048 writes of 4 bytes make 8192 bytes, twice the limit. The failure may surface at any
        // write, at Flush or at Close.
        for (int i = 0; i < 2048 && !failed; i++)
            failed = g.Write32(i);
        failed = failed || g.Flush();
        // Close is evaluated before the || so it runs even after an earlier failure.
        failed = g.Close() || failed;
        return failed ? 0 : 13;
    });
    EXPECT_EQ(r.exitCode, 0);
}

// A temporary made by one process is judged by the lock its maker holds, not
// by a process number that another process-number space may reuse.
TEST(OwnedTemporary, NamesAreNewAndTheOwnerIsJudgedByItsLock) {
    ScratchDir dir;
    const std::string prefix = dir.file("t__TMPREB_");
    std::string first, second;
    const int a = osCreateOwned(prefix, ".fdb", first);
    const int b = osCreateOwned(prefix, ".fdb", second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(prefix, 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 4), ".fdb");
    // osOwnerGone reports false while this process still holds the descriptor from osCreateOwned,
    // and true once it is closed.
    EXPECT_FALSE(osOwnerGone(first.c_str())) << "held by this process";
    osClose(a);
    EXPECT_TRUE(osOwnerGone(first.c_str()));

    // A child holds its own until it ends, whatever its number.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    // ready carries the child's new name ending in a newline. release blocks the child until the
    // parent closes its write end.
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Each side closes the pipe ends it does not use. Otherwise the child's read on release
        // would never see end of file.
        close(ready[0]);
        close(release[1]);
        std::string name;
        const int fd = osCreateOwned(prefix, ".fgf", name);
        const std::string line = (fd >= 0 ? name : std::string()) + "\n";
        (void)!write(ready[1], line.data(), line.size());
        char c;
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    std::string childName;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n')
        childName += c;
    // An empty name means the child's osCreateOwned failed.
    ASSERT_FALSE(childName.empty());
    EXPECT_FALSE(osOwnerGone(childName.c_str()));
    close(release[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(osOwnerGone(childName.c_str()));
    // For a file that does not exist, osOwnerGone reports false.
    EXPECT_FALSE(osOwnerGone(dir.file("missing").c_str()));
    osClose(b);
}

TEST(OwnedTemporary, FolderSyncReportsAMissingFolder) {
    ScratchDir dir;
    // Only the folder needs to exist: "any" is never created, yet the sync succeeds. A path inside
    // a missing folder fails.
    EXPECT_FALSE(osSyncFolder(dir.file("any").c_str()));
    EXPECT_TRUE(osSyncFolder((dir.path() + "/no-such-folder/x").c_str()));
}
