// The positions file of the database-style book (".bpf") with its index
// (".bpi"): a header of version (one signed byte at 0) and record count
// (4 bytes at 2), then 40-byte BookPosition records, record n (from 1) at
// 20 + (n - 1) * 40. The index maps the low 32 bits of a record's key to its
// number. Records are only appended or overwritten in place.
//
// Operations return false on success and true on failure; every failure is
// reported on standard error.
#pragma once

#include <cstdint>
#include <string>

#include "books/BookPosition.h"
#include "chessdb/File64.h"
#include "chessdb/IndexFile.h"

class BookPositionFile {
public:
    static constexpr int kVersion = 3;
    static constexpr int32_t kExpectedEntries = 20000000;
    // Index values are 24 bits wide: no record beyond this number can be
    // found again, so none is appended.
    static constexpr int32_t kMaxRecords = 0xFFFFFF;

    BookPositionFile();
    virtual ~BookPositionFile();
    BookPositionFile(const BookPositionFile&) = delete;
    BookPositionFile& operator=(const BookPositionFile&) = delete;

    // A new, empty pair under the name; an existing file that holds records
    // is never replaced, one that holds none is made anew.
    bool Create(const char* name);
    // Opens the pair, bringing an older positions file up to date; refuses a
    // file shorter than its count or an index that does not list its records.
    bool Open(const char* name);
    bool Close();
    bool Flush();
    bool IsOpen() const { return file.IsOpen(); }

    bool StartSearch(uint64_t key);
    // The next record of the searched key, or null at the end or on an
    // error. One buffer serves every call.
    BookPosition* FindNext();
    // False when a record of this key and move exists; the file then stands
    // at it. Starts a search of its own.
    bool Find(uint64_t key, const Move& move);
    bool Write(const BookPosition& record);
    // added tells whether the record was appended rather than overwritten.
    bool Save(const BookPosition& record, bool& added);

    static int64_t RecordOffset(int32_t n) { return 20 + int64_t{n - 1} * BookPosition::kRecordSize; }
    // 999 when it cannot be read.
    int ReadVersion();
    // -1 when it cannot be read.
    int32_t ReadCount();
    bool WriteVersion();
    bool WriteCount();
    // True (and no name) when the name with its ending does not fit.
    bool SetFileName(const char* name);
    bool SetIndexName(const char* name);

    const char* FileName() const { return fileName.c_str(); }
    const char* IndexName() const { return indexName.c_str(); }
    int32_t Count() const { return count; }
    int Version() const { return version; }

protected:
    struct Kind {
        const char* className;
        const char* fileExtension;
        const char* indexExtension;
        int version;
        bool convertsVersion2;
        bool quietWhenMissing;
    };
    explicit BookPositionFile(const Kind& kind);

private:
    static bool NameWithExtension(const char* name, const char* extension, std::string& out);
    void Complain(const char* text, const char* name = nullptr) const;
    bool Convert();
    // Whether the index finds the first and the last record under their own
    // numbers, and the file is long enough for its count. Last records the
    // index misses are listed again (reported).
    bool Consistent();
    // Whether the index lists record n under its key; true when the record
    // cannot be read (reported).
    bool Listed(int32_t n, bool& listed);
    // An existing file with no record in it: shorter than its header, or
    // this kind's version with a count of 0.
    bool HoldsNoRecord(File64& f) const;
    bool ReadRecord(int32_t n, BookPosition& record);
    // ReadRecord with a number checked against the count and each failure
    // reported.
    bool LoadRecord(int32_t n, BookPosition& record);
    // 0 found (the file stands at it), 1 not there, 2 not there but the
    // index already lists the next record under this key, -1 the search
    // failed.
    int Locate(uint64_t key, const Move& move);
    // Write with the record's place already found by Locate.
    bool WriteLocated(const BookPosition& record, int where);

    Kind kind;
    std::string fileName;
    std::string indexName;
    int32_t count;
    uint64_t searchKey;
    int version;
    File64 file;
    IndexFile index;
    BookPosition buffer;
};

// The next record of the running search that is a move record (the position
// record is stepped over), or null.
BookPosition* next_book_move(BookPositionFile& file);
