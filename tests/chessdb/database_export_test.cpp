#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The program's dynamic symbol table carries the game-database library by its
// class and function names, members the engine never calls included, and
// not the generator's private seeding.
TEST(ProgramExports, LibraryClassesAndFunctionsByName) {
    const std::string command = std::string("nm -DC --defined-only '") + ZORVA_PROGRAM_PATH + "' 2>&1";
    std::FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string symbols;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        symbols.append(buf, n);
    ASSERT_EQ(pclose(p), 0) << symbols;
    for (const char* name :
         {" Database::Save(Game&)", " Database::Doubles()", " Database::ImportDB(char const*)",
          " Filter::Display(", " Filter::Match(", " NodeStatistics::Result() const", " MoveStatistics::GetMove() const",
          " IndexFile::Optimize()", " Position::GenerateKnightMoves(int)", " Game::PGNRead(", " File64::Open(",
          " vtable for File32", " getPath(char const*)", " simpleChar(char)", " init_database_library()",
          " mess\n"})
        EXPECT_NE(symbols.find(name), std::string::npos) << name;
    EXPECT_EQ(symbols.find("SeedRandomArray"), std::string::npos);
    EXPECT_EQ(symbols.find("SeedRandom("), std::string::npos);
}
