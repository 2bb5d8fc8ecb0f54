#include "chessdb/DatabaseLocks.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "chessdb/OsFile.h"

namespace {

std::string lockFileName(const std::string& base) { return base + ".fdb-lock"; }

}  // namespace

WriterLockResult takeWriterLock(const std::string& base, int& fd) {
    const std::string name = lockFileName(base);
    // Taken on a lock file that its holder removed in the meantime, the
    // lock would keep nobody out: the file under the name is taken instead.
    for (int attempt = 0; attempt < 100; attempt++) {
        bool busy = false;
        fd = osOpen(name.c_str(), OsAccess::Read, true, false, true, &busy);
        if (fd < 0)
            return busy ? WriterLockResult::kBusy : WriterLockResult::kFailed;
        if (osSameFile(fd, name.c_str()))
            return WriterLockResult::kTaken;
        osClose(fd);
    }
    fd = -1;
    return WriterLockResult::kBusy;
}

void releaseWriterLock(int fd, const std::string& base) {
    if (fd < 0)
        return;
    osDelete(lockFileName(base).c_str());
    osClose(fd);
}

FolderLock::FolderLock(const std::string& base, bool exclusive, const std::string& other)
    : fds{osOpenFolder(base.c_str()), other.empty() ? -1 : osOpenFolder(other.c_str())}, refused(false) {
    if (fds[0] >= 0 && fds[1] >= 0 && osSameFile(fds[0], fds[1])) {
        osClose(fds[1]);
        fds[1] = -1;
    }
    // Two folders are locked in one order by every process, so that two
    // renames in opposite directions do not wait for each other.
    if (fds[0] >= 0 && fds[1] >= 0 && osFileBefore(fds[1], fds[0]))
        std::swap(fds[0], fds[1]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    for (int fd : fds) {
        if (fd < 0)
            continue;
        auto pause = std::chrono::microseconds(200);
        while (osTryLock(fd, exclusive)) {
            if (std::chrono::steady_clock::now() >= until) {
                refused = true;
                Release();
                return;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
        }
    }
}

FolderLock::~FolderLock() { Release(); }

void FolderLock::Release() {
    for (int& fd : fds) {
        if (fd >= 0)
            osClose(fd);
        fd = -1;
    }
}
