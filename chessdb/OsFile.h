// The operating-system side of the library's handle files: POSIX descriptors
// with 64-bit offsets, whole-file advisory locks standing in for share modes
// (on files and on folders), renaming, deleting, syncing, and temporaries
// owned by a lock; the process number is kept for the callers that use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class OsAccess { None, Read, Write, ReadWrite };

// Opens name and returns its descriptor, or -1. create makes a missing file;
// truncate empties it, but only once the lock is held, so that a refused
// exclusive open never truncates a file someone else is using. exclusive
// takes the lock that keeps every other opener out; otherwise a shared lock
// that lets other shared openers in. When given, busy tells whether a
// failure was the lock held by another opener (and not a file that cannot
// be opened or made).
int osOpen(const char* name, OsAccess access, bool create, bool truncate, bool exclusive, bool* busy = nullptr);

// The functions below return true on failure, as the library does.
bool osClose(int fd);
// whence: SEEK_SET, SEEK_CUR or SEEK_END; result receives the new offset.
bool osSeek(int fd, int64_t offset, int whence, int64_t& result);
// Reads up to n bytes; returns the number read, 0 at the end, -1 on error.
std::ptrdiff_t osRead(int fd, void* buffer, std::size_t n);
// Writes all n bytes or reports failure (a file-size limit, a full disk).
bool osWrite(int fd, const void* buffer, std::size_t n);
bool osSync(int fd);
bool osRename(const char* from, const char* to);
bool osDelete(const char* name);
int osProcessId();
// False only when no process of that number exists any more.
bool osProcessAlive(int pid);
// Whether digits, the process number in the name of a temporary file, is a
// number and names a process that is gone: nobody will finish that file.
bool osProcessGone(const std::string& digits);
// Makes the contents of the named file durable; true on failure.
bool osSyncFile(const char* name);
// Makes the entries of the folder that holds the named file durable, so that
// a rename or a new file reported done survives a power cut; true on failure.
bool osSyncFolder(const char* name);
// Creates a file nobody else has (prefix, a random part, suffix; exclusive
// creation) and holds it under a lock for as long as the returned descriptor
// stays open, so that any process, in whatever process-number space, can tell
// a live maker's temporary from a dead one's (osOwnerGone). Returns the
// descriptor and sets name, or returns -1.
int osCreateOwned(const std::string& prefix, const std::string& suffix, std::string& name);
// Whether nobody holds the lock of a file made by osCreateOwned any more: its
// maker has ended (or closed it). False when the file cannot be opened.
bool osOwnerGone(const char* name);
// Whether fd still refers to the file that name refers to: a lock taken on
// a file that was removed or replaced in the meantime locks nothing.
bool osSameFile(int fd, const char* name);
// The folder part of a file name, "." for a name without one.
std::string osFolderOf(const std::string& name);
// A descriptor of the folder that holds the named file, for its lock; -1
// when the folder cannot be opened.
int osOpenFolder(const char* name);
// Takes a whole-file lock on fd without waiting, exclusive or shared; true
// when it is held by another (or cannot be taken at all).
bool osTryLock(int fd, bool exclusive);
// Whether two descriptors refer to one file; order, when they do not, is
// the same for every process (for taking two locks in one order).
bool osSameFile(int a, int b);
bool osFileBefore(int a, int b);
// Whether two names lie on one file system, so that a rename can move one
// to the other; false when either's folder is missing.
bool osSameFileSystem(const std::string& a, const std::string& b);
