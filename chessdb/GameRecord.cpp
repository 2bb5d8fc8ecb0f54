#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "chessdb/File.h"
#include "chessdb/Game.h"
#include "chessdb/DatabaseMessages.h"

// The binary record of a game in a games file. Moves are stored as their
// number in the generated move list, so reading depends on the generation
// order. Bytes 242 to 255 are markers; in the moves area every byte from 224
// up counts as one, so larger move numbers take three bytes.

namespace {

enum Marker {
    tagsEnd = Taglist::kRecordEnd,
    nagMark = 243,
    variationEnd = 245,
    variationBegin = 246,
    fenEnd = 247,
    fenStart = 248,
    numberedStart = 249,
    standardStartMark = 250,
    commentEnd = 251,
    commentBegin = 252,
    movesBegin = 253,
    tagsBegin = Taglist::kRecordBegin,
    recordBegin = 255,
};

const char* const standardStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const int maxFEN = 127;         // longer than any position's FEN
const int maxRecordComment = 65535;
const int maxOpenVariations = 100;

void numberedError(int n) {
    std::cout << dbMessage(3) << ": " << dbMessage(n) << std::endl;
}

// The comment must not hold its closing marker, or the reader would end it
// early and read the rest as moves.
bool writeComment(File& f, std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) == commentEnd)
            c = '?';
    return f.Write8(commentBegin) || f.WriteStr(text.c_str()) || f.Write8(commentEnd);
}

// Reads up to the closing marker (or the end of the file), keeping at most
// limit characters; true when the text was longer than that.
bool readMarkedText(File& f, int marker, int limit, std::string& text) {
    text.clear();
    bool tooLong = false;
    int c;
    while (!f.Read8(c) && (c & 0xFF) != marker) {
        if (static_cast<int>(text.size()) < limit)
            text += static_cast<char>(c);
        else
            tooLong = true;
    }
    return tooLong;
}

} // namespace

bool Game::DBWrite(File& f, int version) {
    if (!f.IsOpen())
        return true;
    bool failed = f.Write8(recordBegin) || f.Write8(0);
    if (!checksumValid)
        CalculateChecksum();
    failed = failed || f.Write32(static_cast<int>(checksum));
    TakebackAll();
    if (!failed) {
        if (startType == NumberedStart)
            failed = f.Write8(numberedStart) || f.Write16(frcNumber);
        else if (startType == FENStart)
            failed = f.Write8(fenStart) || f.WriteStr(position.GetFEN()) || f.Write8(fenEnd);
        else
            failed = f.Write8(standardStartMark);
    }
    failed = failed || tags.DBWrite(f);
    if (!failed && hasComment)
        failed = writeComment(f, comment);
    position.PositionVersion(version);
    failed = failed || f.Write8(movesBegin);
    if (!failed && first)
        failed = first->DBWrite(f, *this);
    position.PositionVersion(1);
    return f.Flush() || failed;
}

bool GameNode::DBWrite(File& f, Game& game) {
    // Along the line in a loop; recursion only into variations.
    bool failed = false;
    int played = 0;
    for (GameNode* node = this; node && !failed; node = node->next) {
        if (!node->move || game.PlayMove(*node->move)) {
            failed = true;
            break;
        }
        ++played;
        const int index = node->move->Index();
        if (index >= 1 && index <= 223)
            failed = f.Write8(index);
        else
            failed = f.Write8(0) || f.Write16(index);
        if (!failed && node->hasComment)
            failed = writeComment(f, node->comment);
        if (!failed && node->nag.NInt() != 0)
            failed = f.Write8(nagMark) || f.Write8(node->nag.NInt());
        // Writing plays moves, which moves the list's cursor: walk its chain.
        for (auto* v = node->variations.FirstNode(); v && !failed; v = v->next)
            failed = f.Write8(variationBegin) || v->element->DBWrite(f, game) ||
                     f.Write8(variationEnd);
    }
    while (played-- > 0)
        game.TakebackMove();
    return failed;
}

