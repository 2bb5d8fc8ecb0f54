#include "engine/control/print.h"

#include "engine/control/clock.h"
#include "engine/control/settings.h"
#include "engine/control/state.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

OutputEntry output_ring[output_ring_size];
int output_write_index = 0;
int output_read_index = 0;
FILE* log_file = nullptr;

namespace {

std::mutex output_mutex;
std::condition_variable output_cond;
std::thread log_tid;
// Without a log writer nobody would ever retire a slot, so print_out retires
// its own entries until start_log has started one.
bool writer_running = false;

int next_slot(int index)
{
    return (index + 1) % output_ring_size;
}

void write_entry(const OutputEntry& entry, bool with_prefix)
{
    if (!entry.continued)
        std::fprintf(log_file, "\n--- at %ld ---\n", static_cast<long>(entry.time));
    if (with_prefix)
        std::fprintf(log_file, "%d ", static_cast<int>(entry.kind));
    std::fputs(entry.text, log_file);
    std::fflush(log_file);
}

} // namespace

void print_out(int kind, int log, int continued, const char* format, ...)
{
    std::unique_lock<std::mutex> lock(output_mutex);
    while (writer_running && next_slot(output_write_index) == output_read_index) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        lock.lock();
    }
    OutputEntry& entry = output_ring[output_write_index];
    entry.kind = kind;
    entry.log = log;
    entry.continued = continued;
    entry.time = get_time();
    va_list args;
    va_start(args, format);
    std::vsnprintf(entry.text, sizeof entry.text, format, args);
    va_end(args);
    entry.text[sizeof entry.text - 1] = '\0';

    // Written inside the lock so that standard output sees the lines in ring order.
    if (kind == out_protocol || (kind == out_console && protocol_mode == proto_console))
        std::fwrite(entry.text, 1, std::strlen(entry.text), stdout);

    output_write_index = next_slot(output_write_index);
    if (!writer_running)
        output_read_index = output_write_index;
    output_cond.notify_all();
}

void log_only(const char* text)
{
    if (log_enabled && log_file)
        print_out(out_log, 1, 0, "%s", text);
}

std::string log_file_name(const char* program_path)
{
    if (!program_path || !*program_path)
        return "zorva.log";
    std::string name = program_path;
    if (name.size() >= 3 && name.compare(name.size() - 3, 3, "exe") == 0)
        name.replace(name.size() - 3, 3, "log");
    else
        name += ".log";
    return name;
}

void make_stdout_unbuffered()
{
    // setvbuf is only defined before the first output, so it is done once.
    static bool done = false;
    if (!done) {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        done = true;
    }
}

void start_log(const char* program_path)
{
    make_stdout_unbuffered();
    // The file is opened before the writer starts, so the writer never sees
    // log_file change under it.
    log_file = nullptr;
    std::string name;
    bool open_failed = false;
    if (log_enabled) {
        name = log_file_name(program_path);
        log_file = std::fopen(name.c_str(), logmode ? "a" : "w");
        open_failed = log_file == nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(output_mutex);
        writer_running = true;
    }
    log_tid = std::thread(log_writer_thread);
    if (!log_enabled)
        print_out(out_console, 0, 0, "No logfile used\n");
    else if (open_failed)
        print_out(out_console, 1, 0, "Could not open logfile %s\n\n", name.c_str());
}

void log_writer_thread()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(output_mutex);
            output_cond.wait(lock, [] { return output_read_index != output_write_index; });
        }
        // This slot is ours until the read index moves past it.
        const OutputEntry& entry = output_ring[output_read_index];
        if (entry.kind == out_stop) {
            if (log_file && entry.log)
                write_entry(entry, false);
            return;
        }
        if (log_file && entry.log)
            write_entry(entry, true);
        std::lock_guard<std::mutex> lock(output_mutex);
        output_read_index = next_slot(output_read_index);
        output_cond.notify_all();
    }
}

void stop_log()
{
    print_out(out_stop, 1, 0, "Normal Termination\n");
    if (log_tid.joinable())
        log_tid.join();
    std::lock_guard<std::mutex> lock(output_mutex);
    // The writer leaves the termination record in place; retire it so that a
    // later start_log finds an empty ring.
    output_read_index = output_write_index;
    writer_running = false;
    if (log_file) {
        std::fclose(log_file);
        log_file = nullptr;
    }
}

void fatal_exit(int code)
{
    std::fflush(stdout);
    // Give the writer a bounded time to write what is queued, then leave
    // without running destructors of the threads that are still joinable.
    for (int waited = 0; waited < 5000; waited += 10) {
        {
            std::lock_guard<std::mutex> lock(output_mutex);
            if (!writer_running || output_read_index == output_write_index)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(output_mutex);
    if (log_file)
        std::fflush(log_file);
    std::_Exit(code);
}
