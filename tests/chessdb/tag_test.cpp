/*
 * Checks the tag layer: looking up keys by name, parsing values by the kind of their key with
 * limits and fixed formats, refusals that leave a tag without a key, the tag pool's reuse order,
 * and Taglist ordering, replacement and records. Tag records make round trips through File32 and
 * File64, and annotation glyph texts are checked. Several calls report failure by returning true,
 * so EXPECT_FALSE marks success for AddTag, Create, Open and DBWrite.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "chessdb/File32.h"
#include "chessdb/File64.h"
#include "chessdb/Nag.h"
#include "chessdb/Tag.h"
#include "chessdb/Taglist.h"
#include "scratch.h"

// Names match only exactly and case-sensitively; a number stands for a key only where TagKeyNr
// allows it, so "12" and "44" give themselves while "45" and an overflowing number give 0, as does
// a trailing space.
TEST(Tag, KeysByName) {
    struct Case {
        const char* name;
        int key;
    } cases[] = {
        {"Result", 7},      {"result", 0},       {"12", 12},        {"45", 0},
        {"44", 44},         {"PlyCount", 45},    {"<undef10>", 10}, {"Event", 1},
        {"Termination", 44}, {"UTCTime", 33},    {"", 0},           {"99999999999999", 0},
        {"Result ", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TagKeyNr(c.name), c.key) << '"' << c.name << '"';
    EXPECT_EQ(TagKeyNr(nullptr), 0);

    // TagKey with a name sets the key and returns it; TagName gives the name back.
    Tag tag;
    EXPECT_EQ(tag.TagKey("BlackElo"), 14);
    EXPECT_STREQ(tag.TagName(), "BlackElo");
}

// Values are parsed by the kind of their key, and shown back in PGN form.
TEST(Tag, ValuesByKind) {
    struct Case {
        const char* name;
        const char* text;
        int number;        // TagIntValue
        const char* shown; // TagStrValue
    } cases[] = {
        {"Event", "  Open championship", 0, "Open championship"},
        {"Date", "1990.??.??", 0, "1990.??.??"},
        {"Date", "1990.05.07", 0, "1990.05.07"},
        {"Date", "?", 0, "????.??.??"},
        {"UTCDate", "2024.12.1", 0, "2024.12.01"},
        {"WhiteElo", "2850", 2850, "2850"},
        {"WhiteElo", "12000", 9999, "9999"},
        {"BlackElo", "-", 0, "-"},
        {"BlackElo", "-5", 0, "-"},
        {"Board", "300", 255, "255"},
        {"Board", "99999999999999999999", 255, "255"},
        {"Time", "12:05:09", 43509, "12:05:09"},
        {"UTCTime", "07:03", 25380, "07:03:00"},
        {"UTCTime", "7:30", 25200, "07:00:00"},  // fixed columns: minutes at 3
        {"Result", "1-0", 1, "1-0"},
        {"Result", "0-1", 2, "0-1"},
        {"Result", "1/2-1/2", 3, "1/2-1/2"},
        {"Result", "1/2", 1, "1-0"},
        {"Result", "*", 0, "*"},
        {"Result", "7", 7, "?"},
    };
    // Time is seconds since midnight: 12:05:09 is 12*3600+5*60+9 = 43509, 07:03 is 25200+180 =
    // 25380. Elo clamps at 9999 and Board at 255, the latter also for a number too big for any
    // integer; a negative Elo becomes 0, shown as "-".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        Tag tag(c.name, c.text);
        EXPECT_EQ(tag.TagKey(), TagKeyNr(c.name));
        // Result codes: 1-0 is 1, 0-1 is 2, 1/2-1/2 is 3, * is 0; a bare "1/2" reads as 1, and a
        // code outside these shows "?".
        EXPECT_EQ(tag.TagIntValue(), c.number);
        EXPECT_STREQ(tag.TagStrValue(), c.shown);
    }

    Tag date("Date", "1990.05.07");
    ASSERT_NE(date.TagDateValue(), nullptr);
    EXPECT_EQ(date.TagDateValue()->year, 1990);
    EXPECT_EQ(date.TagDateValue()->month, 5);
    EXPECT_EQ(date.TagDateValue()->day, 7);
    // Only date keys carry a date value; others give null.
    EXPECT_EQ(Tag("Event", "x").TagDateValue(), nullptr);
}

TEST(Tag, RefusedTagsLeaveNoKey) {
    // A value of exactly kMaxValue characters is the longest that is kept.
    const std::string longest(Tag::kMaxValue, 'v');
    Tag kept(kTagEvent, longest.c_str());
    EXPECT_EQ(kept.TagKey(), kTagEvent);
    EXPECT_EQ(std::string(kept.TagStrValue()), longest);

    struct Case {
        int key;
        const char* text;
    } cases[] = {
        {kTagEvent, nullptr}, {0, "x"}, {10, "x"}, {kTagSetUp, "1"}, {kTagFEN, "8/8/8/8/8/8/8/8 w - -"},
        {kTagPlyCount, "10"}, {46, "x"}, {-1, "x"},
    };
    for (const Case& c : cases) {
        Tag tag(kTagSite, "somewhere");
        // SetTag answers true when it refuses, and the refusal also clears the earlier Site tag to
        // key 0 and value "?"; null text, key 0, key 10, SetUp, FEN, PlyCount, 46 and -1 are all
        // refused.
        EXPECT_TRUE(tag.SetTag(c.key, c.text)) << c.key;
        EXPECT_EQ(tag.TagKey(), 0) << c.key;
        EXPECT_STREQ(tag.TagStrValue(), "?");
    }
    // One character too many for the value: refused, not written past it.
    Tag tooLong;
    EXPECT_TRUE(tooLong.SetTag(kTagEvent, (longest + "w").c_str()));
    EXPECT_EQ(tooLong.TagKey(), 0);
    // A null name or a null value leaves the constructed tag without a key as well.
    EXPECT_EQ(Tag(nullptr, "x").TagKey(), 0);
    EXPECT_EQ(Tag("Event", nullptr).TagKey(), 0);
}

TEST(Tag, SimpleChar) {
    // Letters fold case to 0..25, comma and space get 26 and 27, the Latin-1 byte 0xE9 gets 28,
    // and other characters, '-' and NUL included, get 29.
    EXPECT_EQ(simpleChar('A'), 0);
    EXPECT_EQ(simpleChar('z'), 25);
    EXPECT_EQ(simpleChar(','), 26);
    EXPECT_EQ(simpleChar(' '), 27);
    EXPECT_EQ(simpleChar(static_cast<char>(0xE9)), 28);  // a Latin-1 letter
    EXPECT_EQ(simpleChar('-'), 29);
    EXPECT_EQ(simpleChar('\0'), 29);
}

TEST(Tag, PoolReusesReleasedTags) {
    Tag* a = new Tag(kTagEvent, "a");
    Tag* b = new Tag(kTagSite, "b");
    // Deleted tags go back to a pool that hands them out last-released first, so c takes b's
    // storage and d takes a's.
    delete a;
    delete b;
    Tag* c = new Tag(kTagRound, "c");
    Tag* d = new Tag(kTagRound, "d");
    EXPECT_EQ(c, b) << "last released, first reused";
    EXPECT_EQ(d, a);
    std::vector<Tag*> many;
    // Forty-five live tags at once must each keep its own value, whether drawn from the pool or
    // newly made.
    for (int i = 0; i < 45; i++)
        many.push_back(new Tag(kTagRound, std::to_string(i).c_str()));
    for (int i = 0; i < 45; i++)
        EXPECT_EQ(std::string(many[i]->TagStrValue()), std::to_string(i));
    for (Tag* t : many)
        delete t;
    delete c;
    delete d;
}

namespace {

// Renders the list through Display, one "Name: value" line per tag.
std::string shown(Taglist& list) {
    std::ostringstream os;
    list.Display(os);
    return os.str();
}

}  // namespace

TEST(Taglist, KeyOrderAndReplacement) {
    Taglist list;
    // Reset fills the seven roster tags with their defaults, Round starting at 1.
    list.Reset();
    EXPECT_EQ(shown(list),
              "Event: ?\nSite: ?\nDate: ????.??.??\nRound: 1\nWhite: ?\nBlack: ?\nResult: *\n");

    EXPECT_FALSE(list.AddTag(Tag("ECO", "C20")));
    EXPECT_FALSE(list.AddTag(Tag("White", "Quentaro")));
    EXPECT_FALSE(list.AddTag(Tag("Annotator", "Vorel")));
    EXPECT_FALSE(list.AddTag(Tag("Date", "2001.02.03")));
    // Date and White replaced their roster entries in place, so only ECO and Annotator were added:
    // 7 + 2 = 9.
    EXPECT_EQ(list.Size(), 9);
    // Shown in ascending key order, not in the order of adding: ECO, added first, comes after
    // Annotator.
    EXPECT_EQ(shown(list),
              "Event: ?\nSite: ?\nDate: 2001.02.03\nRound: 1\nWhite: Quentaro\nBlack: ?\n"
              "Result: *\nAnnotator: Vorel\nECO: C20\n");

    Tag refused;
    // A tag without a key, FEN and PlyCount are each refused with true and leave the size
    // unchanged.
    EXPECT_TRUE(list.AddTag(refused));
    refused.TagKey("FEN");
    EXPECT_TRUE(list.AddTag(refused));
    refused.TagKey("PlyCount");
    EXPECT_TRUE(list.AddTag(refused));
    EXPECT_EQ(list.Size(), 9);

    ASSERT_NE(list.GetTag(kTagWhite), nullptr);
    EXPECT_STREQ(list.GetTag(kTagWhite)->TagStrValue(), "Quentaro");
    EXPECT_EQ(list.GetTag(kTagBoard), nullptr);

    int keys = 0, last = 0;
    // First and Next walk the tags; each key must be strictly greater than the one before.
    for (Tag* t = list.First(); t; t = list.Next(), keys++) {
        EXPECT_GT(t->TagKey(), last);
        last = t->TagKey();
    }
    EXPECT_EQ(keys, 9);

    // The copy keeps its nine tags after the source is reset, so it holds its own tags; assignment
    // then replaces them with the source's seven.
    Taglist copy(list);
    list.Reset();
    EXPECT_EQ(copy.Size(), 9);
    EXPECT_STREQ(copy.GetTag(kTagECO)->TagStrValue(), "C20");
    copy = list;
    EXPECT_EQ(copy.Size(), 7);

    // A default-constructed list has no roster tags until Reset; tags added to it are still shown
    // in key order.
    Taglist empty;
    EXPECT_EQ(empty.First(), nullptr);
    EXPECT_FALSE(empty.AddTag(Tag("Round", "3")));
    EXPECT_FALSE(empty.AddTag(Tag("Event", "E")));
    EXPECT_EQ(shown(empty), "Event: E\nRound: 3\n");
}

// A list read on its own (as a game's head is) must hold the seven roster
// tags that every stored list has.
TEST(Taglist, RecordsReadIntoAnEmptyList) {
    ScratchDir dir;
    const std::string name = dir.file("tags");
    // full holds the roster plus WhiteElo; partial holds only Event.
    Taglist full, partial;
    full.Reset();
    full.AddTag(Tag("WhiteElo", "2405"));
    partial.AddTag(Tag("Event", "E"));
    for (Taglist* written : {&full, &partial}) {
        File32 out;
        ASSERT_FALSE(out.Create(name.c_str(), File::kBinary | File::kWrite));
        ASSERT_FALSE(written->DBWrite(out));
        out.Close();
        File32 in;
        ASSERT_FALSE(in.Open(name.c_str(), File::kBinary));
        int marker;
        // Each record opens with a marker byte that the caller reads before Taglist::DBRead.
        ASSERT_FALSE(in.Read8(marker));
        EXPECT_EQ(marker, Taglist::kRecordBegin);
        Taglist back;
        // DBRead answers true for the list lacking the roster tags, yet what it read still
        // displays the same as what was written.
        EXPECT_EQ(back.DBRead(in), written == &partial);
        EXPECT_EQ(shown(back), shown(*written));
    }
    File32 closed;
    // Writing to a file that was never opened fails with true.
    EXPECT_TRUE(full.DBWrite(closed));
}

TEST(Nag, Texts) {
    const char* symbols[] = {nullptr, "!", "?", "!!", "??", "!?", "?!"};
    for (int n = 0; n <= 6; n++) {
        // Glyphs 0 to 6 have no long text; 1 to 6 have the short symbols in the table above, and 0
        // has none.
        EXPECT_EQ(Nag(n).LStr(), nullptr) << n;
        if (symbols[n])
            EXPECT_STREQ(Nag(n).SStr(), symbols[n]) << n;
        else
            EXPECT_EQ(Nag(n).SStr(), nullptr);
    }
    EXPECT_STREQ(Nag(7).LStr(), "Forced move (all others lose quickly)");
    EXPECT_STREQ(Nag(13).LStr(), "Unclear position");
    EXPECT_STREQ(Nag(14).LStr(), "White has a slight advantage");
    EXPECT_STREQ(Nag(21).LStr(), "Black has a crushing advantage (White should resign)");
    EXPECT_STREQ(Nag(139).LStr(), "Black has severe time control pressure");
    // Numbers outside 0..139 give no text of either kind.
    for (int n : {-1, 140, 200}) {
        EXPECT_EQ(Nag(n).LStr(), nullptr) << n;
        EXPECT_EQ(Nag(n).SStr(), nullptr) << n;
    }
    EXPECT_EQ(Nag(139).NInt(), 139);
    EXPECT_EQ(Nag().NInt(), 0);
    // Each odd text from 15 on is its even partner with the colours exchanged.
    for (int n = 14; n < 140; n += 2) {
        std::string even = Nag(n).LStr(), odd = Nag(n + 1).LStr();
        // "White " is six characters, so substr(6) compares the rest; pair 20 and 21 differs
        // because its text also names the side that should resign.
        ASSERT_EQ(even.rfind("White ", 0), 0u) << n;
        EXPECT_EQ(odd.rfind("Black ", 0), 0u) << n + 1;
        EXPECT_EQ(even.substr(6), n == 20 ? std::string("has a crushing advantage (Black should resign)")
                                          : odd.substr(6)) << n;
    }
}

// Storing a tag and reading it back gives the same fields, also where the
// values are odd for their kind; a database rebuild writes them again.
TEST(Tag, RecordRoundTripKeepsTheFields) {
    ScratchDir dir;
    const std::string name = dir.file("tag");
    struct Case {
        int key;
        const char* text;
    };
    // Dates with a three-digit, five-digit or negative year, and a time past 23:59:59, are odd for
    // their kind but must still survive the record.
    const Case cases[] = {
        {kTagDate, "0999.12.25"}, {kTagDate, "12345.06.07"}, {kTagDate, "-500.03.04"},
        {kTagDate, "2024.??.??"}, {kTagEventDate, "1851.06.21"}, {kTagTime, "99:99:99"},
        {kTagUTCTime, "23:59:59"}, {kTagWhiteElo, "2405"}, {kTagResult, "0-1"}, {kTagBoard, "200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Tag written(c.key, c.text);
        ASSERT_EQ(written.TagKey(), c.key);
        // The same tag is written and read back once through File32 and once through File64, both
        // used by their common File base; each must read back what it wrote.
        for (bool handleFile : {false, true}) {
            File32 out32;
            File64 out64;
            File& out = handleFile ? static_cast<File&>(out64) : out32;
            ASSERT_FALSE(out.Create(name.c_str(), File::kBinary | File::kWrite | File::kReadWrite));
            ASSERT_FALSE(written.DBWrite(out));
            out.Close();
            File32 in32;
            File64 in64;
            File& in = handleFile ? static_cast<File&>(in64) : in32;
            ASSERT_FALSE(in.Open(name.c_str(), File::kBinary));
            Tag back;
            ASSERT_FALSE(back.DBRead(in));
            EXPECT_EQ(back.TagKey(), c.key);
            EXPECT_EQ(back.TagIntValue(), written.TagIntValue());
            const std::string shownBack = back.TagStrValue();
            EXPECT_EQ(shownBack, written.TagStrValue());
            // Date fields are compared only when the written tag has a date, that is for the date
            // keys.
            if (written.TagDateValue()) {
                ASSERT_NE(back.TagDateValue(), nullptr);
                EXPECT_EQ(back.TagDateValue()->year, written.TagDateValue()->year);
                EXPECT_EQ(back.TagDateValue()->month, written.TagDateValue()->month);
                EXPECT_EQ(back.TagDateValue()->day, written.TagDateValue()->day);
            }
        }
    }
}
