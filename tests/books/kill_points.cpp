/*
 * Counts this process's file-changing calls and raises SIGKILL at the chosen one.
 * run_killed_before forks a child that arms the count, runs the body, then disarms and sends
 * "count:names" back over a pipe. The parent reads the pipe to its end, waits for the child, and
 * parses the report only when the child exited normally.
 */
#include "kill_points.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "books_support.h"

namespace {

bool armed = false;
long counted = 0;
long kill_at = 0;
std::string names;

} // namespace

void kill_before_file_change(long n)
{
    counted = 0;
    names.clear();
    kill_at = n;
    armed = true;
}

long file_changes()
{
    return counted;
}

bool file_changes_armed()
{
    return armed;
}

void count_file_change(const char* name)
{
    // The count is raised before the comparison, so n = 3 kills at the third call, and kill_at 0
    // never matches.
    if (++counted == kill_at)
        std::raise(SIGKILL);
    // Not counted while the name is kept: the string may call anything.
    armed = false;
    if (!names.empty())
        names += ' ';
    names += name;
    armed = true;
}

KilledRun run_killed_before(long n, bool unprivileged, const std::function<int()>& body)
{
    KilledRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    // Flushing before the fork keeps buffered output from being written by both processes.
    std::fflush(nullptr);
    const pid_t pid = unprivileged ? fork_unprivileged() : fork();
    if (pid == 0) {
        close(fds[0]);
        if (!std::freopen("/dev/null", "w", stdout))
            _exit(98);
        kill_before_file_change(n);
        const int code = body();
        // Disarmed first, so that the report's own write is not counted.
        armed = false;
        const std::string report = std::to_string(counted) + ":" + names;
        if (write(fds[1], report.data(), report.size()) != static_cast<ssize_t>(report.size()))
            _exit(99);
        _exit(code);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return run;
    }
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, size_t(got));
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return run;
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    const size_t colon = report.find(':');
    // A killed child sends no report, so changes and calls keep their defaults.
    if (WIFEXITED(status) && colon != std::string::npos) {
        run.exit_code = WEXITSTATUS(status);
        run.changes = std::stol(report.substr(0, colon));
        run.calls = report.substr(colon + 1);
    }
    return run;
}
