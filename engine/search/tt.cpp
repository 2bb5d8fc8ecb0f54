/*
 * Keeps a transposition table of two-entry buckets, chosen by key and side to move, with an entry
 * whose depth is negative marking an empty slot. A probe is two steps: hash_slot records the key
 * and bucket in file-level state, then probe_hash scans that bucket, and lookup_hash does both.
 * Stores go through replacement_slot, which decides whether slot 0, slot 1 or neither takes the
 * entry, and then write_entry. pv_to_hash plays the root line to put its moves back in the table.
 * Sizing turns a size in kbytes into a power-of-two entry count, and a failed resize keeps the
 * table already held.
 */
#include "engine/search/tt.h"

#include <cstdint>
#include <cstdlib>

#include "engine/board/board.h"
#include "engine/board/table_memory.h"
#include "engine/control/print.h"
#include "engine/eval/eval.h"
#include "engine/search/search.h"

TtEntry* tt = nullptr;
uint32_t tt_entries = 0;
uint32_t tt_mask = 0;
int32_t tt_age = 0;
int64_t tt_probes = 0, tt_hits = 0;

// Shared between hash_slot and probe_hash. A hash_slot call between the two replaces them.
static uint64_t probe_key;
static TtEntry* probe_bucket;

TtEntry* tt_bucket(uint64_t key)
{
    return tt + tt_index(key, side);
}

void hash_slot(uint64_t key)
{
    probe_key = key;
    probe_bucket = tt_bucket(key);
    // Starts loading the bucket so the probe that follows finds it in cache.
    __builtin_prefetch(probe_bucket);
}

TtEntry* probe_hash()
{
    tt_probes++;
    for (int i = 0; i < 2; i++) {
        TtEntry* e = probe_bucket + i;
        // Stores fill slot 0 before slot 1, so an empty slot means nothing further is stored.
        if (e->depth < 0)
            return nullptr;
        if (e->key == probe_key) {
            tt_hits++;
            return e;
        }
    }
    return nullptr;
}

TtEntry* lookup_hash(uint64_t key)
{
    if (tt == nullptr)
        return nullptr;
    hash_slot(key);
    return probe_hash();
}

// Lower bounds weigh 128, upper bounds 0, and all other bounds 64.
static int32_t bound_weight(int32_t bound)
{
    if (bound == bound_lower)
        return 128;
    if (bound == bound_upper)
        return 0;
    return 64;
}

static int16_t clamp_depth(int32_t depth)
{
    // Depths beyond 16 bits would wrap negative, which reads as an empty slot.
    if (depth > 32767)
        return 32767;
    if (depth < 0)
        return 0;
    return static_cast<int16_t>(depth);
}

// Slot 0 keeps the entry worth more; an entry aged by earlier searches counts
// 256 less per search, so it yields to fresh results of similar depth.
static TtEntry* replacement_slot(TtEntry* bucket, uint64_t key, int32_t depth, int32_t bound)
{
    TtEntry* first = bucket;
    int32_t effective = -1;
    if (first->depth >= 0) {
        // Age is counted modulo 256, and an empty slot 0 is worth -1. For example, a lower bound
        // at depth 2048 from one search ago, faced with a new upper bound, is worth 2048 - 256 +
        // 128 = 1920. A new depth of 2000 replaces it.
        int32_t age = (tt_age - first->age) & 255;
        effective = first->depth - 256 * age;
        if (age > 0)
            effective += bound_weight(first->bound) - bound_weight(bound);
    }
    if (effective > depth)
        return first->key == key ? nullptr : bucket + 1;
    // The displaced entry moves down to slot 1. The same key is overwritten in place, so a bucket
    // never holds it twice.
    if (first->depth >= 0 && first->key != key)
        bucket[1] = bucket[0];
    return first;
}

static void write_entry(TtEntry* slot, uint64_t key, int32_t score, EngineMove move, int16_t depth,
                        int32_t bound, int32_t flags)
{
    // A store without a move keeps the move an earlier search found here.
    if (move == no_move && slot->depth >= 0 && slot->key == key)
        move = slot->move;
    slot->bound = static_cast<uint8_t>(bound);
    // The score is converted by score_to_tt with the current ply.
    slot->score = static_cast<int16_t>(score_to_tt(score, ply));
    slot->key = key;
    slot->flags = static_cast<uint8_t>(flags);
    slot->move = move;
    slot->depth = depth;
    // Stamps the current search, which replacement_slot compares against.
    slot->age = static_cast<uint8_t>(tt_age);
}

static bool storable(int32_t score)
{
    // Without a table, or with a score outside ±35000, nothing is stored.
    return tt != nullptr && score >= -35000 && score <= 35000;
}

