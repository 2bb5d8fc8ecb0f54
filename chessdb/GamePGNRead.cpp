#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "chessdb/Game.h"
#include "chessdb/DatabaseMessages.h"

// PGN reading: one pass over the characters with one character of
// look-ahead, as the importer reads whole files game by game.

namespace {

const int maxText = 1023;
const int maxTagValue = 80;
const int maxToken = 11;
const int maxOpenVariations = 100;

void error(int n) {
    std::cout << dbMessage(3) << ": " << dbMessage(n) << std::endl;
}

void error(int n, int line) {
    std::cout << dbMessage(3) << ": " << dbMessage(n) << ' ' << line << std::endl;
}

void resetFailed(int line) {
    std::cout << dbMessage(3) << ": Resetting the game failed " << dbMessage(10) << ' ' << line << std::endl;
}

bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

// Result of the helpers below: go on, or end the call with this answer.
enum class Step { Go, Fail };

// Reads up to (and including) the stop character, keeping at most limit
// characters. A line feed inside a tag pair and the end of the stream are
// errors. With escapes (a tag's text), a backslash takes the character after
// it as it is, the stop character included.
Step readTo(std::FILE* f, int stop, std::size_t limit, std::string& text, int& line,
            bool escapes = false) {
    text.clear();
    for (;;) {
        int c = std::getc(f);
        const bool escaped = escapes && c == '\\';
        if (escaped)
            c = std::getc(f);
        if (c == EOF) {
            error(4);
            return Step::Fail;
        }
        if (c == '\n') {
            ++line;
            error(6, line);
            return Step::Fail;
        }
        if (c == stop && !escaped)
            return Step::Go;
        if (text.size() < limit)
            text += static_cast<char>(c);
    }
}

Step skipTo(std::FILE* f, int stop, int& line) {
    std::string ignored;
    return readTo(f, stop, 0, ignored, line);
}

// The variation of a first move cannot be held by the tree (the first move
// has no alternatives), so it is passed over whole, nested ones and comments
// included.
Step skipVariation(std::FILE* f, int& line) {
    int depth = 1;
    while (depth > 0) {
        int c = std::getc(f);
        if (c == EOF) {
            error(4);
            return Step::Fail;
        }
        if (c == '\n')
            ++line;
        else if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (c == '{')
            while ((c = std::getc(f)) != '}' && c != EOF)
                if (c == '\n')
                    ++line;
    }
    return Step::Go;
}

} // namespace

