// The program as an interface starts it: in a directory of its own, with
// commands on standard input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/program_command.h"

namespace {

std::string read_file(const std::filesystem::path& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(Program, StartsWithoutSettingsAndEndsTheLog)
{
    const auto dir = std::filesystem::temp_directory_path() / ("zorva_program_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(ZORVA_PROGRAM_PATH, dir / "zorva",
                               std::filesystem::copy_options::overwrite_existing);
    // The game-database library reads its messages from the current directory.
    const auto messages = std::filesystem::path(ZORVA_PROGRAM_PATH).parent_path() / "english.lng";
    if (std::filesystem::exists(messages))
        std::filesystem::copy_file(messages, dir / "english.lng",
                                   std::filesystem::copy_options::overwrite_existing);
    const std::string command = "cd '" + dir.string() + "' && printf 'quit\\n' | " + program_command::shell("./zorva") + " > out.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string out = read_file(dir / "out.txt");
    EXPECT_EQ(out.rfind("No setup file zorva.ini found, using defaults\n", 0), 0u) << out;
    EXPECT_NE(out.find("The Zorva, version 2.23"), std::string::npos) << out;
    const std::string log = read_file(dir / "zorva.log");
    EXPECT_NE(log.find("\n1 The Zorva, version 2.23"), std::string::npos) << log;
    ASSERT_GE(log.size(), 19u);
    EXPECT_EQ(log.substr(log.size() - 19), "Normal Termination\n");
    std::filesystem::remove_all(dir);
}

// The 64-bit program counts bits with one instruction; a processor without it
// (emulated here) must get a message and a failing status, not a crash.
TEST(Program, NamesTheMissingBitCountInstruction)
{
#if !defined(__POPCNT__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the plain 64-bit build needs the instruction";
#else
    if (std::system("command -v qemu-x86_64 > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "qemu-x86_64 is not installed";
    const auto err = std::filesystem::temp_directory_path() / ("zorva_cpu_" + std::to_string(::getpid()));
    // qemu64 is a processor model without popcnt.
    const std::string command = std::string("qemu-x86_64 -cpu qemu64 '") + ZORVA_PROGRAM_PATH +
                                "' < /dev/null > /dev/null 2> '" + err.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(read_file(err), "This program needs a processor with the popcnt instruction.\n");
    std::filesystem::remove(err);
#endif
}
