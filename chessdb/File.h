// A positioned binary file of the library. Numbers are little-endian and go
// through the file byte by byte; a stored location is 4 bytes in a File32 and
// 8 bytes (low half first) in a File64, and 0 stands for "no location", which
// is why every file holding stored locations begins with a header.
//
// Operations return false on success and true on failure; IsOpen answers true
// for yes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "chessdb/Exported.h"
#include "chessdb/FileLoc.h"

class File {
public:
    // Mode bits of Open and Create.
    static constexpr int kBinary = 1;
    static constexpr int kReadWrite = 2;
    static constexpr int kAppend = 4;
    static constexpr int kWrite = 8;

    // Longest name a file object keeps. A longer one is refused rather than
    // cut, so that no operation ever touches a file of a shortened name.
    static constexpr int kMaxPathLength = 255;
    // The older name of the same limit, kept for the callers that use it.
    static constexpr int kMaxName = kMaxPathLength;

    File();
    File(const File& other);
    File& operator=(const File& other);
    virtual ~File();

    virtual bool Open(const char* name, int mode) = 0;
    virtual bool Create(const char* name, int mode) = 0;
    virtual bool Close() = 0;
    virtual bool Flush() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool SeekSet(FileLoc loc) = 0;
    // Every operation of a file is virtual, in this order: the order of the
    // slots that code built against the library expects.
    virtual bool SeekEnd(int n);
    virtual bool SeekCur(int n);
    // Seek by n stored locations.
    virtual bool SeekEndPtr(int n);
    virtual bool SeekCurPtr(int n);
    virtual bool Location(FileLoc& loc) = 0;
    virtual bool ReadLoc(FileLoc& loc) = 0;
    virtual bool WriteLoc() = 0;  // a null stored location
    virtual bool WriteLoc(const FileLoc& loc) = 0;
    virtual bool Write8(int v);
    virtual bool Write16(int v);
    virtual bool Write24(int v);
    virtual bool Write32(int v);
    virtual bool Write64(uint64_t v);
    // The two kinds of file differ in whether 8- and 24-bit numbers come back
    // sign-extended; the stored formats were made with each kind's reading.
    virtual bool Read8(int& v) = 0;
    virtual bool Read16(int& v);  // sign-extended
    virtual bool Read24(int& v) = 0;
    virtual bool Read32(int& v);
    virtual bool Read64(uint64_t& v);
    // The characters of text, without terminator or line end.
    virtual bool WriteStr(const char* text) = 0;
    // Reads up to a line feed or a zero byte (consumed, not stored), storing
    // at most max characters and a terminator: buffer holds max + 1 bytes.
    // The end of the file gives true.
    virtual bool ReadStr(char* buffer, int max) = 0;

    // Closes the file and removes it from the disk under its stored name.
    bool Delete();
    // Closes the file and renames it on disk; the stored name stays the old
    // one.
    bool Rename(const char* newName);

    CHESSDB_EXPORTED const char* Name() const { return name; }

protected:
    // Stores name; true (and an empty name) when it is missing or too long.
    bool StoreName(const char* newName);

    // What the kind of file does itself: moving, and n bytes at the file's
    // place (true when the file is not open or not all of them went through).
    virtual bool Seek(int64_t offset, int whence) = 0;
    // Bytes of a stored location.
    virtual int LocationSize() const = 0;
    virtual bool Put(const unsigned char* bytes, int n) = 0;
    virtual bool Get(unsigned char* bytes, int n) = 0;
    // The low n bytes of a number, little-endian; v is left alone on failure.
    bool PutNumber(uint64_t v, int n);
    bool GetNumber(uint64_t& v, int n);

    char name[kMaxPathLength + 1];
};
