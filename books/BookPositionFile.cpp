/*
 * Manages the positions file and its index as one pair. Create and Open derive both names from one
 * base name, and Open checks the version, count and index agreement before converting a version 2
 * file. Locate finds a record's place through the index, and WriteLocated then either overwrites
 * the record there or appends it. On an append it lists and flushes the index entry before raising
 * the count, so an interrupted append can be detected and mended later. Kind lets a derived class
 * change the messages' class name, the extensions, the version and the conversion and reporting
 * behaviour.
 */
#include "books/BookPositionFile.h"

#include <cstdio>

#include "books/book_names.h"

#include "chessdb/File.h"

namespace {

// The same mode serves the created file and the reopened one, so records can be read and written
// in place.
constexpr int kReadWrite = File::kBinary | File::kReadWrite;

// Wraps a byte offset from RecordOffset or the header in the FileLoc the seek calls take.
FileLoc at(int64_t offset)
{
    return FileLoc(static_cast<uint64_t>(offset));
}

} // namespace

// The default kind uses version kVersion, converts version 2 files and reports a missing file.
BookPositionFile::BookPositionFile()
    : BookPositionFile(Kind{"BookPositionFile", ".bpf", ".bpi", kVersion, true, false})
{
}

// The version is the kind's until a file is read; the count is 0 until Create or Open sets it.
BookPositionFile::BookPositionFile(const Kind& k) : kind(k), count(0), searchKey(0), version(k.version)
{
}

BookPositionFile::~BookPositionFile()
{
    Close();
}

void BookPositionFile::Complain(const char* text, const char* name) const
{
    std::fprintf(stderr, "Error (%s): %s%s\n", kind.className, text, name ? name : "");
}

// book_file_name gives an empty string when the name does not fit, and that empty result is the
// failure.
bool BookPositionFile::NameWithExtension(const char* name, const char* extension, std::string& out)
{
    out = book_file_name(name, extension);
    return out.empty();
}

bool BookPositionFile::SetFileName(const char* name)
{
    return NameWithExtension(name, kind.fileExtension, fileName);
}

bool BookPositionFile::SetIndexName(const char* name)
{
    return NameWithExtension(name, kind.indexExtension, indexName);
}

bool BookPositionFile::Create(const char* name)
{
    // Any previously open pair is closed first, so a failure below never leaves an older pair open
    // under the new names.
    Close();
    if (!name || !*name)
        return true;
    if (SetFileName(name) || SetIndexName(name)) {
        Complain("Name too long: ", name);
        return true;
    }
    File64 probe;
    // Opening without kReadWrite only probes whether the file exists; success here means it does.
    if (!probe.Open(fileName.c_str(), File::kBinary)) {
        const bool empty = HoldsNoRecord(probe);
        probe.Close();
        if (!empty) {
            std::fprintf(stderr, "Error (%s): Position file %s already exists\n", kind.className,
                         fileName.c_str());
            return true;
        }
        // A creation cut off before the book named its file leaves it
        // behind with nothing in it; it would block the book for good.
        std::fprintf(stderr, "Error (%s): Position file %s holds no position and is made anew\n", kind.className,
                     fileName.c_str());
        if (std::remove(fileName.c_str()) != 0) {
            Complain("Could not remove the empty Position file ", fileName.c_str());
            return true;
        }
    }
    if (file.Create(fileName.c_str(), kReadWrite)) {
        Complain("Could not create Position file ", fileName.c_str());
        return true;
    }
    count = 0;
    version = kind.version;
    // The header must be on disk before the index is made. If writing it fails, the file is
    // shorter than six bytes; if the index cannot be made, it holds this version with a count of
    // 0. Either way HoldsNoRecord lets a later Create make it anew.
    if (WriteVersion() || WriteCount() || file.Flush()) {
        Complain("Could not write in Position file ", fileName.c_str());
        Close();
        return true;
    }
    // kExpectedEntries sizes the new index for the number of positions a book is expected to
    // reach.
    if (index.Create(indexName.c_str(), kExpectedEntries)) {
        Complain("Could not create Position Indexfile ", indexName.c_str());
        Close();
        return true;
    }
    return false;
}

