// How a test starts the built program: through the emulator its build was
// configured with (a 32-bit build on a kernel that does not run 32-bit
// programs), or directly. scripts/run32.sh made that choice at configure time.
#pragma once

#include <string>
#include <vector>

#include <unistd.h>

#ifndef ZORVA_PROGRAM_EMULATOR
#define ZORVA_PROGRAM_EMULATOR ""
#endif

namespace program_command {

// Whether the build's programs run under an emulator.
constexpr bool emulated = ZORVA_PROGRAM_EMULATOR[0] != '\0';

// Death tests start the test program again by exec where threads may be live;
// an emulated program cannot exec itself, so there they fork instead.
constexpr const char* death_test_style = emulated ? "fast" : "threadsafe";

// An emulated program runs several times slower, so the time a test grants it
// before calling it silent grows by this factor.
constexpr int time_scale = emulated ? 4 : 1;

inline int scaled_ms(int ms)
{
    return ms * time_scale;
}

// How long a test waits for something it expects of the program (a line, an
// exit) before it calls the program silent: a safety net far beyond what the
// event takes even with every processor busy, not the time it is expected to
// take. A wait that ends on the event costs nothing more for it.
constexpr int patience_ms = 120000;

// The argument vector that runs `program` with `args`.
inline std::vector<std::string> argv(const std::string& program, const std::vector<std::string>& args = {})
{
    std::vector<std::string> words;
    if (*ZORVA_PROGRAM_EMULATOR)
        words.push_back(ZORVA_PROGRAM_EMULATOR);
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// Replaces the calling (child) process by `program`; returns only on failure.
inline void exec(const std::string& program, const std::vector<std::string>& args = {})
{
    const std::vector<std::string> words = argv(program, args);
    std::vector<char*> pointers;
    for (const std::string& w : words)
        pointers.push_back(const_cast<char*>(w.c_str()));
    pointers.push_back(nullptr);
    ::execv(pointers[0], pointers.data());
}

// The same start as a shell command word, for std::system.
inline std::string shell(const std::string& program)
{
    return *ZORVA_PROGRAM_EMULATOR ? std::string("'") + ZORVA_PROGRAM_EMULATOR + "' " + program : program;
}

} // namespace program_command
