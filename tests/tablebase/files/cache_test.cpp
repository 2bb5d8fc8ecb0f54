// The block cache: layout, recency and bucket lists, extents, plain and
// compressed reads, and what a failed read leaves behind.
#include "file_fixtures.h"
#include "tablebase/cache.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <tuple>

using namespace tbtest;

namespace {

constexpr int kpk = 1, knk = 2, kbnkbn = 180, kqnkrn = 190;

unsigned char pattern(uint64_t at)
{
    return (unsigned char)((at * 31) ^ (at >> 13) ^ (at >> 32));
}

Bytes pattern_bytes(uint64_t size)
{
    Bytes b(size);
    for (uint64_t i = 0; i < size; i++)
        b[i] = pattern(i);
    return b;
}

int32_t expect_byte(uint64_t at)
{
    return int8_t(pattern(at));
}

using Key = std::tuple<int, int, uint32_t>;

class BlockCache : public ::testing::Test {
protected:
    TempDir dir;
    std::vector<unsigned char> memory;

    void make_cache(int entries)
    {
        memory.assign(size_t(entries) * tb_entry_cost, 0);
        ASSERT_EQ(init_tb_cache(memory.data(), int64_t(memory.size())), 1);
        ASSERT_EQ(tb_cache_count, entries);
    }

    // What registration leaves for one extent file.
    void add_file(int id, int side, int extent, const std::string& path, CompressedIndex* index = nullptr)
    {
        TbDescriptor& d = tb_descriptors[id];
        d.file_name[side][extent] = strdup(path.c_str());
        d.compressed[side][extent] = index;
        if (!d.buckets[side])
            d.buckets[side] = static_cast<CacheEntry**>(calloc(tb_bucket_count, sizeof(CacheEntry*)));
    }

    CompressedIndex* open_index(const std::string& path)
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        CompressedIndex* index = nullptr;
        EXPECT_EQ(open_compressed_file(&index, f, 0), 0);
        std::fclose(f);
        if (!tb_decoder)
            alloc_decode_block(&tb_decoder, 8192);
        return index;
    }

    void TearDown() override
    {
        close_tb_files();
        for (TbDescriptor& d : tb_descriptors)
            for (int side = 0; side < 2; side++) {
                for (int e = 0; e < tb_max_extents; e++) {
                    free(d.file_name[side][e]);
                    d.file_name[side][e] = nullptr;
                    free_compressed_index(d.compressed[side][e]);
                    d.compressed[side][e] = nullptr;
                }
                free(d.buckets[side]);
                d.buckets[side] = nullptr;
            }
        init_tb_cache(nullptr, 0);
        free_decode_block(tb_decoder);
        tb_decoder = nullptr;
    }

    // The recency list from the newest, checked against its back links.
    static std::vector<Key> recency()
    {
        std::vector<Key> keys;
        CacheEntry* newer = nullptr;
        for (CacheEntry* e = tb_cache_mru; e; newer = e, e = e->next) {
            EXPECT_EQ(e->prev, newer);
            keys.emplace_back(e->desc, e->side, e->block);
        }
        EXPECT_EQ(tb_cache_lru, newer);
        return keys;
    }

    static std::vector<uint32_t> bucket(int id, int side, int b)
    {
        std::vector<uint32_t> blocks;
        CacheEntry* prev = nullptr;
        for (CacheEntry* e = tb_descriptors[id].buckets[side][b]; e; prev = e, e = e->bucket_next) {
            EXPECT_EQ(e->bucket_prev, prev);
            EXPECT_EQ(std::make_tuple(e->desc, e->side), std::make_tuple(id, side));
            blocks.push_back(e->block);
        }
        return blocks;
    }
};

