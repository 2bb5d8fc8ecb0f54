// The learning table and its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "books/learnfile.h"
#include "books/learning.h"
#include "chessdb/OsFile.h"
#include "books_support.h"
#include "kill_points.h"
#include "engine/control/settings.h"

namespace {

class Learning : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_engine_once();
        clear_learning();
        learning = 3;
        learn_version_check = 1;
        for (auto& name : addlrnfile)
            name[0] = '\0';
        set_position(start_fen);
    }
    void TearDown() override { clear_learning(); }
};

EngineMove root_move(const char* text)
{
    const int index = find_root_move_text(text);
    return index < 0 ? no_move : move_stack[index].move;
}

} // namespace

TEST_F(Learning, BucketsTellKeysAndSidesApart)
{
    // Same low 16 bits: one bucket, told apart by the full key.
    const uint64_t a = 0x1111000000002345ull, b = 0x2222000000002345ull;
    ASSERT_EQ(learn_add(0, a, 1, 10, 3), 0);
    ASSERT_EQ(learn_add(0, b, 2, 20, 4), 0);
    EXPECT_EQ(learn_table[0][0x2345].count, 2);
    EXPECT_EQ(learn_find(0, a)->score, 10);
    EXPECT_EQ(learn_find(0, b)->score, 20);
    // The same key with the other side to move lives in the other half.
    EXPECT_EQ(learn_find(1, a), nullptr);
    ASSERT_EQ(learn_add(1, a, 3, 30, 5), 0);
    EXPECT_EQ(learn_find(1, a)->score, 30);
    EXPECT_EQ(learn_find(0, a)->score, 10);
    EXPECT_EQ(learn_size[0], 2);
    EXPECT_EQ(learn_size[1], 1);
}

TEST_F(Learning, BucketGrowsByFourKeepingOrder)
{
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(learn_add(1, (uint64_t(i + 1) << 32) | 7, EngineMove(i), int16_t(i), 1), 0);
    const LearnBucket& bucket = learn_table[1][7];
    EXPECT_EQ(bucket.count, 5);
    EXPECT_EQ(bucket.capacity, 8);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(bucket.entries[i].score, i);
}

TEST_F(Learning, StoreKeepsMateScoresOutAndOverwritesWhateverTheDepth)
{
    const EngineMove e4 = root_move("e2e4");
    const struct {
        int32_t score;
        bool stored;
    } cases[] = {{29999, true}, {-29999, true}, {30000, false}, {-30000, false}, {31000, false}};
    for (const auto& c : cases) {
        clear_learning();
        EXPECT_EQ(learn_store(e4, c.score, 4), 0);
        EXPECT_EQ(learn_lookup() != nullptr, c.stored) << c.score;
    }
    clear_learning();
    learn_store(e4, 15, 9);
    learn_store(root_move("d2d4"), -5, 2);
    ASSERT_NE(learn_lookup(), nullptr);
    EXPECT_EQ(learn_lookup()->depth, 2);
    EXPECT_EQ(learn_lookup()->score, -5);
    EXPECT_EQ(learn_size[0], 1);
}

TEST_F(Learning, WithoutBitOneNothingIsFoundAndStoresAppend)
{
    learning = 2;
    learn_store(root_move("e2e4"), 10, 3);
    learn_store(root_move("e2e4"), 12, 4);
    EXPECT_EQ(learn_lookup(), nullptr);
    EXPECT_EQ(learn_size[0], 2);
    learning = 3;
    EXPECT_EQ(learn_lookup()->score, 10);
}

TEST_F(Learning, UpdateKeepsTheDeeperSearch)
{
    const struct {
        int16_t depth;
        int16_t expected_score;
    } cases[] = {{8, 100}, {9, 200}, {7, 100}};
    for (const auto& c : cases) {
        clear_learning();
        learn_add(0, 42, 1, 100, 8);
        EXPECT_EQ(learn_update(0, 42, 2, 200, c.depth), 0);
        EXPECT_EQ(learn_find(0, 42)->score, c.expected_score) << c.depth;
        EXPECT_EQ(learn_size[0], 1);
    }
}

