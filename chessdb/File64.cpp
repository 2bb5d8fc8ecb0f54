/*
 * Implements File on an operating-system descriptor (through OsFile.h) held in a shared Handle, so
 * copies share one descriptor and its open flag. Writes go straight to the descriptor without a
 * user-space buffer, and Flush syncs the file to disk. Locations are eight bytes, split into a low
 * and a high 32-bit half in a FileLoc. Reading 8- and 24-bit numbers sign-extends them.
 */
#include "chessdb/File64.h"

#include <cstdio>
#include <cstring>

#include "chessdb/LittleEndian.h"
#include "chessdb/OsFile.h"

struct File64::Handle {
    int fd = -1;
    bool open = false;
};

File64::File64() = default;

File64::File64(const File64& other) : File(other), handle(other.handle) {}

File64& File64::operator=(const File64& other) {
    if (this != &other) {
        Release();
        File::operator=(other);
        handle = other.handle;
    }
    return *this;
}

File64::~File64() { Release(); }

void File64::Release() {
    // As in File32, only the last holder of the handle closes it.
    if (handle && handle.use_count() == 1)
        Close();
    handle.reset();
}

bool File64::OpenHandle(const char* newName, int access, bool create, bool exclusive) {
    Release();
    if (StoreName(newName))
        return true;
    int fd = osOpen(name, static_cast<OsAccess>(access), create, create, exclusive);
    if (fd < 0)
        return true;
    handle = std::make_shared<Handle>();
    handle->fd = fd;
    handle->open = true;
    return false;
}

bool File64::Open(const char* newName, int mode) {
    // kReadWrite takes precedence over kWrite; whenever kWrite is set, Open passes true for both
    // create and exclusive, as Create does.
    OsAccess access = (mode & kReadWrite) ? OsAccess::ReadWrite
                      : (mode & kWrite)   ? OsAccess::Write
                                          : OsAccess::Read;
    bool write = (mode & kWrite) != 0;
    return OpenHandle(newName, static_cast<int>(access), write, write);
}

bool File64::Create(const char* newName, int mode) {
    // Without kReadWrite, kWrite or kAppend the access is None; kAppend only adds a seek to the
    // end after opening, and if that seek fails the file is closed again.
    OsAccess access = (mode & kReadWrite)           ? OsAccess::ReadWrite
                      : (mode & (kWrite | kAppend)) ? OsAccess::Write
                                                    : OsAccess::None;
    if (OpenHandle(newName, static_cast<int>(access), true, true))
        return true;
    if ((mode & kAppend) && SeekEnd(0)) {
        Close();
        return true;
    }
    return false;
}

bool File64::Close() {
    if (!IsOpen())
        return false;
    // open is cleared before osClose, so a failing close still marks the handle closed and a later
    // Close returns false without touching the descriptor.
    handle->open = false;
    bool failed = osClose(handle->fd);
    handle->fd = -1;
    return failed;
}

// write() already hands every byte to the kernel, so a flush here means making
// it durable: what a caller flushes survives a crash of the machine too.
bool File64::Flush() {
    // A closed file counts as flushed here, where File32 reports failure.
    if (!IsOpen())
        return false;
    return osSync(handle->fd);
}

bool File64::IsOpen() const { return handle && handle->open; }

bool File64::Seek(int64_t offset, int whence) {
    if (!IsOpen())
        return true;
    int64_t pos;
    // osSeek also yields the new position, which a plain seek does not use.
    return osSeek(handle->fd, offset, whence, pos);
}

bool File64::SeekSet(FileLoc loc) {
    // A location in 32-bit form counts as low = its position, high = 0.
    int64_t pos = loc.Is64() ? loc.Value() : static_cast<int64_t>(static_cast<uint32_t>(loc.Position32()));
    return Seek(pos, SEEK_SET);
}

bool File64::Location(FileLoc& loc) {
    int64_t pos;
    if (!IsOpen() || osSeek(handle->fd, 0, SEEK_CUR, pos)) {
        loc.Loc64(0, 0);
        return true;
    }
    // For example, position 0x100000010 becomes low 16 and high 1.
    loc.Loc64(static_cast<uint32_t>(pos), static_cast<int32_t>(static_cast<uint64_t>(pos) >> 32));
    return false;
}

bool File64::ReadLoc(FileLoc& loc) {
    uint64_t v;
    if (GetNumber(v, 8)) {
        loc.Loc64(0, 0);
        return true;
    }
    // The high half is reinterpreted as signed before it is stored in the location.
    loc.Loc64(static_cast<uint32_t>(v), static_cast<int32_t>(static_cast<uint32_t>(v >> 32)));
    return false;
}

bool File64::WriteLoc() { return Write64(0); }

bool File64::WriteLoc(const FileLoc& loc) {
    uint64_t v = 0;
    if (loc.IsInitialized())
        v = loc.Is64() ? static_cast<uint64_t>(loc.Value()) : static_cast<uint32_t>(loc.Position32());
    return Write64(v);
}

// A number goes out in one write call: the bytes in the file are the same as
// one call per byte, without the cost of a system call for each.
bool File64::Put(const unsigned char* bytes, int n) {
    if (!IsOpen())
        return true;
    return osWrite(handle->fd, bytes, static_cast<std::size_t>(n));
}

bool File64::Get(unsigned char* bytes, int n) {
    if (!IsOpen())
        return true;
    // Fewer bytes than asked, as at the end of the file, count as failure.
    return osRead(handle->fd, bytes, static_cast<std::size_t>(n)) != n;
}

bool File64::Read8(int& v) {
    unsigned char b[1];
    if (Get(b, 1))
        return true;
    // Signed here: byte FF gives -1.
    v = static_cast<int8_t>(b[0]);
    return false;
}

bool File64::Read24(int& v) {
    unsigned char b[3];
    if (Get(b, 3))
        return true;
    uint32_t u = static_cast<uint32_t>(fromLittleEndian(b, 3));
    // Shifting the 24 bits to the top and back copies bit 23 downward: bytes FF FF FF give -1, and
    // bytes 00 00 80 give -8,388,608.
    v = static_cast<int32_t>(u << 8) >> 8;
    return false;
}

bool File64::WriteStr(const char* text) {
    if (!text || !IsOpen())
        return true;
    // The whole text goes out in one write of strlen bytes, with no terminator.
    return osWrite(handle->fd, text, std::strlen(text));
}

bool File64::ReadStr(char* buffer, int max) {
    if (!buffer || !IsOpen())
        return true;
    int n = 0;
    while (n < max) {
        unsigned char c;
        // One byte per read call leaves the descriptor just past the line end, so no byte of the
        // next line is consumed.
        if (osRead(handle->fd, &c, 1) != 1) {
            buffer[n] = '\0';
            return true;
        }
        if (c == 0 || c == '\n')
            break;
        buffer[n++] = static_cast<char>(c);
    }
    buffer[n] = '\0';
    return false;
}
