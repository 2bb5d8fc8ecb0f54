#include "tablebase/registry.h"

#include "engine/control/print.h"
#include "engine/control/settings.h"
#include "tablebase/cache.h"
#include "tablebase/compressed.h"
#include "tablebase/decode.h"
#include "tablebase/descriptors.h"
#include "tablebase/index/enumeration.h"
#include "tablebase/platform.h"
#include "tablebase/signatures.h"
#include "tablebase/tb_malloc.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

uint32_t tb_drive_mask = 0;
bool tb_drive_checked[26];
bool tb_drive_not_ready[26];
int32_t tb_compressed_files = 0;
int32_t tb_max_men = 0;

namespace {

// The memory handed to the cache by the last start-up.
void* cache_memory = nullptr;

// A file that exists but cannot be used would give wrong values in the
// search, so start-up stops. The log may not exist yet: the message goes
// straight to standard output, which is flushed before the process ends.
[[noreturn]] __attribute__((format(printf, 1, 2))) void tb_fatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
    fatal_exit(1);
}

void release_registration()
{
    for (int id = 1; id < tb_table_count; id++) {
        TbDescriptor& d = tb_descriptors[id];
        for (int side = 0; side < 2; side++) {
            std::free(d.buckets[side]);
            d.buckets[side] = nullptr;
            for (int e = 0; e < tb_max_extents; e++) {
                std::free(d.file_name[side][e]);
                d.file_name[side][e] = nullptr;
                free_compressed_index(d.compressed[side][e]);
                d.compressed[side][e] = nullptr;
            }
        }
    }
    if (tb_decoder) {
        free_decode_block(tb_decoder);
        tb_decoder = nullptr;
    }
    tb_decomp_bytes = 0;
    tb_compressed_files = 0;
}

// Men of the tables of the largest registered id.
int men_of(int id)
{
    return id >= 1 ? tb_men(id) : 0;
}

// False when the drive of a folder such as "E:\tb" cannot hold files.
bool drive_usable(const std::string& dir)
{
    if (!tb_platform.drive_letters || dir.size() < 2 || dir[1] != ':')
        return true;
    int c = dir[0];
    if (c >= 'A' && c <= 'Z')
        c += 'a' - 'A';
    int drive = c - 'a';
    if (drive < 0 || drive > 25)
        return true;
    if (tb_drive_not_ready[drive])
        return false;
    if (!tb_drive_checked[drive]) {
        // Not marked: the mask is asked again for the next file, which costs
        // nothing, while a search of the drive would.
        if (tb_drive_mask != 0 && !(tb_drive_mask & (uint32_t(1) << drive)))
            return false;
        if (tb_platform.probe_drive(char('a' + drive)) == tb_drive_unready) {
            tb_drive_not_ready[drive] = true;
            return false;
        }
        tb_drive_checked[drive] = true;
    }
    return true;
}

char extent_char(int extent)
{
    return extent < 10 ? char('0' + extent) : char('a' + extent - 10);
}

const char* error_reason(int code, char* buffer, size_t size)
{
    switch (code & 255) {
    case tb_err_read: return "read error\n";
    case tb_err_memory: return "out of memory\n";
    case tb_err_broken: return "file broken\n";
    default: std::snprintf(buffer, size, "error %d\n", code); return buffer;
    }
}

} // namespace

void check_tb_size(int id, int side, int, uint64_t found, const char* name)
{
    const TbDescriptor& d = tb_descriptors[id];
    uint64_t expected = d.entries[side];
    if (expected == 0)
        return;
    uint64_t first = expected, second = expected;
    if (d.flags & TB_SPLIT) {
        // Any extent may be full or hold the remainder.
        first = uint64_t(1) << (d.flags & TB_TWO_BYTE ? 30 : 31);
        second = expected % first;
    }
    if (found != first && found != second)
        tb_fatal("*** %s corrupted %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", name, first, second, found);
}

