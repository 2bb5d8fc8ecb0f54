/*
 * Sets up the library once at start: position tables, English messages and a time-seeded rand.
 * getPath cuts a path down to its directory, and print64 prints a 64-bit value as hex.
 */
#include "chessdb/Library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "chessdb/Messages.h"
#include "chessdb/Position.h"

void init_database_library() {
    InitializePosition();
    mess.Initialize("english");
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

// Returns a static buffer that the next call overwrites; input past 255 characters is cut.
// "books/main.txt" gives "books/", and "main.txt" gives "".
const char* getPath(const char* path) {
    static char buffer[256];
    buffer[0] = '\0';
    if (!path)
        return buffer;
    std::strncpy(buffer, path, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    // Books name their files relative to the description file's directory;
    // on this system that directory is written with "/", elsewhere with "\".
    char* cut = nullptr;
    for (char* p = buffer; *p; p++)
        if (*p == '\\' || *p == '/')
            cut = p + 1;
    if (cut)
        *cut = '\0';
    else
        buffer[0] = '\0';
    return buffer;
}

void print64(uint64_t value) {
    static const char hex[] = "0123456789ABCDEF";
    char out[18];
    // The lowest byte comes first, high digit before low, so 0x0102 prints "0201000000000000".
    for (int i = 0; i < 8; i++) {
        unsigned byte = static_cast<unsigned>(value >> (8 * i)) & 0xFF;
        out[2 * i] = hex[byte >> 4];
        out[2 * i + 1] = hex[byte & 15];
    }
    out[16] = '\n';
    out[17] = '\0';
    std::fputs(out, stdout);
}
