#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "chessdb/File.h"
#include "chessdb/Game.h"
#include "chessdb/Messages.h"

// The binary record of a game in a games file. Moves are stored as their
// number in the generated move list, so reading depends on the generation
// order. Bytes 242 to 255 are markers; in the moves area every byte from 224
// up counts as one, so larger move numbers take three bytes.

namespace {

enum Marker {
    tagsEnd = 242,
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
    tagsBegin = 254,
    recordBegin = 255,
};

const char* const standardStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const int maxTagText = 80;      // what the tag reader keeps
const int maxFEN = 127;         // longer than any position's FEN
const int maxRecordComment = 65535;
const int maxOpenVariations = 100;

enum class TagKind { none, text, date, byte, word, seconds, notKept };

TagKind kindOfKey(int key)
{
    switch (key) {
    case 1: case 2: case 4: case 5: case 6: case 8: case 9: case 11: case 12:
    case 15: case 16: case 17: case 18: case 22: case 23: case 24:
    case 26: case 27: case 28: case 29: case 30: case 41: case 44:
        return TagKind::text;
    case 3: case 21: case 32: return TagKind::date;
    case 7: case 25: return TagKind::byte;
    case 13: case 14: return TagKind::word;
    case 31: case 33: return TagKind::seconds;
    case 42: case 43: case 45: return TagKind::notKept;
    default: return TagKind::none;
    }
}

const char* messageText(int n)
{
    const char* text = mess.Str(n);
    return text ? text : "";
}

void numberedError(int n)
{
    std::cout << messageText(3) << ": " << messageText(n) << std::endl;
}

// Text written inside a marker pair must not hold the closing marker, or the
// reader would end it early and read the rest as moves.
std::string withoutByte(const char* text, unsigned char marker, char replacement)
{
    std::string out = text ? text : "";
    for (char& c : out)
        if (static_cast<unsigned char>(c) == marker)
            c = replacement;
    return out;
}

bool writeTagRecord(File& f, const Tag& tag)
{
    if (!f.IsOpen())
        return true;
    const int key = tag.TagKey();
    if (f.Write8(key) || key < 1 || key > 45)
        return true;
    switch (kindOfKey(key)) {
    case TagKind::text: {
        // The reader keeps 80 characters and stops at a line feed.
        std::string text = withoutByte(tag.TagStrValue(), '\n', ' ');
        if (text.size() > static_cast<size_t>(maxTagText))
            text.resize(maxTagText);
        return f.WriteStr(text.c_str()) || f.Write8(0);
    }
    case TagKind::date: {
        const Date* date = tag.TagDateValue();
        const Date none;
        if (!date)
            date = &none;
        return f.Write8(date->day) || f.Write8(date->month) || f.Write16(date->year);
    }
    case TagKind::byte: return f.Write8(tag.TagIntValue());
    case TagKind::word: return f.Write16(tag.TagIntValue());
    case TagKind::seconds: return f.Write24(tag.TagIntValue());
    case TagKind::notKept: return false;
    default: return true;
    }
}

bool readTagRecord(File& f, Tag& tag)
{
    if (!f.IsOpen())
        return true;
    int key;
    if (f.Read8(key))
        return true;
    // A text of exactly 80 characters leaves its 0 byte unread.
    if (key == 0 && f.Read8(key))
        return true;
    if (key == tagsEnd || key == 0 || key >= 45)
        return true;
    char text[maxTagText + 1];
    int a, b, c;
    switch (kindOfKey(key)) {
    case TagKind::text:
        if (f.ReadStr(text, maxTagText))
            return true;
        break;
    case TagKind::date: {
        if (f.Read8(a) || f.Read8(b) || f.Read16(c))
            return true;
        std::string value = c > 0 ? std::to_string(c) : "????";
        char part[8];
        std::snprintf(part, sizeof part, b > 0 ? ".%02d" : ".??", b & 0xFF);
        value += part;
        std::snprintf(part, sizeof part, a > 0 ? ".%02d" : ".??", a & 0xFF);
        value += part;
        std::snprintf(text, sizeof text, "%s", value.c_str());
        break;
    }
    case TagKind::byte:
        if (f.Read8(a))
            return true;
        a &= 0xFF;
        if (key == kTagResult && a >= 1 && a <= 3)
            std::snprintf(text, sizeof text, "%s", a == 1 ? "1-0" : a == 2 ? "0-1" : "1/2-1/2");
        else
            std::snprintf(text, sizeof text, "%d", a);
        break;
    case TagKind::word:
        if (f.Read16(a))
            return true;
        std::snprintf(text, sizeof text, "%d", a);
        break;
    case TagKind::seconds:
        if (f.Read24(a))
            return true;
        a &= 0xFFFFFF;
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", a / 3600, a / 60 % 60, a % 60);
        break;
    default:
        return true;
    }
    return tag.SetTag(key, text);
}

bool writeTaglistRecord(File& f, Taglist& tags)
{
    if (!f.IsOpen() || f.Write8(tagsBegin))
        return true;
    for (Tag* tag = tags.First(); tag; tag = tags.Next())
        if (writeTagRecord(f, *tag))
            return true;
    return f.Write8(tagsEnd);
}

bool readTaglistRecord(File& f, Taglist& tags)
{
    if (!f.IsOpen())
        return true;
    for (;;) {
        Tag tag;
        if (readTagRecord(f, tag))
            break;
        if (tags.AddTag(tag))
            return true;
    }
    return tags.Size() < 7;
}

// Reads up to the closing marker (or the end of the file), keeping at most
// limit characters; true when the text was longer than that.
bool readMarkedText(File& f, int marker, int limit, std::string& text)
{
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

bool Game::DBWrite(File& f, int version)
{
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
    failed = failed || writeTaglistRecord(f, tags);
    if (!failed && hasComment)
        failed = f.Write8(commentBegin) ||
                 f.WriteStr(withoutByte(comment.c_str(), commentEnd, '?').c_str()) ||
                 f.Write8(commentEnd);
    position.PositionVersion(version);
    failed = failed || f.Write8(movesBegin);
    if (!failed && first)
        failed = first->DBWrite(f, *this);
    position.PositionVersion(1);
    return f.Flush() || failed;
}

bool GameNode::DBWrite(File& f, Game& game)
{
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
            failed = f.Write8(commentBegin) ||
                     f.WriteStr(withoutByte(node->comment.c_str(), commentEnd, '?').c_str()) ||
                     f.Write8(commentEnd);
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

bool Game::DBRead(File& f, int& deleted, int version)
{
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
    readTaglistRecord(f, tags);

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
            if (n > count || position.PlayMove(n, pm) != n) {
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
