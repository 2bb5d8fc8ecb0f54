// Fixtures of the database-style book tests: a scratch directory that the
// test process works in, description files written byte by byte, and game
// databases made by the library from move lists or from a PGN file.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chessdb/Database.h"
#include "chessdb/Game.h"
#include "chessdb/Library.h"
#include "chessdb/Tag.h"

namespace dbbook_test {

using Bytes = std::vector<unsigned char>;

inline Bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t le32(const Bytes& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

inline void put32(Bytes& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// The library reads its messages file from the working directory once, at
// start-up; every test of the process then works in a directory of its own
// under one scratch root.
inline const std::string& scratch_root()
{
    // Never destroyed: the clean-up at exit still needs it.
    static const std::string& root = *new std::string([] {
        char pattern[] = "/tmp/zorva-dbbook-XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string dir = made ? made : "/tmp";
        std::filesystem::copy_file(std::string(ZORVA_SOURCE_DIR) + "/data/english.lng", dir + "/english.lng");
        if (chdir(dir.c_str()) != 0)
            std::abort();
        init_database_library();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch_root(), ec);
        });
        return dir;
    }());
    return root;
}

// A fresh directory for one test; names in it are absolute, so the book's
// files are found through the directory part of its base name.
inline std::string fresh_dir(const std::string& name)
{
    const std::string dir = scratch_root() + "/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

struct BookParameters {
    int referenceWeight = 50, learnWeight = 100, minGames = 50, ownGamesFull = 5, drawValue = 50,
        totalPercent = 3, whiteMinWeight = 50, blackMinWeight = 45, weightWindow = 20, preferLearned = 0;
};

// A description file of the given version, laid out as older programs wrote
// it: only the fields of its version, nothing after them.
inline void write_description(const std::string& file, int version, const std::string& reference,
                              const std::string& games, const std::string& positions, const std::string& check,
                              const BookParameters& p = BookParameters(), int32_t added = 0)
{
    std::size_t size = version < 2 ? 160 : version == 2 ? 175 : version == 3 ? 176 : 177 + check.size();
    Bytes b(size, 0xEE);  // bytes no field covers
    b[0] = static_cast<unsigned char>(version);
    auto name = [&](std::size_t at, const std::string& s) {
        for (std::size_t i = 0; i < s.size(); i++)
            b[at + i] = static_cast<unsigned char>(s[i]);
        b[at + s.size()] = 0;
    };
    name(10, reference);
    name(60, games);
    name(110, positions);
    put32(b, 152, 77);  // reserved: carried along
    put32(b, 156, static_cast<uint32_t>(added));
    if (version >= 2) {
        b[160] = static_cast<unsigned char>(p.referenceWeight);
        b[161] = static_cast<unsigned char>(p.learnWeight);
        put32(b, 162, static_cast<uint32_t>(p.minGames));
        put32(b, 166, static_cast<uint32_t>(p.ownGamesFull));
        b[170] = static_cast<unsigned char>(p.drawValue);
        b[171] = static_cast<unsigned char>(p.totalPercent);
        b[172] = static_cast<unsigned char>(p.whiteMinWeight);
        b[173] = static_cast<unsigned char>(p.blackMinWeight);
        b[174] = static_cast<unsigned char>(p.weightWindow);
    }
    if (version >= 3)
        b[175] = static_cast<unsigned char>(p.preferLearned);
    if (version >= 4)
        name(176, check);
    write_bytes(file, b);
}

// The moves, result and players of a game to be stored in a test database.
struct StoredGameMoves {
    std::string moves;   // coordinate moves separated by blanks
    const char* result;  // "1-0", "0-1", "1/2-1/2"
    const char* white = "Somebody";
    const char* black = "Somebody";
};

inline void make_database(const std::string& base, const std::vector<StoredGameMoves>& games)
{
    Database db;
    ASSERT_FALSE(db.Create(base.c_str(), true, false)) << base;
    for (const StoredGameMoves& stored : games) {
        Game game;
        game.AddTag(Tag(kTagWhite, stored.white));
        game.AddTag(Tag(kTagBlack, stored.black));
        game.AddTag(Tag(kTagResult, stored.result));
        std::string text = stored.moves + " ";
        for (std::size_t at = 0, end; (end = text.find(' ', at)) != std::string::npos; at = end + 1)
            if (end > at) {
                ASSERT_FALSE(game.PlayMove(text.substr(at, end - at).c_str())) << stored.moves;
            }
        // A save replaces the game read or saved last unless it is let go.
        db.UnGet();
        ASSERT_FALSE(db.Save(game));
    }
    ASSERT_FALSE(db.Close());
}

// A reference database imported from a PGN file: n games of 1.e4 (White
// wins four in five, else draws) and n / 3 of 1.d4 (drawn), all in one
// line after the first move.
inline void make_reference_from_pgn(const std::string& base, int n)
{
    const std::string pgn = base + ".pgn";
    {
        std::ofstream out(pgn);
        for (int i = 0; i < n + n / 3; i++) {
            const bool e4 = i < n;
            const char* result = e4 ? (i % 5 == 4 ? "1/2-1/2" : "1-0") : "1/2-1/2";
            out << "[Event \"Fixture " << i << "\"]\n[Site \"?\"]\n[Date \"2001.01.01\"]\n[Round \"" << i + 1
                << "\"]\n[White \"W" << i << "\"]\n[Black \"B" << i << "\"]\n[Result \"" << result << "\"]\n\n"
                << (e4 ? "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 " : "1. d4 d5 2. c4 e6 ") << result << "\n\n";
        }
    }
    Database db;
    ASSERT_FALSE(db.Create(base.c_str(), true, false));
    ASSERT_FALSE(db.ImportPGN(pgn.c_str()));
    ASSERT_EQ(db.GetNrGames(), n + n / 3);
    ASSERT_FALSE(db.Close());
}

} // namespace dbbook_test
