// A game's tags, in ascending key order, at most one per key. Tags that are
// not kept ("SetUp", "FEN", "PlyCount", key 0) never enter the list.
#pragma once

#include <ostream>

#include "chessdb/Exported.h"
#include "chessdb/List.h"
#include "chessdb/Tag.h"

class Taglist {
public:
    Taglist() = default;
    Taglist(const Taglist& other) = default;
    Taglist& operator=(const Taglist& other) = default;
    ~Taglist() = default;

    // Leaves the seven roster tags: Event "?", Site "?", Date "????.??.??",
    // Round "1", White "?", Black "?", Result "*".
    void Reset();
    // Puts a copy in key order, replacing a tag of the same key in place;
    // true, changing nothing, for a tag that is not kept.
    bool AddTag(const Tag& tag);
    // The tag of that key, or none; the cursor is left on it.
    Tag* GetTag(int key);
    // The first and the following tag, none at the end.
    Tag* First();
    Tag* Next();
    CHESSDB_EXPORTED int Size() const { return tags.Size(); }
    // One line per tag: its name, ": " and its value.
    void Display(std::ostream& os);

    // The list's record in a games file: kRecordBegin, the tags' records in
    // order, kRecordEnd. True when the file is not open or a write fails.
    bool DBWrite(File& file);
    // Adds the tag records that follow kRecordBegin, which the caller has
    // read, up to the end of the list. True when the list then holds fewer
    // than the seven roster tags, when a tag is refused, or when the file
    // ends inside the list.
    bool DBRead(File& file);

    static constexpr int kRecordBegin = 254;
    static constexpr int kRecordEnd = 242;

private:
    List<Tag> tags;
};