bool Game::DBRead(File& f, int& deleted, int version) {
    int byte;
    if (f.Read8(byte) || byte != recordBegin) {
        std::cerr << "ERROR: Expected game begin marker" << std::endl;
        return true;
    }
    int value = 0;
    f.Read8(deleted);
    f.Read32(value);
    const uint32_t storedChecksum = static_cast<uint32_t>(value);

    if (f.Read8(byte)) {
        std::cerr << "ERROR: Unknown start position" << std::endl;
        return true;
    }
    bool refused = false;
    switch (byte) {
    case standardStartMark:
        NewFEN(standardStart);
        startType = StandardStart;
        startFEN.clear();
        break;
    case numberedStart: {
        int nr;
        // Replaying on any other start would give different moves.
        refused = f.Read16(nr) || nr < 1 || nr > 960 || NewNr(nr);
        break;
    }
    case fenStart: {
        std::string fen;
        refused = readMarkedText(f, fenEnd, maxFEN, fen) || NewFEN(fen.c_str());
        if (!refused && fen == standardStart) {
            startType = StandardStart;
            startFEN.clear();
        }
        break;
    }
    default:
        refused = true;
        break;
    }
    if (refused) {
        std::cerr << "ERROR: Unknown start position" << std::endl;
        return true;
    }
    checksum = storedChecksum;

    if (f.Read8(byte) || byte != tagsBegin) {
        std::cerr << "ERROR: Expected gameheader marker" << std::endl
                  << "\tFound: " << byte << std::endl;
        return true;
    }
    // The set-up above left the roster tags, so only a record that ends
    // inside its tags fails here; reading moves on would show a damaged game
    // as a sound one with fewer tags.
    if (tags.DBRead(f)) {
        numberedError(25);
        return true;
    }

    position.PositionVersion(version);
    std::vector<Position> savedPositions;
    std::vector<GameNode*> savedNodes;
    bool variationNext = false;
    bool failed = false;
    while (!failed && !f.Read8(byte)) {
        byte &= 0xFF;
        if (byte == recordBegin) {
            // The next record begins here.
            f.SeekCur(-1);
            break;
        }
        if (byte <= 223) {
            int n = byte;
            if (n == 0) {
                if (f.Read16(n)) {
                    failed = true;
                    break;
                }
                n &= 0xFFFF;
            }
            const int count = position.NrMoves();
            PlayedMove pm;
            // Number 0 names no move: the list's answer for it is 0 too.
            if (n < 1 || n > count || position.PlayMove(n, pm) != n) {
                Display(std::cout);
                std::cerr << "ERROR: File corrupted. Move index " << n
                          << (n > count ? " is larger than number of possible moves ("
                                        : " is no legal move of the list (")
                          << count << ")" << std::endl;
                failed = true;
                break;
            }
            checksumValid = false;
            if (current) {
                current = variationNext ? current->PlayMoveVariation(pm)
                                        : current->PlayMoveMain(pm);
            } else {
                ClearTree();
                first = current = new GameNode(pm);
            }
            variationNext = false;
            continue;
        }
        switch (byte) {
        case commentBegin: {
            std::string text;
            readMarkedText(f, commentEnd, maxRecordComment, text);
            AddComment(text.c_str());
            break;
        }
        case nagMark: {
            int nag;
            if (!f.Read8(nag))
                AddNag(nag & 0xFF);
            break;
        }
        case variationBegin:
            // The first move has no alternatives, so a variation needs a move
            // before it.
            if (static_cast<int>(savedNodes.size()) >= maxOpenVariations || !current) {
                numberedError(40);
                failed = true;
                break;
            }
            savedPositions.push_back(position);
            savedNodes.push_back(current);
            variationNext = true;
            break;
        case variationEnd:
            if (savedNodes.empty()) {
                numberedError(40);
                failed = true;
                break;
            }
            position = savedPositions.back();
            current = savedNodes.back();
            savedPositions.pop_back();
            savedNodes.pop_back();
            variationNext = false;
            break;
        default:
            break;
        }
    }
    position.PositionVersion(1);
    if (failed)
        return true;
    if (!savedNodes.empty()) {
        numberedError(42);
        return true;
    }
    TakebackAll();
    return false;
}
