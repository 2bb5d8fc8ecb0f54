// The library's numbered message texts, read at start-up from a messages file
// so that the same program can report in another language.
#pragma once

#include <array>
#include <optional>
#include <string>

class Messages {
public:
    static constexpr int kSlots = 128;  // numbers 1 to 127; 0 is never used

    Messages() = default;

    // Loads language + ".lng" from the current directory and returns false.
    // A missing file is fatal: the message goes to the standard output and
    // the program ends with exit code 1.
    bool Initialize(const char* language);

    // Loads the messages file fileName; true when it cannot be opened. Texts
    // already held stay unless a line of the file replaces them.
    bool Read(const char* fileName);

    // The text of message n, or none (nullptr) for a number outside 1 to 127
    // or a message the file did not give.
    const char* Str(int n) const;

private:
    void Parse(const std::string& line);

    std::array<std::optional<std::string>, kSlots> texts;
};

// The one instance the library uses.
extern Messages mess;

// How a fatal condition of the library ends the program: std::exit unless
// the program sets its own, as one that runs threads must (std::exit under
// live threads aborts instead of exiting with the code).
extern void (*database_fatal_exit)(int code);
