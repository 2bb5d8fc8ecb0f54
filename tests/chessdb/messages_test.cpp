#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "chessdb/Library.h"
#include "chessdb/Messages.h"
#include "scratch.h"
#include "tests/program_command.h"

TEST(Messages, ReadsNumberedLines) {
    ScratchDir dir;
    std::string path = dir.file("test.lng");
    writeText(path,
              "# comment 17 ignored\n"
              "   \t \r\n"
              "\n"
              "17 games\n"
              "17 partidas\n"          // a later line wins
              "22\tpositions indexed\r\n"
              "23  x\n"                // blanks after the first belong to the text
              "24 \n"                  // nothing after the number: empty
              "25\n"
              "0 zero\n"
              "128 too far\n"
              "abc no number\n"
              "  30 indented\n"
              "12345678901234567890 huge\n"
              "0026 leading zeros\n"  // a decimal number, whatever its digits
              "00000000000000000000000031 many zeros\n"
              "127 last line without line end");
    Messages m;
    ASSERT_FALSE(m.Read(path.c_str()));
    EXPECT_STREQ(m.Str(17), "partidas");
    EXPECT_STREQ(m.Str(22), "positions indexed");
    EXPECT_STREQ(m.Str(23), " x");
    EXPECT_EQ(m.Str(24), nullptr);
    EXPECT_EQ(m.Str(25), nullptr);
    EXPECT_STREQ(m.Str(30), "indented");
    EXPECT_STREQ(m.Str(26), "leading zeros");
    EXPECT_STREQ(m.Str(31), "many zeros");
    EXPECT_STREQ(m.Str(127), "last line without line end");
    for (int n : {-1, 0, 1, 16, 128, 1000})
        EXPECT_EQ(m.Str(n), nullptr) << n;

    Messages copy;
    copy = m;
    EXPECT_STREQ(copy.Str(17), "partidas");

    // A line longer than the format allows is cut, not read as two lines.
    writeText(path, "40 " + std::string(2000, 'a') + "99 sneaked in\n41 next\n");
    Messages big;
    ASSERT_FALSE(big.Read(path.c_str()));
    EXPECT_EQ(std::string(big.Str(40)).size(), 1022u - 3);
    EXPECT_EQ(big.Str(99), nullptr);
    EXPECT_STREQ(big.Str(41), "next");
}

// The shipped file defines every message the library writes.
TEST(Messages, ShippedFileHasEveryNumberInUse) {
    Messages m;
    ASSERT_FALSE(m.Read(ZORVA_SOURCE_DIR "/data/english.lng"));
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23,
                  24, 25, 26, 27, 28, 40, 42, 43})
        EXPECT_NE(m.Str(n), nullptr) << "message " << n;
}

// Start-up reads english.lng from the current directory; without it the
// program cannot report and ends at once.
TEST(Messages, MissingFileEndsTheProgram) {
    ScratchDir dir;
    ChildResult r = runChild([&] {
        if (chdir(dir.path().c_str()) != 0)
            return 10;
        Messages m;
        m.Initialize("english");
        return 0;
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "FATAL ERROR: Cannot read the english messages file\n");

    r = runChild([&] {
        if (chdir(dir.path().c_str()) != 0)
            return 10;
        init_database_library();
        return 0;
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "FATAL ERROR: Cannot read the english messages file\n");

    writeText(dir.file("english.lng"), "23 buckets\n");
    r = runChild([&] {
        if (chdir(dir.path().c_str()) != 0)
            return 10;
        init_database_library();
        return mess.Str(23) && std::string(mess.Str(23)) == "buckets" ? 0 : 11;
    });
    EXPECT_EQ(r.exitCode, 0);
}

TEST(Library, GetPath) {
    EXPECT_STREQ(getPath("C:\\books\\main.bdf"), "C:\\books\\");
    EXPECT_STREQ(getPath("main.bdf"), "");
    EXPECT_STREQ(getPath("books/zorva/main.bdf"), "books/zorva/");
    EXPECT_STREQ(getPath(nullptr), "");
    // Cut to 255 characters before the search: the separator at 300 is gone.
    std::string longPath = "d\\" + std::string(297, 'x') + "\\f";
    EXPECT_STREQ(getPath(longPath.c_str()), "d\\");
}

TEST(Library, Print64) {
    ChildResult r = runChild([] {
        print64(1);
        print64(uint64_t{255} << 56);
        print64(0x0123456789ABCDEFull);
        return 0;
    });
    EXPECT_EQ(r.out, "0100000000000000\n00000000000000FF\nEFCDAB8967452301\n");
}

// The program with the database-style book on and no messages file: it ends
// with exit code 1 and the message, through its own fatal exit (a plain exit
// under its live threads would abort instead).
TEST(Messages, MissingFileEndsTheProgramWithCodeOne) {
    ScratchDir dir;
    std::filesystem::copy_file(ZORVA_PROGRAM_PATH, dir.file("zorva"));
    writeText(dir.file("zorva.ini"), "dbbook on\nlearning 0\n");
    writeText(dir.file("input.txt"), "quit\n");
    const std::string command =
        "cd '" + dir.path() + "' && timeout 60 " + program_command::shell("./zorva") + " < input.txt > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::vector<unsigned char> out = readBytes(dir.file("out.txt"));
    EXPECT_NE(std::string(out.begin(), out.end()).find("FATAL ERROR: Cannot read the english messages file\n"),
              std::string::npos);
}
