// Start-up of the tablebases: where files are looked for and under which
// names, which folder wins, extents of split tables, the drive checks, the
// messages, and the files that end the process.
#include "probe_support.h"

#include "engine/board/board.h"
#include "tablebase/cache.h"
#include "tablebase/descriptors.h"
#include "tablebase/platform.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"
#include "tests/program_command.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

using namespace tbtest;

namespace {

constexpr int kpk = 1, krk = 4, kqk = 5;

std::string name_of(int id, int side, int extent = 0)
{
    const char* n = tb_descriptors[id].file_name[side][extent];
    return n ? n : "";
}

Bytes zeros(uint64_t n)
{
    return Bytes(n, 0);
}

class Registry : public ::testing::Test {
protected:
    TempDir dir;
    void TearDown() override
    {
        tb_platform = {false, tb_platform_drive_mask, tb_platform_probe_drive};
        stop_tables();
    }
    std::string sub(const std::string& name)
    {
        std::string path = dir.file(name);
        mkdir(path.c_str(), 0755);
        return path;
    }
};

TEST_F(Registry, EveryNameForm)
{
    struct Case {
        const char* file;
        int id, side;
        bool compressed;
        bool found;
    };
    const Case cases[] = {
        {"kqk.nbw", kqk, 0, false, true},
        {"kqk.nbb", kqk, 1, false, true},
        {"kqk.nbw.emd", kqk, 0, true, true},
        {"kqk_nbb.emd", kqk, 1, true, true},
        {"kqk_nbw_emd", kqk, 0, true, true},
        {"kqknbb.emd", kqk, 1, true, true},
        {"KQK.NBW", kqk, 0, false, false}, // names are matched with case
        {"kqk.nbw_emd", kqk, 0, true, false},
        // The form without the point is only for tables up to kqqkq.
        {"kpppknbw.emd", table_id("kpppk"), 0, true, false},
        {"kpppk_nbw.emd", table_id("kpppk"), 0, true, true},
    };
    for (const Case& c : cases) {
        TempDir d;
        const uint64_t entries = tb_descriptors[c.id].entries[c.side];
        if (!c.found)
            write_bytes(d.file(c.file), Bytes(100, 0x55)); // fatal if it were read
        else if (c.compressed)
            write_bytes(d.file(c.file), write_emd(zeros(entries)));
        else
            sized_file(d.file(c.file), entries);
        start_tables(d.path);
        EXPECT_EQ(name_of(c.id, c.side), c.found ? d.file(c.file) : "") << c.file;
        EXPECT_EQ(name_of(c.id, 1 - c.side), "") << c.file;
        EXPECT_EQ(tb_descriptors[c.id].compressed[c.side][0] != nullptr, c.found && c.compressed) << c.file;
        EXPECT_EQ(tb_max_men, c.found ? tb_men(c.id) : 0) << c.file;
    }
}

TEST_F(Registry, OneSideAloneIsProbedOnlyForThatSide)
{
    sized_file(dir.file("kpk.nbb"), tb_descriptors[kpk].entries[1]);
    start_tables(dir.path);
    ASSERT_EQ(tb_max_men, 3);
    int32_t score;
    set_fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    EXPECT_EQ(probe_tablebase(&score), 0);
    set_fen("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
    EXPECT_EQ(probe_tablebase(&score), 1);
}

TEST_F(Registry, EarlierFolderWinsLaterFoldersAddWhatIsMissing)
{
    const std::string a = sub("a"), b = sub("b"), c = sub("c");
    for (const std::string& folder : {a, b})
        sized_file(folder + "/kqk.nbw", tb_descriptors[kqk].entries[0]);
    sized_file(b + "/krk.nbw", tb_descriptors[krk].entries[0]);
    sized_file(c + "/kqk.nbb", tb_descriptors[kqk].entries[1]);
    // A folder may end with either slash, as written for any system.
    for (const std::string& path :
         {a + ";" + b + ";" + c, a + "," + b + "/," + c + "/", a + "\\;" + b + "\\," + c + "\\"}) {
        start_tables(path);
        EXPECT_EQ(name_of(kqk, 0), a + "/kqk.nbw") << path;
        EXPECT_EQ(name_of(krk, 0).substr(0, b.size()), b) << path;
        EXPECT_EQ(name_of(kqk, 1).substr(0, c.size()), c) << path;
    }
}

TEST_F(Registry, EmptyElementIsTheCurrentFolder)
{
    const std::string a = sub("a");
    sized_file(a + "/kqk.nbw", tb_descriptors[kqk].entries[0]);
    sized_file(dir.file("krk.nbb"), tb_descriptors[krk].entries[1]);
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    start_tables(a + ",");
    EXPECT_EQ(chdir(here), 0);
    EXPECT_EQ(name_of(kqk, 0), a + "/kqk.nbw");
    EXPECT_EQ(name_of(krk, 1), "krk.nbb");
}

TEST_F(Registry, SplitSidesTakeExtentsFromSeveralFolders)
{
    const std::string a = sub("a"), b = sub("b");
    const int krbkbn = table_id("krbkbn"), kbnknp = table_id("kbnknp");
    // One-byte sides of 2^31 entries or more are not size-checked.
    write_bytes(a + "/krbkbn.0.nbw", zeros(8192));
    write_bytes(b + "/krbkbn.1.nbw", zeros(8192));
    write_bytes(b + "/krbkbn.1.nbb", zeros(8192)); // no extent 0: not looked for
    // Extents 0 to 10 of a two-byte side; the eleventh is "a".
    for (char e : std::string("0123456789a"))
        write_bytes(a + "/kbnknp." + e + ".nbw", {});
    start_tables(a + ";" + b);
    EXPECT_EQ(tb_max_men, 6);
    EXPECT_EQ(name_of(krbkbn, 0, 0), a + "/krbkbn.0.nbw");
    EXPECT_EQ(name_of(krbkbn, 0, 1), b + "/krbkbn.1.nbw");
    EXPECT_EQ(name_of(krbkbn, 0, 2), "");
    EXPECT_EQ(name_of(krbkbn, 1, 1), "");
    EXPECT_EQ(name_of(kbnknp, 0, 10), a + "/kbnknp.a.nbw");
    EXPECT_EQ(name_of(kbnknp, 0, 11), "");
}

TEST_F(Registry, Messages)
{
    std::vector<std::string> lines = start_tables(dir.path);
    EXPECT_EQ(lines, (std::vector<std::string>{"Initializing Tablebases ...", " No Tablebases found\n"}));
    EXPECT_EQ(tb_max_men, 0);
    EXPECT_EQ(tb_cache_count, 0);

    sized_file(dir.file("kqk.nbw"), tb_descriptors[kqk].entries[0]);
    sized_file(dir.file("kpkp.nbb"), tb_descriptors[table_id("kpkp")].entries[1]);
    lines = start_tables(dir.path, 2097152);
    EXPECT_EQ(lines, (std::vector<std::string>{"Initializing Tablebases ...", " 4-man Tablebases found\n",
                                               "EGTB cache size is 2097152 bytes\n"}));
    EXPECT_EQ(tb_cache_count, 253);

    // A cache that cannot hold one block leaves the tables unused, and says so.
    for (int32_t size : {0, -5120, 8283}) {
        lines = start_tables(dir.path, size);
        EXPECT_EQ(lines, (std::vector<std::string>{"Initializing Tablebases ...", " 4-man Tablebases found\n",
                                                   "*** Cannot allocate " + std::to_string(size) +
                                                       " bytes for the EGTB cache, tablebases not used\n"}));
        EXPECT_EQ(tb_cache_count, 0);
    }
}

// Fatal start-ups print to standard output and leave with code 1; the death
// tests read what arrived there.
void start_with_stdout_on_stderr(const std::string& path)
{
    dup2(2, 1);
    start_tables(path);
}

TEST_F(Registry, FilesThatCannotBeUsedEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, program_command::death_test_style);
    struct Case {
        const char* file;
        Bytes bytes;
        std::string message;
    };
    EmdOptions small_blocks;
    small_blocks.exponent = 12;
    Bytes damaged = write_emd(zeros(25629));
    damaged[get_be32(damaged, 64) - 1] ^= 1; // the header checksum
    const Case cases[] = {
        {"kpk.nbw", zeros(81663), "\\*\\*\\* .*/kpk.nbw corrupted 81664 81664 81663\n"},
        {"kqk.nbw.emd", write_emd(zeros(25628)), "\\*\\*\\* .*/kqk.nbw.emd corrupted 25629 25629 25628\n"},
        {"kqk.nbw.emd", write_emd(zeros(25629), small_blocks),
         "\\*\\*\\* .*/kqk.nbw.emd: Unsupported block size 4096\n"},
        {"kqk_nbw.emd", Bytes(200, 'x'), "\\*\\*\\* Unable to read .*/kqk_nbw.emd - read error\n"},
        {"kqk_nbw.emd", damaged, "\\*\\*\\* Unable to read .*/kqk_nbw.emd - file broken\n"},
    };
    for (const Case& c : cases) {
        TempDir d;
        write_bytes(d.file(c.file), c.bytes);
        EXPECT_EXIT(start_with_stdout_on_stderr(d.path), ::testing::ExitedWithCode(1), c.message) << c.file;
    }
}

// Compressed files are sized by their block count and last length: a
// two-byte entry takes two bytes of the last block, and an extent of a split
// table holds either the full 2^30 (two-byte) entries or the remainder. A file
// one entry off ends the process; one that fits is read through the probe.
struct SizedCase {
    const char* table;
    const char* file;
    int extent;
    uint64_t entries;     // the entries the file holds
    std::string message;  // empty: registered
};

// Entries of two bytes each, in blocks of 8192 bytes: block 2 holds values
// 0 to 4095 in order, the rest zeros (draws).
Bytes two_byte_file(uint64_t entries)
{
    const uint64_t bytes = 2 * entries;
    Bytes block(8192);
    for (uint32_t k = 0; k < 4096; k++) {
        block[2 * k] = (unsigned char)(k & 255);
        block[2 * k + 1] = (unsigned char)(k >> 8);
    }
    const uint32_t n = uint32_t((bytes + 8191) / 8192);
    return zero_table_emd(n, uint32_t(bytes - uint64_t(n - 1) * 8192), {{2, block}});
}

TEST_F(Registry, CompressedTwoByteTablesAndSplitExtentsAreSizedByTheirEntries)
{
    GTEST_FLAG_SET(death_test_style, program_command::death_test_style);
    const uint64_t krnknn = tb_descriptors[table_id("krnknn")].entries[0];
    const uint64_t krnkbn = tb_descriptors[table_id("krnkbn")].entries[0];
    const uint64_t full = uint64_t(1) << 30, rest = krnkbn % full;
    const SizedCase cases[] = {
        {"krnknn", "krnknn.nbw.emd", 0, krnknn, ""},
        {"krnknn", "krnknn.nbw.emd", 0, krnknn - 1,
         "\\*\\*\\* .*/krnknn.nbw.emd corrupted 2723107830 2723107830 2723107829\n"},
        {"krnkbn", "krnkbn.0.nbw.emd", 0, full, ""},
        {"krnkbn", "krnkbn.0.nbw.emd", 0, rest, ""}, // any extent may be the short one
        {"krnkbn", "krnkbn.0.nbw.emd", 0, full - 1,
         "\\*\\*\\* .*/krnkbn.0.nbw.emd corrupted 1073741824 77506540 1073741823\n"},
        {"krnkbn", "krnkbn.0.nbw.emd", 0, rest + 1,
         "\\*\\*\\* .*/krnkbn.0.nbw.emd corrupted 1073741824 77506540 77506541\n"},
    };
    for (const SizedCase& c : cases) {
        TempDir d;
        write_bytes(d.file(c.file), two_byte_file(c.entries));
        if (!c.message.empty()) {
            EXPECT_EXIT(start_with_stdout_on_stderr(d.path), ::testing::ExitedWithCode(1), c.message) << c.file;
            continue;
        }
        start_tables(d.path);
        const int id = table_id(c.table);
        ASSERT_EQ(name_of(id, 0, c.extent), d.file(c.file)) << c.file << " " << c.entries;
        EXPECT_EQ(tb_max_men, 6);
        for (uint32_t k : {0u, 1u, 255u, 256u, 4095u})
            EXPECT_EQ(tb_value(id, 0, 2 * 4096 + k), int32_t(k)) << c.file << " " << k;
        EXPECT_EQ(tb_value(id, 0, 7), 0);
        EXPECT_EQ(tb_value(id, 0, c.entries - 1), 0);
        EXPECT_EQ(tb_value(id, 0, c.entries), tb_no_value);
    }

    // The second extent of a split side is read from its own file.
    TempDir d;
    write_bytes(d.file("krnkbn.0.nbw.emd"), two_byte_file(full));
    write_bytes(d.file("krnkbn.1.nbw.emd"), two_byte_file(rest));
    start_tables(d.path);
    const int id = table_id("krnkbn");
    EXPECT_EQ(name_of(id, 0, 1), d.file("krnkbn.1.nbw.emd"));
    EXPECT_EQ(tb_value(id, 0, full + 2 * 4096 + 300), 300);
    EXPECT_EQ(tb_value(id, 0, 2 * 4096 + 301), 301);
    EXPECT_EQ(tb_value(id, 0, 2 * full + 2 * 4096), tb_no_value); // extent 2 is missing
}

// A kpkp file whose blocks 8 to 15 are kept as is at full size: the deltas
// cannot place blocks 7 and 8, which answer no value; the file is used.
TEST_F(Registry, FileWithBlocksThatCannotBePlacedIsKept)
{
    const int kpkp = table_id("kpkp");
    const uint64_t entries = tb_descriptors[kpkp].entries[0];
    std::vector<std::pair<uint32_t, Bytes>> kept;
    for (uint32_t b = 8; b < 16; b++)
        kept.emplace_back(b, random_bytes(8192, b));
    const uint32_t n = uint32_t((entries + 8191) / 8192);
    write_bytes(dir.file("kpkp.nbw.emd"), zero_table_emd(n, uint32_t(entries - (n - 1) * 8192ull), kept));
    start_tables(dir.path);
    ASSERT_EQ(name_of(kpkp, 0), dir.file("kpkp.nbw.emd"));
    for (uint32_t b : {7u, 8u, 9u, 15u, 6u, 16u, 7u}) {
        const int32_t want = b == 7 || b == 8 ? tb_no_value : b > 8 && b < 16 ? int8_t(kept[b - 8].second[77]) : 0;
        EXPECT_EQ(tb_read_block(kpkp, 0, b, 77), want) << b;
    }
    EXPECT_EQ(name_of(kpkp, 0), dir.file("kpkp.nbw.emd"));
}

// A system with drive letters, played by the test.
uint32_t fake_mask;
TbDriveState fake_state;
std::string fake_probed;

uint32_t fake_drive_mask()
{
    return fake_mask;
}

TbDriveState fake_probe_drive(char letter)
{
    fake_probed += letter;
    return fake_state;
}

TEST_F(Registry, DriveLetters)
{
    tb_platform = {true, fake_drive_mask, fake_probe_drive};
    // The folder "F:\tb" of the current folder stands for the drive's.
    const std::string folder = sub("F:\\tb");
    sized_file(folder + "/kqk.nbw", tb_descriptors[kqk].entries[0]);
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);

