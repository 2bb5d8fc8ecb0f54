// The locks that keep processes using one database apart.
//
// The writer's lock: one process at a time writes a set. It is a lock on a
// file of its own, base name + ".fdb-lock", which no replacement moves; the
// file lives only while a writer holds it.
//
// The folder lock: the files of a set change names only while the process
// moving them holds an exclusive lock on the set's folder (on both folders
// of a rename), and a reader opens the files of a set under a shared one,
// so that it sees one whole set, the old or the new. Both are held for
// moments; whoever finds the lock taken waits for it, for a bounded time.
#pragma once

#include <string>

enum class WriterLockResult { kTaken, kBusy, kFailed };

// Takes the writer's lock of the set of base without waiting: kBusy when
// another process holds it, kFailed when the lock file cannot be made.
WriterLockResult takeWriterLock(const std::string& base, int& fd);
// Lets the lock go, removing its file first: a writer that takes a lock
// file no longer under its name tries again.
void releaseWriterLock(int fd, const std::string& base);

class FolderLock {
public:
    // Locks the folder of base, and the folder of other when given and
    // different, waiting at most kWaitSeconds for a holder to let go. A
    // folder that cannot be opened (one the user may not list) is left
    // unlocked.
    FolderLock(const std::string& base, bool exclusive, const std::string& other = std::string());
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // True when another holder kept the lock for the whole wait.
    bool Refused() const { return refused; }
    void Release();

    static constexpr int kWaitSeconds = 10;

private:
    int fds[2];
    bool refused;
};
