// The C library's calls that change files, defined here again so that the
// program's own calls of them come here first: each is counted for the kills
// of kill_points.h, then passes on to the real one found after this program.
// No header that declares these calls is included: with 64-bit file offsets
// those headers give some of them other names.
#include "kill_points.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

struct _IO_FILE;

extern "C" {
int fileno(_IO_FILE*) noexcept;
size_t __fpending(_IO_FILE*) noexcept;
}

namespace {

template <class F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// A folder's sync is told from a file's: it is what makes renames durable.
void count_fd(int fd, const char* name, const char* folder_name = nullptr)
{
    struct stat st;
    if (!file_changes_armed() || fd <= 2 || fstat(fd, &st) != 0)
        return;
    if (S_ISREG(st.st_mode))
        count_file_change(name);
    else if (S_ISDIR(st.st_mode))
        count_file_change(folder_name ? folder_name : name);
}

void count_stream(_IO_FILE* f)
{
    if (file_changes_armed() && f != nullptr && __fpending(f) > 0)
        count_fd(fileno(f), "write");
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    count_fd(fd, "write");
    return next(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, long at)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t, long)>("pwrite");
    count_fd(fd, "write");
    return next(fd, data, size, at);
}

ssize_t pwrite64(int fd, const void* data, size_t size, int64_t at)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t, int64_t)>("pwrite64");
    count_fd(fd, "write");
    return next(fd, data, size, at);
}

int ftruncate(int fd, long size) noexcept
{
    static const auto next = real<int (*)(int, long)>("ftruncate");
    count_fd(fd, "truncate");
    return next(fd, size);
}

int ftruncate64(int fd, int64_t size) noexcept
{
    static const auto next = real<int (*)(int, int64_t)>("ftruncate64");
    count_fd(fd, "truncate");
    return next(fd, size);
}

int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    count_fd(fd, "sync", "folder-sync");
    return next(fd);
}

int fdatasync(int fd)
{
    static const auto next = real<int (*)(int)>("fdatasync");
    count_fd(fd, "sync", "folder-sync");
    return next(fd);
}

int rename(const char* from, const char* to) noexcept
{
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    if (file_changes_armed())
        count_file_change("rename");
    return next(from, to);
}

int fflush(_IO_FILE* f)
{
    static const auto next = real<int (*)(_IO_FILE*)>("fflush");
    count_stream(f);
    return next(f);
}

int fclose(_IO_FILE* f)
{
    static const auto next = real<int (*)(_IO_FILE*)>("fclose");
    count_stream(f);
    return next(f);
}

} // extern "C"