    struct Case {
        uint32_t mask;
        TbDriveState state;
        const char* tbpath;
        const char* probed;
        bool found;
    };
    const uint32_t f = 1u << 5;
    const Case cases[] = {
        {1u << 2, tb_drive_searched, "F:\\tb", "", false},  // not in the mask: never searched
        {f, tb_drive_unready, "F:\\tb;f:\\tb", "f", false},  // searched once, then skipped
        {f, tb_drive_searched, "f:\\tb;F:\\tb", "f", true},  // one drive, whatever its letter's case
        {f, tb_drive_searched, "F:\\tb", "f", true},
        {f, tb_drive_unknown, "F:\\tb", "f", true},          // other errors let it go on
        {0, tb_drive_searched, "F:\\tb", "f", true},         // no mask: every drive is tried
    };
    for (const Case& c : cases) {
        fake_mask = c.mask;
        fake_state = c.state;
        fake_probed.clear();
        start_tables(c.tbpath);
        EXPECT_EQ(fake_probed, c.probed) << c.tbpath << " " << c.mask;
        EXPECT_EQ(name_of(kqk, 0) != "", c.found) << c.tbpath << " " << c.mask;
    }
    // Without drive letters "F:\tb" is a folder like any other: no drive
    // service is asked, whatever it would answer.
    tb_platform = {false, fake_drive_mask, fake_probe_drive};
    fake_mask = 1u << 2;
    fake_state = tb_drive_unready;
    fake_probed.clear();
    start_tables("F:\\tb");
    EXPECT_EQ(fake_probed, "");
    EXPECT_EQ(name_of(kqk, 0), "F:\\tb/kqk.nbw");
    EXPECT_EQ(chdir(here), 0);
}

} // namespace
