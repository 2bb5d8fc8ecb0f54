#include "chessdb/File.h"

#include <cstring>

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
    if (len > static_cast<std::size_t>(kMaxName))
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
