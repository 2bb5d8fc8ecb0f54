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

bool File::Read16(int& v) {
    uint64_t u;
    if (GetNumber(u, 2))
        return true;
    v = static_cast<int16_t>(u);
    return false;
}

bool File::Read32(int& v) {
    uint64_t u;
    if (GetNumber(u, 4))
        return true;
    v = static_cast<int32_t>(static_cast<uint32_t>(u));
    return false;
}