TEST_F(Learning, RootLookupAnswersOnlyLegalRootMoves)
{
    // From another version's file a move this position does not have, and
    // one it has only pseudo-legally.
    learn_add(0, hash_key, make_engine_move(12, 28, 0, mf_pawn), 50, 6);  // e7e5: Black's move
    EXPECT_EQ(learn_lookup(), nullptr);
    set_position("4r2k/8/8/8/8/8/4R3/4K3 w - -");
    learn_add(0, hash_key, root_move("e2d2"), 50, 6);  // the rook is pinned
    EXPECT_EQ(learn_lookup(), nullptr);
    learn_store(root_move("e2e5"), 60, 7);
    ASSERT_NE(learn_lookup(), nullptr);
    EXPECT_EQ(learn_lookup()->move, root_move("e2e5"));
    // The store replaced the refused entry instead of adding a second one.
    EXPECT_EQ(learn_size[0], 2);

    // A move read from a file matches the root move on its low 24 bits; the
    // answer carries the root move, the table what was stored, so that a
    // save writes the entry back as it was read.
    const EngineMove stored = root_move("e2e5") ^ 0x80000000u;
    clear_learning();
    learn_add(0, hash_key, stored, 60, 7);
    ASSERT_NE(learn_lookup(), nullptr);
    EXPECT_EQ(learn_lookup()->move, root_move("e2e5"));
    EXPECT_EQ(learn_find(0, hash_key)->move, stored);
}

