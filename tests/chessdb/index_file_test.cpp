#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "chessdb/IndexFile.h"
#include "scratch.h"

using Bytes = std::vector<unsigned char>;

namespace {

std::vector<int> findAll(IndexFile& index, uint32_t key, uint32_t mask = 0xFFFFFFFF) {
    std::vector<int> found;
    index.StartSearch(key, mask);
    for (int v; (v = index.FindNext()) != 0;)
        found.push_back(v);
    return found;
}

// Appended blocks: 8 header bytes, 4096 entries of 7 bytes, a 4-byte link.
constexpr std::size_t kBlock32 = 8 + 4096 * 7 + 4;

}  // namespace

TEST(IndexFile, BucketCountAndWidthFollowTheExpectedSize) {
    ScratchDir dir;
    struct Case {
        int32_t expected;
        int32_t buckets;
        uint32_t flags;
    } cases[] = {
        {0, 1, 1},          {8191, 1, 1},          {-5, 1, 1},
        {100000, 32, 1},    {10000000, 2048, 1},   {67108864, 2048, 1},
        {67108865, 2048, 0x1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string path = dir.file("b.fxi");
        IndexFile index;
        ASSERT_FALSE(index.Create(path.c_str(), c.expected));
        EXPECT_EQ(index.Buckets(), c.buckets);
        EXPECT_EQ(index.Flags(), c.flags);
        ASSERT_FALSE(index.Close());
        Bytes b = readBytes(path);
        const std::size_t width = (c.flags & 0x1000) ? 8 : 4;
        ASSERT_EQ(b.size(), 8 + c.buckets * width);
        EXPECT_EQ(le32(b, 0), c.flags);
        EXPECT_EQ(le32(b, 4), static_cast<uint32_t>(c.buckets));
        EXPECT_EQ(Bytes(b.begin() + 8, b.end()), Bytes(b.size() - 8, 0));
        ASSERT_FALSE(index.Open(path.c_str()));
        EXPECT_EQ(index.Buckets(), c.buckets);
        EXPECT_EQ(index.Flags(), c.flags);
    }
}

TEST(IndexFile, BytesOfASmallIndex) {
    ScratchDir dir;
    std::string path = dir.file("small.fxi");
    IndexFile index;
    ASSERT_FALSE(index.Create(path.c_str(), 0));
    EXPECT_FALSE(index.AddEntry(0x01020304, 5));
    EXPECT_FALSE(index.AddEntry(7, 0x123456));
    ASSERT_FALSE(index.Close());

    Bytes b = readBytes(path);
    ASSERT_EQ(b.size(), 12 + kBlock32);
    Bytes head(b.begin(), b.begin() + 34);
    EXPECT_EQ(head, (Bytes{1, 0, 0, 0,  1, 0, 0, 0,  12, 0, 0, 0,   // header, bucket 0 -> 12
                           0, 0x10, 0, 0,  2, 0, 0, 0,              // capacity 4096, count 2
                           4, 3, 2, 1, 5, 0, 0,                     // key, 24-bit value
                           7, 0, 0, 0, 0x56, 0x34, 0x12}));
    // Unused slots and the last block's link read as zeros.
    EXPECT_EQ(Bytes(b.begin() + 34, b.end()), Bytes(b.size() - 34, 0));
}

TEST(IndexFile, SearchesFollowKeyMaskAndOrder) {
    ScratchDir dir;
    IndexFile index;
    ASSERT_FALSE(index.Create(dir.file("s.fxi").c_str(), 30000));  // 30000 / 4096 = 7: 8 buckets
    ASSERT_EQ(index.Buckets(), 8);
    // 0x10 and 0x18 share bucket 0; 0x11 lives in bucket 1.
    const uint32_t keys[] = {0x10, 0x18, 0x10, 0x11, 0x18, 0x10};
    for (int i = 0; i < 6; i++)
        ASSERT_FALSE(index.AddEntry(keys[i], i + 1));

    EXPECT_EQ(findAll(index, 0x10), (std::vector<int>{1, 3, 6}));
    EXPECT_EQ(findAll(index, 0x18), (std::vector<int>{2, 5}));
    EXPECT_EQ(findAll(index, 0x20), (std::vector<int>{})) << "same bucket, no entry";
    EXPECT_EQ(findAll(index, 0x10, 0), (std::vector<int>{1, 2, 3, 5, 6})) << "mask 0: the whole bucket";
    EXPECT_EQ(findAll(index, 0x10, 0xF), (std::vector<int>{1, 3, 6}));

    index.StartSearch(0x10, 0xFFFFFFFF);
    EXPECT_FALSE(index.FindSet(4));
    EXPECT_EQ(index.FindNext(), 6) << "entries of values below 4 are skipped";
    EXPECT_EQ(index.FindNext(), 0);
    EXPECT_EQ(index.FindNext(), 0);
    index.StartSearch(0x10, 0xFFFFFFFF);
    EXPECT_TRUE(index.FindSet(7));
}

// The 4097th entry of one bucket opens a second block linked from the first,
// and 10,000 entries make three blocks. Optimize then doubles the buckets
// (estimate 86,064 / 7 - 4 = 12,290, above one bucket's 4096) and writes one
// block per bucket sized n + sqrt(n) + 20, keeping every entry in order.
TEST(IndexFile, ChainsGrowAndOptimizeKeepsContent) {
    ScratchDir dir;
    std::string path = dir.file("chain.fxi");
    IndexFile index;
    ASSERT_FALSE(index.Create(path.c_str(), 0));
    for (int i = 1; i <= 4097; i++)
        ASSERT_FALSE(index.AddEntry(static_cast<uint32_t>(i % 3) * 2, i));
    ASSERT_FALSE(index.Flush());
    Bytes b = readBytes(path);
    ASSERT_EQ(b.size(), 12 + 2 * kBlock32);
    EXPECT_EQ(le32(b, 12 + 4), 4096u) << "first block full";
    EXPECT_EQ(le32(b, 12 + 8 + 4096 * 7), 12 + kBlock32) << "linked to the second";
    EXPECT_EQ(le32(b, 12 + kBlock32 + 4), 1u);

    for (int i = 4098; i <= 10000; i++)
        ASSERT_FALSE(index.AddEntry(static_cast<uint32_t>(i % 3) * 2, i));
    ASSERT_FALSE(index.Flush());
    ASSERT_EQ(std::filesystem::file_size(path), 86064u);

    ::testing::internal::CaptureStdout();
    ASSERT_FALSE(index.Optimize());
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("2/2 "), std::string::npos);
    EXPECT_TRUE(index.IsOpen());
    EXPECT_EQ(index.Buckets(), 2);

    std::vector<int> expected[3];
    for (int i = 1; i <= 10000; i++)
        expected[i % 3].push_back(i);
    for (uint32_t k = 0; k < 3; k++)
        EXPECT_EQ(findAll(index, k * 2), expected[k]) << "key " << k * 2;

    // Every key is even, so bucket 1 has a block with no entries: capacity 20.
    b = readBytes(path);
    EXPECT_EQ(le32(b, 4), 2u);
    const uint32_t odd = le32(b, 12);
    ASSERT_NE(odd, 0u);
    EXPECT_EQ(le32(b, odd), 20u);
    EXPECT_EQ(le32(b, odd + 4), 0u);
    const uint32_t even = le32(b, 8);
    EXPECT_EQ(le32(b, even), 10000u + 100 + 20);
    EXPECT_EQ(le32(b, even + 4), 10000u);
    EXPECT_TRUE(std::filesystem::exists(path));
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind("__TMPREI_", 0), std::string::npos);

    // Entries added after optimising fill the spare slots, then chain on.
    for (int i = 10001; i <= 10200; i++)
        ASSERT_FALSE(index.AddEntry(0, i));
    std::vector<int> all = expected[0];
    for (int i = 10001; i <= 10200; i++)
        all.push_back(i);
    EXPECT_EQ(findAll(index, 0), all);
}