// A mate found within the searched depth cannot be improved by searching
// deeper, so it holds at any depth.
static int32_t any_depth_bound(int32_t score, int32_t depth, int32_t bound)
{
    if (bound != bound_exact)
        return bound;
    // For example, score 32760 at ply 3 with depth 1024 gives 4 + 3 + 32760 = 32767, so it becomes
    // an any-depth entry.
    if (score > 30000 && depth / 256 + ply + score >= 32767)
        return bound_any_depth;
    if (score < -30000 && score - depth / 256 - ply <= -32767)
        return bound_any_depth;
    return bound;
}

void store_hash(uint64_t key, int32_t score, EngineMove move, int32_t depth, int32_t bound,
                int32_t no_null, int32_t mate_threat)
{
    if (!storable(score))
        return;
    bound = any_depth_bound(score, depth, bound);
    int16_t d = clamp_depth(depth);
    TtEntry* slot = replacement_slot(tt_bucket(key), key, d, bound);
    if (slot == nullptr)
        return;
    // The mate-threat flag is only set together with the no-null flag.
    int32_t flags = no_null ? (mate_threat ? tt_no_null | tt_mate_threat : tt_no_null) : 0;
    write_entry(slot, key, score, move, d, bound, flags);
}

// Unlike store_hash, the bound is never promoted to any depth, and flags are stored as given.
void store_bound(uint64_t key, int32_t score, EngineMove move, int32_t depth, int32_t bound,
                 int32_t flags)
{
    if (!storable(score))
        return;
    int16_t d = clamp_depth(depth);
    TtEntry* slot = replacement_slot(tt_bucket(key), key, d, bound);
    if (slot == nullptr)
        return;
    write_entry(slot, key, score, move, d, bound, flags);
}

// Always writes slot 0, bypassing the replacement value; any other key there moves to slot 1.
void store_pv_hash(uint64_t key, int32_t score, EngineMove move, int32_t depth, int32_t bound)
{
    if (!storable(score))
        return;
    bound = any_depth_bound(score, depth, bound);
    TtEntry* bucket = tt_bucket(key);
    if (bucket[0].depth >= 0 && bucket[0].key != key)
        bucket[1] = bucket[0];
    write_entry(bucket, key, score, move, clamp_depth(depth), bound, 0);
}

void pv_to_hash(int32_t iteration, int32_t score)
{
    if (best_move == no_move || tt == nullptr)
        return;
    if (!makemove(best_move))
        return;
    int32_t made = 1;
    // Stops before ply 64 and before the game stack fills.
    for (int32_t k = 1; k < pv_length[0] && ply < 64 && hply < game_stack_size - 1; k++) {
        EngineMove m = pv[0][k].move;
        if (m == no_move || static_cast<int32_t>(m) < 0)
            break;
        // Depth falls one iteration per move. For example, iteration 5 at k = 2 gives 768, and
        // negative values become 0.
        int32_t depth = (iteration - k) * 256;
        if (depth < 0)
            depth = 0;
        // The side to move alternates, so the score is negated after an odd number of moves.
        int32_t s = (k & 1) ? -score : score;
        TtEntry* e = lookup_hash(hash_key);
        // Only positions whose table move differs from the line get stored.
        if (e == nullptr || e->move != m)
            store_pv_hash(hash_key, s, m, depth, bound_exact);
        if (!makemove(m))
            break;
        made++;
    }
    while (made-- > 0)
        takeback();
}

void reset_hash()
{
    print_out(out_log, 1, 0, "Resetting hash\n");
    // Clears all pawn entries and marks every transposition entry empty, without freeing memory.
    tt_age = 0;
    for (uint32_t i = 0; i < pawn_entries; i++)
        pawn_table[i].valid = 0;
    for (uint32_t i = 0; i < tt_entries; i++) {
        tt[i].depth = -1;
        tt[i].age = 255;
    }
}

// The index is the low 32 bits of the key, so more than 2^31 entries could
// never be reached; the byte count must also fit the address space.
static uint64_t entries_for(int64_t kb, uint64_t entry_bytes, uint64_t kb_factor,
                            uint64_t max_entries)
{
    // Requests above 2^40 kbytes are refused. n is the smallest power of two, at least 4, whose
    // bytes exceed kb × kb_factor. With a factor of 512, the table therefore lands between half
    // the request and the full request. For example, 16-byte entries and 1000 KB give 32768
    // entries, which is 512 KB.
    if (kb <= 0 || static_cast<uint64_t>(kb) > (uint64_t(1) << 40))
        return 0;
    uint64_t wanted = static_cast<uint64_t>(kb) * kb_factor;
    uint64_t n = 2;
    while (entry_bytes * n <= wanted) {
        n *= 2;
        if (n > max_entries)
            return 0;
    }
    if (n * entry_bytes > SIZE_MAX / 2)
        return 0;
    return n;
}

