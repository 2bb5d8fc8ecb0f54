// Learning: search results of positions, kept from one run to the next
// through the learning files. What the search and the engine control call
// comes first; the table itself after it.
#pragma once

#include <cstdint>

#include "engine/board/board.h"

// One learned position: the search result of the position with this key and
// side to move. The same 16 bytes are a record of the learning files.
struct LearnEntry {
    uint64_t key;
    EngineMove move;
    int16_t score;   // side to move's view
    int16_t depth;   // plies
};
static_assert(sizeof(LearnEntry) == 16, "a learned entry is 16 bytes in every build");

extern int32_t learn_mode;    // the "learn" run: every iteration is learned

// The learned entry of the position on the board, or null (always null
// without bit 1 of "learning"). At the root (ply 0, root moves generated) an
// entry is answered only when its move is a legal root move, as a copy
// holding that root move; the table is not changed.
const LearnEntry* learn_lookup();
// Records a search result for the position on the board when "learning" has
// its bit 2 and the score is no mate score: 0, or 1 when no memory was left.
int32_t learn_store(EngineMove move, int32_t score, int32_t depth);
// Loads the learning files of the base name (and of "addlrnfile"); missing
// or refused files are reported and skipped, and files that could not be
// read in full are reported. Temporary files of saves that never finished
// are removed first (those of an earlier version's saves, which cannot be
// told from a living save's, are reported and kept). Always 0.
int32_t load_learning(const char* name);
// Saves the learned positions under the base name when "learning" has its
// bit 2; 0, or -1 when a file cannot be written (reported). A file of the
// main pair that the last load refused for its header, could not open or
// could not read in full is first renamed to "<file>.refused" (or
// ".refused2", ...), so that its entries are kept; one that cannot be moved
// aside is not written. A folder at a file's name is never moved or
// replaced: that file is not written (reported).
int32_t save_learning(const char* name);
// Backs the game's learned positions up from its end to its start, taking
// every move back: the board ends at the game's first position.
void write_learn_game(int32_t result);
// The learning run of the "learn" command from the position on the board.
// Returns when a command arrives (it stays queued) or the position has no
// move.
void learn_command(int32_t depth);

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
