#include "chessdb/IndexFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "chessdb/File32.h"
#include "chessdb/File64.h"
#include "chessdb/Messages.h"
#include "chessdb/OsFile.h"
#include "chessdb/OwnedTemporary.h"

namespace {

constexpr int kEntrySize = 7;
// Entries a batch gathers before it writes them anyway (8 bytes each).
constexpr std::size_t kBatchEntries = 1 << 18;
constexpr uint32_t kValueMask = 0xFFFFFF;

// Spare slots of an optimised block: enough that entries added afterwards
// seldom need a block of their own. Single precision on every build, so that
// the 32-bit x87 program writes the same capacities.
int32_t optimisedCapacity(int32_t n) {
    volatile float f = static_cast<float>(n);
    volatile float root = std::sqrt(static_cast<float>(f));
    return n + static_cast<int32_t>(root) + 20;
}

// The capacity and the used count at the head of a block; true when they
// cannot be read or are no block this code wrote.
bool readBlockHead(File& f, const FileLoc& block, int& cap, int& used) {
    return f.SeekSet(block) || f.Read32(cap) || f.Read32(used) || cap < 1 || used < 0 || used > cap;
}

// Whether a chain of the index cannot be walked to its end: a block that
// begins inside the header or not after the one linking to it, a head that
// is no block, or a block (entries and link) that runs past the end of the
// file. Every block this code writes lies whole within the file before a
// link reaches it, so such a chain is damage, and a search along it would
// end early without a word.
bool chainsBroken(File& f, int32_t buckets, int w, int64_t size) {
    const int64_t tableEnd = 8 + int64_t{buckets} * w;
    for (int32_t b = 0; b < buckets; b++) {
        FileLoc block;
        if (f.SeekSet(locationAt(8 + int64_t{b} * w)) || f.ReadLoc(block))
            return true;
        for (int64_t previous = tableEnd - 1; block.IsInitialized();) {
            const int64_t at = block.Value();
            int cap, used;
            if (at <= previous || readBlockHead(f, block, cap, used))
                return true;
            const int64_t link = at + 8 + int64_t{cap} * kEntrySize;
            if (link + w > size || f.SeekSet(locationAt(link)) || f.ReadLoc(block))
                return true;
            previous = at;
        }
    }
    return false;
}

void progress(int b, int n, const char* end) {
    const char* text = mess.Str(23);
    std::printf("%d/%d %s%s", b, n, text ? text : "", end);
    std::fflush(stdout);
}

}  // namespace

IndexFile::IndexFile()
    : flags(kVersion), buckets(0), searchKey(0), searchMask(0), capacity(0), position(0), count(0),
      searchFailed(false) {
    std::strcpy(name, "null.fxi");
}

IndexFile::IndexFile(const IndexFile& other)
    : file(other.file), flags(other.flags), buckets(other.buckets), searchKey(other.searchKey),
      searchMask(other.searchMask), current(other.current), capacity(other.capacity),
      position(other.position), count(other.count), searchFailed(other.searchFailed),
      bucketCache(other.bucketCache), pending(other.pending) {
    std::memcpy(name, other.name, sizeof name);
}

IndexFile& IndexFile::operator=(const IndexFile& other) {
    if (this != &other) {
        Release();
        std::memcpy(name, other.name, sizeof name);
        file = other.file;
        flags = other.flags;
        buckets = other.buckets;
        searchKey = other.searchKey;
        searchMask = other.searchMask;
        current = other.current;
        capacity = other.capacity;
        position = other.position;
        count = other.count;
        searchFailed = other.searchFailed;
        bucketCache = other.bucketCache;
        pending = other.pending;
    }
    return *this;
}

IndexFile::~IndexFile() { Release(); }

void IndexFile::Release() {
    if (file && file.use_count() == 1)
        Close();
    file.reset();
    bucketCache.reset();
}

