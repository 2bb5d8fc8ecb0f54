// Kills placed before chosen calls that change files, for the tests of what
// a process killed part-way through writing leaves behind. A process that
// arms them counts its calls of write, pwrite, ftruncate, fsync, fdatasync
// and rename, and the stdio flushes and closes that have output pending,
// each on a file or folder (pipes and the standard streams do not count);
// the chosen call is never made: the process ends by SIGKILL just before it.
// The calls are counted in the program itself, so this works alike in every
// build, under the 32-bit emulator and the sanitizers too.
#pragma once

#include <functional>
#include <string>

// Counts from now on in this process; the n-th call is not made (0: none).
void kill_before_file_change(long n);
// The calls counted since kill_before_file_change.
long file_changes();
// For the calls themselves: whether they are counted, and one more of them,
// by its name (the process ends here when it is the chosen one).
bool file_changes_armed();
void count_file_change(const char* name);

struct KilledRun {
    bool killed = false;   // ended by SIGKILL
    int exit_code = -1;    // what body answered, when the child ran to its end
    long changes = 0;      // the calls it made, when it ran to its end
    std::string calls;     // and their names in order, blank-separated
};

// Runs body in a child with the kill before its n-th call (0: none). The
// child is made by fork_unprivileged when unprivileged is set, else by fork;
// its standard output goes to /dev/null. Whatever the child printed on its
// standard error stays there.
KilledRun run_killed_before(long n, bool unprivileged, const std::function<int()>& body);