bool BookPositionFile::Open(const char* name)
{
    Close();
    if (SetFileName(name) || SetIndexName(name)) {
        // quietWhenMissing only silences a bad name and an unopenable positions file; every later
        // failure is reported.
        if (!kind.quietWhenMissing)
            Complain(name && *name ? "Name too long: " : "No file name given", name);
        return true;
    }
    if (file.Open(fileName.c_str(), kReadWrite)) {
        if (!kind.quietWhenMissing)
            Complain("Could not open the positions file");
        return true;
    }
    // Closes both files and returns true. A null text means the failure was already reported, as
    // Consistent does.
    auto fail = [this](const char* text) {
        if (text)
            Complain(text);
        Close();
        return true;
    };
    if (index.Open(indexName.c_str()))
        return fail("Could not open the position index file");
    version = ReadVersion();
    // 999 is ReadVersion's value for a header that cannot be read.
    if (version == 999)
        return fail("Could not read the positions file");
    if (version > kind.version)
        return fail("Book version cannot be read by this version of the program");
    if (kind.convertsVersion2 && version == 1)
        return fail("Book is in an old format and cannot be converted by this version of the program");
    count = ReadCount();
    if (count < 0)
        return fail("Could not read the positions file");
    // Consistent may mend the index before Open goes on, so the conversion below runs against a
    // complete index.
    if (!Consistent())
        return fail(nullptr);
    if (kind.convertsVersion2 && version == 2) {
        std::fputs("Converting the bookposition file to the current format ... ", stderr);
        // A file left half converted must not be used as if it were whole.
        if (Convert())
            return fail("The conversion of the positions file failed");
        std::fputs("done\n", stderr);
    }
    return false;
}

// Returns false when the end cannot be found, so a file whose length is unknown is treated as
// holding records and is not removed.
bool BookPositionFile::HoldsNoRecord(File64& f) const
{
    FileLoc end;
    if (f.SeekEnd(0) || f.Location(end))
        return false;
    // Shorter than the header: the creation never finished writing it.
    if (end.Value() < 6)
        return true;
    int v = 0, n = 0;
    // Any failed seek or read also yields false, keeping the file.
    return !f.SeekSet(at(0)) && !f.Read8(v) && v == kind.version && !f.SeekSet(at(2)) && !f.Read32(n) && n == 0;
}

// The index is keyed on the low 32 bits of the key, so several records can share an entry list;
// every value is walked until n is seen. FindNext returns 0 at the end, and record numbers start
// at 1. A search that cannot be started leaves listed false.
bool BookPositionFile::Listed(int32_t n, bool& listed)
{
    BookPosition record;
    if (ReadRecord(n, record)) {
        Complain("Could not read the positions file");
        return true;
    }
    listed = false;
    if (!index.StartSearch(static_cast<uint32_t>(record.key), 0xFFFFFFFFu))
        for (int value = index.FindNext(); value != 0 && !listed; value = index.FindNext())
            listed = value == n;
    return false;
}

bool BookPositionFile::Consistent()
{
    int64_t size = 0;
    FileLoc end;
    if (file.SeekEnd(0) || file.Location(end))
        size = -1;
    else
        size = end.Value();
    // A size of -1 fails this test for any count above 0. For example, a count of 3 needs at least
    // RecordOffset(4) = 140 bytes.
    if (count > kMaxRecords || (count > 0 && size < RecordOffset(count + 1))) {
        Complain("The positions file is shorter than its record count: ", fileName.c_str());
        return false;
    }
    if (count < 1)
        return true;
    bool listed = false;
    if (Listed(1, listed))
        return false;
    // A process ended between writing a record and listing it leaves the
    // last records unlisted; more than a few are another index.
    constexpr int32_t kMendable = 64;
    // Walks back from the last record until one is listed. For example, with count 100 and records
    // 99 and 100 unlisted, last stops at 98 and the two are listed again. With 65 or more unlisted
    // at the end, listed turns false and the index is refused.
    int32_t last = count;
    while (listed && last > 1) {
        bool lastListed = false;
        if (Listed(last, lastListed))
            return false;
        if (lastListed)
            break;
        listed = count - last < kMendable;
        last--;
    }
    if (!listed) {
        Complain("The index does not match the positions file: ", indexName.c_str());
        return false;
    }
    // Nothing was missing.
    if (last == count)
        return true;
    // The records are whole (the count is written after them): listing them
    // again brings back the book as it was before the interruption.
    for (int32_t n = last + 1; n <= count; n++) {
        BookPosition record;
        if (ReadRecord(n, record) || index.AddEntry(static_cast<uint32_t>(record.key), n)) {
            Complain("Could not list the positions missing from the index: ", indexName.c_str());
            return false;
        }
    }
    if (index.Flush()) {
        Complain("Could not list the positions missing from the index: ", indexName.c_str());
        return false;
    }
    std::fprintf(stderr, "Error (%s): The index missed the last %d positions of the positions file; they were listed again: %s\n",
                 kind.className, static_cast<int>(count - last), indexName.c_str());
    // The file is usable after mending; true here means consistent, and the mending is reported.
    return true;
}