bool register_tb_file(const std::string& dir, int id, int side, int extent)
{
    TbDescriptor& d = tb_descriptors[id];
    const int known_side = d.flags & TB_SYMMETRIC ? 0 : side;
    if (d.file_name[known_side][extent])
        return true;
    if (!drive_usable(dir))
        return false;

    const bool split = d.flags & TB_SPLIT;
    std::string stem = tb_join_path(dir, d.name);
    if (split) {
        stem += '.';
        stem += extent_char(extent);
    }
    const std::string letters = side ? "nbb" : "nbw";
    std::string names[5];
    int count = 0;
    names[count++].append(stem).append(".").append(letters);
    names[count++].append(stem).append(".").append(letters).append(".emd");
    if (!split) {
        names[count++].append(stem).append("_").append(letters).append(".emd");
        names[count++].append(stem).append("_").append(letters).append("_emd");
    }
    // Short names of the older, smaller tables only (up to kqqkq).
    if (id <= 110)
        names[count++].append(stem).append(letters).append(".emd");

    FILE* file = nullptr;
    int form = 0;
    for (; form < count; form++)
        if ((file = std::fopen(names[form].c_str(), "rb")))
            break;
    if (!file)
        return false;
    const std::string& name = names[form];

    CompressedIndex* index = nullptr;
    if (form == 0) {
        if (!(d.flags & TB_TWO_BYTE) && d.entries[side] < (uint64_t(1) << 31)) {
            if (fseeko(file, 0, SEEK_END) != 0)
                tb_fatal("*** Seek in %s failed\n", name.c_str());
            off_t length = ftello(file);
            if (length < 0)
                tb_fatal("*** Seek in %s failed\n", name.c_str());
            check_tb_size(id, side, extent, uint64_t(length), name.c_str());
        }
    } else {
        tb_compressed_files++;
        int err = open_compressed_file(&index, file, 0);
        if (err != 0) {
            char buffer[32];
            tb_fatal("*** Unable to read %s - %s", name.c_str(), error_reason(err, buffer, sizeof buffer));
        }
        if (index->block_size != uint32_t(tb_block_bytes))
            tb_fatal("*** %s: Unsupported block size %d\n", name.c_str(), int(index->block_size));
        uint64_t blocks = index->block_count;
        uint64_t found = 0;
        if (blocks != 0)
            found = d.flags & TB_TWO_BYTE ? (blocks - 1) * (tb_block_bytes / 2) + index->last_length / 2
                                          : (blocks - 1) * tb_block_bytes + index->last_length;
        check_tb_size(id, side, extent, found, name.c_str());
    }
    std::fclose(file);

    if (!register_signature(d))
        tb_fatal("*** Unable to register %s\n", name.c_str());
    char* copy = static_cast<char*>(tb_malloc(name.size() + 1));
    std::memcpy(copy, name.c_str(), name.size() + 1);
    std::free(d.file_name[side][extent]);
    d.file_name[side][extent] = copy;
    if (!d.buckets[side]) {
        d.buckets[side] = static_cast<CacheEntry**>(tb_malloc(tb_bucket_count * sizeof(CacheEntry*)));
        for (int b = 0; b < tb_bucket_count; b++)
            d.buckets[side][b] = nullptr;
    }
    free_compressed_index(d.compressed[side][extent]);
    d.compressed[side][extent] = index;
    return true;
}

bool register_table_side(const std::string& dir, int id, int side)
{
    const int extents = tb_extent_count(tb_descriptors[id], side);
    bool registered = false;
    for (int e = 0; e < extents; e++) {
        if (!register_tb_file(dir, id, side, e))
            break;
        registered = true;
    }
    return registered;
}

int register_tablebases(const char*)
{
    tb_drive_mask = tb_platform.drive_mask();
    for (int i = 0; i < 26; i++)
        tb_drive_checked[i] = tb_drive_not_ready[i] = false;
    // The bucket heads of the sides are about to go, and cache entries link
    // into them: no cache may outlive its registration.
    init_tb_cache(nullptr, 0);
    init_enumerations();
    init_signatures();
    release_registration();

    int largest = 0;
    const char* p = tbpath;
    const char* end_of_path = tbpath + strnlen(tbpath, sizeof tbpath);
    for (;;) {
        const char* end = p;
        while (end < end_of_path && *end != ';' && *end != ',')
            end++;
        // An empty element names files relative to the current folder.
        const std::string dir(p, end);
        for (int id = 1; id < tb_table_count; id++) {
            if (register_table_side(dir, id, 0) && id > largest)
                largest = id;
            if (!(tb_descriptors[id].flags & TB_SYMMETRIC) && register_table_side(dir, id, 1) && id > largest)
                largest = id;
        }
        if (end >= end_of_path)
            break;
        p = end + 1;
    }

    if (tb_compressed_files != 0 && !tb_decoder) {
        int err = alloc_decode_block(&tb_decoder, tb_block_bytes);
        if (err != 0)
            tb_fatal("*** Cannot allocate decode block: error code %d\n", err);
    }
    return men_of(largest);
}

void init_tablebases()
{
    print_out(out_console, 1, 0, "Initializing Tablebases ...");
    // A second start-up (the tests make several) drops the cache of the first
    // before the files it refers to are registered anew.
    init_tb_cache(nullptr, 0);
    std::free(cache_memory);
    cache_memory = nullptr;
    tb_max_men = 0;

    const int men = register_tablebases(tbpath);
    tb_max_men = men;
    if (men == 0) {
        print_out(out_console, 1, 0, " No Tablebases found\n");
        return;
    }
    print_out(out_console, 1, 0, " %d-man Tablebases found\n", men);
    // Without a cache that holds a block every probe answers no value: the
    // user is told so rather than shown a cache size.
    if (cache < tb_entry_cost) {
        report_no_tb_cache(cache);
        return;
    }
    cache_memory = alloc_tb_cache(cache);
    if (!init_tb_cache(cache_memory, cache))
        return;
    print_out(out_console, 1, 1, "EGTB cache size is %d bytes\n", int(cache));
}
