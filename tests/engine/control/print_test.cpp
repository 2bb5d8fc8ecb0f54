// The print routine, the output ring and the log it feeds.
#include "engine/control/print.h"
#include "engine/control/settings.h"
#include "engine/control/state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, so the later
// finds fail instead of crashing.
std::string read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PrintTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep each test's log apart, also across parallel runs of
        // the suite.
        dir = std::filesystem::temp_directory_path()
            / ("zorva_print_" + std::to_string(::getpid()) + "_"
               + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        program = (dir / "zorva").string();
        // These are globals the print code reads, so every test starts with logging on, the log
        // not appended to (mode 1 appends), and the console protocol.
        log_enabled = 1;
        logmode = 0;
        protocol_mode = proto_console;
    }
    void TearDown() override
    {
        // The globals outlive the fixture, so tests that change them must not leak into the next
        // test.
        protocol_mode = proto_console;
        log_enabled = 1;
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::string program;
};

} // namespace

TEST(LogName, FollowsTheProgramPath)
{
    const struct {
        const char* path;
        const char* log;
    } cases[] = {
        {"C:\\engines\\zorva.exe", "C:\\engines\\zorva.log"},
        {"/opt/ZORVA.EXE", "/opt/ZORVA.EXE.log"},
        {"/usr/games/zorva", "/usr/games/zorva.log"},
        {"zorvaexe", "zorvalog"},
        {"", "zorva.log"},
        {nullptr, "zorva.log"},
    };
    // Only a trailing lower-case "exe" becomes "log", as in "zorvaexe" to "zorvalog"; "ZORVA.EXE"
    // just gains ".log", and an empty or null path falls back to "zorva.log".
    for (const auto& c : cases)
        EXPECT_EQ(log_file_name(c.path), c.log) << (c.path ? c.path : "(none)");
}

TEST_F(PrintTest, KindsReachStandardOutputAndTheLog)
{
    // In xboard mode kind out_console is kept off standard output but still goes into the log.
    protocol_mode = proto_xboard;
    testing::internal::CaptureStdout();
    start_log(program.c_str());
    print_out(out_protocol, 1, 0, "move %s\n", "e2e4");
    print_out(out_console, 1, 1, "console only %d\n", 7);
    // A string passed as an argument is written verbatim, so its % signs are not expanded a second
    // time.
    print_out(out_log, 1, 0, "%s", "Command received: 100% %s %n\n");
    // A second argument of 0 still prints the line but keeps it out of the log.
    print_out(out_protocol, 0, 0, "not logged\n");
    stop_log();
    const std::string out = testing::internal::GetCapturedStdout();

    // Kind 1 is for the console mode only; kind 2 never reaches standard output.
    EXPECT_EQ(out, "move e2e4\nnot logged\n");
    const std::string log = read_file(program + ".log");
    const std::string expected_tail = "0 move e2e4\n1 console only 7\n\n--- at ";
    EXPECT_NE(log.find(expected_tail), std::string::npos) << log;
    EXPECT_NE(log.find(" ---\n2 Command received: 100% %s %n\n\n--- at "), std::string::npos) << log;
    EXPECT_EQ(log.find("not logged"), std::string::npos);
    // The log opens with a "--- at " header and stop_log ends it with "Normal Termination".
    EXPECT_EQ(log.rfind("\n--- at ", 0), 0u);
    ASSERT_GE(log.size(), 19u);
    EXPECT_EQ(log.substr(log.size() - 19), "Normal Termination\n");
}

TEST_F(PrintTest, LongLinesAreCutAt511Characters)
{
    const std::string long_line(600, 'x');
    testing::internal::CaptureStdout();
    start_log(program.c_str());
    // All 600 characters go in; standard output and the log both keep only the first 511, and no
    // newline is added.
    print_out(out_protocol, 1, 0, "%s", long_line.c_str());
    stop_log();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(511, 'x'));
    const std::string log = read_file(program + ".log");
    EXPECT_NE(log.find("0 " + std::string(511, 'x') + "\n--- at "), std::string::npos);
    EXPECT_EQ(log.find(std::string(512, 'x')), std::string::npos);
}

TEST_F(PrintTest, WithoutLoggingTheRingStillWorks)
{
    // With logging off, start_log only announces it, no file is made, and out_log lines cycle
    // through the ring three times over without output.
    log_enabled = 0;
    testing::internal::CaptureStdout();
    start_log(program.c_str());
    // More lines than the ring holds: each is retired, none is logged.
    for (int i = 0; i < 3 * output_ring_size; ++i)
        print_out(out_log, 1, 0, "line %d\n", i);
    log_only("log only\n");
    print_out(out_console, 1, 0, "shown\n");
    stop_log();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No logfile used\nshown\n");
    EXPECT_FALSE(std::filesystem::exists(program + ".log"));
}

TEST_F(PrintTest, AppendModeKeepsTheOldLog)
{
    {
        std::ofstream old(program + ".log");
        old << "earlier run\n";
    }
    // Append mode keeps the earlier run's text at the very start of the file.
    logmode = 1;
    start_log(program.c_str());
    log_only("this run\n");
    stop_log();
    logmode = 0;
    const std::string log = read_file(program + ".log");
    EXPECT_EQ(log.rfind("earlier run\n", 0), 0u);
    EXPECT_NE(log.find("2 this run\n"), std::string::npos);
}

TEST_F(PrintTest, FatalExitDrainsTheRingIntoTheLog)
{
    // The block runs in a child process; the log read afterwards proves that fatal_exit wrote the
    // ring's pending lines before the process ended.
    EXPECT_EXIT(
        {
            start_log(program.c_str());
            for (int i = 0; i < 100; ++i)
                print_out(out_log, 1, 1, "line %d\n", i);
            print_out(out_log, 1, 0, "Exiting ...\n");
            fatal_exit(1);
        },
        testing::ExitedWithCode(1), "");
    const std::string log = read_file(program + ".log");
    EXPECT_NE(log.find("2 line 99\n"), std::string::npos);
    EXPECT_NE(log.find("2 Exiting ...\n"), std::string::npos);
}
