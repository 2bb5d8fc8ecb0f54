#include "engine/control/command.h"

#include <algorithm>

CommandEntry command_queue[command_queue_size];
int queue_write_index = 0;
int queue_read_index = 0;
std::atomic<int32_t> command_pending{0};
std::mutex queue_mutex;
std::condition_variable queue_cond;

namespace {

// What became of the last "quit" queued; the input thread waits on it.
enum QuitFate { quit_none, quit_waiting, quit_ends, quit_reads_on };
QuitFate quit_fate = quit_none;

int next_slot(int index)
{
    return (index + 1) % command_queue_size;
}

int32_t field(int64_t value, int64_t limit)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, limit));
}

} // namespace

int32_t pack_time_control(int64_t seconds, int64_t moves, int64_t increment)
{
    // The increment fills the top byte, so the word may read as negative.
    const uint32_t word = static_cast<uint32_t>(field(seconds, 32767)) |
                          static_cast<uint32_t>(field(moves, 255)) << 16 |
                          static_cast<uint32_t>(field(increment, 255)) << 24;
    return static_cast<int32_t>(word);
}

void push_command(const CommandEntry& entry)
{
    std::unique_lock<std::mutex> lock(queue_mutex);
    // One slot always stays free: with the write index on the read index the
    // queue would look empty and every unread entry would be lost.
    queue_cond.wait(lock, [] { return next_slot(queue_write_index) != queue_read_index; });
    command_queue[queue_write_index] = entry;
    queue_write_index = next_slot(queue_write_index);
    if (entry.code == cmd_quit)
        quit_fate = quit_waiting;
    command_pending.store(1, std::memory_order_release);
    queue_cond.notify_all();
}

void consume_command()
{
    std::lock_guard<std::mutex> lock(queue_mutex);
    if (command_queue[queue_read_index].code == cmd_quit && quit_fate == quit_waiting)
        quit_fate = quit_ends;
    queue_read_index = next_slot(queue_read_index);
    command_pending.store(queue_read_index != queue_write_index, std::memory_order_release);
    queue_cond.notify_all();
}

void consume_quit_reading_on()
{
    {
        std::lock_guard<std::mutex> lock(queue_mutex);
        quit_fate = quit_reads_on;
    }
    consume_command();
}

bool engine_ends_on_quit()
{
    std::unique_lock<std::mutex> lock(queue_mutex);
    queue_cond.wait(lock, [] { return quit_fate != quit_waiting; });
    return quit_fate == quit_ends;
}

void release_quit_wait()
{
    std::lock_guard<std::mutex> lock(queue_mutex);
    if (quit_fate == quit_waiting)
        quit_fate = quit_ends;
    queue_cond.notify_all();
}

void wait_for_command()
{
    std::unique_lock<std::mutex> lock(queue_mutex);
    queue_cond.wait(lock, [] { return command_pending.load() != 0; });
}

void clear_command_queue()
{
    std::lock_guard<std::mutex> lock(queue_mutex);
    queue_write_index = 0;
    queue_read_index = 0;
    quit_fate = quit_none;
    command_pending.store(0);
    queue_cond.notify_all();
}