TEST_F(BlockCache, SizeGivesTheEntryCountAndNoMemoryMeansNoCache)
{
    Bytes small(2 * 8192, 1);
    std::vector<unsigned char> mem(2097152);
    struct Case {
        int64_t size;
        int result, count;
    } cases[] = {{0, 0, 0}, {55, 0, 0}, {56, 1, 0}, {8283, 1, 0}, {8284, 1, 1}, {2097152, 1, 253}};
    for (const Case& c : cases) {
        EXPECT_EQ(init_tb_cache(mem.data(), c.size), c.result) << c.size;
        EXPECT_EQ(tb_cache_count, c.count) << c.size;
    }
    // A size that asked for a cache without memory for it is reported and
    // leaves the engine without a cache, never with one at a null address.
    testing::internal::CaptureStdout();
    EXPECT_EQ(init_tb_cache(nullptr, 2097152), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Cannot allocate 2097152 bytes"), std::string::npos);
    EXPECT_EQ(tb_cache_count, 0);
    add_file(knk, 0, 0, write_file(dir.file("knk.nbw"), small));
    EXPECT_EQ(tb_read_block(knk, 0, 0, 0), tb_no_value);

    EXPECT_EQ(alloc_tb_cache(0), nullptr);
    EXPECT_EQ(alloc_tb_cache(-2097152), nullptr);
    if (sizeof(size_t) < 8) {
        EXPECT_EQ(alloc_tb_cache(int64_t(1) << 33), nullptr); // beyond the 32-bit address space
    }
}

TEST_F(BlockCache, ReadsAPlainTableThroughASmallCache)
{
    make_cache(3);
    const uint64_t size = 81664; // nine full blocks and a short one
    add_file(kpk, 0, 0, write_file(dir.file("kpk.nbw"), pattern_bytes(size)));
    for (int pass = 0; pass < 2; pass++)
        for (uint64_t i = pass; i < size; i += 1 + pass * 60)
            ASSERT_EQ(tb_read_block(kpk, 0, uint32_t(i >> 13), uint32_t(i & 8191)), expect_byte(i)) << i;
    // Past the table's last byte, and past the block: no value, and the file
    // stays in use.
    EXPECT_EQ(tb_read_block(kpk, 0, 9, 7936), tb_no_value);
    EXPECT_EQ(tb_read_block(kpk, 0, 9, 8192), tb_no_value);
    EXPECT_EQ(tb_read_block(kpk, 0, 40, 0), tb_no_value);
    EXPECT_NE(tb_descriptors[kpk].file_name[0][0], nullptr);
    EXPECT_EQ(tb_read_block(kpk, 0, 9, 7935), expect_byte(size - 1));
    // Bad arguments read nothing.
    EXPECT_EQ(tb_read_block(0, 0, 0, 0), tb_no_value);
    EXPECT_EQ(tb_read_block(441, 0, 0, 0), tb_no_value);
    EXPECT_EQ(tb_read_block(kpk, 2, 0, 0), tb_no_value);
    EXPECT_EQ(tb_read_block(kpk, 1, 0, 0), tb_no_value); // no file for that side
}

TEST_F(BlockCache, ShortBlockNeverShowsTheBytesOfAnEarlierBlock)
{
    make_cache(1);
    add_file(knk, 0, 0, write_file(dir.file("knk.nbw"), pattern_bytes(8192 + 100)));
    EXPECT_EQ(tb_read_block(knk, 0, 0, 5000), expect_byte(5000));
    EXPECT_EQ(tb_read_block(knk, 0, 1, 5000), tb_no_value); // same buffer, now a short block
    EXPECT_EQ(tb_read_block(knk, 0, 1, 99), expect_byte(8192 + 99));
}

TEST_F(BlockCache, LeastRecentlyUsedOrderAcrossSidesAndBuckets)
{
    make_cache(3);
    add_file(knk, 0, 0, write_file(dir.file("knk.nbw"), pattern_bytes(48 * 8192)));
    add_file(knk, 1, 0, write_file(dir.file("knk.nbb"), pattern_bytes(48 * 8192)));
    auto read = [](int side, uint32_t block) {
        EXPECT_EQ(tb_read_block(knk, side, block, 17), expect_byte(uint64_t(block) * 8192 + 17));
    };
    read(0, 5);
    read(0, 37); // shares bucket 5 with block 5
    read(1, 5);  // block 5 of the other side: a bucket list of its own
    EXPECT_EQ(recency(), (std::vector<Key>{{knk, 1, 5}, {knk, 0, 37}, {knk, 0, 5}}));
    EXPECT_EQ(bucket(knk, 0, 5), (std::vector<uint32_t>{37, 5}));
    EXPECT_EQ(bucket(knk, 1, 5), (std::vector<uint32_t>{5}));
    EXPECT_EQ(tb_cache_free, nullptr);

    read(0, 5); // a hit moves to the front of both lists
    EXPECT_EQ(recency(), (std::vector<Key>{{knk, 0, 5}, {knk, 1, 5}, {knk, 0, 37}}));
    EXPECT_EQ(bucket(knk, 0, 5), (std::vector<uint32_t>{5, 37}));
    read(0, 5); // a hit on the newest changes nothing
    EXPECT_EQ(recency(), (std::vector<Key>{{knk, 0, 5}, {knk, 1, 5}, {knk, 0, 37}}));

    read(0, 6); // evicts block 37, which is no longer in its bucket
    EXPECT_EQ(recency(), (std::vector<Key>{{knk, 0, 6}, {knk, 0, 5}, {knk, 1, 5}}));
    EXPECT_EQ(bucket(knk, 0, 5), (std::vector<uint32_t>{5}));
    read(0, 7); // evicts the other side's block, the head of its bucket
    EXPECT_EQ(recency(), (std::vector<Key>{{knk, 0, 7}, {knk, 0, 6}, {knk, 0, 5}}));
    EXPECT_TRUE(bucket(knk, 1, 5).empty());
    read(1, 5);
    read(0, 37);
    EXPECT_EQ(recency(), (std::vector<Key>{{knk, 0, 37}, {knk, 1, 5}, {knk, 0, 7}}));
    EXPECT_EQ(bucket(knk, 0, 5), (std::vector<uint32_t>{37}));
}

// Sparse files stand for the large extents.
std::string sparse_file(const std::string& path, uint64_t size, uint64_t at, const Bytes& data)
{
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, off_t(size)), 0);
    EXPECT_EQ(pwrite(fd, data.data(), data.size(), off_t(at)), ssize_t(data.size()));
    close(fd);
    return path;
}

