// The descriptor table: one entry per material of three to six men, with the
// constant facts of its table and the files registration finds for it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "tablebase/index/index_functions.h"

struct CompressedIndex;
struct CacheEntry;

inline constexpr int TB_SYMMETRIC = 1; // one file, White to move, serves both sides
inline constexpr int TB_TWO_BYTE = 2;  // entries of 16 bits instead of bytes
inline constexpr int TB_SPLIT = 4;     // each side in extent files of at most 2^31 bytes

inline constexpr int tb_table_count = 441; // id 0 (kk) is never registered
inline constexpr int tb_max_extents = 18;

struct TbDescriptor {
    int32_t id;
    int32_t flags;
    TbIndexFunction index_fn[2]; // side 0 White to move, side 1 Black to move
    char name[8];
    uint64_t entries[2];
    // Filled by registration and the block cache; empty at start-up.
    char* file_name[2][tb_max_extents];
    FILE* file[2][tb_max_extents];
    CompressedIndex* compressed[2][tb_max_extents];
    CacheEntry** buckets[2]; // 32 bucket heads once the side has a file
};

extern TbDescriptor tb_descriptors[tb_table_count];

// Men on the board, kings included, of the tables of an id.
int tb_men(int id);

// Number of extent files of a side: several only for a split table, each of
// 2^31 bytes but the last.
int tb_extent_count(const TbDescriptor& desc, int side);

// The extent holding entry n of a side, and the entry's number inside it.
int tb_extent_of(const TbDescriptor& desc, uint64_t n, uint64_t* entry_in_extent);
