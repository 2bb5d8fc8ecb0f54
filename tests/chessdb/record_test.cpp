/*
 * Checks the binary game record format. written() stores a Game through DBWrite into a temporary
 * file and returns its bytes; readBack() puts bytes into a file and reads them with DBRead.
 * Records are compared byte for byte, and after reading back they are compared as games, as PGN
 * text and as rewritten bytes. Other tests feed tag and comment texts that are too long or hold
 * bytes the format itself uses. Failed writes must be reported and leave the game at its start.
 * Damaged records must be refused, sometimes with a numbered message on standard output, and leave
 * a usable game. Create, Open, DBWrite and DBRead answer false on success here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "chessdb/File32.h"
#include "chessdb/Game.h"
#include "chessdb/Messages.h"
#include "pgn_text.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Besides the position tables, the message texts are loaded from the source tree, because the
// damaged-record test looks for them in the output.
const bool libraryReady = (InitializePosition(), mess.Read(ZORVA_SOURCE_DIR "/data/english.lng"), true);

// The process id in the name keeps concurrent test processes apart. Within one process the same
// stem gives the same name, so two calls must not overlap.
std::string tempName(const char* stem)
{
    return (std::filesystem::temp_directory_path() /
            (std::string("zorva_record_") + stem + "_" + std::to_string(getpid())))
        .string();
}

// The record is written with the given version (1 by default), the whole file is read back as
// bytes, and the file is removed.
Bytes written(Game& game, int version = 1)
{
    const std::string name = tempName("write");
    File32 file;
    EXPECT_FALSE(file.Create(name.c_str(), 11));
    EXPECT_FALSE(game.DBWrite(file, version));
    file.Close();
    std::ifstream in(name, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(name.c_str());
    return bytes;
}

// Reads a record from bytes; the answer of DBRead.
bool readBack(const Bytes& bytes, Game& game, int* deleted = nullptr)
{
    // The deleted flag comes back through the pointer when one is given; otherwise a local that
    // nobody reads takes it.
    const std::string name = tempName("read");
    {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    File32 file;
    EXPECT_FALSE(file.Open(name.c_str(), 1));
    int flag = -1;
    const bool failed = game.DBRead(file, deleted ? *deleted : flag, 1);
    file.Close();
    std::remove(name.c_str());
    return failed;
}

// These are the tag bytes that every game in ByteExactRecords writes after its start, since none
// of those games adds a tag. The expected and damaged records below share them.
const Bytes rosterTags = {0xFE, 0x01, 0x3F, 0x00, 0x02, 0x3F, 0x00, 0x03, 0x00, 0x00, 0x00,
                          0x00, 0x04, 0x31, 0x00, 0x05, 0x3F, 0x00, 0x06, 0x3F, 0x00, 0x07,
                          0x00, 0xF2};

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Record, ByteExactRecords)
{
    Game empty;
    // Bytes 2 to 5 hold the game's Checksum, low byte first, as the annotated case shows; for this
    // fixed game they are fixed too.
    EXPECT_EQ(written(empty),
              concat({{0xFF, 0x00, 0x4E, 0x3D, 0x81, 0x2F, 0xFA}, rosterTags, {0xFD}}));

    Game game;
    for (const char* m : {"e4", "e5", "Nf3"})
        ASSERT_FALSE(game.PlayMove(m));
    const Bytes bytes = written(game);
    // Moves follow one byte each, as their list numbers, which is how tooDeep is built below: e4
    // is 0x0A, the 10 that PlayMove answers for e2e4.
    EXPECT_EQ(bytes, concat({{0xFF, 0x00, 0x17, 0x36, 0x82, 0x8F, 0xFA}, rosterTags,
                             {0xFD, 0x0A, 0x0E, 0x1B}}));
    // Writing leaves the game at its start.
    EXPECT_EQ(game.CurrentNode(), nullptr);

    // A comment and a variation with a glyph on the first move: the
    // variation, an alternative to e5, stands between e4's items and e5.
    Game annotated;
    annotated.PlayMove("e4");
    annotated.AddComment("c");
    annotated.PlayMove("c5");
    annotated.AddNag(1);
    annotated.TakebackMove();
    annotated.PlayMoveMain("e5");
    // The checksum depends on the content, so it is taken from the game and spread over four
    // bytes, low byte first.
    const uint32_t sum = annotated.Checksum();
    EXPECT_EQ(written(annotated),
              concat({{0xFF, 0x00, static_cast<unsigned char>(sum), static_cast<unsigned char>(sum >> 8),
                       static_cast<unsigned char>(sum >> 16), static_cast<unsigned char>(sum >> 24),
                       0xFA},
                      rosterTags,
                      {0xFD, 0x0A, 0xFC, 'c', 0xFB, 0xF6, 0x0A, 0xF3, 0x01, 0xF5, 0x0E}}));

    Game frc;
    // 518 + 256 = 774 follows 0xF9 as 0x06, 0x03, and 6 + 3 × 256 = 774, low byte first.
    frc.NewNr(518 + 256);
    const Bytes frcBytes = written(frc);
    EXPECT_EQ(Bytes(frcBytes.begin() + 6, frcBytes.begin() + 9), (Bytes{0xF9, 0x06, 0x03}));

    Game fen;
    // A FEN start is stored without its clocks and framed by 0xF8 and 0xF7. The 0xFE that opens
    // the tag bytes comes right after it.
    fen.NewFEN("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    const Bytes fenBytes = written(fen);
    const std::string text = "4k3/8/8/8/8/8/8/4K2R w K -";
    EXPECT_EQ(fenBytes[6], 0xF8);
    EXPECT_EQ(std::string(fenBytes.begin() + 7, fenBytes.begin() + 7 + text.size()), text);
    EXPECT_EQ(fenBytes[7 + text.size()], 0xF7);
    EXPECT_EQ(fenBytes[8 + text.size()], 0xFE);
}

TEST(Record, GamesReadBackEqual)
{
    // games[0] stays empty, so the no-move record is also read back.
    std::vector<Game> games(6);
    for (const char* m : {"e4", "e5", "Nf3"})
        games[1].PlayMove(m);
    // Variations, comments and glyphs, two variations on one node.
    Game& rich = games[2];
    rich.AddComment("a game comment");
    for (const char* m : {"e4", "e5", "Nf3", "Nc6"})
        rich.PlayMove(m);
    rich.AddNag(1);
    rich.AddComment("the usual");
    rich.TakebackMove();
    rich.PlayMove("d6");
    rich.PlayMove("d4");
    rich.AddNag(14);
    rich.TakebackMove();
    rich.TakebackMove();
    rich.PlayMove("Nf6");
    rich.TakebackAll();
    rich.PlayMove("e4");
    rich.PlayMove("c5");
    rich.AddTag(Tag(kTagWhiteElo, "2715"));
    rich.AddTag(Tag(kTagTime, "12:05:09"));
    rich.AddTag(Tag(kTagDate, "1990.??.??"));
    rich.AddTag(Tag(kTagResult, "1/2-1/2"));
    rich.AddTag(Tag(kTagBoard, "12"));
    games[3].NewNr(1);
    games[3].PlayMove("Nc3");
    games[4].NewFEN("4k3/8/8/8/8/8/8/4K2R b K - 0 1");
    games[4].PlayMove("Kd7");
    games[4].PlayMove("O-O");
    // A FEN start equal to the ordinary one reads back as the ordinary start.
    games[5].NewFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");

    for (size_t i = 0; i < games.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes bytes = written(games[i]);
        Game back;
        // The move already in back must be replaced by what is read, or the equality check fails.
        back.PlayMove("a3"); // whatever was there before is replaced
        int deleted = -1;
        ASSERT_FALSE(readBack(bytes, back, &deleted));
        EXPECT_EQ(deleted, 0);
        EXPECT_TRUE(back == games[i]);
        // games[5] reads back as a standard start, so its PGN and bytes may differ from the FEN
        // game; only equality and start type are checked.
        if (i == 5) {
            EXPECT_EQ(back.StartType(), Game::StandardStart);
            continue;
        }
        EXPECT_EQ(back.StartType(), games[i].StartType());
        EXPECT_EQ(pgnOf(back), pgnOf(games[i]));
        // Writing the read game again must give the very same bytes.
        EXPECT_EQ(written(back), bytes);
    }
}

TEST(Record, TextsThatWouldEndTheirFieldEarly)
{
    Game game;
    // A value of 83 characters, the most a tag holds: stored as 80.
    const std::string longValue(83, 'x');
    ASSERT_FALSE(game.AddTag(Tag(kTagEvent, longValue.c_str())));
    game.AddTag(Tag(kTagStage, "final"));
    game.AddTag(Tag(kTagSite, "two\nlines"));
    game.PlayMove("e4");
    // Byte 251 closes a comment in the record.
    game.AddComment("caf\xFB au lait");
    Game back;
    ASSERT_FALSE(readBack(written(game), back));
    // AddTag accepted all 83 characters, but only 80 come back.
    EXPECT_EQ(std::string(back.GetTag(kTagEvent)->TagStrValue()), std::string(80, 'x'));
    EXPECT_STREQ(back.GetTag(kTagStage)->TagStrValue(), "final");
    // The newline in the value comes back as a space.
    EXPECT_STREQ(back.GetTag(kTagSite)->TagStrValue(), "two lines");
    ASSERT_NE(back.FirstNode(), nullptr);
    // The 0xFB byte inside the comment comes back as '?', so the comment still ends where it
    // should.
    EXPECT_STREQ(back.FirstNode()->Comment(), "caf? au lait");
    EXPECT_EQ(back.NrMoves(), 0);
}

TEST(Record, FailedWritesAreReported)
{
    Game game;
    game.PlayMove("e4");
    File32 closed;
    // A File32 that was never opened must make DBWrite answer true.
    EXPECT_TRUE(game.DBWrite(closed, 1));
    // A device that refuses every write, as a full disk does.
    if (std::filesystem::exists("/dev/full")) {
        File32 full;
        ASSERT_FALSE(full.Create("/dev/full", 11));
        EXPECT_TRUE(game.DBWrite(full, 1));
        full.Close();
    }
    // The game itself is left whole at its start.
    EXPECT_EQ(game.CurrentNode(), nullptr);
    // PlayMove with no text answers false, as the successful moves do, so the game can still step
    // forward from its start.
    EXPECT_FALSE(game.PlayMove());
}

TEST(Record, DamagedRecordsAreRefused)
{
    // The head keeps zero in the checksum bytes. standard is a record with a standard start, the
    // roster tags and no moves, to which the cases below add faulty moves.
    const Bytes head = {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};
    const Bytes standard = concat({head, {0xFA}, rosterTags, {0xFD}});
    // Each variation opens after the move before it: 101 nested ones.
    Bytes tooDeep = standard;
    Position pos;
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    // 102 knight moves go out and back, so each stays legal. The first is plain and each of the
    // next 101 is preceded by 0xF6, nesting 101 variations.
    for (int i = 0; i < 102; ++i) {
        PlayedMove pm;
        const int index = pos.PlayMove(Move(shuffle[i % 4]), pm);
        if (i > 0)
            tooDeep.push_back(0xF6);
        tooDeep.push_back(static_cast<unsigned char>(index));
    }
    const std::string illegal = "4k3/8/8/8/8/8/4r3/4K3 w - -";

    struct Case
    {
        const char* what;
        Bytes bytes;
        int message; // numbered message on the standard output, 0 for none
    };
    // Number bytes traced: 0x15 is 21, one past the 20 start moves. The Chess960 bytes 0xC1, 0x03
    // give 961, past 1..960, and 0x00, 0x00 gives 0, below it.
    const std::vector<Case> cases = {
        {"no begin marker", {0xFE, 0x00}, 0},
        {"empty file", {}, 0},
        {"unknown start", concat({head, {0xF0}}), 0},
        {"Chess960 number 0", concat({head, {0xF9, 0x00, 0x00}, rosterTags, {0xFD}}), 0},
        {"Chess960 number 961", concat({head, {0xF9, 0xC1, 0x03}, rosterTags, {0xFD}}), 0},
        {"refused FEN", concat({head, {0xF8, '8', '/', '8', 0xF7}, rosterTags, {0xFD}}), 0},
        {"FEN without end", concat({head, {0xF8, 'r', 'n', 'b'}}), 0},
        {"no tag marker", concat({head, {0xFA, 0x01}}), 0},
        // A record that ends inside its tags must not read as a game whose
        // missing tags kept their roster values.
        {"record ends between tags", concat({head, {0xFA}, Bytes(rosterTags.begin(), rosterTags.begin() + 7)}), 25},
        {"record ends inside a text", concat({head, {0xFA, 0xFE, 0x01, 'O', 'p'}}), 25},
        {"record ends inside a date", concat({head, {0xFA, 0xFE, 0x03, 0x01}}), 25},
        {"move beyond the list", concat({standard, {0x15}}), 0},
        // Number 0 is no move of any list, however it is written.
        {"three-byte move number 0", concat({standard, {0x00, 0x00, 0x00}}), 0},
        {"three-byte move beyond the list", concat({standard, {0x00, 0xE0, 0x00}}), 0},
        {"illegal list move",
         concat({{0xFF, 0, 0, 0, 0, 0, 0xF8}, Bytes(illegal.begin(), illegal.end()), {0xF7},
                 rosterTags, {0xFD, 0x02}}),
         0},
        {"variation before the first move", concat({standard, {0xF6, 0x0A, 0xF5}}), 40},
        {"variation closed twice", concat({standard, {0x0A, 0xF6, 0x0E, 0xF5, 0xF5}}), 40},
        {"101 open variations", tooDeep, 40},
        {"variation left open", concat({standard, {0x0A, 0xF6, 0x0E}}), 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game game;
        testing::internal::CaptureStdout();
        const bool refused = readBack(c.bytes, game);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(refused);
        // A message is expected as the text of message 3, then ": ", then the case's message text.
        if (c.message) {
            EXPECT_NE(out.find(std::string(mess.Str(3)) + ": " + mess.Str(c.message)),
                      std::string::npos)
                << out;
        }
        // Whatever was read, the game is whole and usable.
        game.TakebackAll();
        game.PlayMove();
        // Even after a refused read the position keeps rule version 1.
        EXPECT_EQ(game.GetPosition().PositionVersion(), 1);
    }
}

} // namespace
