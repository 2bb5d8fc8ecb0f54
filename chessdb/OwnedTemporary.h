// The name of a temporary file or set of files made beside a database: a
// stem nobody else has, held by its maker through a mark, stem + ".own",
// that it keeps locked for as long as it lives (see osCreateOwned). The
// files are stem + their extensions. Whoever finds a mark whose owner is
// gone may remove stem's files and then the mark, unless a journal names
// the set (see removeStaleTemporaries): a process number decides nothing,
// so makers in different process-number spaces never share a name nor
// take each other's files for a dead process's.
#pragma once

#include <string>

class OwnedTemporary {
public:
    // prefix: the folder and the start of the name, e.g. "dir/__TMPREB_".
    explicit OwnedTemporary(const std::string& prefix);
    // Removes the mark: the maker has removed its files or moved them into
    // place by then.
    ~OwnedTemporary();
    OwnedTemporary(const OwnedTemporary&) = delete;
    OwnedTemporary& operator=(const OwnedTemporary&) = delete;

    // Whether a name could be made; none means no temporary can be made.
    bool Made() const { return fd >= 0; }
    const std::string& Stem() const { return stem; }
    // Lets go of the files without removing the mark: a journal names them
    // as the new set of a database, waiting to be moved in by the next open.
    void Keep();

private:
    int fd;
    std::string mark;
    std::string stem;
};