// No count check: Listed and Consistent only pass numbers up to the count.
bool BookPositionFile::ReadRecord(int32_t n, BookPosition& record)
{
    return file.SeekSet(at(RecordOffset(n))) || record.DBRead(file);
}

bool BookPositionFile::LoadRecord(int32_t n, BookPosition& record)
{
    // The count check keeps an index entry left by an interrupted append from reading past the
    // counted records.
    if (n > count || file.SeekSet(at(RecordOffset(n)))) {
        std::fputs("Error: could not move to position in position file\n", stderr);
        return true;
    }
    if (record.DBRead(file)) {
        std::fputs("Error: could not load a book position from the position file\n", stderr);
        return true;
    }
    return false;
}

// The version is written only after every record is rewritten. A failure therefore leaves version
// 2 on disk, and the next Open converts again. Records already rewritten are skipped then, since
// their move is no longer 0.
bool BookPositionFile::Convert()
{
    for (int32_t n = 1; n <= count; n++) {
        BookPosition record;
        if (LoadRecord(n, record))
            return true;
        if (record.move.Packed() != 0)
            continue;
        // In the older format the scan state of a position without moves
        // sat in a record of move 0; a record with counts is a real move
        // (the castling e8c8 packs to 0 as well).
        if (record.refWins || record.refDraws || record.refLosses || record.ownWins || record.ownDraws ||
            record.ownLosses || record.learn)
            continue;
        record.move = Move(BookPosition::kPositionRecord);
        if (file.SeekSet(at(RecordOffset(n)))) {
            std::fputs("Error: could not move to position in position file\n", stderr);
            return true;
        }
        if (record.DBWrite(file)) {
            std::fputs("Error: could not save a book position to the position file\n", stderr);
            return true;
        }
    }
    version = kind.version;
    return WriteVersion() || file.Flush();
}

// Never fails; closing only the open members lets it follow a partial Create or Open.
bool BookPositionFile::Close()
{
    if (index.IsOpen())
        index.Close();
    if (file.IsOpen())
        file.Close();
    return false;
}

bool BookPositionFile::Flush()
{
    // Both are flushed even when the first flush fails.
    bool failed = false;
    if (index.IsOpen())
        failed |= index.Flush();
    if (file.IsOpen())
        failed |= file.Flush();
    return failed;
}

int BookPositionFile::ReadVersion()
{
    int v;
    if (file.SeekSet(at(0)) || file.Read8(v))
        return 999;
    return v;
}

int32_t BookPositionFile::ReadCount()
{
    int v;
    if (file.SeekSet(at(2)) || file.Read32(v))
        return -1;
    return v;
}

bool BookPositionFile::WriteVersion()
{
    return file.SeekSet(at(0)) || file.Write8(version);
}

bool BookPositionFile::WriteCount()
{
    return file.SeekSet(at(2)) || file.Write32(count);
}

// The index narrows on the low 32 bits only; the full key is kept so that FindNext can pass over
// records that share those bits.
bool BookPositionFile::StartSearch(uint64_t key)
{
    if (index.StartSearch(static_cast<uint32_t>(key), 0xFFFFFFFFu)) {
        std::fputs("Error: could not initialize search in indexfile\n", stderr);
        return true;
    }
    searchKey = key;
    return false;
}

