/*
 * Thin POSIX wrappers that report failure as true, except the open calls, which give a descriptor
 * or -1. Opens, reads, writes and locks are retried when a signal cuts them short. Every lock is
 * an flock lock taken without waiting. osOpen locks each file it opens. osCreateOwned keeps its
 * temporary locked for as long as the descriptor is open, so osOwnerGone can try the same lock to
 * tell a live maker from a dead one.
 */
#include "chessdb/OsFile.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <random>

// lseek gets int64_t offsets unchanged only when off_t is 64 bits wide.
static_assert(sizeof(off_t) == 8, "handle files need 64-bit offsets (_FILE_OFFSET_BITS=64)");

namespace {

// open, tried again when a signal cut it short.
int openRetrying(const char* name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

int osOpen(const char* name, OsAccess access, bool create, bool truncate, bool exclusive, bool* busy) {
    if (busy)
        *busy = false;
    if (!name || !*name)
        return -1;
    // O_CLOEXEC keeps the descriptor, and with it the lock, out of any program the process starts.
    int flags = O_CLOEXEC;
    switch (access) {
    case OsAccess::Read: flags |= O_RDONLY; break;
    case OsAccess::ReadWrite: flags |= O_RDWR; break;
    // A handle without access still has to be able to truncate the file it
    // creates; POSIX leaves truncation through a read-only descriptor open.
    case OsAccess::Write:
    case OsAccess::None: flags |= O_WRONLY; break;
    }
    if (create)
        flags |= O_CREAT;
    const int fd = openRetrying(name, flags, 0666);
    if (fd < 0)
        return -1;
    const bool locked = !osTryLock(fd, exclusive);
    // errno still holds flock's error here. EWOULDBLOCK means another holder; any other error
    // means a file that cannot be locked at all.
    if (!locked && busy)
        *busy = errno == EWOULDBLOCK;
    // Truncation waits until the lock is held. A failed truncation closes the descriptor, which
    // also drops the lock just taken.
    if (!locked || (truncate && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool osClose(int fd) {
    // close is not retried on EINTR: the descriptor is gone either way on Linux.
    return ::close(fd) != 0;
}

bool osSeek(int fd, int64_t offset, int whence, int64_t& result) {
    off_t r = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (r < 0)
        return true;
    result = r;
    return false;
}

std::ptrdiff_t osRead(int fd, void* buffer, std::size_t n) {
    char* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // A read of 0 marks the end of the file, so the count returned can be shorter than n.
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<std::ptrdiff_t>(got);
}

bool osWrite(int fd, const void* buffer, std::size_t n) {
    const char* p = static_cast<const char*>(buffer);
    while (n > 0) {
        ssize_t r = ::write(fd, p, n);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return true;
        }
        // A write of 0 bytes would repeat forever, so it counts as a failure.
        if (r == 0)
            return true;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return false;
}

bool osSync(int fd) {
    // fdatasync flushes the contents and the size needed to read them back, not every attribute.
    return ::fdatasync(fd) != 0;
}

bool osRename(const char* from, const char* to) {
    return !from || !to || std::rename(from, to) != 0;
}

bool osDelete(const char* name) {
    return !name || ::unlink(name) != 0;
}

int osProcessId() {
    return static_cast<int>(::getpid());
}

bool osProcessAlive(int pid) {
    // A pid of 0 or below counts as alive, since kill would address a process group. EPERM means
    // the process exists but belongs to someone else.
    return pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

bool osProcessGone(const std::string& digits) {
    // At most nine digits keep std::stoi within int (999999999 is below 2^31), so it cannot throw.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return !osProcessAlive(std::stoi(digits));
}

bool osSyncFile(const char* name) {
    const int fd = openRetrying(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool failed = osSync(fd);
    return osClose(fd) || failed;
}

std::string osFolderOf(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    // Examples: "a/b/f" gives "a/b", "/f" gives "/", and "f" gives ".".
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : name.substr(0, slash);
}

int osOpenFolder(const char* name) {
    if (!name || !*name)
        return -1;
    return openRetrying(osFolderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool osSyncFolder(const char* name) {
    const int fd = osOpenFolder(name);
    if (fd < 0)
        return true;
    const bool failed = ::fsync(fd) != 0;
    return osClose(fd) || failed;
}

bool osTryLock(int fd, bool exclusive) {
    int rc;
    do {
        rc = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc != 0;
}

bool osSameFile(int a, int b) {
    struct stat sa, sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool osFileBefore(int a, int b) {
    struct stat sa, sb;
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0)
        return a < b;
    // Device first, then inode, gives the same order in every process. When fstat fails, the
    // descriptor numbers decide instead.
    return sa.st_dev != sb.st_dev ? sa.st_dev < sb.st_dev : sa.st_ino < sb.st_ino;
}

bool osSameFileSystem(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(osFolderOf(a).c_str(), &sa) == 0 && ::stat(osFolderOf(b).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev;
}

int osCreateOwned(const std::string& prefix, const std::string& suffix, std::string& name) {
    // Seeded once per process. Putting the process number into the upper half gives two processes
    // that draw the same device value different seeds.
    static std::mt19937_64 random(std::random_device{}() ^ (static_cast<uint64_t>(::getpid()) << 32));
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix;
        uint64_t bits = random();
        // Ten base-36 digits, lowest first, are taken from one 64-bit draw; 36^10 is below 2^64.
        for (int i = 0; i < 10; ++i, bits /= 36)
            candidate += digits[bits % 36];
        candidate += suffix;
        const int fd = openRetrying(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // EEXIST means the name is taken, so a new one is drawn; any other error stops at
            // once.
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Between the creation and the lock a cleaner may have judged the
        // file unowned and removed it: then it is not ours to use.
        const bool lockRefused = osTryLock(fd, true);
        // errno is saved before osSameFile and close can overwrite it.
        const int lockError = errno;
        if (!lockRefused && osSameFile(fd, candidate.c_str())) {
            name = candidate;
            return fd;
        }
        ::close(fd);
        // Where no lock can be taken at all, the file could never be judged:
        // it goes again at once rather than stay behind. One a cleaner holds
        // is the cleaner's to remove.
        if (lockRefused && lockError != EWOULDBLOCK) {
            ::unlink(candidate.c_str());
            return -1;
        }
    }
    return -1;
}

bool osOwnerGone(const char* name) {
    const int fd = openRetrying(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The lock can be had only when nobody holds it, and the probe's own lock ends with the close
    // below.
    const bool gone = !osTryLock(fd, true);
    ::close(fd);
    return gone;
}

bool osSameFile(int fd, const char* name) {
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::stat(name, &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}
