// Settings lines against the values they give.
#include "engine/control/settings.h"
#include "engine/eval/values.h"
#include "engine/search/time_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The settings the reader does not reset itself keep what the program
// started with; put those back between cases.
void restore_start_values()
{
    hash = 2048;
    shash = 256;
    std::strcpy(tbpath, "C:\\TB");
    cache = 2097152;
    std::strcpy(bookfile, "zorva");
    std::strcpy(learnfile, "/usr/games/zorva");
    learn_version_check = 1;
    log_enabled = 1;
    logmode = 0;
    patzer = 0;
    const int32_t pieces[7] = {0, 100, 399, 402, 635, 1255, 0};
    std::copy(pieces, pieces + 7, piece_value);
    std::copy(pieces, pieces + 7, see_value);
    // see_value matches piece_value except its last entry, which PieceValuePercentages expects to
    // stay 9999 after every read.
    see_value[6] = 9999;
}

class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // read_settings takes this base name and appends ".ini"; the process id keeps test
        // processes running side by side from writing one file.
        base = (std::filesystem::temp_directory_path() / ("zorva_settings_" + std::to_string(::getpid()))).string();
        restore_start_values();
    }
    void TearDown() override
    {
        std::filesystem::remove(base + ".ini");
        restore_start_values();
    }
    void read(const std::string& text)
    {
        // Each read starts from the start values, so one case of a table cannot leak into the
        // next.
        restore_start_values();
        {
            // Binary mode writes "\r\n" and a missing final newline exactly as given, so the
            // reader sees the bytes the case names; the inner scope closes and flushes the file
            // before it is read.
            std::ofstream file(base + ".ini", std::ios::binary);
            file << text;
        }
        // Called with the base name, not the file name; the reader resets the values it owns
        // itself (see ReaderOwnedValuesAreResetEvenWithoutAFile).
        read_settings(base.c_str());
    }
    std::string base;
};

} // namespace

TEST_F(SettingsTest, NumbersAndSwitches)
{
    const struct {
        const char* file;
        int32_t* global;
        int32_t value;
    } cases[] = {
        {"hash 4096\n", &hash, 4096},
        {"hash 4096\r\n", &hash, 4096},
        {"shash\t512\n", &shash, 512},
        {"cache 4096\n", &cache, 4194304},
        {"cache 99999999\n", &cache, INT32_MAX},
        {"tbdepth 6\n", &tbdepth, 1536},
        {"tbdepth -3\n", &tbdepth, 0},
        {"learning 7\n", &learning, 7},
        {"kingsafety -20\n", &kingsafety, 0},
        {"pawnshield 150\n", &pawnshield, 150},
        {"kingattackthreshold 80\n", &kingattackthreshold, -80},
        {"kingattackthreshold -80\n", &kingattackthreshold, 0},
        {"weakpawns 90\n", &weakpawns, 90},
        {"extensions -1\n", &extensions, 0},
        {"extensionlimit 20\n", &extensionlimit, 20},
        {"recaptureext 50\n", &recaptureext, 50},
        {"scoutthreshold 0\n", &scoutthreshold, 1},
        {"scoutmargin -2\n", &scoutmargin, 0},
        {"iidmindepth 2\n", &iidmindepth, 512},
        {"etcmindepth -1\n", &etcmindepth, -256},
        {"lmrmoves 4\n", &lmrmoves, 4},
        {"lmrmargin -1\n", &lmrmargin, 0},
        {"resign -500\n", &resign, -500},
        {"easymove -5\n", &easymove, 0},
        {"useotime 250\n", &useotime, 200},
        {"useotime -5\n", &useotime, 0},
        {"blitzbase 0\n", &blitzbase, 1},
        {"blitzmin -4\n", &blitzmin, 1},
        {"hash 99999999999999\n", &hash, INT32_MAX},
        {"resign -99999999999999\n", &resign, INT32_MIN},
        // Switches: only the letters "on" count.
        {"dbbook on\n", &dbbook, 1},
        {"dbbook yes\n", &dbbook, 0},
        {"lmrpv on\n", &lmrpv, 1},
        {"patzer on\n", &patzer, 1},
        {"acceptoldlrn on\n", &learn_version_check, 0},
        {"acceptoldlrn off\n", &learn_version_check, 1},
        {"log off\n", &log_enabled, 0},
        {"log\r\n", &log_enabled, 0},
        {"log\n", &log_enabled, 1},
        {"logmode append\n", &logmode, 1},
        {"logmode append\n", &log_enabled, 1},
        // A key without a number changes nothing.
        {"hash\n", &hash, 2048},
        {"tbdepth\n", &tbdepth, 1024},
        {"kingattackthreshold\n", &kingattackthreshold, -50},
        {"cache x\n", &cache, 2097152},
        // Comments, blanks in front, case, "end", unknown keys.
        {"#hash 4096\n", &hash, 2048},
        {" hash 4096\n", &hash, 2048},
        {"Hash 4096\n", &hash, 2048},
        {"end\nhash 4096\n", &hash, 2048},
        {"hash 1024\nend\nhash 4096\n", &hash, 1024},
        {"hashsize 4096\n", &hash, 2048},
        {"nothing here\nshash 128", &shash, 128},
    };
    // Worked examples from the table: "cache 4096" gives 4096 × 1024 = 4194304, "tbdepth 6" gives
    // 6 × 256 = 1536, "kingattackthreshold 80" is stored negated as -80, and numbers past the
    // 32-bit range end at INT32_MAX or INT32_MIN.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // "log\r\n" ends at 0 while "log\n" keeps the start value 1, so a trailing carriage return
        // is taken as a value other than "on".
        read(c.file);
        EXPECT_EQ(*c.global, c.value);
    }
}

