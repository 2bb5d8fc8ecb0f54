#include "chessdb/Messages.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

Messages mess;

void (*database_fatal_exit)(int code) = std::exit;

const char* Messages::Str(int n) const {
    if (n < 1 || n >= kSlots || !texts[n])
        return nullptr;
    return texts[n]->c_str();
}

bool Messages::Initialize(const char* language) {
    std::string lang = language ? language : "";
    if (Read((lang + ".lng").c_str())) {
        std::fputs("FATAL ERROR: Cannot read the ", stdout);
        std::fputs(lang.c_str(), stdout);
        std::fputs(" messages file\n", stdout);
        std::fflush(stdout);
        database_fatal_exit(1);
    }
    return false;
}

// Lines of the file format hold at most this many characters; the rest of a
// longer line is dropped rather than read as a line of its own.
static constexpr std::size_t kMaxLine = 1022;

bool Messages::Read(const char* fileName) {
    std::FILE* f = fileName ? std::fopen(fileName, "r") : nullptr;
    if (!f)
        return true;
    std::string line;
    for (;;) {
        int c = std::fgetc(f);
        if (c == EOF || c == '\n') {
            if (c == '\n' || !line.empty())
                Parse(line);
            line.clear();
            if (c == EOF)
                break;
            continue;
        }
        if (line.size() < kMaxLine)
            line.push_back(static_cast<char>(c));
    }
    std::fclose(f);
    return false;
}

static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void Messages::Parse(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        i++;
    if (i == line.size() || isSpace(line[i]) || line[i] == '#')
        return;  // blank line or comment
    // The number is the word's leading digits, read as a decimal number; a
    // word without them is 0 and falls outside the slots. Counting stops
    // once past the slots, so that no length of digits overflows.
    int n = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; i++)
        if (n < kSlots)
            n = n * 10 + (line[i] - '0');
    while (i < line.size() && !isSpace(line[i]))
        i++;
    if (n < 1 || n >= kSlots)
        return;
    texts[n].reset();
    if (i >= line.size() || line[i] == '\r')
        return;  // a number with nothing after it empties the slot
    i++;  // the one character that ended the number
    std::size_t end = line.find('\r', i);
    std::string text = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (!text.empty())
        texts[n] = std::move(text);
}
