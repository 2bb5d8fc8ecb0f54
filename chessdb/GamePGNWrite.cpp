#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "chessdb/Game.h"

// PGN writing and the text display of a game. Both walk the tree in the same
// order: move numbers, a line break every twelve plies, glyphs, comments and
// variations.

namespace {

const std::size_t maxFileName = 279;

// A comment has no escapes: a brace that would end it early is written as
// a harmless character instead, so that what is written reads back the same.
std::string commentText(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out)
        if (c == '}')
            c = ')';
        else if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return out;
}

// A tag text keeps its quotes and backslashes through PGN's own escapes, so
// that every reader gets the text back; a line break would end the pair.
std::string tagText(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += (*p == '\n' || *p == '\r') ? ' ' : *p;
    }
    return out;
}

// The move number of a FEN text, its sixth field; 1 when it has none.
int fullmoveNumber(const std::string& fen) {
    std::size_t at = 0;
    for (int field = 0; field < 5; field++) {
        at = fen.find_first_not_of(' ', at);
        at = at == std::string::npos ? at : fen.find(' ', at);
        if (at == std::string::npos)
            return 1;
    }
    at = fen.find_first_not_of(' ', at);
    if (at == std::string::npos)
        return 1;
    int n = 0;
    for (; at < fen.size() && fen[at] >= '0' && fen[at] <= '9'; at++) {
        n = n * 10 + (fen[at] - '0');
        if (n > 99999)
            return 1;
    }
    return n >= 1 ? n : 1;
}

// The game's ending: a result tag other than the four results would end
// the game in a token that no reader of PGN takes.
const char* terminationText(const Tag* result) {
    const char* text = result ? result->TagStrValue() : "*";
    for (const char* known : {"1-0", "0-1", "1/2-1/2", "*"})
        if (text && std::strcmp(text, known) == 0)
            return known;
    return "*";
}

} // namespace

bool Game::PGNWrite(const char* fileName) {
    if (!fileName)
        return true;
    std::string name = fileName;
    if (name.find(".pgn") == std::string::npos)
        name += ".pgn";
    if (name.size() > maxFileName)
        return true;
    std::FILE* f = std::fopen(name.c_str(), "a+");
    if (!f)
        return true;
    return PGNWrite(f);
}

bool Game::PGNWrite(std::FILE* f) {
    if (!f)
        return true;
    for (Tag* tag = tags.First(); tag; tag = tags.Next())
        std::fprintf(f, "[%s \"%s\"]\n", tag->TagName(), tagText(tag->TagStrValue()).c_str());
    TakebackAll();
    if (startType == NumberedStart || startType == FENStart) {
        std::fprintf(f, "[SetUp \"1\"]\n");
        // The FEN tag of PGN carries both clocks; the move number is the one
        // the game was set up with.
        std::fprintf(f, "[FEN \"%s %d %d\"]\n", position.GetFEN(), position.HalfmoveClock(),
                     fullmoveNumber(startFEN));
    }
    // The game comment stands before the first move, where the reader takes
    // it back as the game comment.
    if (hasComment)
        std::fprintf(f, "\n{ %s } ", commentText(comment.c_str()).c_str());
    if (first) {
        int ply = 0;
        if (startBlack) {
            std::fprintf(f, "%d... ", 1);
            ply = 1;
        }
        first->PGNWriteNode(f, ply);
        first->PGNWrite(f, ply);
    }
    std::fprintf(f, "%s\n\n", terminationText(tags.GetTag(kTagResult)));
    std::fclose(f);
    return false;
}

bool GameNode::PGNWriteNode(std::FILE* f, int ply) {
    if (ply % 12 == 0)
        std::fprintf(f, "\n");
    if (ply % 2 == 0)
        std::fprintf(f, "%d. ", ply / 2 + 1);
    std::fprintf(f, "%s ", move ? move->SAN() : "");
    if (nag.NInt() != 0)
        std::fprintf(f, "$%d ", nag.NInt());
    if (hasComment)
        std::fprintf(f, "{ %s } ", commentText(comment.c_str()).c_str());
    return false;
}

bool GameNode::PGNWrite(std::FILE* f, int ply) {
    // Along the line in a loop; recursion only into variations, which are
    // the alternatives to the successor and follow it.
    for (GameNode* node = this; node->next; node = node->next, ++ply) {
        node->next->PGNWriteNode(f, ply + 1);
        for (auto* v = node->variations.FirstNode(); v; v = v->next) {
            std::fprintf(f, "( ");
            if (ply % 2 == 0)
                std::fprintf(f, "%d... ", ply / 2 + 1);
            v->element->PGNWriteNode(f, ply + 1);
            v->element->PGNWrite(f, ply + 1);
            std::fprintf(f, ") ");
        }
    }
    return false;
}

void Game::Display(std::ostream& os) {
    tags.Display(os);
    if (startType == NumberedStart)
        os << "Startposition: FRC position number " << frcNumber << '\n';
    else if (startType == FENStart)
        os << "Startposition: " << startFEN << '\n';
    if (hasComment)
        os << '\n' << comment << '\n';
    DisplayMoves(os);
}

void Game::DisplayMoves(std::ostream& os) {
    if (!first)
        return;
    int ply = 0;
    if (startBlack) {
        os << "1. ... ";
        ply = 1;
    }
    first->DisplayNode(os, ply);
    first->Display(os, ply);
    os << '\n';
}

void GameNode::DisplayNode(std::ostream& os, int ply) {
    if (ply % 12 == 0)
        os << '\n';
    if (ply % 2 == 0)
        os << ply / 2 + 1 << ". ";
    os << (move ? move->SAN() : "");
    if (nag.SStr())
        os << nag.SStr();
    os << ' ';
    if (nag.LStr())
        os << '\n' << nag.LStr() << '\n';
    if (hasComment)
        os << '\n' << comment << '\n';
}

void GameNode::Display(std::ostream& os, int ply) {
    for (GameNode* node = this; node->next; node = node->next, ++ply) {
        node->next->DisplayNode(os, ply + 1);
        if (node->variations.Size() == 0)
            continue;
        // All variations of a node share one pair of brackets.
        os << "( ";
        for (auto* v = node->variations.FirstNode(); v; v = v->next) {
            if (ply % 2 == 0)
                os << ply / 2 + 1 << ".. ";
            v->element->DisplayNode(os, ply + 1);
            v->element->Display(os, ply + 1);
            os << "; ";
        }
        os << ") ";
    }
}