uint64_t tt_entries_for(int64_t kb)
{
    return entries_for(kb, tt_entry_size, 512, uint64_t(1) << 31);
}

uint64_t pawn_entries_for(int64_t kb)
{
    uint64_t n = entries_for(kb, pawn_entry_size, 1024, uint64_t(1) << 32);
    // The count is halved after sizing with a factor of 1024.
    if (n == 0 || (n / 2) * sizeof(PawnEntry) > SIZE_MAX / 2)
        return 0;
    return n / 2;
}

// The engine cannot play without its tables.
[[noreturn]] static void exit_without_tables()
{
    print_out(out_console, 1, 1, "Exiting ...\n");
    fatal_exit(1);
}

int32_t set_hash_size(int64_t kb)
{
    print_out(out_console, 1, 0, "Size of hash element: %d bytes\n", tt_entry_size);
    // Below the minimum the engine exits, even if it already has a table.
    if (kb < tt_min_kb) {
        tt_entries = 0;
        print_out(out_console, 1, 0, "Transposition Hashtables require at least %d kbytes\n",
                  tt_min_kb);
        exit_without_tables();
    }
    uint64_t n = tt_entries_for(kb);
    // Too large a request, or a failed allocation, keeps an existing table and returns 0. With no
    // table, the engine exits.
    if (n == 0) {
        print_out(out_console, 1, 0, "Transposition Hashtables of %lld kbytes are too large\n",
                  static_cast<long long>(kb));
        if (tt != nullptr)
            return 0;
        exit_without_tables();
    }
    // The new table is taken before the old one is given up, so that a size
    // the machine cannot give leaves the engine with the table it had.
    auto* table = static_cast<TtEntry*>(table_alloc(static_cast<size_t>(n) * sizeof(TtEntry)));
    if (table == nullptr) {
        if (tt != nullptr)
            return 0;
        print_out(out_console, 1, 0, "No hashtables: Memory allocation failed\n");
        exit_without_tables();
    }
    table_free(tt);
    tt = table;
    tt_entries = static_cast<uint32_t>(n);
    for (uint32_t i = 0; i < tt_entries; i++) {
        tt[i] = TtEntry{};
        tt[i].age = 255;
        tt[i].depth = -1;
    }
    print_out(out_console, 1, 0, "Transposition Hashtables set to %ld kbytes\n",
              static_cast<long>(n * tt_entry_size / 1024));
    // The entry count is a power of two, so ANDing with entries - 2 gives an even index no higher
    // than entries - 2, for example 0xFFFE for 65536 entries.
    tt_mask = tt_entries - 2;
    tt_age = 0;
    tt_hits = tt_probes = 0;
    return 1;
}

int32_t set_pawn_hash_size(int64_t kb)
{
    if (kb < pawn_min_kb) {
        pawn_entries = 0;
        print_out(out_console, 1, 0, "Pawn Evaluation Hashtables require at least %d kbytes\n",
                  pawn_min_kb);
        exit_without_tables();
    }
    uint64_t n = pawn_entries_for(kb);
    if (n == 0) {
        print_out(out_console, 1, 0, "Pawn Evaluation Hashtables of %lld kbytes are too large\n",
                  static_cast<long long>(kb));
        if (pawn_table != nullptr)
            return 0;
        exit_without_tables();
    }
    auto* table = static_cast<PawnEntry*>(table_alloc(static_cast<size_t>(n) * sizeof(PawnEntry)));
    if (table == nullptr) {
        if (pawn_table != nullptr)
            return 0;
        print_out(out_console, 1, 0, "No pawnhashtables: Malloc failed\n");
        exit_without_tables();
    }
    table_free(pawn_table);
    pawn_table = table;
    pawn_entries = static_cast<uint32_t>(n);
    // A power-of-two count makes entries - 1 a full index mask.
    pawn_mask = pawn_entries - 1;
    for (uint32_t i = 0; i < pawn_entries; i++)
        pawn_table[i] = PawnEntry{};
    pawn_hits = pawn_probes = 0;
    print_out(out_console, 1, 0, "Pawn Evaluation Hashtables set to %ld kbytes\n",
              static_cast<long>(n * pawn_entry_size / 1024));
    return 1;
}

void free_hash()
{
    // After this, a failed set_hash_size or set_pawn_hash_size exits, since no table remains to
    // fall back on.
    table_free(tt);
    tt = nullptr;
    tt_entries = 0;
    tt_mask = 0;
    table_free(pawn_table);
    pawn_table = nullptr;
    pawn_entries = 0;
    pawn_mask = 0;
}
