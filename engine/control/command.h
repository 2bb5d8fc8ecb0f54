// Parsed command lines, the queue between the input thread and the main
// thread, and the dispatcher that routes each entry to its handler.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

enum CommandCode : uint16_t {
    cmd_none = 0,
    cmd_test = 1,
    cmd_bench = 2,
    cmd_display = 3,
    cmd_hash = 4,
    cmd_shash = 5,
    cmd_help = 6,
    cmd_testpos = 7,
    cmd_save = 8,
    cmd_learn = 9,
    cmd_debq = 10,
    cmd_error = 153,
    cmd_fritz = 4097,
    cmd_ponder = 4098,
    cmd_castle = 4099,
    cmd_ep = 4100,
    cmd_reset = 4101,
    cmd_xboard = 4353,
    cmd_variant = 4354,
    cmd_quit = 4355,
    cmd_random = 4356,
    cmd_force = 4357,
    cmd_go = 4358,
    cmd_white = 4359,
    cmd_black = 4360,
    cmd_level = 4361,
    cmd_st = 4362,
    cmd_sd = 4363,
    cmd_time = 4364,
    cmd_otime = 4365,
    cmd_usermove = 4366,
    cmd_movenow = 4367,
    cmd_draw = 4368,
    cmd_result = 4369,
    cmd_edit = 4370,
    cmd_editchange = 4371,
    cmd_editpiece = 4372,
    cmd_clearpiece = 4373,
    cmd_editclear = 4374,
    cmd_exit = 4375,
    cmd_new = 4376,
    cmd_dot = 4377,
    cmd_hint = 4378,
    cmd_bk = 4379,
    cmd_undo = 4380,
    cmd_remove = 4381,
    cmd_hard = 4382,
    cmd_easy = 4383,
    cmd_post = 4384,
    cmd_nopost = 4385,
    cmd_analyze = 4386,
    cmd_name = 4387,
    cmd_rating = 4388,
    cmd_computer = 4389,
    cmd_protover = 4609,
    cmd_accepted = 4610,
    cmd_rejected = 4611,
    cmd_playother = 4612,
    cmd_ping = 4614,
    cmd_setboard = 4615,
    cmd_ics = 4616,
    cmd_pause = 4617,
    cmd_resume = 4618,
    cmd_uci = 8193
};

constexpr int command_line_size = 256;
constexpr int command_text_size = 258;

struct CommandEntry {
    uint16_t code;
    // "Command received: %s\n" with the line as read, for the log.
    char line[command_line_size];
    // Move text, FEN, file name, name, or the message of an error entry.
    char text[command_text_size];
    int32_t arg[3];
    int32_t move;
};

// A time-control period packed in 32 bits: seconds in bits 0-15, moves per
// period in bits 16-23 (0 = the rest of the game), increment in seconds in
// bits 24-31. Each value is clamped to its field so that a large time never
// turns into a small or negative one; seconds stay below 32768 and the
// increment below 128, so both read the same signed or unsigned.
int32_t pack_time_control(int64_t seconds, int64_t moves, int64_t increment);
inline int32_t time_control_seconds(int32_t period) { return period & 0xFFFF; }
inline int32_t time_control_moves(int32_t period) { return (period >> 16) & 0xFF; }
inline int32_t time_control_increment(int32_t period) { return (period >> 24) & 0xFF; }

constexpr int command_queue_size = 512;

extern CommandEntry command_queue[command_queue_size];
extern int queue_write_index;
extern int queue_read_index;
// Read without the lock by the search at every node; changed only under the
// queue lock.
extern std::atomic<int32_t> command_pending;
// Guards the two indexes and command_pending; queue_cond is broadcast on every
// push and every consume. Never held together with the output lock, nor while
// a handler runs.
extern std::mutex queue_mutex;
extern std::condition_variable queue_cond;

// Input thread: copies the entry into the queue. While the queue holds 511
// unread entries it waits for the main thread to consume one, so no unread
// entry is ever overwritten.
void push_command(const CommandEntry& entry);

// Main thread: the handler has finished with the entry at the read index.
// A "quit" consumed here is one the engine ends on.
void consume_command();

// Main thread: consumes a "quit" that the engine does not end on (in fritz
// mode it only leaves edit mode); the input thread reads on.
void consume_quit_reading_on();

// Input thread, after queueing a "quit" line: waits until the main thread
// has consumed it and answers whether the engine ends on it. The reader
// cannot tell by itself: what a quit does depends on the state the engine is
// in when it comes to that line.
bool engine_ends_on_quit();

// Main thread, at shutdown: a reader still waiting on a quit stops.
void release_quit_wait();

// Main thread: blocks until an entry is pending.
void wait_for_command();

// Handles the entry at the read index. Outside a search: 1 go on, 0 end the
// main loop. Inside a search: 1 stop the search, 0 go on.
int dispatch_command();

// The search's check at every node: handles every pending entry and answers
// 1 when one of them stops the search. Costs one atomic load when nothing is
// pending.
int poll_commands();

// Empties the queue; for start-up and tests.
void clear_command_queue();

// A handler gets the entry at the read index and returns the dispatcher's
// result; it consumes the entry when it has finished with it.
using CommandHandler = int (*)(CommandEntry& entry);

// The handlers by name. The idle-state handlers are per protocol mode; the
// others serve every mode unless a fritz or protocol-2 variant is given.
// An empty slot consumes the entry and lets things go on.
struct CommandHandlers {
    CommandHandler handle_console_command;
    CommandHandler handle_xboard;
    CommandHandler handle_xboard2;
    CommandHandler handle_fritz;
    CommandHandler handle_editing;
    CommandHandler handle_fritz_editing;
    CommandHandler handle_analyzing;
    CommandHandler handle_analyzing_v2;
    CommandHandler handle_analyze_command;
    CommandHandler handle_pondering;
    CommandHandler handle_thinking;
    CommandHandler handle_fritz_thinking;
};

extern CommandHandlers command_handlers;
