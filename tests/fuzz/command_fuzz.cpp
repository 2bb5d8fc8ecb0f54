// Fuzz target: arbitrary bytes as engine input, through the command scanner
// and parser into the queue. Every line must give at most one well-formed
// entry and the input must end with the quit entry.
#include "engine/control/command.h"
#include "engine/control/input.h"
#include "engine/control/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The two settings the print routine reads; the settings reader itself, with
// what it resets in the rest of the engine, is not part of this program.
int32_t log_enabled = 0;
int32_t logmode = 0;

namespace {

// Nobody consumes while the parser runs here, so the input is cut to fewer
// lines than the queue holds; a full queue would wait forever.
size_t within_queue(const uint8_t* data, size_t size)
{
    int lines = 0;
    for (size_t i = 0; i < size; ++i)
        if (data[i] == '\n' && ++lines == command_queue_size - 12)
            return i + 1;
    return size;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // "protover" answers on standard output; keep the fuzzer's output readable.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size = within_queue(data, size);
    clear_command_queue();
    read_command_text(reinterpret_cast<const char*>(data), size);
    int entries = 0;
    uint16_t last = cmd_none;
    while (command_pending) {
        const CommandEntry& entry = command_queue[queue_read_index];
        check(std::memchr(entry.line, '\0', sizeof entry.line) != nullptr);
        check(std::memchr(entry.text, '\0', sizeof entry.text) != nullptr);
        const size_t echo = std::strlen(entry.line);
        check(echo > 0 && entry.line[echo - 1] == '\n');
        if (entry.code == cmd_error)
            check(entry.text[0] != '\0');
        last = entry.code;
        ++entries;
        consume_command();
    }
    check(entries >= 1 && last == cmd_quit);
    return 0;
}
