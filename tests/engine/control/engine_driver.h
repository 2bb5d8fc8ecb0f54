// Drives the real program as an interface does: a child process in a
// directory of its own, command lines written to its standard input, replies
// read line by line. Every wait ends on the line or exit it waits for, or on
// the end of the output; its time-out is only a safety net.
#pragma once

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/program_command.h"

namespace engine_driver {

// A fresh directory holding the program as "zorva" and, unless told
// otherwise, a settings file that keeps learning files out of it.
class Workdir {
public:
    explicit Workdir(const std::string& ini = "learning 0\n")
    {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("zorva_play_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        std::filesystem::copy_file(ZORVA_PROGRAM_PATH, path_ / "zorva",
                                   std::filesystem::copy_options::overwrite_existing);
        if (!ini.empty())
            write("zorva.ini", ini);
    }
    ~Workdir() { std::filesystem::remove_all(path_); }
    Workdir(const Workdir&) = delete;
    Workdir& operator=(const Workdir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream out(path_ / name, std::ios::binary);
        out << text;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path_ / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

private:
    std::filesystem::path path_;
};

class Engine {
public:
    explicit Engine(const Workdir& dir, const std::vector<std::string>& args = {})
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            if (::chdir(dir.path().c_str()) != 0)
                ::_exit(127);
            program_command::exec("./zorva", args);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_child_ = in[1];
        from_child_ = out[0];
        ::signal(SIGPIPE, SIG_IGN);
    }

    ~Engine()
    {
        close_input();
        if (from_child_ >= 0)
            ::close(from_child_);
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void send(const std::string& line)
    {
        const std::string text = line + "\n";
        if (to_child_ >= 0 && ::write(to_child_, text.data(), text.size()) < 0) {
            // The program may already have ended; the test sees that.
        }
    }

    void close_input()
    {
        if (to_child_ >= 0) {
            ::close(to_child_);
            to_child_ = -1;
        }
    }

    void close_output()
    {
        if (from_child_ >= 0) {
            ::close(from_child_);
            from_child_ = -1;
        }
    }

    // The first line not yet taken that satisfies the test; lines before it
    // are taken too. Empty after the time-out or the end of the output.
    std::optional<std::string> wait_for(const std::function<bool(const std::string&)>& test,
                                        int timeout_ms = program_command::patience_ms)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(program_command::scaled_ms(timeout_ms));
        for (;;) {
            while (next_ < lines_.size()) {
                const std::string& line = lines_[next_++];
                if (test(line))
                    return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !read_some(static_cast<int>(left)))
                return std::nullopt;
        }
    }

    std::optional<std::string> wait_for_line(const std::string& exact, int timeout_ms = program_command::patience_ms)
    {
        return wait_for([&](const std::string& l) { return l == exact; }, timeout_ms);
    }

    std::optional<std::string> wait_for_prefix(const std::string& prefix, int timeout_ms = program_command::patience_ms)
    {
        return wait_for([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, timeout_ms);
    }

    // Waits until the output so far holds `text` anywhere, a line or not (the
    // console prompt ends no line).
    bool wait_for_text(const std::string& text, int timeout_ms = program_command::patience_ms)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(program_command::scaled_ms(timeout_ms));
        while (raw_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !read_some(static_cast<int>(left)))
                return false;
        }
        return true;
    }

    // Exit code, -2 when killed by a signal, -1 when still running at the time-out.
    int wait_exit(int timeout_ms = program_command::patience_ms)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(program_command::scaled_ms(timeout_ms));
        for (;;) {
            if (from_child_ >= 0)
                read_some(20);
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                while (from_child_ >= 0 && read_some(50)) {
                }
                if (WIFEXITED(status))
                    return WEXITSTATUS(status);
                return -2;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return -1;
            if (from_child_ < 0)
                ::usleep(20000);
        }
    }

    // Everything read so far, as it came (the console prompt ends no line).
    const std::string& raw() const { return raw_; }
    // Complete lines read so far, in order.
    const std::vector<std::string>& lines() const { return lines_; }

private:
    // The console prompt ends no line, so it stands in front of the next one.
    static std::string without_prompts(const std::string& line)
    {
        size_t start = 0;
        for (;;) {
            if (line.compare(start, 3, "E> ") == 0) {
                start += 3;
            } else if (line.size() > start + 3 && (line[start] == 'W' || line[start] == 'B') &&
                       line[start + 1] == '<') {
                const size_t close = line.find(">-> ", start);
                if (close == std::string::npos)
                    break;
                start = close + 4;
            } else {
                break;
            }
        }
        return line.substr(start);
    }

    bool read_some(int timeout_ms)
    {
        if (from_child_ < 0)
            return false;
        pollfd p{from_child_, POLLIN, 0};
        const int r = ::poll(&p, 1, timeout_ms);
        if (r < 0)
            return errno == EINTR;
        if (r == 0)
            return true;
        char buffer[4096];
        const ssize_t n = ::read(from_child_, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(from_child_);
            from_child_ = -1;
            if (!partial_.empty())
                lines_.push_back(without_prompts(partial_));
            partial_.clear();
            return false;
        }
        raw_.append(buffer, static_cast<size_t>(n));
        for (ssize_t i = 0; i < n; i++) {
            if (buffer[i] == '\n') {
                lines_.push_back(without_prompts(partial_));
                partial_.clear();
            } else {
                partial_ += buffer[i];
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    bool exited_ = false;
    std::vector<std::string> lines_;
    size_t next_ = 0;
    std::string partial_;
    std::string raw_;
};

// Whether a line of the output contains the text.
inline bool any_line_contains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// A line of thinking output: the iteration number, the mark of the line,
// then a blank.
inline bool is_thinking_line(const std::string& line)
{
    size_t i = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
        i++;
    return i > 0 && i + 1 < line.size() && std::strchr(".&+-", line[i]) && line[i + 1] == ' ';
}

// The engine's move, in the protocols' form or the console's.
inline bool is_engine_move(const std::string& line)
{
    return line.rfind("move ", 0) == 0 || line.rfind("Computer's move: ", 0) == 0;
}

// A result line, in every mode.
inline bool is_result(const std::string& line)
{
    return line.rfind("1-0 {", 0) == 0 || line.rfind("0-1 {", 0) == 0 || line.rfind("1/2-1/2 {", 0) == 0;
}

// Polls the program's log until it holds the text; the log writer flushes
// every line.
inline bool log_shows(const Workdir& dir, const std::string& text, int timeout_ms = program_command::patience_ms)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(program_command::scaled_ms(timeout_ms));
    while (std::chrono::steady_clock::now() < deadline) {
        if (dir.read("zorva.log").find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The text of the log that follows the first occurrence of the marker up to
// the end of its line.
inline std::string log_value_after(const Workdir& dir, const std::string& marker)
{
    const std::string log = dir.read("zorva.log");
    const size_t at = log.find(marker);
    if (at == std::string::npos)
        return "";
    const size_t start = at + marker.size();
    return log.substr(start, log.find('\n', start) - start);
}

} // namespace engine_driver