TEST_F(BlockCache, SplitTableBlocksComeFromTheirExtent)
{
    make_cache(4);
    ASSERT_TRUE(tb_descriptors[kqnkrn].flags & TB_SPLIT);
    ASSERT_EQ(tb_extent_count(tb_descriptors[kqnkrn], 0), 3);
    const uint64_t extent = uint64_t(1) << 31;
    Bytes last(8192, 0);
    for (int i = 0; i < 8192; i++)
        last[i] = pattern(extent - 8192 + i);
    add_file(kqnkrn, 0, 0, sparse_file(dir.file("kqnkrn.0.nbw"), extent, extent - 8192, last));
    add_file(kqnkrn, 0, 1, write_file(dir.file("kqnkrn.1.nbw"), Bytes(8192, 0x55)));
    Bytes third = table_bytes(3 * 8192 + 5, 7);
    std::string path = write_file(dir.file("kqnkrn.2.nbw.emd"), write_emd(third));
    add_file(kqnkrn, 0, 2, path, open_index(path));
    EXPECT_EQ(tb_read_block(kqnkrn, 0, (1u << 18) - 1, 4000), expect_byte(extent - 8192 + 4000));
    EXPECT_EQ(tb_read_block(kqnkrn, 0, 1u << 18, 4000), 0x55);
    EXPECT_EQ(tb_read_block(kqnkrn, 0, (2u << 18) + 3, 4), int8_t(third[3 * 8192 + 4]));
    EXPECT_EQ(tb_read_block(kqnkrn, 0, (2u << 18) + 1, 4), int8_t(third[8192 + 4]));
    // Beyond the side's extents: no value, and nothing is disabled.
    EXPECT_EQ(tb_read_block(kqnkrn, 0, 3u << 18, 0), tb_no_value);
    EXPECT_EQ(tb_read_block(kqnkrn, 0, 0xFFFFFFFFu, 0), tb_no_value);
    EXPECT_NE(tb_descriptors[kqnkrn].file_name[0][1], nullptr);
}

TEST_F(BlockCache, PlainBlocksPastFourGigabytesAreReadFromTheirOwnPlace)
{
    make_cache(2);
    const uint64_t at = (uint64_t(1) << 32) + 3 * 8192;
    Bytes block(8192);
    for (int i = 0; i < 8192; i++)
        block[i] = pattern(at + i);
    add_file(kbnkbn, 0, 0, sparse_file(dir.file("kbnkbn.nbw"), 5489194800ull, at, block));
    EXPECT_EQ(tb_read_block(kbnkbn, 0, uint32_t(at >> 13), 11), expect_byte(at + 11));
    EXPECT_EQ(tb_read_block(kbnkbn, 0, 3, 11), 0); // the same low 32 bits, a hole
}

TEST_F(BlockCache, ReadsACompressedTableThroughASmallCache)
{
    make_cache(4);
    const uint64_t size = 84012;
    Bytes plain = table_bytes(size, 9);
    std::string path = write_file(dir.file("kpk.nbb.emd"), write_emd(plain));
    add_file(kpk, 1, 0, path, open_index(path));
    for (uint64_t i = 0; i < size; i += 7)
        ASSERT_EQ(tb_read_block(kpk, 1, uint32_t(i >> 13), uint32_t(i & 8191)), int8_t(plain[i])) << i;
    EXPECT_EQ(tb_read_block(kpk, 1, 10, 2091), int8_t(plain[size - 1]));
    EXPECT_EQ(tb_read_block(kpk, 1, 10, 2092), tb_no_value); // past the last block's data
    EXPECT_EQ(tb_read_block(kpk, 1, 11, 0), tb_no_value);    // past the last block
    EXPECT_NE(tb_descriptors[kpk].file_name[1][0], nullptr);
}

