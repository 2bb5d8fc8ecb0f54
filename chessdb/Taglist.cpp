/*
 * Keeps a game's tags in one cursor list, ascending by key with one tag per key. AddTag, GetTag,
 * First/Next, Display and the record methods all move the list's single cursor, so a GetTag or
 * AddTag between First and Next changes where Next goes on. DBWrite frames the tags' records
 * between kRecordBegin and kRecordEnd. DBRead reads them back through AddTag, so tags from a file
 * follow the same ordering and refusal rules.
 */
#include "chessdb/Taglist.h"

#include "chessdb/File.h"

void Taglist::Reset() {
    tags.RemoveAll();
    tags.AddLast(Tag(kTagEvent, "?"));
    tags.AddLast(Tag(kTagSite, "?"));
    tags.AddLast(Tag(kTagDate, "0-0-0"));
    tags.AddLast(Tag(kTagRound, "1"));
    tags.AddLast(Tag(kTagWhite, "?"));
    tags.AddLast(Tag(kTagBlack, "?"));
    tags.AddLast(Tag(kTagResult, "*"));
}

bool Taglist::AddTag(const Tag& tag) {
    const int key = tag.TagKey();
    if (key <= 0 || key >= kTagKeys || key == kTagSetUp || key == kTagFEN || key == kTagPlyCount)
        return true;
    for (bool end = tags.First(); !end; end = tags.Next()) {
        const int here = tags.Element()->TagKey();
        if (here == key) {
            // Remove moves the cursor to the follower, so the copy lands
            // where the old tag stood.
            tags.Remove();
            tags.AddBefore(tag);
            return false;
        }
        // Example: with keys 1 to 4, 6 and 7 held, White (5) stops at 6 and goes before it, while
        // Annotator (8) passes them all and is appended below.
        if (here > key) {
            tags.AddBefore(tag);
            return false;
        }
    }
    tags.AddLast(tag);
    return false;
}

Tag* Taglist::GetTag(int key) {
    for (bool end = tags.First(); !end; end = tags.Next())
        if (tags.Element()->TagKey() == key)
            return tags.Element();
    return nullptr;
}

Tag* Taglist::First() {
    tags.First();
    return tags.Element();
}

Tag* Taglist::Next() {
    tags.Next();
    return tags.Element();
}

void Taglist::Display(std::ostream& os) {
    for (bool end = tags.First(); !end; end = tags.Next()) {
        const Tag* tag = tags.Element();
        os << tag->TagName() << ": " << tag->TagStrValue() << std::endl;
    }
}

bool Taglist::DBWrite(File& f) {
    if (!f.IsOpen() || f.Write8(kRecordBegin))
        return true;
    for (Tag* tag = First(); tag; tag = Next())
        if (tag->DBWrite(f))
            return true;
    return f.Write8(kRecordEnd);
}

bool Taglist::DBRead(File& f) {
    if (!f.IsOpen())
        return true;
    for (;;) {
        Tag tag;
        bool cutShort;
        if (tag.DBRead(f, cutShort)) {
            if (cutShort)
                return true;
            break;
        }
        if (AddTag(tag))
            return true;
    }
    // The list is not cleared first, so tags it already held count toward the seven.
    return Size() < 7;
}