bool IndexFile::StoreName(const char* newName) {
    if (!newName)
        return false;  // a missing name keeps the current one
    std::size_t len = std::strlen(newName);
    if (len > static_cast<std::size_t>(File::kMaxPathLength))
        return true;
    std::memcpy(name, newName, len + 1);
    return false;
}

void IndexFile::ResetCache() {
    bucketCache = std::make_shared<std::vector<FileLoc>>(static_cast<std::size_t>(buckets));
}

bool IndexFile::Close() {
    const bool unwritten = WritePending();
    pending.reset();
    if (unwritten) {
        if (file)
            file->Close();
        file.reset();
        bucketCache.reset();
        return true;
    }
    if (file) {
        if (file->Close())
            return true;
        file.reset();
    }
    bucketCache.reset();
    return false;
}

bool IndexFile::Flush() {
    const bool unwritten = WritePending();
    return !file || file->Flush() || unwritten;
}

bool IndexFile::BeginBatch() {
    if (!IsOpen())
        return true;
    if (!pending)
        pending = std::make_shared<std::vector<Entry>>();
    return false;
}

bool IndexFile::EndBatch() {
    const bool failed = WritePending();
    pending.reset();
    return failed;
}

// Entries of one bucket go out together: one walk to the chain's last block
// and one write of its count for many entries instead of one each.
bool IndexFile::WritePending() {
    if (!pending || pending->empty())
        return false;
    std::vector<Entry> entries;
    entries.swap(*pending);
    if (!IsOpen() || buckets < 1)
        return true;
    const uint32_t mask = static_cast<uint32_t>(buckets - 1);
    std::stable_sort(entries.begin(), entries.end(),
                     [mask](const Entry& a, const Entry& b) { return (a.first & mask) < (b.first & mask); });
    bool failed = false;
    for (std::size_t i = 0, j; i < entries.size(); i = j) {
        for (j = i + 1; j < entries.size() && (entries[j].first & mask) == (entries[i].first & mask); j++) {
        }
        failed = AddRun(&entries[i], static_cast<int>(j - i)) || failed;
    }
    return failed;
}

bool IndexFile::IsOpen() const { return file && file->IsOpen(); }

bool IndexFile::Rename(const char* newName) {
    if (!newName || std::strlen(newName) > static_cast<std::size_t>(File::kMaxPathLength))
        return true;
    if (osRename(name, newName))
        return true;
    StoreName(newName);
    return false;
}

bool IndexFile::Delete() {
    Close();
    osDelete(name);
    return false;
}

bool IndexFile::Create(const char* newName, int32_t expected) {
    Release();
    int32_t m = expected / kAppendedCapacity;
    if (m > kMaxBuckets)
        m = kMaxBuckets;
    buckets = 1;
    while (buckets < m)
        buckets *= 2;
    if (StoreName(newName))
        return true;
    if (expected <= kMaxExpected32) {
        file = std::make_shared<File32>();
        flags = kVersion;
    } else {
        file = std::make_shared<File64>();
        flags = kVersion | kWide;
    }
    // A file that cannot be opened may be someone else's (held under a lock),
    // so only a file this call made is removed again.
    if (file->Open(name, File::kWrite | File::kReadWrite | File::kBinary)) {
        Close();
        return true;
    }
    bool failed = file->Write32(static_cast<int>(flags)) || file->Write32(buckets);
    for (int b = 0; b < buckets && !failed; b++)
        failed = file->WriteLoc();
    // The header must be on disk in full before anyone relies on the index.
    if (!failed)
        failed = file->Flush();
    if (failed) {
        Delete();
        return true;
    }
    ResetCache();
    return false;
}

bool IndexFile::Open(const char* newName) { return Open(newName, true); }

