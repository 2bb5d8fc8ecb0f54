/*
 * Holds one game-header tag: a key into tagTable, whose kind decides whether the value is kept as
 * text, as a date or as a number. SetTag parses header text into the matching field, and
 * TagStrValue formats it back. DBWrite and DBRead store the same fields as fixed-width binary
 * data. Each of these reports failure by returning true. Tags get their memory from a pool through
 * the class's own new and delete, which share freeStore.
 */
#include "chessdb/Tag.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "chessdb/ClassPool.h"
#include "chessdb/File.h"

// Shared pool head used by operator new and operator delete.
Tag* Tag::freeStore = nullptr;

namespace {

// Sets how a key's value is parsed, formatted and stored. SetTag refuses keys of kind none or
// notKept.
enum class Kind { none, text, date, result, rating, board, timeOfDay, notKept };

struct TagInfo {
    const char* name;
    Kind kind;
};

// Each entry's position in the table is its key number.
const TagInfo tagTable[kTagKeys] = {
    {"<undef0>", Kind::none},       {"Event", Kind::text},         {"Site", Kind::text},
    {"Date", Kind::date},           {"Round", Kind::text},         {"White", Kind::text},
    {"Black", Kind::text},          {"Result", Kind::result},      {"Annotator", Kind::text},
    {"Mode", Kind::text},           {"<undef10>", Kind::none},     {"WhiteTitle", Kind::text},
    {"BlackTitle", Kind::text},     {"WhiteElo", Kind::rating},    {"BlackElo", Kind::rating},
    {"WhiteNA", Kind::text},        {"BlackNA", Kind::text},       {"WhiteType", Kind::text},
    {"BlackType", Kind::text},      {"<undef19>", Kind::none},     {"<undef20>", Kind::none},
    {"EventDate", Kind::date},      {"EventSponsor", Kind::text},  {"Section", Kind::text},
    {"Stage", Kind::text},          {"Board", Kind::board},        {"Opening", Kind::text},
    {"Variation", Kind::text},      {"SubVariation", Kind::text},  {"ECO", Kind::text},
    {"NIC", Kind::text},            {"Time", Kind::timeOfDay},     {"UTCDate", Kind::date},
    {"UTCTime", Kind::timeOfDay},   {"<undef34>", Kind::none},     {"<undef35>", Kind::none},
    {"<undef36>", Kind::none},      {"<undef37>", Kind::none},     {"<undef38>", Kind::none},
    {"<undef39>", Kind::none},      {"<undef40>", Kind::none},     {"TimeControl", Kind::text},
    {"SetUp", Kind::notKept},       {"FEN", Kind::notKept},        {"Termination", Kind::text},
    {"PlyCount", Kind::notKept},
};

Kind kindOf(int key) { return key >= 0 && key < kTagKeys ? tagTable[key].kind : Kind::none; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number from character i of text on, read as the C library's
// conversion reads it (white space, a sign, digits), but saturating instead
// of overflowing; 0 when i lies beyond the text or no digit follows.
int numberAt(const char* text, std::size_t i) {
    // An i equal to the length is allowed; it reads the terminator and gives 0.
    if (i > std::strlen(text))
        return 0;
    const char* p = text + i;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    long long n = 0;
    // Digits after the value passes INT_MAX are read but not added. For example, "99999999999"
    // saturates to INT_MAX, and with a leading minus it gives -INT_MAX.
    for (; isDigit(*p); p++)
        if (n <= INT_MAX)
            n = n * 10 + (*p - '0');
    if (n > INT_MAX)
        n = INT_MAX;
    return static_cast<int>(negative ? -n : n);
}

int clampTo(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

}  // namespace

// Sorts a character into 30 classes: letters of either case give 0 to 25, a comma 26, a space 27,
// any byte from 128 up 28, and everything else 29.
int simpleChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a';
    if (u == ',')
        return 26;
    if (u == ' ')
        return 27;
    if (u >= 128)
        return 28;
    return 29;
}

// A name starting with a digit is taken as a key number when it is below kTagPlyCount, so "7"
// gives 7. Other names must match exactly, including case, and 0 means unknown.
int TagKeyNr(const char* name) {
    if (!name)
        return 0;
    if (isDigit(name[0])) {
        int n = numberAt(name, 0);
        if (n < kTagPlyCount)
            return n;
    }
    for (int key = kTagKeys - 1; key >= 1; key--)
        if (std::strcmp(name, tagTable[key].name) == 0)
            return key;
    return 0;
}

Tag::Tag() : key(0), number(0), link(nullptr) { value[0] = '\0'; }

Tag::Tag(int k, const char* t) : Tag() { SetTag(k, t); }

Tag::Tag(const char* name, const char* t) : Tag() {
    if (name && t)
        SetTag(TagKeyNr(name), t);
}

// Returns false on success. Every field is cleared first, so a rejected input leaves an empty tag
// with key 0. Keys above kTagTermination and notKept kinds are refused.
bool Tag::SetTag(int k, const char* t) {
    key = 0;
    value[0] = '\0';
    number = 0;
    date = Date();
    Kind kind = kindOf(k);
    if (!t || k < 1 || k > kTagTermination || kind == Kind::none || kind == Kind::notKept)
        return true;
    while (*t == ' ' || *t == '\t')
        t++;
    switch (kind) {
    case Kind::text: {
        std::size_t len = std::strlen(t);
        if (len > static_cast<std::size_t>(kMaxValue))
            return true;  // cutting would keep a value nobody gave
        std::memcpy(value, t, len + 1);
        break;
    }
    case Kind::date:
        date.year = numberAt(t, 0);
        date.month = numberAt(t, 5);
        date.day = numberAt(t, 8);
        break;
    // The three result texts are coded 1, 2 and 3. Any other text, such as "*", keeps the number
    // it starts with, or 0 when it starts with none.
    case Kind::result:
        if (std::strcmp(t, "1-0") == 0)
            number = 1;
        else if (std::strcmp(t, "0-1") == 0)
            number = 2;
        else if (std::strcmp(t, "1/2-1/2") == 0)
            number = 3;
        else
            number = numberAt(t, 0);
        break;
    case Kind::rating:
        number = std::strcmp(t, "-") == 0 ? 0 : clampTo(numberAt(t, 0), 0, 9999);
        break;
    case Kind::board:
        number = clampTo(numberAt(t, 0), 0, 255);
        break;
    case Kind::timeOfDay: {
        // An HH:MM:SS text becomes seconds; for example, 12:30:05 gives 45005. The sum is taken in
        // 64 bits because each part may already be saturated at INT_MAX.
        long long seconds = 3600LL * numberAt(t, 0) + 60LL * numberAt(t, 3) + numberAt(t, 6);
        number = static_cast<int>(seconds < INT_MIN ? INT_MIN : seconds > INT_MAX ? INT_MAX : seconds);
        break;
    }
    default:
        return true;
    }
    key = k;
    return false;
}

int Tag::TagKey(const char* name) {
    key = TagKeyNr(name);
    return key;
}

const char* Tag::TagName() const { return tagTable[key >= 0 && key < kTagKeys ? key : 0].name; }

// Only numeric keys report their number; text and date tags give 0.
int Tag::TagIntValue() const {
    switch (key) {
    case kTagResult:
    case kTagWhiteElo:
    case kTagBlackElo:
    case kTagBoard:
    case kTagTime:
    case kTagUTCTime:
    case kTagPlyCount:
        return number;
    default:
        return 0;
    }
}

const Date* Tag::TagDateValue() const { return kindOf(key) == Kind::date ? &date : nullptr; }

// Dates and numbers are formatted into one static buffer, so each call overwrites the text an
// earlier call returned.
const char* Tag::TagStrValue() const {
    static char buffer[128];
    char* p = buffer;
    const std::size_t size = sizeof buffer;
    switch (key == kTagPlyCount ? Kind::rating : kindOf(key)) {
    case Kind::text:
        return value;
    case Kind::date: {
        int used = 0;
        used += date.year ? std::snprintf(p, size, "%04d.", date.year) : std::snprintf(p, size, "????.");
        used += date.month ? std::snprintf(p + used, size - used, "%02d.", date.month)
                           : std::snprintf(p + used, size - used, "??.");
        if (date.day)
            std::snprintf(p + used, size - used, "%02d", date.day);
        else
            std::snprintf(p + used, size - used, "??");
        return buffer;
    }
    case Kind::result:
        switch (number) {
        case 0: return "*";
        case 1: return "1-0";
        case 2: return "0-1";
        case 3: return "1/2-1/2";
        default: return "?";
        }
    case Kind::rating:
    case Kind::board:
        // A zero rating or board number prints as "-", which SetTag reads back as 0.
        if (number == 0)
            return "-";
        std::snprintf(p, size, "%d", number);
        return buffer;
    case Kind::timeOfDay:
        // For example, 45005 seconds prints as 12:30:05.
        std::snprintf(p, size, "%02d:%02d:%02d", number / 3600, number / 60 % 60, number % 60);
        return buffer;
    default:
        return "?";
    }
}

// Returns true on failure. The key byte is written before the key range is checked.
bool Tag::DBWrite(File& f) const {
    if (!f.IsOpen())
        return true;
    if (f.Write8(key) || key < 1 || key > kTagPlyCount)
        return true;
    switch (kindOf(key)) {
    case Kind::text: {
        std::string text(value);
        if (text.size() > static_cast<std::size_t>(kMaxRecordText))
            text.resize(kMaxRecordText);
        // The reader stops at a line feed.
        for (char& c : text)
            if (c == '\n')
                c = ' ';
        return f.WriteStr(text.c_str()) || f.Write8(0);
    }
    case Kind::date:
        // Day and month take one byte each and the year takes two.
        return f.Write8(date.day) || f.Write8(date.month) || f.Write16(date.year);
    case Kind::result:
    case Kind::board:
        return f.Write8(number);
    case Kind::rating:
        return f.Write16(number);
    case Kind::timeOfDay:
        return f.Write24(number);
    case Kind::notKept:
        return false;
    default:
        return true;
    }
}

bool Tag::DBRead(File& f) {
    bool cutShort;
    return DBRead(f, cutShort);
}

// cutShort is set when the file ends or a read fails inside a record, as opposed to an unknown key
// or the end key.
bool Tag::DBRead(File& f, bool& cutShort) {
    SetTag(0, nullptr);
    cutShort = false;
    if (!f.IsOpen())
        return true;
    int k;
    // A text of exactly 80 characters leaves its 0 byte unread.
    if (f.Read8(k) || (k == 0 && f.Read8(k))) {
        cutShort = true;
        return true;
    }
    // The list's end byte 242 lies above every key a record holds.
    if (k == 0 || k >= kTagPlyCount)
        return true;
    // The stored numbers are the fields themselves: going through a text
    // and the parser again would change what the text cannot show.
    char text[kMaxRecordText + 1];
    int a, b, c;
    // The widths read here match what DBWrite writes for each kind. The masks keep each value
    // within its stored width, and ratings get the same 0 to 9999 clamp as SetTag.
    switch (kindOf(k)) {
    case Kind::text:
        cutShort = f.ReadStr(text, kMaxRecordText);
        // The text still goes through SetTag, which can reject it, for example when it is longer
        // than kMaxValue.
        return cutShort || SetTag(k, text);
    case Kind::date:
        cutShort = f.Read8(a) || f.Read8(b) || f.Read16(c);
        if (cutShort)
            return true;
        date.day = a & 0xFF;
        date.month = b & 0xFF;
        date.year = c;
        break;
    case Kind::result:
    case Kind::board:
        cutShort = f.Read8(a);
        if (cutShort)
            return true;
        number = a & 0xFF;
        break;
    case Kind::rating:
        cutShort = f.Read16(a);
        if (cutShort)
            return true;
        number = clampTo(a, 0, 9999);
        break;
    case Kind::timeOfDay:
        cutShort = f.Read24(a);
        if (cutShort)
            return true;
        number = a & 0xFFFFFF;
        break;
    default:
        return true;
    }
    key = k;
    return false;
}

// The link of a free object, addressed in its raw storage: no object lives
// there while it waits in the pool.
Tag*& Tag::FreeLink(void* storage) {
    static_assert(std::is_standard_layout_v<Tag>, "the pool addresses the link by its offset");
    return *reinterpret_cast<Tag**>(static_cast<char*>(storage) + offsetof(Tag, link));
}

// Memory comes from poolTake with the shared freeStore and FreeLink, and operator delete returns
// it through poolGive with the same pair.
void* Tag::operator new(std::size_t size) {
    return poolTake(freeStore, memChunk, size, &FreeLink, "tags");
}

void Tag::operator delete(void* p, std::size_t size) {
    poolGive(freeStore, p, size, &FreeLink);
}
