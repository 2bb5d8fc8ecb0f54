/*
 * Implements File on a C stdio stream held in a shared Stream, so copies of a File32 use one FILE
 * and one record of the last direction. Open and Create turn mode bits into fopen's mode text. Put
 * and Get go through Writing and Reading, which insert a zero seek whenever the direction changes,
 * and Seek clears the remembered direction. Locations are four-byte positions limited to 0 through
 * INT32_MAX, and 8- and 24-bit numbers read back unsigned.
 */
#include "chessdb/File32.h"

#include <climits>
#include <cstring>
#include <string>
#include <sys/types.h>

#include "chessdb/LittleEndian.h"

struct File32::Stream {
    std::FILE* f = nullptr;
    // C streams need a seek between a read and a following write (and back);
    // the index code alternates the two, so the stream remembers its last one.
    enum Direction { none, reading, writing } last = none;
};

File32::File32() = default;

File32::File32(const File32& other) : File(other), stream(other.stream) {}

File32& File32::operator=(const File32& other) {
    if (this != &other) {
        Release();
        File::operator=(other);
        stream = other.stream;
    }
    return *this;
}

File32::~File32() { Release(); }

// Only the last holder closes the stream; any other copy just drops its share, so the stream stays
// open for the copies that remain.
void File32::Release() {
    if (stream && stream.use_count() == 1)
        Close();
    stream.reset();
}

bool File32::OpenStream(const char* newName, const char* how) {
    // Releasing first lets go of the old stream even when the new name is refused; after a failed
    // fopen the name stays stored but there is no stream.
    Release();
    if (StoreName(newName))
        return true;
    std::FILE* f = std::fopen(name, how);
    if (!f)
        return true;
    stream = std::make_shared<Stream>();
    stream->f = f;
    return false;
}

namespace {

// The C library's mode text: the first letter, then "+" for reading and
// writing and "b" for binary.
std::string modeText(char first, int mode) {
    std::string how(1, first);
    if (mode & File::kReadWrite)
        how += '+';
    if (mode & File::kBinary)
        how += 'b';
    return how;
}

}  // namespace

bool File32::Open(const char* newName, int mode) {
    // Append wins over write, and neither means read; for example kWrite | kReadWrite | kBinary
    // yields "w+b".
    const char first = (mode & kAppend) ? 'a' : (mode & kWrite) ? 'w' : 'r';
    return OpenStream(newName, modeText(first, mode).c_str());
}

bool File32::Create(const char* newName, int mode) {
    // Create never opens for reading only: without kAppend it uses 'w', which makes the file or
    // empties it.
    return OpenStream(newName, modeText((mode & kAppend) ? 'a' : 'w', mode).c_str());
}

bool File32::Close() {
    if (!IsOpen())
        return false;
    // fclose releases the stream even when flushing its buffer fails, so the
    // stream is forgotten in either case; only the result tells the failure.
    bool failed = std::fclose(stream->f) != 0;
    stream->f = nullptr;
    stream->last = Stream::none;
    return failed;
}

bool File32::Flush() {
    if (!IsOpen())
        return true;
    return std::fflush(stream->f) != 0;
}

bool File32::IsOpen() const { return stream && stream->f; }

std::FILE* File32::Ready(int direction) {
    if (!IsOpen())
        return nullptr;
    // A change of direction needs a seek of zero from the current place; if that seek fails, last
    // is left as it was and no stream is returned, so Put or Get reports failure.
    if (stream->last != Stream::none && stream->last != direction && fseeko(stream->f, 0, SEEK_CUR) != 0)
        return nullptr;
    stream->last = static_cast<Stream::Direction>(direction);
    return stream->f;
}

std::FILE* File32::Reading() { return Ready(Stream::reading); }
std::FILE* File32::Writing() { return Ready(Stream::writing); }

bool File32::Seek(int64_t offset, int whence) {
    if (!IsOpen())
        return true;
    // After an explicit seek either direction may follow without the extra seek.
    stream->last = Stream::none;
    return fseeko(stream->f, static_cast<off_t>(offset), whence) != 0;
}

bool File32::SeekSet(FileLoc loc) {
    int64_t pos = loc.Value();
    // Positions outside 0 to INT32_MAX are refused before reaching fseeko, because no four-byte
    // location could have produced them.
    if (pos < 0 || pos > INT32_MAX)
        return true;
    return Seek(pos, SEEK_SET);
}

bool File32::Location(FileLoc& loc) {
    if (!IsOpen()) {
        loc.Loc32(0);
        return true;
    }
    off_t pos = ftello(stream->f);
    // On failure loc is set to 0, the null location, so a caller that ignores the result still
    // sees no location.
    if (pos < 0 || pos > INT32_MAX) {
        loc.Loc32(0);
        return true;
    }
    loc.Loc32(static_cast<int32_t>(pos));
    return false;
}

bool File32::ReadLoc(FileLoc& loc) {
    int v;
    if (Read32(v)) {
        loc.Loc32(0);
        return true;
    }
    loc.Loc32(v);
    return false;
}

bool File32::WriteLoc() { return Write32(0); }

bool File32::WriteLoc(const FileLoc& loc) {
    // An uninitialized location is written as 0, the null location.
    int64_t pos = loc.IsInitialized() ? loc.Value() : 0;
    // A position that four bytes cannot hold would come back as another one.
    if (pos < 0 || pos > INT32_MAX)
        return true;
    return Write32(static_cast<int>(pos));
}

bool File32::Put(const unsigned char* bytes, int n) {
    std::FILE* f = Writing();
    if (!f)
        return true;
    // Bytes go out one fputc at a time; a failure partway leaves the earlier bytes written.
    for (int i = 0; i < n; i++)
        if (std::fputc(bytes[i], f) == EOF)
            return true;
    return false;
}

bool File32::Get(unsigned char* bytes, int n) {
    std::FILE* f = Reading();
    if (!f)
        return true;
    // A short read, including one that hits the end of the file, counts as failure.
    return std::fread(bytes, 1, static_cast<std::size_t>(n), f) != static_cast<std::size_t>(n);
}

bool File32::Read8(int& v) {
    unsigned char b[1];
    if (Get(b, 1))
        return true;
    // Unsigned here: byte FF gives 255, where File64 gives -1.
    v = b[0];
    return false;
}

bool File32::Read24(int& v) {
    unsigned char b[3];
    if (Get(b, 3))
        return true;
    v = static_cast<int>(fromLittleEndian(b, 3));
    return false;
}

bool File32::WriteStr(const char* text) {
    std::FILE* f = text ? Writing() : nullptr;
    if (!f)
        return true;
    return std::fputs(text, f) == EOF;
}

bool File32::ReadStr(char* buffer, int max) {
    std::FILE* f = buffer ? Reading() : nullptr;
    if (!f)
        return true;
    int n = 0;
    // When max characters have been stored the loop stops without consuming the line end, which
    // the next call then reads; reaching the end of the file, even after some characters, gives
    // true with what was read terminated.
    while (n < max) {
        int c = std::fgetc(f);
        if (c == EOF) {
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