bool IndexFile::Open(const char* newName, bool write) {
    Release();
    const int mode = write ? (File::kReadWrite | File::kBinary) : File::kBinary;
    if (StoreName(newName))
        return true;
    auto fail = [this] {
        Close();
        return true;
    };
    file = std::make_shared<File32>();
    int v;
    if (file->Open(name, mode) || file->Read32(v))
        return fail();
    flags = static_cast<uint32_t>(v);
    uint32_t version = flags & 0xFFF;
    if (version == 0) {
        std::fputs("Indexfile belongs to older version and cannot be used\n", stdout);
        return fail();
    }
    if (version != kVersion)
        return fail();
    if (Wide()) {
        file->Close();
        file = std::make_shared<File64>();
        if (file->Open(name, mode) || file->Read32(v))
            return fail();
        flags = static_cast<uint32_t>(v);
    }
    // A bucket count that is no power of two up to the maximum cannot come
    // from this code; trusting it would read outside the bucket table.
    if (file->Read32(v) || v < 1 || v > kMaxBuckets || (v & (v - 1)) != 0)
        return fail();
    buckets = v;
    FileLoc end;
    if (file->SeekEnd(0) || file->Location(end) || end.Value() < 8 + int64_t{buckets} * LocSize() ||
        chainsBroken(*file, buckets, LocSize(), end.Value()))
        return fail();
    ResetCache();
    return false;
}

bool IndexFile::AddEntry(uint32_t key, int value) {
    if (!IsOpen() || buckets < 1)
        return true;
    if (pending) {
        pending->emplace_back(key, value);
        return pending->size() >= kBatchEntries && WritePending();
    }
    const Entry entry(key, value);
    return AddRun(&entry, 1);
}

bool IndexFile::AddRun(const Entry* entries, int n) {
    if (!bucketCache || bucketCache->size() != static_cast<std::size_t>(buckets))
        ResetCache();
    const uint32_t b = entries[0].first & static_cast<uint32_t>(buckets - 1);
    FileLoc& cached = (*bucketCache)[b];
    const int w = LocSize();

    FileLoc block;
    int64_t link = 8 + int64_t{b} * w;  // where the last stored location came from
    if (cached.IsInitialized()) {
        block = cached;
    } else if (file->SeekSet(locationAt(link)) || file->ReadLoc(block)) {
        return true;
    }

    while (n > 0) {
        int cap = 0, used = 0;
        for (;;) {
            if (!block.IsInitialized()) {
                // The chain is full: append a block and link it from the stored
                // location read last. The block goes out before the link, so an
                // interrupted append leaves an unreachable block, never a link
                // to nothing.
                FileLoc fresh;
                if (file->SeekEnd(0) || file->Location(fresh) || file->Write32(kAppendedCapacity) ||
                    file->Write32(0) || file->SeekCur(kAppendedCapacity * kEntrySize) || file->WriteLoc() ||
                    file->SeekSet(locationAt(link)) || file->WriteLoc(fresh))
                    return true;
                block = fresh;
                cached = fresh;
            }
            if (readBlockHead(*file, block, cap, used))
                return true;
            if (used < cap)
                break;
            link = block.Value() + 8 + int64_t{cap} * kEntrySize;
            FileLoc next;
            if (file->SeekSet(locationAt(link)) || file->ReadLoc(next))
                return true;
            // Blocks are appended, so a chain only ever runs towards the end of
            // the file; anything else is damage and would loop.
            if (next.IsInitialized() && next.Value() <= block.Value())
                return true;
            block = next;
            cached = next;
        }
        // Entries first, count second: an interrupted add leaves the old count.
        const int64_t base = block.Value();
        const int k = n < cap - used ? n : cap - used;
        if (file->SeekSet(locationAt(base + 8 + int64_t{used} * kEntrySize)))
            return true;
        for (int i = 0; i < k; i++)
            if (file->Write32(static_cast<int>(entries[i].first)) || file->Write24(entries[i].second))
                return true;
        if (file->SeekSet(locationAt(base + 4)) || file->Write32(used + k))
            return true;
        entries += k;
        n -= k;
    }
    return false;
}

// A block that cannot be entered ends the search as failed.
bool IndexFile::EnterBlock() {
    if (readBlockHead(*file, current, capacity, count)) {
        current = FileLoc();
        searchFailed = true;
        return true;
    }
    position = 1;
    return false;
}

