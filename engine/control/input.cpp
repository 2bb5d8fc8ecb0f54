#include "engine/control/input.h"

#include "command_parser.h"
#include "engine/control/print.h"

#include <cstring>
#include <thread>

// The generated scanner's interface, declared here rather than through its
// generated header so that this file does not depend on flex's output.
typedef void* yyscan_t;
struct yy_buffer_state;
int yylex_init_extra(InputState* extra, yyscan_t* scanner);
int yylex_destroy(yyscan_t scanner);
void yyset_in(FILE* in, yyscan_t scanner);
yy_buffer_state* yy_scan_bytes(const char* bytes, int length, yyscan_t scanner);

namespace {

std::thread input_tid;

void clear_line(InputState& state)
{
    state.entry = CommandEntry{};
    state.line_buffer[0] = '\0';
    state.line_length = 0;
    state.line_error = nullptr;
}

void push_entry(InputState& state)
{
    CommandEntry& entry = state.entry;
    // The echo keeps its newline even when the line had to be cut.
    std::snprintf(entry.line, sizeof entry.line, "Command received: %.*s\n",
                  static_cast<int>(sizeof entry.line - 20), state.line_buffer);
    push_command(entry);
    clear_line(state);
}

void run_parser(yyscan_t scanner, InputState& state, QuitVerdict verdict)
{
    bool after_quit = false;
    for (;;) {
        state.quit_read = false;
        const int result = yyparse(scanner);
        if (state.quit_read) {
            if (verdict == nullptr || verdict()) {
                clear_line(state);
                return;
            }
            after_quit = true;
            continue;
        }
        if (result == 0)
            break;
        // Nothing follows the quit read on: the end of the input is no line.
        const bool nothing_read = after_quit && state.input_ended && state.line_length == 0;
        // The parse ended inside a line (its stack ran out, or the input
        // ended during recovery): that line's error entry still goes out.
        if (state.entry.code == cmd_error && !nothing_read)
            push_entry(state);
        if (state.input_ended)
            break;
    }
    clear_line(state);
    state.entry.code = cmd_quit;
    std::snprintf(state.entry.line, sizeof state.entry.line,
                  "end-of-file encountered: Simulating quit command\n");
    push_command(state.entry);
}

} // namespace

void report_parse_error(InputState& state, const char* message)
{
    // The generator's own wording for a full stack.
    if (std::strcmp(message, "memory exhausted") == 0)
        message = "parser stack overflow";
    CommandEntry& entry = state.entry;
    entry = CommandEntry{};
    entry.code = cmd_error;
    std::snprintf(entry.text, sizeof entry.text, "Error {Error on input}: %s\n", message);
}

void scanner_fatal_error(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    fatal_exit(2);
}

void append_line(InputState& state, const char* text, size_t length)
{
    const size_t room = sizeof state.line_buffer - 1 - state.line_length;
    if (length > room)
        length = room;
    std::memcpy(state.line_buffer + state.line_length, text, length);
    state.line_length += length;
    state.line_buffer[state.line_length] = '\0';
}

uint16_t finish_line(InputState& state)
{
    if (state.line_error)
        report_parse_error(state, state.line_error);
    const uint16_t code = state.entry.code;
    push_entry(state);
    return code;
}

void read_commands(FILE* in)
{
    InputState state{};
    clear_line(state);
    yyscan_t scanner;
    if (yylex_init_extra(&state, &scanner) != 0)
        return;
    yyset_in(in, scanner);
    run_parser(scanner, state, engine_ends_on_quit);
    yylex_destroy(scanner);
}

void read_command_text(const char* data, size_t size, QuitVerdict verdict)
{
    InputState state{};
    clear_line(state);
    yyscan_t scanner;
    if (yylex_init_extra(&state, &scanner) != 0)
        return;
    yy_scan_bytes(data, static_cast<int>(size), scanner);
    run_parser(scanner, state, verdict);
    yylex_destroy(scanner);
}

void input_thread()
{
    read_commands(stdin);
}

void start_input_thread()
{
    input_tid = std::thread(input_thread);
}

void join_input_thread()
{
    if (input_tid.joinable())
        input_tid.join();
}
