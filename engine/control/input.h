// The input thread: reads command lines with the generated scanner and
// parser and queues one entry per line.
#pragma once

#include "engine/control/command.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int token_text_size = 256;

// The value of one token: numbers in `number`, texts in `text`. A text that
// did not fit is marked too_long and never used cut.
struct TokenValue {
    int32_t number;
    bool too_long;
    char text[token_text_size];
};

// What the scanner and the parser share for the line being read.
struct InputState {
    CommandEntry entry;
    char line_buffer[command_line_size];
    size_t line_length;
    bool line_open;
    bool input_ended;
    // The parse stopped after a "quit" line.
    bool quit_read;
    // Set when the input ended inside a comment: the line's entry becomes an
    // error entry with this message.
    const char* line_error;
};

// The parser's error routine: turns the entry of the current line into an
// error entry carrying the message.
void report_parse_error(InputState& state, const char* message);

// A failure inside the scanner itself: the message goes to standard error
// and the process ends with exit code 2, the log drained first.
[[noreturn]] void scanner_fatal_error(const char* message);

// Appends scanned text to the line echo; what does not fit is dropped, the
// line itself still makes one entry.
void append_line(InputState& state, const char* text, size_t length);

// Completes the entry of the current line with its echo, queues it and starts
// the next line. Gives the code queued: a line with an error in it queues an
// error entry whatever command it began with.
uint16_t finish_line(InputState& state);

// Whether the engine ends on the "quit" line just queued; reading stops then.
using QuitVerdict = bool (*)();

// Reads commands until a "quit" the engine ends on, or until the end of the
// input, which queues a quit entry of its own. The memory form exists for the
// tests and the fuzzer, where nobody consumes while it reads: without a
// verdict every quit ends the reading.
void read_commands(FILE* in);
void read_command_text(const char* data, size_t size, QuitVerdict verdict = nullptr);

void input_thread();
void start_input_thread();
void join_input_thread();