// Values are 24 bits on disk; a 64-bit index must not hand back the large
// ones as negative numbers, which would end a caller's search early.
TEST(IndexFile, ValuesReadBackUnsignedInBothWidths) {
    ScratchDir dir;
    for (int32_t expected : {0, 67108865}) {
        SCOPED_TRACE(expected);
        std::string path = dir.file("v.fxi");
        IndexFile index;
        ASSERT_FALSE(index.Create(path.c_str(), expected));
        ASSERT_FALSE(index.AddEntry(9, 8388608));
        ASSERT_FALSE(index.AddEntry(9, 16777215));
        ASSERT_FALSE(index.AddEntry(9, 3));
        EXPECT_EQ(findAll(index, 9), (std::vector<int>{8388608, 16777215, 3}));
        index.StartSearch(9, 0xFFFFFFFF);
        EXPECT_FALSE(index.FindSet(9000000));
        EXPECT_EQ(index.FindNext(), 16777215);
        ::testing::internal::CaptureStdout();
        ASSERT_FALSE(index.Optimize());
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(findAll(index, 9), (std::vector<int>{8388608, 16777215, 3}));
    }
}

TEST(IndexFile, OpenRefusesWhatItCannotRead) {
    ScratchDir dir;
    std::string path = dir.file("bad.fxi");
    IndexFile index;

    writeBytes(path, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(index.Open(path.c_str()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Indexfile belongs to older version and cannot be used\n");
    EXPECT_FALSE(index.IsOpen());

    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"version 2", {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"no bucket count", {1, 0, 0, 0}},
        {"bucket count 0", {1, 0, 0, 0, 0, 0, 0, 0}},
        {"bucket count 3", {1, 0, 0, 0, 3, 0, 0, 0}},
        {"bucket count 4096", {1, 0, 0, 0, 0, 0x10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.bytes);
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(index.Open(path.c_str()));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(index.IsOpen());
        EXPECT_TRUE(index.AddEntry(1, 1));
    }
    EXPECT_TRUE(index.Open(dir.file("missing.fxi").c_str()));
    EXPECT_TRUE(index.Create((dir.path() + "/" + std::string(300, 'x')).c_str(), 0));
}

// An index whose chains cannot be walked to their ends is refused at the
// open, whatever the cut or the damage: a search along it would end early
// without a word, and entries added to it would land in a hole.
TEST(IndexFile, OpenRefusesChainsItCannotWalk) {
    ScratchDir dir;
    struct Made {
        const char* what;
        std::string path;
    };
    std::vector<Made> made;
    auto make = [&](const char* what, int32_t expected, int entries, bool optimise) {
        std::string path = dir.file(std::string(what) + ".fxi");
        IndexFile index;
        EXPECT_FALSE(index.Create(path.c_str(), expected));
        for (int i = 1; i <= entries; i++)
            EXPECT_FALSE(index.AddEntry(static_cast<uint32_t>(i % 5), i));
        if (optimise) {
            ::testing::internal::CaptureStdout();
            EXPECT_FALSE(index.Optimize());
            ::testing::internal::GetCapturedStdout();
        }
        EXPECT_FALSE(index.Close());
        made.push_back({what, path});
    };
    make("two appended blocks", 0, 4100, false);
    make("optimised, two buckets", 0, 9000, true);
    make("64-bit", 67108865, 30, false);

    for (const Made& m : made) {
        SCOPED_TRACE(m.what);
        const Bytes whole = readBytes(m.path);
        IndexFile index;
        ASSERT_FALSE(index.Open(m.path.c_str(), false));
        ASSERT_FALSE(index.Close());
        // Every length near the start and the end, and a sample between.
        std::vector<std::size_t> cuts;
        for (std::size_t n = 0; n < whole.size(); n += (n < 64 || n + 64 > whole.size()) ? 1 : 211)
            cuts.push_back(n);
        cuts.push_back(whole.size() - 1);
        for (std::size_t n : cuts) {
            writeBytes(m.path, Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
            for (bool write : {false, true})
                if (!index.Open(m.path.c_str(), write)) {
                    ADD_FAILURE() << "cut to " << n << " of " << whole.size() << " opened";
                    index.Close();
                }
        }
        writeBytes(m.path, whole);
    }

    // Damage a write of this code never leaves, in the first file: one
    // bucket, its full block at 12 linked to the second block.
    const Bytes whole = readBytes(made[0].path);
    const std::size_t link = 12 + 8 + 4096 * 7;
    ASSERT_EQ(le32(whole, link), 12 + kBlock32);
    auto put32 = [](Bytes& b, std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    struct Damage {
        const char* what;
        std::size_t at;
        uint32_t value;
    } damages[] = {
        {"a block linked to itself", link, 12},
        {"a link back into the bucket table", link, 8},
        {"a link beyond the end", link, static_cast<uint32_t>(whole.size())},
        {"a bucket pointing into the header", 8, 4},
        {"a block of no slots", 12, 0},
        {"a block using more slots than it has", 12 + 4, 4097},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        Bytes b = whole;
        put32(b, d.at, d.value);
        writeBytes(made[0].path, b);
        IndexFile index;
        EXPECT_TRUE(index.Open(made[0].path.c_str(), false));
        EXPECT_TRUE(index.AddEntry(1, 4101));
    }
}

// An index cut while it is open (or failing to read for any other reason)
// ends a search as failed, not as exhausted: SearchFailed tells the two
// apart, for FindNext, FindSet and StartSearch alike.
TEST(IndexFile, SearchesTellAFailedReadFromTheEnd) {
    ScratchDir dir;
    const std::string path = dir.file("cut.fxi");
    IndexFile index;
    ASSERT_FALSE(index.Create(path.c_str(), 0));
    for (int i = 1; i <= 4100; i++)
        ASSERT_FALSE(index.AddEntry(1, i));
    ASSERT_FALSE(index.Close());
    const Bytes whole = readBytes(path);

    ASSERT_FALSE(index.Open(path.c_str(), false));
    EXPECT_EQ(findAll(index, 1).size(), 4100u);
    EXPECT_FALSE(index.SearchFailed()) << "the end of the chain";
    EXPECT_FALSE(index.StartSearch(1, 0xFFFFFFFF));
    EXPECT_TRUE(index.FindSet(4101));
    EXPECT_FALSE(index.SearchFailed()) << "the end of the chain";

    struct Cut {
        std::size_t at;
        std::size_t found;  // entries a search reads before the cut
    } cuts[] = {
        {12 + 8 + 7 * 1000 + 3, 1000},  // inside the first block's entries
        {12 + kBlock32 - 2, 4096},      // inside the link to the second block
        {12 + kBlock32 + 5, 4096},      // inside the second block's head
        {12 + kBlock32 + 8 + 7 * 2, 4098},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.at);
        writeBytes(path, whole);
        ASSERT_FALSE(index.Open(path.c_str(), false));
        std::filesystem::resize_file(path, c.at);
        // Bytes still in the stream's buffer may be read past the cut: the
        // search then finds more before it fails, never less.
        const std::vector<int> found = findAll(index, 1);
        ASSERT_GE(found.size(), c.found);
        EXPECT_TRUE(index.SearchFailed());
        for (std::size_t i = 0; i < found.size(); i++)
            ASSERT_EQ(found[i], static_cast<int>(i + 1));
        EXPECT_FALSE(index.StartSearch(1, 0xFFFFFFFF));
        EXPECT_TRUE(index.FindSet(4100));
        EXPECT_TRUE(index.SearchFailed());
        ASSERT_FALSE(index.Close());
    }
    writeBytes(path, whole);
    ASSERT_FALSE(index.Open(path.c_str(), false));
    std::filesystem::resize_file(path, 6);
    EXPECT_TRUE(index.StartSearch(1, 0xFFFFFFFF)) << "the bucket table is gone";
    EXPECT_TRUE(index.SearchFailed());
    EXPECT_EQ(index.FindNext(), 0);
}

// The old index stays whole and usable when the rewrite cannot be finished;
// when it can, the new file replaces the old by one rename in the index's
// own directory, never the current one.
TEST(IndexFile, OptimizeLosesNothing) {
    ScratchDir dir;
    std::string path = dir.file("keep.fxi");
    {
        IndexFile index;
        ASSERT_FALSE(index.Create(path.c_str(), 0));
        for (int i = 1; i <= 5000; i++)
            ASSERT_FALSE(index.AddEntry(static_cast<uint32_t>(i), i));
    }
    const Bytes before = readBytes(path);
    std::vector<int> one = {1};

    // No room for the temporary file: the rewrite fails.
    ChildResult r = runChild([&] {
        limitFileSize(before.size() / 2);
        IndexFile index;
        if (index.Open(path.c_str()))
            return 10;
        if (!index.Optimize())
            return 11;
        if (!index.IsOpen() || findAll(index, 4999) != std::vector<int>{4999})
            return 12;
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readBytes(path), before);

    // A file under the name this process's temporary had when temporaries
    // were named by process number: another process's (one in another
    // process-number space has the same number), never taken over.
    const std::string other = dir.file("__TMPREI_" + std::to_string(getpid()) + ".fxi");
    writeText(other, "another's");
    IndexFile index;
    ASSERT_FALSE(index.Open(path.c_str()));
    ::testing::internal::CaptureStdout();
    const bool failed = index.Optimize();
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(failed);
    EXPECT_EQ(findAll(index, 1), one);
    EXPECT_FALSE(index.AddEntry(1, 2));
    ASSERT_FALSE(index.Close());
    EXPECT_EQ(readBytes(other), Bytes({'a', 'n', 'o', 't', 'h', 'e', 'r', '\'', 's'}));

    // Working directory gone: a temporary there could not be made.
    r = runChild([&] {
        std::string cwd = dir.file("gone");
        std::filesystem::create_directory(cwd);
        if (chdir(cwd.c_str()) != 0 || rmdir(cwd.c_str()) != 0)
            return 10;
        IndexFile moved;
        if (moved.Open(path.c_str()) || moved.Optimize())
            return 11;
        return findAll(moved, 1) == std::vector<int>{1, 2} ? 0 : 12;
    });
    EXPECT_EQ(r.exitCode, 0);
}

// A process killed in the middle of Optimize leaves the old index or the new
// one under the name, each complete.
TEST(IndexFile, OptimizeKilledHalfWay) {
    ScratchDir dir;
    std::string path = dir.file("killed.fxi");
    {
        IndexFile index;
        ASSERT_FALSE(index.Create(path.c_str(), 256 * 4096));
        for (int i = 1; i <= 25600; i++)
            ASSERT_FALSE(index.AddEntry(static_cast<uint32_t>(i), i));
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        IndexFile index;
        _exit(index.Open(path.c_str()) || index.Optimize() ? 1 : 0);
    }
    close(fds[1]);
    // Kill it once it reports progress on the tenth bucket.
    std::string seen;
    char buf[256];
    ssize_t n;
    while (seen.find("10/") == std::string::npos && (n = read(fds[0], buf, sizeof buf)) > 0)
        seen.append(buf, static_cast<std::size_t>(n));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fds[0]);

    IndexFile index;
    ASSERT_FALSE(index.Open(path.c_str()));
    for (int i = 1; i <= 25600; i += 97)
        ASSERT_EQ(findAll(index, static_cast<uint32_t>(i)), std::vector<int>{i}) << i;
}

// Copies share the file: the copy's end leaves it open, Close through one
// closes it for both, and nothing is closed twice.
TEST(IndexFile, CopiesShareOneFile) {
    ScratchDir dir;
    IndexFile a;
    ASSERT_FALSE(a.Create(dir.file("c.fxi").c_str(), 0));
    {
        IndexFile b(a);
        EXPECT_FALSE(b.AddEntry(3, 30));
    }
    EXPECT_TRUE(a.IsOpen());
    IndexFile c;
    c = a;
    EXPECT_FALSE(c.AddEntry(3, 31));
    EXPECT_EQ(findAll(a, 3), (std::vector<int>{30, 31}));
    EXPECT_FALSE(a.Close());
    EXPECT_FALSE(c.IsOpen());
    EXPECT_TRUE(c.AddEntry(3, 32));
    EXPECT_FALSE(c.Close());
}

TEST(IndexFile, RenameAndDelete) {
    ScratchDir dir;
    std::string from = dir.file("r.fxi"), to = dir.file("renamed.fxi");
    IndexFile index;
    ASSERT_FALSE(index.Create(from.c_str(), 0));
    ASSERT_FALSE(index.AddEntry(1, 1));
    ASSERT_FALSE(index.Close());
    EXPECT_FALSE(index.Rename(to.c_str()));
    EXPECT_EQ(std::string(index.Name()), to);
    EXPECT_FALSE(index.Rename(dir.file("again.fxi").c_str()));
    EXPECT_TRUE(index.Rename(dir.file("nowhere/x.fxi").c_str())) << "a failed rename is reported";
    EXPECT_EQ(std::string(index.Name()), dir.file("again.fxi"));
    ASSERT_FALSE(index.Open(index.Name()));
    EXPECT_EQ(findAll(index, 1), (std::vector<int>{1}));
    EXPECT_FALSE(index.Delete());
    EXPECT_FALSE(std::filesystem::exists(dir.file("again.fxi")));
}

// Entries that cannot be written are reported, never counted.
TEST(IndexFile, AddEntryReportsWriteFailures) {
    ScratchDir dir;
    std::string path = dir.file("full.fxi");
    ChildResult r = runChild([&] {
        limitFileSize(12 + 8);  // room for the header, not for a block
        IndexFile index;
        if (index.Create(path.c_str(), 0))
            return 10;
        if (!index.AddEntry(1, 1))
            return 11;
        index.StartSearch(1, 0xFFFFFFFF);
        return index.FindNext() == 0 ? 0 : 12;
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readBytes(path).size(), 12u + 8u);
    IndexFile index;
    ASSERT_FALSE(index.Open(path.c_str()));
    EXPECT_EQ(findAll(index, 1), (std::vector<int>{}));
}

// Entries gathered in a batch and written a bucket at a time read back as
// entries written one by one do, chains past one block included; a search
// in the middle of a batch sees what was added before it.
TEST(IndexFileBatch, SameEntriesAsOneByOne) {
    ScratchDir dir;
    IndexFile single, batched;
    ASSERT_FALSE(single.Create(dir.file("single.fxi").c_str(), 0));  // one bucket: long chains
    ASSERT_FALSE(batched.Create(dir.file("batched.fxi").c_str(), 0));
    ASSERT_FALSE(batched.BeginBatch());
    std::mt19937 rng(23);
    for (int i = 1; i <= 30000; i++) {
        const uint32_t key = rng() % 97 * 0x10001u;
        ASSERT_FALSE(single.AddEntry(key, i));
        ASSERT_FALSE(batched.AddEntry(key, i));
        if (i == 15000) {
            ASSERT_FALSE(batched.StartSearch(key, 0xFFFFFFFF));
            int last = 0;
            for (int v; (v = batched.FindNext()) != 0;)
                last = v;
            EXPECT_EQ(last, i);
        }
    }
    ASSERT_FALSE(batched.EndBatch());
    for (uint32_t k = 0; k < 97; k++) {
        std::vector<int> a, b;
        ASSERT_FALSE(single.StartSearch(k * 0x10001u, 0xFFFFFFFF));
        for (int v; (v = single.FindNext()) != 0;)
            a.push_back(v);
        ASSERT_FALSE(batched.StartSearch(k * 0x10001u, 0xFFFFFFFF));
        for (int v; (v = batched.FindNext()) != 0;)
            b.push_back(v);
        EXPECT_EQ(a, b) << k;
    }
    // Entries still gathered when the index closes are written, not lost.
    ASSERT_FALSE(batched.BeginBatch());
    ASSERT_FALSE(batched.AddEntry(5, 30001));
    ASSERT_FALSE(batched.Close());
    ASSERT_FALSE(batched.Open(dir.file("batched.fxi").c_str()));
    ASSERT_FALSE(batched.StartSearch(5, 0xFFFFFFFF));
    EXPECT_EQ(batched.FindNext(), 30001);
}
