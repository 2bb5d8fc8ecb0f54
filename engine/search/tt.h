// The transposition table and the allocation of the pawn table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/board/board.h"

enum BoundType : uint8_t {
    bound_any_depth = 1,  // exact whatever depth asks: tablebase values, mates, stalemates
    bound_exact = 2,
    bound_lower = 3,
    bound_upper = 4,
};

enum TtFlags : uint8_t { tt_no_null = 16, tt_mate_threat = 64 };

// The 32-bit build would pack this into 20 bytes (a u64 aligns to 4 there);
// the sizing rule counts 24, and both builds must hold the same number of
// entries or their searches differ.
struct alignas(8) TtEntry {
    uint64_t key;
    EngineMove move;
    uint8_t age;    // 255 in an empty table
    uint8_t flags;  // TtFlags
    uint8_t bound;  // BoundType
    int16_t depth;  // 1/256 ply, -1 = empty
    int16_t score;  // mate scores relative to the node
};
static_assert(sizeof(TtEntry) == 24, "a table entry is 24 bytes in every build");
static_assert(offsetof(TtEntry, move) == 8 && offsetof(TtEntry, age) == 12 &&
                  offsetof(TtEntry, flags) == 13 && offsetof(TtEntry, bound) == 14 &&
                  offsetof(TtEntry, depth) == 16 && offsetof(TtEntry, score) == 18,
              "one entry layout for every build");

constexpr int tt_entry_size = 24;
constexpr int pawn_entry_size = 96;   // the figure the pawn-table sizing counts with
constexpr int tt_min_kb = 2048;
constexpr int pawn_min_kb = 256;

extern TtEntry* tt;
extern uint32_t tt_entries;
extern uint32_t tt_mask;
extern int32_t tt_age;
extern int64_t tt_probes, tt_hits;

// The side to move enters the index only: the key carries no side term, so a
// position with White to move and the same one with Black to move must land
// in different buckets.
inline uint32_t tt_index(uint64_t key, int32_t side_to_move)
{
    uint32_t low = static_cast<uint32_t>(key);
    if (side_to_move < 0)
        low = ~low;
    return low & tt_mask;
}

// Starts loading the bucket of a position into the cache. A bucket is two
// entries (48 bytes) and may straddle two cache lines.
inline void tt_prefetch(uint64_t key, int32_t side_to_move)
{
    if (tt == nullptr)
        return;
    const char* bucket = reinterpret_cast<const char*>(tt + tt_index(key, side_to_move));
    __builtin_prefetch(bucket);
    __builtin_prefetch(bucket + 2 * sizeof(TtEntry) - 1);
}

void hash_slot(uint64_t key);
TtEntry* probe_hash();
TtEntry* lookup_hash(uint64_t key);
// The bucket of the position now on the board (same index rule as hash_slot).
TtEntry* tt_bucket(uint64_t key);

void store_hash(uint64_t key, int32_t score, EngineMove move, int32_t depth, int32_t bound,
                int32_t no_null, int32_t mate_threat);
void store_pv_hash(uint64_t key, int32_t score, EngineMove move, int32_t depth, int32_t bound);
// The bound stores that the searches make at the end of a node: the replacement
// rule of store_hash, no any-depth conversion, the given flags byte. The bucket
// is found again from the key, so a table resized by a command during the
// search is never written through a stale address.
void store_bound(uint64_t key, int32_t score, EngineMove move, int32_t depth, int32_t bound,
                 int32_t flags);
void pv_to_hash(int32_t iteration, int32_t score);

void reset_hash();
// Both return 1 when the table was (re)allocated. A size below the minimum
// ends the program; a size that cannot be addressed or allocated leaves the
// current table and its size in place (0), unless there is none yet, which
// ends the program too.
int32_t set_hash_size(int64_t kb);
int32_t set_pawn_hash_size(int64_t kb);
void free_hash();

// Entry counts the sizing rules give, or 0 when the size cannot be held.
uint64_t tt_entries_for(int64_t kb);
uint64_t pawn_entries_for(int64_t kb);

// Score conversions between the root-relative search score and the
// node-relative stored score.
inline int32_t score_to_tt(int32_t s, int32_t at_ply)
{
    if (s > 30000)
        return s + at_ply;
    if (s < -30000)
        return s - at_ply;
    return s;
}
inline int32_t score_from_tt(int32_t s, int32_t at_ply)
{
    if (s > 30000)
        return s - at_ply;
    if (s < -30000)
        return s + at_ply;
    return s;
}
