/*
 * Fills the descriptor table from the table list, one entry per table after kk, and answers which
 * extent file holds a given entry. A side splits at 2^31 one-byte or 2^30 two-byte entries.
 */
#include "tablebase/descriptors.h"

TbDescriptor tb_descriptors[tb_table_count] = {
    {0, TB_SYMMETRIC, {nullptr, nullptr}, "kk", {0, 0}, {}, {}, {}, {}},
#define TB(id, name, flags, w_entries, b_entries, scheme, a, b, c, d) \
    {id, flags, {index_##name##_w, index_##name##_b}, #name, {w_entries, b_entries}, {}, {}, {}, {}},
#include "tablebase/tb_descriptors.inc"
#undef TB
};

int tb_men(int id)
{
    // Ids 1 to 5 are three men, 6 to 35 four, 36 to 145 five, and the rest six.
    if (id <= 0) return 2;
    if (id <= 5) return 3;
    if (id <= 35) return 4;
    if (id <= 145) return 5;
    return 6;
}

namespace {
int extent_shift(const TbDescriptor& desc) { return desc.flags & TB_TWO_BYTE ? 30 : 31; }
} // namespace

int tb_extent_count(const TbDescriptor& desc, int side)
{
    if (!(desc.flags & TB_SPLIT)) return 1;
    return static_cast<int>(desc.entries[side] >> extent_shift(desc)) + 1;
}

int tb_extent_of(const TbDescriptor& desc, uint64_t n, uint64_t* entry_in_extent)
{
    if (!(desc.flags & TB_SPLIT)) {
        *entry_in_extent = n;
        return 0;
    }
    // Example: one-byte entries with n = 2^31 + 5 give extent 1 and entry 5.
    int shift = extent_shift(desc);
    *entry_in_extent = n & ((uint64_t(1) << shift) - 1);
    return static_cast<int>(n >> shift);
}