BookPosition* BookPositionFile::FindNext()
{
    for (;;) {
        const int n = index.FindNext();
        // Listed by an append that was cut off before it counted the record.
        if (n > count)
            continue;
        // FindNext returns 0 at the end of the index entries, and a failed load also ends the
        // search.
        if (n == 0 || LoadRecord(n, buffer))
            return nullptr;
        if (buffer.key == searchKey)
            return &buffer;
    }
}

// A match leaves the file at that record's offset, so that WriteLocated with where 0 overwrites it
// without seeking again. LoadRecord leaves the file past the record, which is why it seeks again.
int BookPositionFile::Locate(uint64_t key, const Move& move)
{
    if (index.StartSearch(static_cast<uint32_t>(key), 0xFFFFFFFFu)) {
        std::fputs("Error: could not initialize search in indexfile\n", stderr);
        return -1;
    }
    bool nextListed = false;
    for (int n = index.FindNext(); n != 0; n = index.FindNext()) {
        if (n > count) {
            // An append cut off after listing its record: the entry stands
            // for the next record, and needs no second one if it is this key.
            nextListed |= n == count + 1;
            continue;
        }
        BookPosition record;
        if (LoadRecord(n, record))
            return -1;
        if (record.key != key || !(record.move == move))
            continue;
        if (file.SeekSet(at(RecordOffset(n)))) {
            std::fputs("Error: could not reset the position in position file\n", stderr);
            return -1;
        }
        return 0;
    }
    // For example, with count 10 and an index entry 11 under this low key but no matching record,
    // the result is 2.
    return nextListed ? 2 : 1;
}

bool BookPositionFile::Find(uint64_t key, const Move& move)
{
    // Not found, nextListed and a failed search all read as true.
    return Locate(key, move) != 0;
}

bool BookPositionFile::Write(const BookPosition& record)
{
    if (!file.IsOpen() || !record.valid)
        return true;
    return WriteLocated(record, Locate(record.key, record.move));
}

bool BookPositionFile::WriteLocated(const BookPosition& record, int where)
{
    // With where 0 the write relies on the file still standing where Locate left it. Both Write
    // and Save call this directly after Locate.
    if (!file.IsOpen() || !record.valid)
        return true;
    // A search that failed says nothing of whether the record is there:
    // appending could make a second record of the same move.
    if (where < 0)
        return true;
    if (where == 0) {
        if (record.DBWrite(file)) {
            std::fputs("Error: Could not save the position\n", stderr);
            return true;
        }
        return false;
    }
    if (count >= kMaxRecords) {
        std::fputs("Error: the position file holds as many positions as its index can find\n", stderr);
        return true;
    }
    // Appends at the next record's offset, overwriting whatever an interrupted append left there.
    if (file.SeekSet(at(RecordOffset(count + 1)))) {
        std::fputs("Error: could not move to position in position file\n", stderr);
        return true;
    }
    if (record.DBWrite(file)) {
        std::fputs("Error: Could not save the position\n", stderr);
        return true;
    }
    // The entry reaches the file before the count that covers it: a process
    // ended in between leaves an entry beyond the count, which is passed
    // over, never a counted record the index cannot find.
    if ((where == 1 && index.AddEntry(static_cast<uint32_t>(record.key), count + 1)) || index.Flush()) {
        std::fputs("Error: Could add position to the index\n", stderr);
        return true;
    }
    count++;
    if (WriteCount()) {
        std::fputs("Error: Could not update position count in the position file\n", stderr);
        return true;
    }
    return false;
}

bool BookPositionFile::Save(const BookPosition& record, bool& added)
{
    const int where = Locate(record.key, record.move);
    // Both 1 and 2 mean an append; added is reset below if the write fails.
    added = where >= 1;
    if (WriteLocated(record, where)) {
        added = false;
        Complain("Error while writing the position to the book file");
        return true;
    }
    return false;
}

BookPosition* next_book_move(BookPositionFile& file)
{
    BookPosition* r = file.FindNext();
    // Only one position record is stepped over before the next record is returned.
    if (r && r->IsPositionRecord())
        r = file.FindNext();
    return r;
}