bool IndexFile::StartSearch(uint32_t key, uint32_t mask) {
    // A search sees every entry added before it; one that cannot is failed
    // from the start.
    searchFailed = WritePending();
    searchKey = key;
    searchMask = mask;
    current = FileLoc();
    capacity = position = count = 0;
    if (!IsOpen() || buckets < 1)
        return searchFailed;
    const uint32_t b = key & static_cast<uint32_t>(buckets - 1);
    if (file->SeekSet(locationAt(8 + int64_t{b} * LocSize())) || file->ReadLoc(current)) {
        current = FileLoc();
        searchFailed = true;
    } else if (current.IsInitialized()) {
        EnterBlock();
    }
    return searchFailed;
}

bool IndexFile::SearchFailed() const { return searchFailed; }

// The link after the current block's last slot, read where the walk stands:
// false with a null current block at the end of the chain, true (the search
// failed) when the link cannot be read or points backwards, which only
// damage does, or the block it reaches cannot be entered.
bool IndexFile::NextBlock() {
    FileLoc next;
    if (file->ReadLoc(next) || (next.IsInitialized() && next.Value() <= current.Value())) {
        current = FileLoc();
        searchFailed = true;
        return true;
    }
    current = next;
    return current.IsInitialized() && EnterBlock();
}

// Reads the entry at the file position; the value comes back as the 24 bits
// that were stored, whatever the width of the index.
bool IndexFile::ReadEntry(uint32_t& key, uint32_t& value) {
    int k, v;
    if (file->Read32(k) || file->Read24(v)) {
        current = FileLoc();
        searchFailed = true;
        return true;
    }
    key = static_cast<uint32_t>(k);
    value = static_cast<uint32_t>(v) & kValueMask;
    return false;
}

int IndexFile::FindNext() {
    if (!IsOpen())
        return 0;
    while (current.IsInitialized()) {
        while (position <= capacity) {
            if (position > count)
                return 0;
            uint32_t key, value;
            if (ReadEntry(key, value))
                return 0;
            position++;
            if ((key & searchMask) == (searchKey & searchMask))
                return static_cast<int>(value);
        }
        if (NextBlock())
            return 0;
    }
    return 0;
}

bool IndexFile::FindSet(int n) {
    if (!IsOpen())
        return true;
    const uint32_t target = static_cast<uint32_t>(n < 0 ? 0 : n);
    while (current.IsInitialized()) {
        while (position <= capacity) {
            if (position > count)
                return true;
            uint32_t key, value;
            if (ReadEntry(key, value))
                return true;
            if (value >= target) {
                if (!file->SeekCur(-kEntrySize))
                    return false;
                current = FileLoc();
                searchFailed = true;
                return true;
            }
            position++;
        }
        if (NextBlock())
            return true;
    }
    return true;
}

