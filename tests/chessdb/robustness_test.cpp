/*
 * Feeds thousands of randomly damaged FEN strings, move texts, PGN files and stored game records
 * to the library's readers, then drives the positions and games that result. Nothing is asserted
 * about the outcomes: a test passes when nothing crashes. A fixed-seed generator makes every
 * damaged input reproducible, and any output the library prints for bad input is captured and
 * dropped.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "chessdb/File32.h"
#include "chessdb/Game.h"
#include "chessdb/Messages.h"
#include "pgn_text.h"

// Damaged input of every kind must be refused or read, never crash: these
// run many mutated texts through the readers (under the sanitizers in CI).

namespace {

// Evaluated during static initialisation, so the position tables and message texts are loaded
// before any test runs; the comma expression makes the value always true.
const bool libraryReady =
    (InitializePosition(), mess.Read(ZORVA_SOURCE_DIR "/data/english.lng"), true);

// Replaces, inserts or deletes a few characters of the text.
std::string mutate(std::string text, std::mt19937& rng)
{
    const std::string alphabet = "KQRBNPkqrbnp12345678/ -wbKQkqa-h0-9!?{}()[]\"$*.+#=xO\n\xFB\xF6\xF5";
    // One to four edits per call; each picks its position before its kind, and on empty text only
    // an insertion at 0 changes anything.
    const int edits = 1 + rng() % 4;
    for (int i = 0; i < edits; ++i) {
        const size_t at = text.empty() ? 0 : rng() % text.size();
        const char c = alphabet[rng() % alphabet.size()];
        switch (rng() % 3) {
        case 0:
            if (!text.empty())
                text[at] = c;
            break;
        case 1: text.insert(text.begin() + at, c); break;
        default:
            if (!text.empty())
                text.erase(at, 1 + rng() % 3);
            break;
        }
    }
    return text;
}

class DamagedInput : public testing::Test
{
protected:
    void SetUp() override
    {
        // Captured so the library's complaints about bad input do not flood the test log; TearDown
        // throws them away.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    void TearDown() override
    {
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
};

TEST_F(DamagedInput, MutatedFENAndMoveTexts)
{
    // Fixed seed: a crash reproduces with the same inputs on every run.
    std::mt19937 rng(1);
    const char* seeds[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
        "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
    };
    const char* moves[] = {"Nf3", "exd5", "O-O-O", "e8=Q", "Raxe1", "Nbd2", "e4"};
    for (int i = 0; i < 3000; ++i) {
        Position pos;
        pos.SetFEN(mutate(seeds[i % 4], rng).c_str());
        pos.GetFEN();
        pos.Hash64();
        pos.NrLegalMoves();
        PlayedMove pm;
        const std::string text = mutate(moves[i % 7], rng);
        // A move that was played is taken back so the next step starts from the same position.
        if (pos.PlayMove(text.c_str(), pm))
            pos.TakebackMove(pm);
        // Plays every move by its number; a return equal to k is taken as played and undone.
        const int n = pos.NrMoves();
        for (int k = 1; k <= n; ++k)
            if (pos.PlayMove(k, pm) == k)
                pos.TakebackMove(pm);
    }
}

TEST_F(DamagedInput, MutatedPGNAndRecords)
{
    const std::string pgn = "[Event \"x\"]\n[FEN \"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\"]\n"
                            "{c} 1. O-O Rb8 2. Rab1! (2. Kg2 {v} Rh7 $2 (2... Kd7) 3. Ra2) "
                            "2... Rh7?? 3. Kg2 1-0\n\n";
    Game source;
    int line = 0;
    std::FILE* f = streamOf(pgn);
    // The intact text must read without error (false) and give four main-line moves, or the
    // mutations below would start from a wrong record.
    ASSERT_FALSE(source.PGNRead(f, line));
    std::fclose(f);
    ASSERT_EQ(source.NrMoves(), 4);

    // The process id keeps parallel runs from sharing the file.
    const std::string name = (std::filesystem::temp_directory_path() /
                              ("zorva_robust_" + std::to_string(getpid())))
                                 .string();
    File32 out;
    ASSERT_FALSE(out.Create(name.c_str(), 11));
    ASSERT_FALSE(source.DBWrite(out, 1));
    out.Close();
    std::string record;
    {
        std::ifstream in(name, std::ios::binary);
        record.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::mt19937 rng(2);
    for (int i = 0; i < 1500; ++i) {
        std::FILE* text = std::tmpfile();
        // Two copies of the game, so damage can also fall on the boundary and the reader must
        // carry on into the next game.
        const std::string damaged = mutate(pgn + pgn, rng);
        std::fwrite(damaged.data(), 1, damaged.size(), text);
        std::rewind(text);
        // Up to three reads from one stream; the first error (true) ends it.
        for (int g = 0; g < 3; ++g) {
            Game game;
            if (game.PGNRead(text, line))
                break;
            game.CalculateChecksum();
        }
        std::fclose(text);

        {
            std::ofstream bytes(name, std::ios::binary | std::ios::trunc);
            const std::string broken = mutate(record, rng);
            bytes.write(broken.data(), broken.size());
        }
        File32 in;
        ASSERT_FALSE(in.Open(name.c_str(), 1));
        Game game;
        int deleted;
        // The result is ignored: whatever was read, even partly, is copied and repaired to drive
        // those paths too.
        game.DBRead(in, deleted, 1);
        in.Close();
        Game copy(game);
        copy.Repair();
        copy.Checksum();
    }
    std::remove(name.c_str());
}

} // namespace
