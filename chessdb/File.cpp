/*
 * Defines the parts of File that every kind of file shares: keeping the name, closing before
 * deleting or renaming under it, and turning numbers into little-endian bytes that pass through
 * the kind's own Put and Get. A kind supplies Seek, LocationSize, Put and Get, and everything here
 * is built on those four. As a result, a seek by stored locations scales by whatever location size
 * the kind reports.
 */
#include "chessdb/File.h"

#include <cstring>

#include "chessdb/LittleEndian.h"
#include "chessdb/OsFile.h"

File::File() { name[0] = '\0'; }

File::File(const File& other) { std::memcpy(name, other.name, sizeof name); }

File& File::operator=(const File& other) {
    if (this != &other)
        std::memcpy(name, other.name, sizeof name);
    return *this;
}

File::~File() { name[0] = '\0'; }

// The name is cleared first, so a refused name leaves the object with no name rather than the
// previous one; a length of exactly kMaxPathLength still fits, with its terminator, in the
// kMaxPathLength + 1 bytes.
bool File::StoreName(const char* newName) {
    name[0] = '\0';
    if (!newName)
        return true;
    std::size_t len = std::strlen(newName);
    if (len > static_cast<std::size_t>(kMaxPathLength))
        return true;
    std::memcpy(name, newName, len + 1);
    return false;
}

bool File::Delete() {
    // A failed close stops here, before the file on disk is touched.
    if (Close())
        return true;
    if (!name[0])
        return true;
    return osDelete(name);
}

bool File::Rename(const char* newName) {
    if (Close())
        return true;
    if (!name[0] || !newName)
        return true;
    return osRename(name, newName);
}

bool File::PutNumber(uint64_t v, int n) {
    unsigned char b[8];
    toLittleEndian(v, b, n);
    return Put(b, n);
}

bool File::GetNumber(uint64_t& v, int n) {
    unsigned char b[8];
    if (Get(b, n))
        return true;
    v = fromLittleEndian(b, n);
    return false;
}

bool File::SeekEnd(int n) { return Seek(n, SEEK_END); }

bool File::SeekCur(int n) { return Seek(n, SEEK_CUR); }

// For example, SeekEndPtr(-2) on a File64 lands 16 bytes before the end; widening to int64_t first
// keeps the product from overflowing int.
bool File::SeekEndPtr(int n) { return Seek(int64_t{n} * LocationSize(), SEEK_END); }

bool File::SeekCurPtr(int n) { return Seek(int64_t{n} * LocationSize(), SEEK_CUR); }

bool File::Write8(int v) { return PutNumber(static_cast<uint32_t>(v), 1); }

bool File::Write16(int v) { return PutNumber(static_cast<uint32_t>(v), 2); }

bool File::Write24(int v) { return PutNumber(static_cast<uint32_t>(v), 3); }

bool File::Write32(int v) { return PutNumber(static_cast<uint32_t>(v), 4); }

bool File::Write64(uint64_t v) { return PutNumber(v, 8); }

bool File::Read64(uint64_t& v) { return GetNumber(v, 8); }

bool File::Read16(int& v) {
    uint64_t u;
    if (GetNumber(u, 2))
        return true;
    // The cast sign-extends: bytes FF FF give -1, not 65535.
    v = static_cast<int16_t>(u);
    return false;
}

bool File::Read32(int& v) {
    uint64_t u;
    if (GetNumber(u, 4))
        return true;
    // The four bytes are reinterpreted as signed, so a stored value above INT32_MAX comes back
    // negative.
    v = static_cast<int32_t>(static_cast<uint32_t>(u));
    return false;
}
