// An on-disk hash multimap from 32-bit keys to 24-bit values, kept in one
// binary file. Entries are only ever added. A key hashes to a bucket by its
// low bits; a bucket is a chain of blocks of entries, and Optimize rewrites
// the file with one right-sized block per bucket.
//
// Layout (little-endian; stored locations 4 bytes, or 8 in a 64-bit index):
//   header  flags (version 1, 0x1000 for a 64-bit index), bucket count,
//           then one stored location per bucket (0: empty)
//   block   capacity, count, capacity entries of key (4) and value (3),
//           stored location of the next block of the bucket (0: last)
//
// Operations return false on success and true on failure; FindNext returns a
// value, 0 when the search is exhausted or has failed (SearchFailed tells).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "chessdb/Exported.h"
#include "chessdb/File.h"
#include "chessdb/FileLoc.h"

class IndexFile {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kWide = 0x1000;
    static constexpr int kMaxBuckets = 2048;
    static constexpr int kAppendedCapacity = 4096;
    // Above this many expected entries an index is made 64-bit from the start.
    static constexpr int32_t kMaxExpected32 = 0x4000000;
    // A 32-bit index grown beyond this many bytes is made 64-bit by Optimize.
    static constexpr int64_t kMaxSize32 = 0x20000000;

    IndexFile();
    // Copies share the open file and the bucket cache: Close through either
    // closes the file for both, and the last copy to go away closes it.
    IndexFile(const IndexFile& other);
    IndexFile& operator=(const IndexFile& other);
    ~IndexFile();

    // A new, empty index sized for the expected number of entries.
    bool Create(const char* name, int32_t expected);
    bool Open(const char* name);
    // Without write, the file is opened for reading only. An index with a
    // chain that cannot be walked to its end (cut short, a block or a link
    // that no write of this code leaves) is refused, as one that cannot be
    // opened is: searching it would find less without saying so.
    bool Open(const char* name, bool write);
    bool Close();
    bool Flush();
    bool IsOpen() const;
    // Renames the (closed) file on disk and takes the new name; true, keeping
    // the old name, when the rename fails.
    bool Rename(const char* newName);
    // Closes the index and removes its file.
    bool Delete();

    bool AddEntry(uint32_t key, int value);
    // Between these, added entries are gathered and written a bucket at a
    // time: by EndBatch, Flush, Close, a search or Optimize, and whenever
    // many are waiting. The file is the same as with one write per entry;
    // a write that fails is reported there instead of by AddEntry.
    bool BeginBatch();
    bool EndBatch();
    // Entries whose key AND mask equals key AND mask, in the order added.
    // True when the search failed at once (see SearchFailed).
    bool StartSearch(uint32_t key, uint32_t mask);
    int FindNext();
    // Moves the running search to its first remaining entry whose value is n
    // or more; true when the chain ends first or the search fails.
    bool FindSet(int n);
    // Whether the running search ended because an entry or a block could not
    // be read (or, at its start, added entries could not be written), not
    // at the end of its chain: what it found may then not be everything.
    bool SearchFailed() const;

    bool Optimize();

    CHESSDB_EXPORTED const char* Name() const { return name; }
    CHESSDB_EXPORTED uint32_t Flags() const { return flags; }
    CHESSDB_EXPORTED int32_t Buckets() const { return buckets; }

private:
    bool Wide() const { return (flags & kWide) != 0; }
    int LocSize() const { return Wide() ? 8 : 4; }
    bool StoreName(const char* newName);
    void Release();
    void ResetCache();
    bool EnterBlock();
    bool NextBlock();
    bool ReadEntry(uint32_t& key, uint32_t& value);
    using Entry = std::pair<uint32_t, int>;
    // Adds n entries that all fall into one bucket.
    bool AddRun(const Entry* entries, int n);
    bool WritePending();

    char name[File::kMaxPathLength + 1];
    std::shared_ptr<File> file;
    uint32_t flags;
    int32_t buckets;
    uint32_t searchKey;
    uint32_t searchMask;
    FileLoc current;  // block of the running search; null when exhausted
    int32_t capacity;
    int32_t position;  // 1-based slot of the next entry to read
    int32_t count;
    bool searchFailed;
    // Per bucket, the last block AddEntry reached, so that appending to a
    // long chain does not walk it again.
    std::shared_ptr<std::vector<FileLoc>> bucketCache;
    // Entries waiting while a batch is on (shared by copies); none otherwise.
    std::shared_ptr<std::vector<Entry>> pending;
};
