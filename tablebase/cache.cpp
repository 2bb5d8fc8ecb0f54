/*
 * Serves tablebase bytes through a fixed pool of block records, each owning one buffer in the
 * memory handed to init_tb_cache. A record sits either on the free list, or on both the recency
 * list (next runs older from tb_cache_mru to tb_cache_lru) and the bucket chain of its table side,
 * chosen by block modulo tb_bucket_count. tb_read_block searches that chain and promotes a hit. On
 * a miss it takes a free record or evicts the least recent one, then load_block fills it from a
 * file opened on demand, decoding through tb_decoder where the extent has a compressed index.
 * init_tb_cache must run before any read.
 */
#include "tablebase/cache.h"

#include "engine/control/print.h"
#include "tablebase/decode.h"

#include <cinttypes>
#include <cstdlib>
#include <sys/types.h>

// Plain extents reach past 4 GB; the 32-bit build must seek there too.
static_assert(sizeof(off_t) == 8, "tablebase files need 64-bit file offsets");

// Holds tb_cache_count records followed by their buffers of tb_buffer_bytes each; clear_tb_cache
// gives record i the buffer at index i.
unsigned char* tb_cache = nullptr;
int32_t tb_cache_count = 0;
CacheEntry* tb_cache_mru = nullptr;
CacheEntry* tb_cache_lru = nullptr;
// Linked through next alone; a record here belongs to no bucket chain and has desc -1.
CacheEntry* tb_cache_free = nullptr;

static CacheEntry* entries()
{
    return reinterpret_cast<CacheEntry*>(tb_cache);
}

void* alloc_tb_cache(int64_t size)
{
    // The second test matters on the 32-bit build, where a positive int64_t can exceed size_t.
    if (size <= 0 || uint64_t(size) > SIZE_MAX)
        return nullptr;
    return std::malloc(size_t(size));
}

int init_tb_cache(void* memory, int64_t size)
{
    // Runs before the count is reset, because close_tb_files does nothing once tb_cache_count is
    // zero.
    close_tb_files();
    tb_cache_count = 0;
    tb_cache_mru = tb_cache_lru = tb_cache_free = nullptr;
    if (size < 56)
        return 0;
    // tb_cache_count stays 0 here, so every later tb_read_block answers tb_no_value.
    if (!memory) {
        report_no_tb_cache(size);
        tb_cache = nullptr;
        return 0;
    }
    // Each record costs tb_entry_cost bytes with its buffer: 828400 bytes give 100 records. The
    // count is clamped to fit int32_t.
    int64_t count = size / tb_entry_cost;
    tb_cache = static_cast<unsigned char*>(memory);
    tb_cache_count = count > INT32_MAX ? INT32_MAX : int32_t(count);
    clear_tb_cache();
    return 1;
}

void report_no_tb_cache(int64_t size)
{
    print_out(out_console, 1, 0, "*** Cannot allocate %" PRId64 " bytes for the EGTB cache, tablebases not used\n",
              size);
}

void clear_tb_cache()
{
    if (tb_cache_count == 0)
        return;
    close_tb_files();
    CacheEntry* e = entries();
    // Buffers start after the whole record array: with 3 records, record 2's data lies at tb_cache
    // + 3 * sizeof(CacheEntry) + 2 * 8228.
    unsigned char* buffers = tb_cache + size_t(tb_cache_count) * sizeof(CacheEntry);
    for (int32_t i = 0; i < tb_cache_count; i++) {
        e[i] = CacheEntry{};
        e[i].desc = -1;
        e[i].data = buffers + size_t(tb_buffer_bytes) * size_t(i);
        e[i].next = i + 1 < tb_cache_count ? &e[i + 1] : nullptr;
    }
    tb_cache_free = &e[0];
    // Bucket heads would point at records that now hold nothing, so every head of every descriptor
    // side is cleared; a side with no head array is skipped.
    for (TbDescriptor& desc : tb_descriptors)
        for (CacheEntry** heads : desc.buckets)
            if (heads)
                for (int b = 0; b < tb_bucket_count; b++)
                    heads[b] = nullptr;
    tb_cache_mru = tb_cache_lru = nullptr;
}

void close_tb_files()
{
    if (tb_cache_count == 0)
        return;
    for (int id = 1; id < tb_table_count; id++)
        for (auto& side_files : tb_descriptors[id].file)
            for (FILE*& f : side_files)
                if (f) {
                    std::fclose(f);
                    f = nullptr;
                }
}

// Removes e from the recency list, moving tb_cache_mru or tb_cache_lru when e sits at an end.
static void unlink_recent(CacheEntry* e)
{
    if (e->prev)
        e->prev->next = e->next;
    else
        tb_cache_mru = e->next;
    if (e->next)
        e->next->prev = e->prev;
    else
        tb_cache_lru = e->prev;
    e->next = e->prev = nullptr;
}

static void push_recent(CacheEntry* e)
{
    e->prev = nullptr;
    e->next = tb_cache_mru;
    if (tb_cache_mru)
        tb_cache_mru->prev = e;
    else
        tb_cache_lru = e;
    tb_cache_mru = e;
}

static void unlink_bucket(CacheEntry*& head, CacheEntry* e)
{
    if (e->bucket_prev)
        e->bucket_prev->bucket_next = e->bucket_next;
    else
        head = e->bucket_next;
    if (e->bucket_next)
        e->bucket_next->bucket_prev = e->bucket_prev;
    e->bucket_next = e->bucket_prev = nullptr;
}