bool Game::PGNRead(std::FILE* f, int& line) {
    if (!f)
        return true;
    if (New()) {
        resetFailed(line);
        return true;
    }
    bool tagSeen = false;
    bool resultSeen = false;
    // Moves read since the tags: a tag after them begins the next game.
    bool movesSeen = false;
    std::vector<Position> savedPositions;
    std::vector<GameNode*> savedNodes;
    std::string text;

    // Wherever a game ends, one of fewer than three moves is too short to
    // keep: it is dropped and reading goes on into the next game, so that
    // a game read is also read back from what is written for it.
    const auto tooShort = [this] { return NrMoves() <= 1; };
    const auto dropGame = [&] {
        tagSeen = resultSeen = movesSeen = false;
        savedPositions.clear();
        savedNodes.clear();
        if (New()) {
            resetFailed(line);
            return true;
        }
        return false;
    };

    for (;;) {
        int c = std::getc(f);
        if (c == EOF) {
            if (resultSeen && tooShort())
                return dropGame();
            if (resultSeen || !tagSeen)
                return false;
            error(4);
            return true;
        }
        if (c == ' ' || c == '\t' || c == '\r')
            continue;
        if (c == '\n') {
            ++line;
            if (!resultSeen)
                continue;
            if (!tooShort())
                return false;
            if (dropGame())
                return true;
            continue;
        }
        if (c == '[') {
            // A game whose moves or result are read ends where the next
            // game's tags begin; read on, it would take that game's tags and
            // moves for its own.
            if (movesSeen || resultSeen) {
                if (!tooShort()) {
                    std::ungetc(c, f);
                    return false;
                }
                if (dropGame())
                    return true;
            }
            tagSeen = true;
            while ((c = std::getc(f)) == ' ') {
            }
            std::string name;
            if (c != EOF)
                std::ungetc(c, f);
            if (readTo(f, ' ', maxText, name, line) == Step::Fail)
                return true;
            const int key = TagKeyNr(name.c_str());
            if (key == 0) {
                if (skipTo(f, ']', line) == Step::Fail)
                    return true;
                continue;
            }
            std::string value;
            if (skipTo(f, '"', line) == Step::Fail ||
                readTo(f, '"', maxTagValue, value, line, true) == Step::Fail)
                return true;
            if (key == kTagFEN) {
                if (SetStartingFEN(value.c_str())) {
                    error(7);
                    return true;
                }
            } else if (key != kTagSetUp && key != kTagPlyCount) {
                if (AddTag(Tag(key, value.c_str())))
                    return true;
            }
            if (skipTo(f, ']', line) == Step::Fail)
                return true;
            continue;
        }
        if (!tagSeen)
            continue;

        if (c == '{') {
            text.clear();
            // Blanks at either end are dropped, so that writing " text "
            // and reading it back does not grow the comment each time.
            while (isBlank(c = std::getc(f)))
                if (c == '\n')
                    ++line;
            for (; c != '}' && c != EOF; c = std::getc(f)) {
                if (c == '\r')
                    continue;
                if (c == '\n')
                    ++line;
                if (text.size() < static_cast<std::size_t>(maxText))
                    text += (c == '\n' || c == '\t') ? ' ' : static_cast<char>(c);
            }
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            if (resultSeen) {
                // A tag keeps 80 characters, as every tag reader does.
                if (AddTag(Tag(kTagTermination, text.substr(0, maxTagValue).c_str())))
                    return true;
            } else if (AddComment(text.c_str())) {
                return true;
            }
            continue;
        }
        if (c == '(') {
            if (static_cast<int>(savedNodes.size()) >= maxOpenVariations) {
                error(40);
                return true;
            }
            if (!current || !current->PreviousNode()) {
                if (skipVariation(f, line) == Step::Fail)
                    return true;
                continue;
            }
            savedPositions.push_back(position);
            savedNodes.push_back(current);
            TakebackMove();
            continue;
        }
        if (c == ')') {
            if (savedNodes.empty()) {
                error(40);
                return true;
            }
            position = savedPositions.back();
            current = savedNodes.back();
            savedPositions.pop_back();
            savedNodes.pop_back();
            continue;
        }
        if (c == '$') {
            while (isBlank(c = std::getc(f)))
                if (c == '\n')
                    ++line;
            if (!isDigit(c)) {
                if (c != EOF)
                    std::ungetc(c, f);
                return true;
            }
            int nag = 0;
            for (; isDigit(c); c = std::getc(f))
                if (nag < 100000)
                    nag = nag * 10 + (c - '0');
            if (c != EOF)
                std::ungetc(c, f);
            if (AddNag(nag))
                return true;
            continue;
        }
        if (c == '*') {
            AddTag(Tag(kTagResult, "*"));
            resultSeen = true;
            continue;
        }
        if (isLetter(c)) {
            std::string token(1, static_cast<char>(c));
            int glyph = 0;
            for (;;) {
                int d = std::getc(f);
                if (d == EOF) {
                    error(4);
                    return true;
                }
                if (isBlank(d)) {
                    if (d == '\n')
                        ++line;
                    break;
                }
                if (d == '+' || d == '#')
                    continue;
                // A bracket or brace right after a move belongs to the text
                // around it, glyph or not.
                if (d == ')' || d == '(' || d == '{') {
                    std::ungetc(d, f);
                    break;
                }
                if (d == '!' || d == '?') {
                    const int e = std::getc(f);
                    if (e == EOF) {
                        error(4);
                        return true;
                    }
                    if (e == '!' || e == '?') {
                        glyph = d == '!' ? (e == '!' ? 3 : 5) : (e == '!' ? 6 : 4);
                        continue;
                    }
                    if (isBlank(e) || e == ')' || e == '(' || e == '{') {
                        glyph = d == '!' ? 1 : 2;
                        if (e == '\n')
                            ++line;
                        else if (!isBlank(e))
                            std::ungetc(e, f);
                        break;
                    }
                    continue;
                }
                token += static_cast<char>(d);
                if (token.size() > static_cast<std::size_t>(maxToken)) {
                    error(8, line);
                    return true;
                }
            }
            if (PlayMove(token.c_str())) {
                DisplayPosition(std::cout);
                std::cout << dbMessage(3) << ": " << dbMessage(9) << ' ' << token << ' '
                          << dbMessage(10) << ' ' << line << std::endl;
                return true;
            }
            movesSeen = true;
            if (glyph)
                AddNag(glyph);
            continue;
        }
        if (isDigit(c)) {
            int d = std::getc(f);
            if (isDigit(d)) {
                while ((d = std::getc(f)) != '.') {
                    if (d == EOF) {
                        error(4);
                        return true;
                    }
                    if (d == '\n')
                        ++line;
                }
            }
            if (d == '.') {
                while ((d = std::getc(f)) == '.') {
                }
                if (d != EOF)
                    std::ungetc(d, f);
                continue;
            }
            const char* expected[] = {"0-1", "1-0", "1/2-1/2"};
            if (c != '0' && c != '1') {
                error(13, line);
                return true;
            }
            // Match the characters read so far against the possible results.
            std::string read = {static_cast<char>(c), static_cast<char>(d)};
            const char* result = nullptr;
            for (const char* candidate : expected)
                if (read.compare(0, 2, candidate, 2) == 0)
                    result = candidate;
            if (!result) {
                if (d == '\n')
                    ++line;
                error(12, line);
                return true;
            }
            for (const char* p = result + 2; *p; ++p) {
                d = std::getc(f);
                if (d != *p) {
                    if (d == '\n')
                        ++line;
                    error(12, line);
                    return true;
                }
            }
            resultSeen = true;
            continue;
        }
        error(11, line);
        return true;
    }
}
