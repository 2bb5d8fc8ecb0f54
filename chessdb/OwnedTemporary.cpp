#include "chessdb/OwnedTemporary.h"

#include "chessdb/OsFile.h"

namespace {

const char kMarkEnd[] = ".own";

}  // namespace

OwnedTemporary::OwnedTemporary(const std::string& prefix) : fd(-1) {
    fd = osCreateOwned(prefix, kMarkEnd, mark);
    if (fd >= 0)
        stem = mark.substr(0, mark.size() - (sizeof kMarkEnd - 1));
}

// The mark goes before its lock: a cleaner never sees it unowned while the
// maker still counts on it.
OwnedTemporary::~OwnedTemporary() {
    if (fd < 0)
        return;
    osDelete(mark.c_str());
    osClose(fd);
}

void OwnedTemporary::Keep() {
    if (fd >= 0)
        osClose(fd);
    fd = -1;
}
