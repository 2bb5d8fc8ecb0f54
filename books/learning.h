// The learning table: search results of positions, kept from one run to the
// next through the learning files.
#pragma once

#include <cstdint>

#include "books/services.h"

constexpr int32_t learn_buckets = 65536;  // per half

// Counts are 32-bit: a bucket never wraps however many keys share it.
struct LearnBucket {
    LearnEntry* entries;  // null while empty; grows by four entries
    int32_t count;
    int32_t capacity;
};

// Half 0 holds positions with White to move, half 1 with Black to move.
extern LearnBucket learn_table[2][learn_buckets];
extern int32_t learn_mask;
// Entries added per half, duplicates included.
extern int32_t learn_size[2];

// 0 for White to move, 1 for Black.
inline int learn_half() { return (1 - side) / 2; }

// Appends without looking for the key: 0, or 1 when no memory was left.
int32_t learn_add(int half, uint64_t key, EngineMove move, int16_t score, int16_t depth);
// Merges an entry read from a file: the deeper search wins, an equal depth
// keeps the entry already there.
int32_t learn_update(int half, uint64_t key, EngineMove move, int16_t score, int16_t depth);
// The entry of the key, whatever the "learning" setting says.
LearnEntry* learn_find(int half, uint64_t key);
void clear_learning();
