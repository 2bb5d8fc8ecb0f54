// PGN text to and from the library's C streams, through temporary files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "chessdb/Game.h"

// A stream holding text, at its start; the caller closes it.
inline std::FILE* streamOf(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fputs(text.c_str(), f);
    std::rewind(f);
    return f;
}

// What PGNWrite writes for the game. It closes the stream it writes to, so
// the text is read back through a second handle on the same file.
inline std::string pgnOf(Game& game) {
    std::FILE* f = std::tmpfile();
    std::FILE* copy = fdopen(dup(fileno(f)), "r");
    game.PGNWrite(f);
    std::rewind(copy);
    std::string text;
    for (int c; (c = std::fgetc(copy)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(copy);
    return text;
}
