// The block cache through which every tablebase entry is read: blocks of 8192
// bytes, least recently used replacement over all tables, and the table files
// opened on demand.
#pragma once

#include "tablebase/compressed.h"
#include "tablebase/descriptors.h"

#include <cstdint>
#include <cstdio>

constexpr int tb_block_bytes = 8192;
// The decoder may write three bytes past a block; the rest is spare.
constexpr int tb_buffer_bytes = 8228;
constexpr int tb_entry_cost = 8284; // a record and its buffer
constexpr int tb_bucket_count = 32;
constexpr int32_t tb_no_value = 32767;

struct CacheEntry {
    int32_t desc;
    int32_t side;
    uint32_t block;         // within the whole table side
    uint32_t length;        // bytes of the block that hold table data
    CacheEntry* next;       // older; in the free list, the next free entry
    CacheEntry* prev;       // newer
    CacheEntry* bucket_next;
    CacheEntry* bucket_prev;
    unsigned char* data;
};
// The cache's size arithmetic counts 56 bytes per record.
static_assert(sizeof(CacheEntry) <= tb_entry_cost - tb_buffer_bytes);

extern unsigned char* tb_cache;
extern int32_t tb_cache_count;
extern CacheEntry* tb_cache_mru;
extern CacheEntry* tb_cache_lru;
extern CacheEntry* tb_cache_free;

// Memory for a cache of size bytes, or null when the size is not positive or
// cannot be allocated on this build.
void* alloc_tb_cache(int64_t size);
// Lays the cache out in memory (size bytes). Returns 1 with a cache, 0 without
// one; memory missing for a size that asks for a cache is reported.
int init_tb_cache(void* memory, int64_t size);
// Says that the tables go unused for want of a cache of size bytes.
void report_no_tb_cache(int64_t size);
void clear_tb_cache();
void close_tb_files();
// The signed byte at offset of a block of a table side, or tb_no_value. The
// side's files are those registration put into tb_descriptors[id]; a side
// without bucket heads has none.
int32_t tb_read_block(int32_t id, int32_t side, uint32_t block, uint32_t offset);