TEST_F(Learning, FilesKeepTheHeaderAndTheEntriesByteForByte)
{
    ScratchDir dir;
    learn_add(0, 0x0102030405060708ull, 0x11223344u, -2, 9);
    learn_add(0, 0x1000000000000001ull, 5, 7, 3);
    ASSERT_EQ(save_learning("t.exe"), 0);
    const std::string bytes = read_bytes("t.wlp");
    EXPECT_EQ(bytes, learn_header() + learn_record(0x1000000000000001ull, 5, 7, 3) +
                         learn_record(0x0102030405060708ull, 0x11223344u, -2, 9));
    // The empty Black half leaves its file alone.
    EXPECT_FALSE(std::filesystem::exists("t.blp"));
    write_bytes("t.blp", "old");
    ASSERT_EQ(save_learning("t"), 0);
    EXPECT_EQ(read_bytes("t.blp"), "old");

    testing::internal::CaptureStdout();
    EXPECT_EQ(load_learning("t.exe"), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Size of white learnfile: 2 positions\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Position file belongs to different version: t.blp\n"), std::string::npos) << out;
    EXPECT_EQ(learn_find(0, 0x0102030405060708ull)->depth, 9);
    EXPECT_EQ(learn_find(0, 0x0102030405060708ull)->score, -2);
}

TEST_F(Learning, LoadingMergesFilesAndSkipsWhatItCannotRead)
{
    ScratchDir dir;
    // A second header whose fill differs is the same version; a trailing piece
    // of a record is ignored.
    std::string other_fill = learn_header();
    other_fill[20] = 'y';
    write_bytes("m.wlp", learn_header() + learn_record(7, 1, 10, 8) + learn_record(8, 1, 11, 5) + "tail");
    write_bytes("a.exe.wlp", other_fill + learn_record(7, 2, 20, 12) + learn_record(8, 2, 21, 5));
    write_bytes("b.wlp", "July 25th 2008" + std::string(18, '\0') + learn_record(9, 3, 30, 1));
    write_bytes("c.wlp", "July 26th");  // shorter than a header
    std::strcpy(addlrnfile[0], "a.exe");
    std::strcpy(addlrnfile[1], "b");
    std::strcpy(addlrnfile[2], "c");

    testing::internal::CaptureStdout();
    load_learning("m.exe");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(learn_find(0, 7)->depth, 12);  // deeper wins whatever the order
    EXPECT_EQ(learn_find(0, 8)->score, 11);  // equal depth: the first loaded stays
    EXPECT_EQ(learn_find(0, 9), nullptr);
    for (const char* line : {"Not able to open the position file: m.blp\n",
                             "Not able to open the position file: a.exe.blp\n",
                             "Position file belongs to different version: b.wlp\n",
                             "Position file belongs to different version: c.wlp\n",
                             "Size of white learnfile: 2 positions\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;

    learn_version_check = 0;
    testing::internal::CaptureStdout();
    load_learning("m");
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(learn_find(0, 9)->score, 30);
    EXPECT_NE(out.find("Size of white learnfile: 3 positions\n"), std::string::npos) << out;
}

TEST_F(Learning, AFailedSaveLeavesThePreviousFile)
{
    ScratchDir dir;
    const std::string previous = learn_header() + learn_record(1, 2, 3, 4);
    write_bytes("t.wlp", previous);
    write_bytes("t.blp", previous);
    for (int i = 0; i < 100; i++) {
        learn_add(0, uint64_t(i), 1, 1, 1);
        learn_add(1, uint64_t(i), 1, 1, 1);
    }

    // Another engine saving from the same folder holds its own temporary
    // file there; neither save stands in the other's way.
    std::filesystem::create_directory("t.wlp.tmp");
    testing::internal::CaptureStdout();
    EXPECT_EQ(save_learning("t"), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_bytes("t.wlp").size(), 32u + 16u * 100u);
    EXPECT_TRUE(std::filesystem::is_directory("t.wlp.tmp"));
    std::filesystem::remove("t.wlp.tmp");
    write_bytes("t.wlp", previous);

    // The disk fills up in the middle of the entries.
    write_bytes("t.blp", previous);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 500;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStdout();
    const int32_t result = save_learning("t");
    const std::string out = testing::internal::GetCapturedStdout();
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result, -1);
    EXPECT_NE(out.find("Not able to write the learningfile: t.wlp\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Not able to write the learningfile: t.blp\n"), std::string::npos) << out;
    EXPECT_EQ(read_bytes("t.wlp"), previous);
    EXPECT_EQ(read_bytes("t.blp"), previous);
    // No temporary file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_TRUE(entry.path().filename() == "t.wlp" || entry.path().filename() == "t.blp") << entry.path();
}

TEST_F(Learning, ASaveKeepsTheFilesPermissionsAndWorksInAFolderThatRefusesNewFiles)
{
    namespace fs = std::filesystem;
    ScratchDir dir;
    const std::string previous = learn_header() + learn_record(1, 2, 3, 4);
    write_bytes("t.wlp", previous);
    fs::permissions("t.wlp", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    learn_add(0, 5, 1, 1, 1);
    ASSERT_EQ(save_learning("t"), 0);
    EXPECT_EQ(read_bytes("t.wlp"), learn_header() + learn_record(5, 1, 1, 1));
    EXPECT_EQ(fs::status("t.wlp").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Ready-made files in a folder the user may not write: the file itself
    // may still be written.
    EXPECT_TRUE(run_unprivileged([&] {
        fs::create_directory("ro");
        write_bytes("ro/t.wlp", previous);
        fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
        testing::internal::CaptureStdout();
        const int32_t result = save_learning("ro/t");
        const std::string out = testing::internal::GetCapturedStdout();
        fs::permissions("ro", fs::perms::owner_all);
        EXPECT_EQ(result, 0) << out;
        EXPECT_EQ(read_bytes("ro/t.wlp"), learn_header() + learn_record(5, 1, 1, 1));
    }));
}

TEST_F(Learning, ARefusedFileIsMovedAsideBeforeTheSaveWritesItsName)
{
    ScratchDir dir;
    const std::string older = "July 25th 2008" + std::string(18, '\0') + learn_record(9, 3, 30, 1);
    write_bytes("t.wlp", older);
    testing::internal::CaptureStdout();
    load_learning("t");
    testing::internal::GetCapturedStdout();
    learn_add(0, 5, 1, 1, 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(save_learning("t"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("t.wlp.refused"), std::string::npos) << out;
    EXPECT_EQ(read_bytes("t.wlp.refused"), older);
    EXPECT_EQ(read_bytes("t.wlp"), learn_header() + learn_record(5, 1, 1, 1));

    // A second refused file does not take the first one's place; a file
    // loaded well is written over as before.
    const std::string oldest = "July 24th 2008" + std::string(18, '\0');
    write_bytes("t.wlp", oldest);
    testing::internal::CaptureStdout();
    load_learning("t");
    learn_add(0, 6, 1, 1, 1);
    ASSERT_EQ(save_learning("t"), 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_bytes("t.wlp.refused"), older);
    EXPECT_NE(out.find("t.wlp.refused2"), std::string::npos) << out;
    EXPECT_EQ(read_bytes("t.wlp.refused2"), oldest);
    testing::internal::CaptureStdout();
    load_learning("t");
    ASSERT_EQ(save_learning("t"), 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("refused"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists("t.wlp.refused3"));
}

TEST_F(Learning, TheDeeperSearchWinsWhicheverFileIsLoadedFirst)
{
    ScratchDir dir;
    std::strcpy(addlrnfile[0], "x");
    for (const int16_t first : {8, 12}) {
        const int16_t second = first == 8 ? 12 : 8;
        write_bytes("m.wlp", learn_header() + learn_record(7, 1, first, first));
        write_bytes("x.wlp", learn_header() + learn_record(7, 2, second, second));
        testing::internal::CaptureStdout();
        load_learning("m");
        testing::internal::GetCapturedStdout();
        ASSERT_NE(learn_find(0, 7), nullptr);
        EXPECT_EQ(learn_find(0, 7)->depth, 12) << first;
        EXPECT_EQ(learn_find(0, 7)->score, 12) << first;
    }
}

TEST_F(Learning, NothingIsSavedWithoutBitTwo)
{
    ScratchDir dir;
    learn_add(0, 1, 1, 1, 1);
    learning = 5;
    EXPECT_EQ(save_learning("t"), 0);
    EXPECT_FALSE(std::filesystem::exists("t.wlp"));
}

// Files of the main pair that are there but cannot be read in full: the
// load says so, and the next save keeps them aside instead of writing over
// what they hold.
TEST_F(Learning, AFileThatCannotBeReadInFullIsReportedAndKept)
{
    namespace fs = std::filesystem;
    ScratchDir dir;
    std::string hundred = learn_header();
    for (int i = 1; i <= 100; i++)
        hundred += learn_record(uint64_t(i), 1, 1, 1);
    const struct {
        const char* name;
        std::string bytes;
        bool readable;
        const char* message;
    } cases[] = {
        {"unreadable", hundred, false, "is there but cannot be read"},
        {"cut", hundred.substr(0, hundred.size() - 5), true, "ends in the middle of an entry"},
        {"short", learn_header().substr(0, 20), true, "is shorter than its header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(run_unprivileged([&] {
            learn_version_check = std::string(c.name) == "short" ? 0 : 1;
            write_bytes("t.wlp", c.bytes);
            if (!c.readable)
                fs::permissions("t.wlp", fs::perms::none);
            testing::internal::CaptureStdout();
            load_learning("t");
            learn_add(0, 500, 1, 1, 1);
            EXPECT_EQ(save_learning("t"), 0);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
            EXPECT_NE(out.find("t.wlp.refused"), std::string::npos) << out;
            fs::permissions("t.wlp.refused", fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(read_bytes("t.wlp.refused"), c.bytes);
            // The entries that were read are saved with the new one.
            EXPECT_EQ(read_bytes("t.wlp").size(), 32u + 16u * size_t(learn_size[0]));
            EXPECT_NE(learn_find(0, 500), nullptr);
        }));
        fs::remove("t.wlp");
        fs::remove("t.wlp.refused");
    }
}

namespace {

// Keys whose buckets ascend with i (i < 640): a file of them in the order of
// i is in the order a save writes.
uint64_t spread_key(int i)
{
    return (uint64_t(i + 1) << 32) | uint64_t(i * 101);
}

std::string spread_file(int first, int last, int step, int twice_every = 0)
{
    std::string file = learn_header();
    for (int i = first; i != last + step; i += step) {
        file += learn_record(spread_key(i), EngineMove(i), int16_t(i), 2);
        if (twice_every != 0 && i % twice_every == 0)
            file += learn_record(spread_key(i), EngineMove(i + 1), int16_t(-i), 5);
    }
    return file;
}

using Loaded = std::map<uint64_t, LearnEntry>;

// What a start takes from the file: its entries merged as a load merges them.
Loaded loaded_from(const std::string& name)
{
    clear_learning();
    testing::internal::CaptureStdout();
    load_learning_file(0, name.c_str());
    testing::internal::GetCapturedStdout();
    Loaded entries;
    for (const LearnBucket& b : learn_table[0])
        for (int32_t i = 0; i < b.count; i++)
            entries[b.entries[i].key] = b.entries[i];
    clear_learning();
    return entries;
}

bool same_entry(const LearnEntry& a, const LearnEntry& b)
{
    return a.move == b.move && a.score == b.score && a.depth == b.depth;
}

} // namespace

// A save killed just before each of the calls that change its files, over a
// table of file layouts. In a folder that refuses new files the file itself
// is written: at every kill it holds, under its header and in whole entries,
// every position it held before, as it was or as the save writes it. Through
// a temporary file the file is the old one or the new one, never a mixture,
// the folder is synced after the rename, and the next start removes the
// temporary that the kill left.
TEST_F(Learning, AKilledSaveInPlaceKeepsEveryEntry)
{
    namespace fs = std::filesystem;
    ScratchDir dir;
    // Old entries in every 128th bucket, new ones in every 32nd: in place,
    // the old entries move further on.
    std::string sparse = learn_header();
    for (uint64_t i = 0; i < 65536; i += 128)
        sparse += learn_record((i << 32) | i, 7, 1, 2);
    const struct {
        const char* name;
        std::string old;
        bool adds;
        bool in_place;
    } cases[] = {
        {"bucket order", spread_file(0, 599, 1), false, true},
        {"bucket order, every third key twice", spread_file(0, 599, 1, 3), false, true},
        {"reverse bucket order", spread_file(599, 0, -1), false, true},
        {"bucket order, the save adds entries", sparse, true, true},
        {"reverse bucket order, duplicates, through a temporary file", spread_file(599, 0, -1, 3), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory("ro");
        write_bytes("old.wlp", c.old);
        const Loaded old = loaded_from("old.wlp");
        const auto folder = c.in_place ? fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_exec
                                       : fs::perms::owner_all | fs::perms::others_exec;
        const auto save = [&](long kill_before) {
            write_bytes("ro/t.wlp", c.old);
            fs::permissions("ro", folder);
            const KilledRun run = run_killed_before(kill_before, true, [&] {
                load_learning("ro/t");
                if (c.adds)
                    for (uint64_t i = 0; i < 65536; i += 32)
                        learn_add(0, (uint64_t(i + 1) << 40) | i, 9, 3, 4);
                return save_learning("ro/t") == 0 ? 0 : 1;
            });
            fs::permissions("ro", fs::perms::owner_all);
            return run;
        };

        // The save run to its end: its calls, and the file it leaves.
        const KilledRun whole = save(0);
        ASSERT_EQ(whole.exit_code, 0) << whole.calls;
        const std::string saved = read_bytes("ro/t.wlp");
        const Loaded now = loaded_from("ro/t.wlp");
        for (const auto& [key, entry] : old) {
            ASSERT_TRUE(now.count(key) && same_entry(now.at(key), entry)) << key;
        }
        if (!c.in_place) {
            EXPECT_EQ(whole.calls, "write sync rename folder-sync");
        }
        std::printf("[ %s ] the save's calls: %s\n", c.name, whole.calls.c_str());

        int before = 0, during = 0, after = 0;
        for (long k = 1; k <= whole.changes; k++) {
            SCOPED_TRACE("killed before call " + std::to_string(k));
            ASSERT_TRUE(save(k).killed);
            const std::string bytes = read_bytes("ro/t.wlp");
            ASSERT_GE(bytes.size(), 32u);
            ASSERT_EQ(bytes.substr(0, 32), learn_header());
            ASSERT_EQ((bytes.size() - 32) % 16, 0u) << bytes.size();
            (bytes == c.old ? before : bytes == saved ? after : during)++;

            const Loaded left = loaded_from("ro/t.wlp");
            int lost = 0;
            for (const auto& [key, entry] : old) {
                const auto found = left.find(key);
                lost += found == left.end() || !(same_entry(found->second, entry) ||
                                                 same_entry(found->second, now.at(key)));
            }
            EXPECT_EQ(lost, 0) << "of " << old.size();

            // The next start: a temporary the kill left is removed.
            testing::internal::CaptureStdout();
            load_learning("ro/t");
            const std::string out = testing::internal::GetCapturedStdout();
            std::vector<std::string> files;
            for (const auto& entry : fs::directory_iterator("ro"))
                files.push_back(entry.path().filename().string());
            EXPECT_EQ(files, std::vector<std::string>{"t.wlp"}) << out;
        }
        std::printf("[ %s ] killed before %ld calls: %d before the file changed, %d with the file part-way, "
                    "%d with the file saved\n",
                    c.name, whole.changes, before, during, after);
        EXPECT_GT(before, 0);
        // (A file already as the save writes it looks the same after it.)
        if (saved != c.old) {
            EXPECT_GT(after, 0);
        }
        if (c.in_place) {
            EXPECT_GT(during, 0);
        } else {
            EXPECT_EQ(during, 0);
        }
        fs::remove_all("ro");
    }
}

// A folder at the name of a learning file is the user's: it is neither moved
// aside nor replaced, whether the folder around it takes new files or not;
// the save says the file cannot be written there, and the other colour is
// saved all the same.
TEST_F(Learning, AFolderAtTheFilesNameIsLeftAlone)
{
    namespace fs = std::filesystem;
    ScratchDir dir;
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "in a folder that takes new files" : "in a folder that refuses new files");
        fs::create_directories("d/t.wlp");
        write_bytes("d/t.wlp/mine", "the user's");
        write_bytes("d/t.blp", learn_header());
        EXPECT_TRUE(run_unprivileged([&] {
            if (!writable)
                fs::permissions("d", fs::perms::owner_read | fs::perms::owner_exec);
            testing::internal::CaptureStdout();
            load_learning("d/t");
            learn_add(0, 5, 1, 1, 1);
            learn_add(1, 6, 1, 1, 1);
            const int32_t result = save_learning("d/t");
            const std::string out = testing::internal::GetCapturedStdout();
            fs::permissions("d", fs::perms::owner_all);
            EXPECT_EQ(result, -1);
            EXPECT_NE(out.find("The learning file d/t.wlp is there but cannot be read: Is a directory\n"),
                      std::string::npos)
                << out;
            EXPECT_NE(out.find("The learning file d/t.wlp cannot be written there: it is a folder\n"),
                      std::string::npos)
                << out;
            EXPECT_EQ(out.find("White learning file"), std::string::npos) << out;
            EXPECT_NE(out.find("Black learning file: 1 positions"), std::string::npos) << out;
        }));
        EXPECT_TRUE(fs::is_directory("d/t.wlp"));
        EXPECT_EQ(read_bytes("d/t.wlp/mine"), "the user's");
        EXPECT_EQ(read_bytes("d/t.blp"), learn_header() + learn_record(6, 1, 1, 1));
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator("d"))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"t.blp", "t.wlp"}));
        fs::remove_all("d");
    }
}

// In a folder that refuses new files, a save that the file cannot take (a
// file-size limit here, a full disk alike) leaves the file as it was and
// says so.
TEST_F(Learning, AnInPlaceSaveTheFileCannotTakeLeavesItAsItWas)
{
    namespace fs = std::filesystem;
    ScratchDir dir;
    const std::string old = spread_file(599, 0, -1);
    fs::create_directory("ro");
    write_bytes("ro/t.wlp", old);
    EXPECT_TRUE(run_unprivileged([&] {
        fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
        testing::internal::CaptureStdout();
        load_learning("ro/t");
        for (int i = 600; i < 640; i++)
            learn_add(0, spread_key(i), 1, 1, 1);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        limit.rlim_cur = old.size() + 100;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const int32_t result = save_learning("ro/t");
        const std::string out = testing::internal::GetCapturedStdout();
        fs::permissions("ro", fs::perms::owner_all);
        EXPECT_EQ(result, -1);
        EXPECT_NE(out.find("Not able to write the learningfile: ro/t.wlp\n"), std::string::npos) << out;
    }));
    EXPECT_EQ(read_bytes("ro/t.wlp"), old);
}

namespace {

// A child that makes a temporary file as a save does and tells its name;
// it ends at once, or once the returned descriptor is closed.
struct SavingChild {
    pid_t pid = -1;
    int release = -1;
    std::string name;
};

SavingChild saving_child(const std::string& prefix, bool lives)
{
    int told[2], hold[2];
    SavingChild child;
    if (pipe(told) != 0 || pipe(hold) != 0)
        return child;
    std::fflush(nullptr);
    child.pid = fork();
    if (child.pid == 0) {
        close(told[0]);
        close(hold[1]);
        std::string name;
        const int fd = osCreateOwned(prefix, "", name);
        if (fd < 0 || write(told[1], name.data(), name.size()) != ssize_t(name.size()))
            _exit(1);
        close(told[1]);
        char byte;
        if (lives && read(hold[0], &byte, 1) < 0)
            _exit(2);
        _exit(0);
    }
    close(told[1]);
    close(hold[0]);
    char buffer[512];
    for (ssize_t got; (got = read(told[0], buffer, sizeof buffer)) > 0;)
        child.name.append(buffer, size_t(got));
    close(told[0]);
    child.release = hold[1];
    if (!lives) {
        close(hold[1]);
        waitpid(child.pid, nullptr, 0);
    }
    return child;
}

} // namespace

// Leftovers of saves: a temporary file that no living save holds is removed
// at the start, whatever process number, in whatever process-number space,
// its maker had; one that a living save holds stays. An earlier version's
// temporary tells only a process number, which a live save elsewhere may
// have as well: it stays, and the start says so. Files of other names are
// not touched.
TEST_F(Learning, UnfinishedSavesAreRemovedAndLinksStayLinks)
{
    namespace fs = std::filesystem;
    ScratchDir dir;
    const SavingChild ended = saving_child("t.wlp.saving.", false);
    const SavingChild living = saving_child("t.blp.saving.", true);
    ASSERT_FALSE(ended.name.empty());
    ASSERT_FALSE(living.name.empty());
    // An earlier version's leftovers: of a process number that is gone here,
    // and of one that lives.
    const std::string gone = "t.wlp.saving." + std::to_string(ended.pid) + ".a1B2c3";
    const std::string running = "t.blp.saving." + std::to_string(getpid()) + ".a1B2c3";
    for (const std::string& name : {gone, running, std::string("t.wlp.backup"), std::string("t.wlp.saving.x.a1B2c3"),
                                    std::string("t.wlp.saving.Abcdefghij")})
        write_bytes(name, learn_header());
    testing::internal::CaptureStdout();
    load_learning("t");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Removed the unfinished learning save ./" + ended.name), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(ended.name));
    EXPECT_TRUE(fs::exists(living.name));
    for (const std::string& earlier : {gone, running})
        EXPECT_NE(out.find("The unfinished learning save ./" + earlier +
                           " of an earlier version is kept: remove it when no engine is saving there\n"),
                  std::string::npos)
            << out;
    for (const std::string& kept : {gone, running, std::string("t.wlp.backup"), std::string("t.wlp.saving.x.a1B2c3"),
                                    std::string("t.wlp.saving.Abcdefghij")})
        EXPECT_TRUE(fs::exists(kept)) << kept;

    // The living save ends without renaming its file: the next start
    // removes it.
    close(living.release);
    waitpid(living.pid, nullptr, 0);
    testing::internal::CaptureStdout();
    load_learning("t");
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Removed the unfinished learning save ./" + living.name), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(living.name));

    // A learning file that is a link: the file it names is written.
    fs::create_directory("real");
    write_bytes("real/t.wlp", learn_header());
    fs::create_symlink("real/t.wlp", "l.wlp");
    learn_add(0, 5, 1, 1, 1);
    ASSERT_EQ(save_learning("l"), 0);
    EXPECT_TRUE(fs::is_symlink("l.wlp"));
    EXPECT_EQ(read_bytes("real/t.wlp"), learn_header() + learn_record(5, 1, 1, 1));
}