TEST_F(BlockCache, FailedReadDisablesTheExtent)
{
    make_cache(2);
    add_file(knk, 0, 0, dir.file("missing.nbw"));
    EXPECT_EQ(tb_read_block(knk, 0, 0, 0), tb_no_value);
    EXPECT_EQ(tb_descriptors[knk].file_name[0][0], nullptr);
    EXPECT_TRUE(recency().empty()); // the entry went back to the free list
    EXPECT_EQ(tb_cache_free->next->next, nullptr);

    // A compressed block with a damaged byte: no value, and the side's extent
    // is no longer registered; the open stream still serves other blocks.
    Bytes plain = table_bytes(5 * 8192, 4);
    std::vector<uint32_t> stored;
    Bytes file = write_emd(plain, {}, &stored);
    uint32_t block2 = get_be32(file, 64) + stored[0] + stored[1];
    file[block2 + stored[2] / 2] ^= 0x10;
    std::string path = write_file(dir.file("kpk.nbw.emd"), file);
    add_file(kpk, 0, 0, path, open_index(path));
    EXPECT_EQ(tb_read_block(kpk, 0, 0, 3), int8_t(plain[3]));
    EXPECT_EQ(tb_read_block(kpk, 0, 2, 3), tb_no_value);
    EXPECT_EQ(tb_descriptors[kpk].file_name[0][0], nullptr);
    EXPECT_EQ(tb_read_block(kpk, 0, 1, 3), int8_t(plain[8192 + 3]));
    EXPECT_EQ(tb_read_block(kpk, 0, 2, 3), tb_no_value);
    // Once the files are closed, the extent stays unreadable.
    close_tb_files();
    EXPECT_EQ(tb_read_block(kpk, 0, 3, 3), tb_no_value);
}

// Blocks 8 to 15 kept as is at full size: blocks 7 and 8 cannot be placed.
// They answer no value; the extent stays registered and its other blocks,
// the next group's included, are read.
TEST_F(BlockCache, BlocksThatCannotBePlacedAnswerNoValueAlone)
{
    make_cache(4);
    Bytes plain;
    for (uint32_t b = 0; b < 20; b++) {
        Bytes part = b >= 8 && b < 16 ? random_bytes(8192, b) : table_bytes(8192, b);
        plain.insert(plain.end(), part.begin(), part.end());
    }
    std::string path = write_file(dir.file("kpkp.nbw.emd"), write_emd(plain));
    const int kpkp = 6;
    add_file(kpkp, 0, 0, path, open_index(path));
    for (uint32_t b : {7u, 8u, 0u, 6u, 9u, 15u, 16u, 19u, 7u, 8u}) {
        const int32_t want = b == 7 || b == 8 ? tb_no_value : int8_t(plain[8192 * b + 100]);
        EXPECT_EQ(tb_read_block(kpkp, 0, b, 100), want) << b;
    }
    EXPECT_NE(tb_descriptors[kpkp].file_name[0][0], nullptr);
}

int open_descriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            n++;
        closedir(d);
    }
    return n - 3; // ".", ".." and the directory itself
}

// Out of file handles, the cache closes the table files it holds and opens
// the one it needs again, so no table is dropped.
TEST_F(BlockCache, OpenFailureClosesTheTableFilesAndRetries)
{
    make_cache(8);
    const int ids[] = {2, 3, 4, 5, 6, 7};
    for (int id : ids)
        add_file(id, 0, 0, write_file(dir.file(std::to_string(id) + ".nbw"), pattern_bytes(8192)));
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = rlim_t(open_descriptors() + 2);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    int32_t got[6];
    for (int i = 0; i < 6; i++)
        got[i] = tb_read_block(ids[i], 0, 0, uint32_t(100 + i));
    setrlimit(RLIMIT_NOFILE, &old);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(got[i], expect_byte(100 + i)) << ids[i];
        EXPECT_NE(tb_descriptors[ids[i]].file_name[0][0], nullptr) << ids[i];
    }
    int open_files = 0;
    for (int id : ids)
        open_files += tb_descriptors[id].file[0][0] != nullptr;
    EXPECT_LT(open_files, 6);
}

} // namespace