static void push_bucket(CacheEntry*& head, CacheEntry* e)
{
    e->bucket_prev = nullptr;
    e->bucket_next = head;
    if (head)
        head->bucket_prev = e;
    head = e;
}

static int32_t byte_at(const CacheEntry* e, uint32_t offset)
{
    // Past the end of a short block there is no table data, only what an
    // earlier block left in the buffer.
    if (offset >= e->length)
        return tb_no_value;
    // The byte is sign-extended to -128..127, so it never equals tb_no_value.
    return int8_t(e->data[offset]);
}

// Reads one block of an extent into e; false when the extent cannot be read.
static bool load_block(TbDescriptor& desc, int side, int extent, uint32_t block, CacheEntry* e)
{
    FILE*& file = desc.file[side][extent];
    const char* name = desc.file_name[side][extent];
    if (!file) {
        if (!name)
            return false;
        file = std::fopen(name, "rb");
        if (!file) {
            // Handles held for other tables may be what is missing.
            close_tb_files();
            file = std::fopen(name, "rb");
            if (!file)
                return false;
        }
    }
    // The decoder writes into this record's buffer, and the plain length it reports becomes the
    // block's length.
    if (const CompressedIndex* index = desc.compressed[side][extent]) {
        if (!tb_decoder || decoder_init(tb_decoder, tb_block_bytes, e->data) != 0 ||
            read_compressed_block(tb_decoder, index, file, block) != 0 ||
            decode_block(tb_decoder, index, tb_decoder->plain_length, tb_verify_checksums) != 0)
            return false;
        e->length = tb_decoder->plain_length;
        return true;
    }
    // Without this, a stale end-of-file or error flag from an earlier read would make the ferror
    // test below fail this read.
    std::clearerr(file);
    // off_t is 64-bit: block 600000 starts at 4915200000 bytes, past 4 GB.
    if (fseeko(file, off_t(block) * tb_block_bytes, SEEK_SET) != 0)
        return false;
    size_t got = std::fread(e->data, 1, tb_block_bytes, file);
    if (std::ferror(file))
        return false;
    // A short read at the end of the file is kept; byte_at answers tb_no_value for offsets past
    // the bytes it got.
    e->length = uint32_t(got);
    return true;
}

int32_t tb_read_block(int32_t id, int32_t side, uint32_t block, uint32_t offset)
{
    if (tb_cache_count == 0 || id < 1 || id >= tb_table_count || side < 0 || side > 1 ||
        offset >= uint32_t(tb_block_bytes))
        return tb_no_value;
    TbDescriptor& desc = tb_descriptors[id];
    if (!desc.buckets[side])
        return tb_no_value;
    CacheEntry*& head = desc.buckets[side][block % tb_bucket_count];

    for (CacheEntry* e = head; e; e = e->bucket_next)
        if (e->block == block) {
            // A hit moves to the front of both lists, so repeated reads find it first and eviction
            // reaches it last.
            if (e != tb_cache_mru) {
                unlink_recent(e);
                push_recent(e);
            }
            if (e != head) {
                unlink_bucket(head, e);
                push_bucket(head, e);
            }
            return byte_at(e, offset);
        }

    // Extents hold whole blocks, so the block's first entry tells its extent.
    const uint64_t block_entries = desc.flags & TB_TWO_BYTE ? tb_block_bytes / 2 : tb_block_bytes;
    uint64_t entry_in_extent = 0;
    const int extent = tb_extent_of(desc, block * block_entries, &entry_in_extent);
    // In a two-byte table block_entries is 4096; if the block's first entry is entry 8192 of its
    // extent, it is block 2 of that extent.
    const uint32_t in_extent = uint32_t(entry_in_extent / block_entries);
    // A block beyond the table is a wrong index, not a broken file, and one
    // the file's deltas cannot place is lost alone: no value, and the extent
    // stays in use.
    if (extent >= tb_extent_count(desc, side))
        return tb_no_value;
    if (const CompressedIndex* index = desc.compressed[side][extent])
        if (in_extent >= index->block_count || !block_placed(index, in_extent))
            return tb_no_value;

    CacheEntry* e = tb_cache_free;
    if (e)
        tb_cache_free = e->next;
    else {
        // With no free record every record is in use, so the least recent one is evicted and
        // unlinked from the chain of its own table side, which may belong to another table.
        e = tb_cache_lru;
        unlink_recent(e);
        unlink_bucket(tb_descriptors[e->desc].buckets[e->side][e->block % tb_bucket_count], e);
    }
    e->next = e->prev = e->bucket_next = e->bucket_prev = nullptr;
    e->desc = id;
    e->side = side;
    e->block = block;
    e->length = 0;

    if (!load_block(desc, side, extent, in_extent, e)) {
        // The extent counts as missing from now on; an open stream stays
        // until the files are closed, and serves reads of other blocks.
        std::free(desc.file_name[side][extent]);
        desc.file_name[side][extent] = nullptr;
        // The record goes back to the free list, marked as holding nothing.
        e->desc = -1;
        e->next = tb_cache_free;
        tb_cache_free = e;
        return tb_no_value;
    }
    push_recent(e);
    push_bucket(head, e);
    return byte_at(e, offset);
}