bool IndexFile::Optimize() {
    if (!IsOpen())
        return false;
    if (WritePending())
        return true;
    bucketCache.reset();
    auto keepUsable = [this] {
        ResetCache();
        return true;
    };

    FileLoc end;
    if (file->SeekEnd(0) || file->Location(end))
        return keepUsable();
    const int64_t size = end.Value();
    const bool wasWide = Wide();
    const int64_t estimate = size / kEntrySize - int64_t{LocSize()} * buckets;
    const bool wide = wasWide || size > kMaxSize32;
    if (!wasWide && wide)
        std::fputs("Changing index format to 64-bit addressing\n", stdout);
    const uint32_t newFlags = flags | (wide ? kWide : 0);
    int64_t m = estimate / kAppendedCapacity;
    if (m > kMaxBuckets)
        m = kMaxBuckets;
    const int32_t newBuckets = buckets < m ? buckets * 2 : buckets;
    const int oldW = LocSize(), newW = wide ? 8 : 4;

    // The new file is written beside the index, so that the final rename
    // stays within one file system and replaces the old file in one step.
    std::string tempName = name;
    std::size_t slash = tempName.rfind('/');
    tempName.erase(slash == std::string::npos ? 0 : slash + 1);
    OwnedTemporary owner(tempName + "__TMPREI_");
    if (!owner.Made())
        return keepUsable();
    tempName = owner.Stem() + ".fxi";

    std::unique_ptr<File> temp;
    if (wide)
        temp = std::make_unique<File64>();
    else
        temp = std::make_unique<File32>();
    if (temp->Open(tempName.c_str(), File::kWrite | File::kReadWrite | File::kBinary))
        return keepUsable();
    auto abandon = [&] {
        temp->Close();
        osDelete(tempName.c_str());
        return keepUsable();
    };
    bool failed = temp->Write32(static_cast<int>(newFlags)) || temp->Write32(newBuckets);
    for (int b = 0; b < newBuckets && !failed; b++)
        failed = temp->WriteLoc();
    if (failed)
        return abandon();

    std::vector<std::pair<uint32_t, uint32_t>> entries;
    for (int b = 0; b < newBuckets; b++) {
        progress(b, newBuckets, "\r");
        const int old = b & (buckets - 1);
        FileLoc block;
        if (file->SeekSet(locationAt(8 + int64_t{old} * oldW)) || file->ReadLoc(block))
            return abandon();
        if (!block.IsInitialized())
            continue;
        entries.clear();
        while (block.IsInitialized()) {
            int cap, used;
            if (readBlockHead(*file, block, cap, used))
                return abandon();
            for (int i = 0; i < used; i++) {
                int k, v;
                if (file->Read32(k) || file->Read24(v))
                    return abandon();
                uint32_t key = static_cast<uint32_t>(k), value = static_cast<uint32_t>(v) & kValueMask;
                if ((key & static_cast<uint32_t>(newBuckets - 1)) == static_cast<uint32_t>(b) &&
                    !(key == 0 && value == 0))
                    entries.emplace_back(key, value);
            }
            FileLoc next;
            if (file->SeekSet(locationAt(block.Value() + 8 + int64_t{cap} * kEntrySize)) || file->ReadLoc(next))
                return abandon();
            if (next.IsInitialized() && next.Value() <= block.Value())
                return abandon();
            block = next;
        }
        const int32_t n = static_cast<int32_t>(entries.size());
        const int32_t cap = optimisedCapacity(n);
        FileLoc fresh;
        failed = temp->SeekEnd(0) || temp->Location(fresh) || temp->Write32(cap) || temp->Write32(n);
        for (const auto& [key, value] : entries) {
            if (failed)
                break;
            failed = temp->Write32(static_cast<int>(key)) || temp->Write24(static_cast<int>(value));
        }
        for (int32_t i = n; i < cap && !failed; i++)
            failed = temp->Write32(0) || temp->Write24(0);
        if (failed || temp->WriteLoc() || temp->SeekSet(locationAt(8 + int64_t{b} * newW)) ||
            temp->WriteLoc(fresh))
            return abandon();
    }
    progress(newBuckets, newBuckets, "\n");

    if (temp->Flush())
        return abandon();
    // The new index is on the disk before its name replaces the old one: a
    // power cut must not leave the name on a file whose contents never got
    // there.
    if (temp->Close() || osSyncFile(tempName.c_str())) {
        osDelete(tempName.c_str());
        return keepUsable();
    }
    std::string target = name;
    if (Close()) {
        osDelete(tempName.c_str());
        Open(target.c_str());
        return true;
    }
    // rename replaces the old file in one step: whatever happens, the name
    // holds either the old index or the complete new one. The folder is made
    // durable after it, so that a rename reported done survives a power cut.
    if (osRename(tempName.c_str(), target.c_str())) {
        osDelete(tempName.c_str());
        Open(target.c_str());
        return true;
    }
    const bool unsynced = osSyncFolder(target.c_str());
    return Open(target.c_str()) || unsynced;
}
