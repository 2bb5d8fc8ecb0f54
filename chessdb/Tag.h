// One PGN tag of a game. Tags are known by their key, the index of their
// name in a fixed table; the key's kind decides how the value is parsed,
// kept and shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chessdb/Date.h"
#include "chessdb/Exported.h"

class File;

// The tag keys with names of their own; the others are placeholders.
enum TagKeyNumber : int {
    kTagEvent = 1, kTagSite = 2, kTagDate = 3, kTagRound = 4, kTagWhite = 5, kTagBlack = 6,
    kTagResult = 7, kTagAnnotator = 8, kTagMode = 9, kTagWhiteTitle = 11, kTagBlackTitle = 12,
    kTagWhiteElo = 13, kTagBlackElo = 14, kTagWhiteNA = 15, kTagBlackNA = 16, kTagWhiteType = 17,
    kTagBlackType = 18, kTagEventDate = 21, kTagEventSponsor = 22, kTagSection = 23, kTagStage = 24,
    kTagBoard = 25, kTagOpening = 26, kTagVariation = 27, kTagSubVariation = 28, kTagECO = 29,
    kTagNIC = 30, kTagTime = 31, kTagUTCDate = 32, kTagUTCTime = 33, kTagTimeControl = 41,
    kTagSetUp = 42, kTagFEN = 43, kTagTermination = 44, kTagPlyCount = 45,
};

constexpr int kTagKeys = 46;

// The 5-bit code of one character of a player's name, from which the player
// index builds its keys: A to Z in either case 0 to 25, a comma 26, a blank
// 27, a byte of 128 or more 28, anything else 29.
int simpleChar(char c);

// The key of a tag name: a leading decimal number below 45, else the exact
// (case-sensitive) name from the table; 0 when there is none.
int TagKeyNr(const char* name);

class Tag {
public:
    // Characters a text value can hold.
    static constexpr int kMaxValue = 83;

    Tag();
    Tag(int key, const char* text);
    Tag(const char* name, const char* text);

    // Parses text by the kind of key. True, leaving no tag (key 0), when the
    // text is missing or longer than a value holds, or when the key is no
    // tag that is kept (0, a placeholder, "SetUp", "FEN", "PlyCount").
    bool SetTag(int key, const char* text);

    CHESSDB_EXPORTED int TagKey() const { return key; }
    int TagKey(const char* name);
    const char* TagName() const;
    // The result code, rating, board number, time of day in seconds or ply
    // count; 0 for the other keys.
    int TagIntValue() const;
    // The date of the date keys; none (nullptr) for the others.
    const Date* TagDateValue() const;
    // The value as PGN shows it, in a static buffer that the next call
    // overwrites.
    const char* TagStrValue() const;

    // The tag's record in a games file: the key byte and the value by the
    // key's kind. A text keeps at most kMaxRecordText characters, so that the
    // reader, which keeps no more, finds the next key where it stands.
    bool DBWrite(File& file) const;
    // True, leaving no tag, at the end of a tag list: its end byte, a key that
    // no record holds, or a file that ends inside the record; cutShort tells
    // the last apart, since only it means a damaged record.
    bool DBRead(File& file);
    bool DBRead(File& file, bool& cutShort);

    static constexpr int kMaxRecordText = 80;

    // Games make and drop tags all the time, so they come from a class pool
    // that never hands memory back.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

private:
    int32_t key;
    char value[kMaxValue + 1];
    int32_t number;  // result code, rating, board number or seconds
    Date date;
    Tag* link;  // used only while the object waits in the pool

    static Tag*& FreeLink(void* storage);

    static Tag* freeStore;
    static const int memChunk = 20;
};
