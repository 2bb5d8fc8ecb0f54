// The engine's print routine: every line it prints goes through print_out,
// which writes it to standard output when its kind asks for that and hands it
// to the log-writer thread through the output ring.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum OutputKind { out_protocol = 0, out_console = 1, out_log = 2, out_stop = 3 };

constexpr int output_ring_size = 2048;
constexpr int output_text_size = 512;

struct OutputEntry {
    char text[output_text_size];
    int32_t kind;
    int32_t log;
    int32_t continued;
    int32_t time;
};

extern OutputEntry output_ring[output_ring_size];
extern int output_write_index;
extern int output_read_index;
extern FILE* log_file;

// kind: OutputKind; log: 1 to write the line to the log; continued: 1 when the
// line continues the previous log paragraph. Received text is only ever passed
// as the value of a "%s", never as the format.
void print_out(int kind, int log, int continued, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Writes a finished text to the log only (nothing when logging is off).
void log_only(const char* text);

// Every reply must reach the interface at once; main calls this before it
// prints anything, start_log calls it again in case it did not.
void make_stdout_unbuffered();

// Opens the log named after the program path and starts the log writer.
void start_log(const char* program_path);

// Writes the termination record, waits for the log writer and closes the log.
void stop_log();

// Start routine of the log-writer thread.
void log_writer_thread();

// Ends the process at once with the given exit code, after the log writer has
// written what is already in the ring; for fatal conditions anywhere.
[[noreturn]] void fatal_exit(int code);

// The log-file name for a program path: a trailing "exe" becomes "log",
// otherwise ".log" is appended; no path gives "zorva.log".
std::string log_file_name(const char* program_path);