TEST_F(SettingsTest, NamesAndPaths)
{
    // tbpath takes everything after the blanks up to the line's end, keeping the inner blank of
    // "D:\\TB 2" and dropping the "\r", while bookfile stops at the first blank.
    read("tbpath   C:\\TB;D:\\TB 2\r\nbookfile mybook extra\nlearnfile games/learned\n");
    EXPECT_STREQ(tbpath, "C:\\TB;D:\\TB 2");
    EXPECT_STREQ(bookfile, "mybook");
    EXPECT_STREQ(learnfile, "games/learned");

    // No blank is needed between key and value: "tbpath/tb" sets "/tb".
    read("tbpath/tb\n");
    EXPECT_STREQ(tbpath, "/tb");

    // A name too long for its buffer is refused, not cut.
    read("bookfile " + std::string(300, 'b') + "\nlearnfile\n");
    // Both keep their start values: the 300-character name is refused, and a bare learnfile
    // changes nothing.
    EXPECT_STREQ(bookfile, "zorva");
    EXPECT_STREQ(learnfile, "/usr/games/zorva");

    std::string file;
    for (int i = 0; i < 12; ++i)
        file += "addlrnfile extra" + std::to_string(i) + "\n";
    // Twelve lines are given; only the first and tenth entries are checked.
    read(file);
    EXPECT_STREQ(addlrnfile[0], "extra0");
    EXPECT_STREQ(addlrnfile[9], "extra9");

    // Read again: the table starts empty.
    read("addlrnfile only\n");
    EXPECT_STREQ(addlrnfile[0], "only");
    // The second entry is empty although the previous read filled it, so the reader clears the
    // table before reading.
    EXPECT_STREQ(addlrnfile[1], "");
}

TEST_F(SettingsTest, AnOverLongLineIsCutAndItsTailNeverTakenForAKey)
{
    // A long list of tablebase folders: the first 511 characters are the line.
    std::string folders;
    while (folders.size() < 600)
        folders += "/srv/tb/set" + std::to_string(folders.size()) + ";";
    read("tbpath " + folders + "\nshash 128\n");
    // "tbpath " uses 7 of the 511 characters kept, so the path is the first 504 characters of the
    // list; the rest is skipped and the next line still sets shash.
    EXPECT_EQ(std::string(tbpath), folders.substr(0, 511 - 7));
    EXPECT_EQ(shash, 128);

    // The tail would read as a line of its own that a key takes.
    read(std::string(511, 'x') + "hash 4096\nshash 128\n");
    // The characters past the first 511 would spell "hash 4096", yet they are not read as a line
    // of their own.
    EXPECT_EQ(hash, 2048);
    EXPECT_EQ(shash, 128);

    // A bare key sets the empty text.
    read("tbpath\n");
    // Unlike bookfile and learnfile, a bare tbpath empties its value.
    EXPECT_STREQ(tbpath, "");
}

TEST_F(SettingsTest, ReaderOwnedValuesAreResetEvenWithoutAFile)
{
    kingsafety = 5;
    learning = 0;
    time_controls[2] = TimeControl{300, 40, 5};
    current_control = 2;
    depth_limit = 64;
    std::strcpy(addlrnfile[0], "stale");
    // Without the file the reader takes its no-file path, which prints the message checked below.
    std::filesystem::remove(base + ".ini");
    testing::internal::CaptureStdout();
    read_settings(base.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No setup file " + base + ".ini found, using defaults\n");
    EXPECT_EQ(kingsafety, 100);
    EXPECT_EQ(learning, 3);
    EXPECT_STREQ(addlrnfile[0], "");
    // Every period of time_controls is reset to 32767 seconds, 1 move and no increment.
    for (const TimeControl& period : time_controls) {
        EXPECT_EQ(period.seconds, 32767);
        EXPECT_EQ(period.moves, 1);
        EXPECT_EQ(period.increment, 0);
    }
    EXPECT_EQ(current_control, 0);
    EXPECT_EQ(depth_limit, 6);
}

TEST_F(SettingsTest, PieceValuePercentages)
{
    const struct {
        const char* file;
        int32_t knight, bishop, rook, queen;
    } cases[] = {
        {"", 399, 402, 635, 1255},
        {"knightvalue 50\nknightvalue 50\n", 99, 402, 635, 1255},
        {"knightvalue 0\nbishopvalue 0\n", 0, 1, 635, 1255},
        {"knightvalue 101\n", 402, 403, 635, 1255},
        {"rookvalue -10\nqueenvalue 110\n", 399, 402, 0, 1380},
        {"queenvalue\n", 399, 402, 635, 1255},
    };
    // Percentages scale the current value with integer truncation and compound: knight 399 × 50 /
    // 100 = 199, then 199 × 50 / 100 = 99; queen 1255 × 110 / 100 = 1380; a negative percentage
    // gives 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        read(c.file);
        // When the knight reaches or passes the bishop, the bishop is set one above it: 0 and 0
        // give bishop 1, and knight 402 gives bishop 403.
        const int32_t expected[7] = {0, 100, c.knight, c.bishop, c.rook, c.queen, 0};
        for (int piece = 1; piece <= 5; ++piece) {
            EXPECT_EQ(piece_value[piece], expected[piece]) << piece;
            EXPECT_EQ(see_value[piece], expected[piece]) << piece;
        }
        EXPECT_EQ(see_value[6], 9999);
    }

    // Without a file the bishop is not raised, even when the two are equal.
    std::filesystem::remove(base + ".ini");
    // Compare the "knightvalue 0\nbishopvalue 0" case, where reading a file raises an equal
    // bishop.
    piece_value[2] = piece_value[3] = 400;
    testing::internal::CaptureStdout();
    read_settings(base.c_str());
    // The no-file message is captured only to keep it out of the test output.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(piece_value[3], 400);
}
