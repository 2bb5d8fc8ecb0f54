#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "chessdb/Game.h"
#include "chessdb/Messages.h"
#include "pgn_text.h"

namespace {

const bool libraryReady =
    (InitializePosition(), mess.Read(ZORVA_SOURCE_DIR "/data/english.lng"), true);

struct ReadResult
{
    std::vector<std::string> games; // PGN of each game read
    bool failed = false;
    int line = 0;
    std::string output;
};

// Reads games as the importer does, one call per game, until the end or an error.
ReadResult readAll(const std::string& text)
{
    ReadResult result;
    std::FILE* f = streamOf(text);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 100; ++i) {
        Game game;
        if (game.PGNRead(f, result.line)) {
            result.failed = true;
            break;
        }
        if (!game.FirstNode())
            break;
        result.games.push_back(pgnOf(game));
    }
    result.output = testing::internal::GetCapturedStdout();
    std::fclose(f);
    return result;
}

const char* const rich = R"([Event "Club \"Open\" 2024"]
[Site "C:\\games\\x"]
[Date "2024.03.??"]
[Round "3"]
[White "Vorel, K"]
[Black "Quentaro"]
[Result "1-0"]
[WhiteElo "2215"]
[ECO "C65"]

{Played in the last round.} 1. e4! e5 2. Nf3 Nc6 3. Bb5 {The Spanish.} a6
(3... Nf6 4. O-O (4. d3 {quiet} Bc5 $14) 4... Nxe4) (3... f5?! 4. Nc3) 4. Ba4
Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 Nb8 10. d4 Nbd7 11. Nbd2 Bb7
12. Bc2 Re8 13. Nf1 Bf8 14. Ng3 g6 15. a4 c5 16. d5 c4 $1 17. Bg5 h6 18. Be3 Nc5
19. Qd2 h5 20. Bg5 Be7 1-0

[Event "From a position"]
[Site "?"]
[Date "????.??.??"]
[Round "1"]
[White "?"]
[Black "?"]
[Result "*"]
[SetUp "1"]
[FEN "4k3/8/8/8/8/8/4P3/R3K2R b KQ - 0 1"]

1... Kd7 2. O-O-O+ Kc7 3. e4 (3. Rh7+ Kb6) 3... Kb6 *

)";

TEST(PGN, ReadWriteReadIsAFixedPoint)
{
    const ReadResult first = readAll(rich);
    ASSERT_FALSE(first.failed) << first.output;
    ASSERT_EQ(first.games.size(), 2u);
    std::string written;
    for (const std::string& g : first.games)
        written += g;
    const ReadResult second = readAll(written);
    ASSERT_FALSE(second.failed) << second.output;
    EXPECT_EQ(second.games, first.games);

    // What the writer made of the first game.
    const std::string& g = first.games[0];
    // Quotes and backslashes keep PGN's escapes: the texts read back whole.
    EXPECT_EQ(g.substr(0, g.find("[Date")),
              "[Event \"Club \\\"Open\\\" 2024\"]\n[Site \"C:\\\\games\\\\x\"]\n");
    EXPECT_NE(g.find("[WhiteElo \"2215\"]\n[ECO \"C65\"]\n\n{ Played in the last round. } \n1. e4 $1 e5"),
              std::string::npos);
    EXPECT_NE(g.find("3. Bb5 { The Spanish. } a6 ( 3... Nf6 4. O-O ( 4. d3 { quiet } Bc5 $14 ) "
                     "Nxe4 ) ( 3... f5 $6 4. Nc3 ) 4. Ba4"),
              std::string::npos)
        << g;
    EXPECT_NE(g.find("\n7. Bb3 d6"), std::string::npos);
    EXPECT_NE(g.find("c4 $1 "), std::string::npos);
    EXPECT_EQ(g.substr(g.size() - 10), " Be7 1-0\n\n");
    const std::string& h = first.games[1];
    EXPECT_NE(h.find("[Result \"*\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/R3K2R b KQ - 0 1\"]\n"
                     "1... Kd7 2. O-O-O Kc7 3. e4 ( 3. Rh7 Kb6 ) Kb6 *\n\n"),
              std::string::npos)
        << h;
}

// Tag texts come back as they were given, quotes and backslashes included,
// and a set-up game's FEN tag carries the clocks that PGN's FEN requires;
// a FEN tag without them is still read.
TEST(PGN, TagTextsAndSetUpsSurviveAWriteAndRead)
{
    Game game;
    ASSERT_FALSE(game.NewFEN("4k3/8/8/8/8/8/4P3/4K3 w - - 7 30"));
    // Three plies: the reader drops games shorter than that.
    for (const char* m : {"e4", "Kd7", "e5"})
        game.PlayMove(m);
    game.AddTag(Tag(kTagSite, "C:\\games\\x"));
    game.AddTag(Tag(kTagEvent, "The \"Open\" \\ 2024"));
    const std::string written = pgnOf(game);
    EXPECT_NE(written.find("[Site \"C:\\\\games\\\\x\"]\n"), std::string::npos) << written;
    // The move number of the FEN given is kept.
    EXPECT_NE(written.find("[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 7 30\"]\n"), std::string::npos) << written;

    for (const std::string& text :
         {written, std::string("[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - -\"]\n[Site \"C:\\\\games\\\\x\"]\n"
                               "[Event \"The \\\"Open\\\" \\\\ 2024\"]\n\n1. e4 Kd7 2. e5 *\n")}) {
        std::FILE* f = streamOf(text);
        Game back;
        int line = 0;
        testing::internal::CaptureStdout();
        const bool failed = back.PGNRead(f, line);
        const std::string out = testing::internal::GetCapturedStdout();
        std::fclose(f);
        ASSERT_FALSE(failed) << out;
        ASSERT_NE(back.GetTag(kTagSite), nullptr);
        EXPECT_STREQ(back.GetTag(kTagSite)->TagStrValue(), "C:\\games\\x");
        ASSERT_NE(back.GetTag(kTagEvent), nullptr);
        EXPECT_STREQ(back.GetTag(kTagEvent)->TagStrValue(), "The \"Open\" \\ 2024");
        back.TakebackAll();
        EXPECT_STREQ(back.PosFEN(), "4k3/8/8/8/8/8/4P3/4K3 w - -");
        EXPECT_EQ(back.NrMoves(), game.NrMoves());
    }
}

// Nothing a reader of PGN keeps is lost between games: a game without a
// result token ends where the next game's tags begin, a result tag that is
// none of the four results ends the written game as "*", and the FEN tag's
// move number comes back as it was read.
TEST(PGN, GamesEndAtTheNextTagsAndWrittenGamesReadBack)
{
    const ReadResult two = readAll("[White \"a\"]\n\n1. e4 e5 2. Nf3\n\n"
                                   "[White \"b\"]\n\n1. d4 d5 2. c4 *\n\n"
                                   "[White \"c\"]\n\n1. c4 c5 2. g3 [White \"d\"]\n1. b3 e5 2. Bb2 1-0\n");
    ASSERT_FALSE(two.failed) << two.output;
    ASSERT_EQ(two.games.size(), 4u);
    const char* const whites[] = {"a", "b", "c", "d"};
    const char* const firsts[] = {"1. e4 e5 2. Nf3", "1. d4 d5 2. c4", "1. c4 c5 2. g3", "1. b3 e5 2. Bb2"};
    for (std::size_t i = 0; i < 4; i++) {
        EXPECT_NE(two.games[i].find(std::string("[White \"") + whites[i] + "\"]"), std::string::npos) << two.games[i];
        EXPECT_NE(two.games[i].find(firsts[i]), std::string::npos) << two.games[i];
    }

    const ReadResult odd = readAll("[White \"a\"]\n[Result \"5\"]\n[SetUp \"1\"]\n"
                                   "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 23\"]\n\n23. e4 Kd7 24. e5 *\n\n");
    ASSERT_FALSE(odd.failed) << odd.output;
    ASSERT_EQ(odd.games.size(), 1u);
    const std::string& g = odd.games[0];
    EXPECT_NE(g.find("[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 23\"]\n"), std::string::npos) << g;
    EXPECT_EQ(g.substr(g.size() - 4), " *\n\n") << g;
    const ReadResult back = readAll(g);
    ASSERT_FALSE(back.failed) << back.output;
    EXPECT_EQ(back.games, odd.games);
}

// A game of one or two moves is too short to keep wherever it ends: at a
// line end after its result, at the next game's tags, or at the end of the
// file. What is read therefore reads back the same once written.
TEST(PGN, ShortGamesAreDroppedWhereverTheyEnd)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> events; // of the games kept
    };
    const Case cases[] = {
        {"[Event \"a\"]\n1. e4 e5\n[Event \"b\"]\n1. d4 d5 2. c4 *\n", {"b"}},
        {"[Event \"a\"]\n1. e4 [Event \"b\"]\n1. d4 d5 2. c4 *\n", {"b"}},
        {"[Event \"a\"]\n1. e4 e5 2. Nf3\n[Event \"b\"]\n1. d4 d5\n[Event \"c\"]\n1. c4 *\n", {"a"}},
        {"[Event \"a\"]\n1. e4 e5 *", {}},
        {"[Event \"a\"]\n1. e4 e5 2. Nf3 * [Event \"b\"]\n1. d4 d5 2. c4 1-0 [Event \"c\"] 1. e4 *\n",
         {"a", "b"}},
        {"[Event \"a\"]\n1. e4 e5 2. Nf3 *", {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ReadResult read = readAll(c.text);
        ASSERT_FALSE(read.failed) << read.output;
        EXPECT_EQ(read.games.size(), c.events.size());
        if (read.games.size() != c.events.size())
            continue;
        std::string written;
        for (std::size_t i = 0; i < read.games.size(); ++i) {
            EXPECT_EQ(read.games[i].rfind("[Event \"" + c.events[i] + "\"]\n", 0), 0u) << read.games[i];
            written += read.games[i];
        }
        const ReadResult again = readAll(written);
        ASSERT_FALSE(again.failed) << again.output;
        EXPECT_EQ(again.games, read.games);
    }
}

TEST(PGN, WrittenLayout)
{
    Game game;
    for (const char* m : {"e4", "e5", "Nf3"})
        game.PlayMove(m);
    EXPECT_EQ(pgnOf(game), "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"1\"]\n"
                           "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n1. e4 e5 2. Nf3 *\n\n");

    // The thirteenth ply starts a new line.
    const char* moves[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    Game longer;
    for (int i = 0; i < 13; ++i)
        longer.PlayMove(moves[i % 4]);
    EXPECT_NE(pgnOf(longer).find("6. Ng1 Ng8 \n7. Nf3 *"), std::string::npos);

    // A glyph and a comment on one move.
    Game annotated;
    annotated.PlayMove("e4");
    annotated.AddNag(1);
    annotated.AddComment("good");
    EXPECT_NE(pgnOf(annotated).find("\n1. e4 $1 { good } *\n\n"), std::string::npos);

    // The file name gets its ending unless it has one.
    const std::string dir = std::filesystem::temp_directory_path() /
                            ("zorva_pgn_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    EXPECT_FALSE(game.PGNWrite((dir + "/games").c_str()));
    EXPECT_FALSE(game.PGNWrite((dir + "/games.pgn.bak").c_str()));
    EXPECT_FALSE(game.PGNWrite((dir + "/games").c_str()));
    EXPECT_TRUE(std::filesystem::exists(dir + "/games.pgn.bak"));
    std::ifstream in(dir + "/games.pgn");
    std::stringstream appended;
    appended << in.rdbuf();
    EXPECT_EQ(appended.str(), pgnOf(game) + pgnOf(game));
    EXPECT_TRUE(game.PGNWrite((dir + "/no/such/dir/x").c_str()));
    EXPECT_TRUE(game.PGNWrite(std::string(300, 'a').c_str()));
    std::filesystem::remove_all(dir);

    std::ostringstream shown;
    annotated.GetPosition();
    annotated.TakebackAll();
    annotated.PlayMove();
    annotated.AddNag(14);
    annotated.Display(shown);
    EXPECT_NE(shown.str().find("\n1. e4 \nWhite has a slight advantage\n\ngood\n"),
              std::string::npos)
        << shown.str();
}

TEST(PGN, DisplayGathersVariationsOfANode)
{
    Game game;
    game.AddComment("game comment");
    for (const char* m : {"e4", "e5", "Nf3"})
        game.PlayMove(m);
    game.TakebackMove();
    game.TakebackMove();
    game.PlayMove("c5");
    game.PlayMove("Nf3");
    game.TakebackAll();
    game.PlayMove();
    game.PlayMove("d5");
    game.AddNag(2);
    game.TakebackMove();
    game.PlayMove("e5");
    game.PlayMove("Bc4");
    std::ostringstream os;
    game.Display(os);
    EXPECT_NE(os.str().find("Result: *\n\ngame comment\n\n1. e4 e5 ( 1.. c5 2. Nf3 ; 1.. d5? ; ) "
                            "2. Nf3 ( 2. Bc4 ; ) \n"),
              std::string::npos)
        << os.str();

    Game black;
    black.NewNr(518);
    black.SetStartingFEN("4k3/8/8/8/8/8/8/4K2R b K - 0 1");
    black.PlayMove("Kd7");
    black.PlayMove("O-O");
    std::ostringstream shown;
    black.Display(shown);
    EXPECT_NE(shown.str().find("Startposition: 4k3/8/8/8/8/8/8/4K2R b K - 0 1\n1. ... Kd7 2. O-O \n"),
              std::string::npos)
        << shown.str();
}

TEST(PGN, MoveTextDetails)
{
    struct Case
    {
        const char* movetext;
        const char* written; // the moves as written back
    };
    const Case cases[] = {
        {"1. e4! e5?? 2. Nf3!? Nc6?!", "1. e4 $1 e5 $4 2. Nf3 $5 Nc6 $6 *"},
        {"1. e4 e5 (1... c5 2. Nf3) 2. Nf3", "1. e4 e5 ( 1... c5 2. Nf3 ) 2. Nf3 *"},
        {"1. e2e4 e7e5 2. Nf3+ Nc6 3. Bb5# a6", "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *"},
        {"1.e4 e5 2.Nf3 (2.Nc3!) Nc6", "1. e4 e5 2. Nf3 ( 2. Nc3 $1 ) Nc6 *"},
        // A variation of the very first move cannot be held: it is passed over.
        {"1. e4 (1. d4 d5 (1... Nf6) {x)} ) e5 2. Nf3", "1. e4 e5 2. Nf3 *"},
        {"{ spaced   out  } 1. e4 {trailing   } e5 $2 2. Nf3", "{ spaced   out } \n1. e4 { trailing } e5 $2 2. Nf3 *"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movetext);
        const ReadResult r = readAll(std::string("[Event \"?\"]\n\n") + c.movetext + " *\n");
        ASSERT_FALSE(r.failed) << r.output;
        ASSERT_EQ(r.games.size(), 1u);
        const std::string& g = r.games[0];
        EXPECT_EQ(g.substr(g.find("]\n\n") + 3), std::string(c.written) + "\n\n");
    }

    // Results: "*" sets the tag, a result token leaves it; a comment after
    // the result is the termination.
    ReadResult r = readAll("[Result \"1-0\"]\n1. e4 e5 2. Nf3 *\n\n"
                           "[Result \"0-1\"]\n1. e4 e5 2. Nf3 1/2-1/2 {time forfeit}\n");
    ASSERT_EQ(r.games.size(), 2u);
    EXPECT_NE(r.games[0].find("[Result \"*\"]"), std::string::npos);
    EXPECT_NE(r.games[1].find("[Result \"0-1\"]"), std::string::npos);
    EXPECT_NE(r.games[1].find("[Termination \"time forfeit\"]"), std::string::npos);
    EXPECT_EQ(r.line, 5);

    // Games of fewer than three moves are passed over; text before the
    // first tag is ignored; a file without tags gives no game.
    r = readAll("junk 1. e4\n[Event \"short\"]\n1. e4 e5 1-0\n[Event \"kept\"]\n{multi\nline} "
                "1. d4 d5 2. c4 0-1\n");
    ASSERT_EQ(r.games.size(), 1u);
    EXPECT_NE(r.games[0].find("kept"), std::string::npos);
    EXPECT_EQ(r.line, 6);
    r = readAll("1. e4 e5 2. Nf3 *\n");
    EXPECT_FALSE(r.failed);
    EXPECT_TRUE(r.games.empty());

    // Tag values: no escapes, at most 80 characters.
    r = readAll("[White \"A \"quoted\" word\"]\n[Black \"" + std::string(100, 'b') +
                "\"]\n1. e4 e5 2. Nf3 *\n");
    ASSERT_EQ(r.games.size(), 1u);
    EXPECT_NE(r.games[0].find("[White \"A \"]"), std::string::npos);
    EXPECT_NE(r.games[0].find("[Black \"" + std::string(80, 'b') + "\"]"), std::string::npos);
}

TEST(PGN, MalformedInputGivesNumberedErrors)
{
    const std::string good = "[Event \"good\"]\n1. e4 e5 2. Nf3 *\n\n";
    struct Case
    {
        const char* text;
        int message;
        bool withLine;
    };
    const Case cases[] = {
        {"[Event \"x\"]\n1. e4 ; comment\n", 11, true},
        {"[Event \"x\"]\n1. e4 e5 2. Ke3 *\n", 9, true},
        {"[Event \"x\"]\n1. e4 {never closed\n", 4, false},
        {"[Event \"x\"]\n1. e4 e5 (1... c5 2. Nf3\n", 4, false},
        {"[Event \"x\"]\n1. e4 e5) *\n", 40, false},
        {"[Event \"x\"]\n1. Nbd2xe4e5e6e7 *\n", 8, true},
        {"[Event \"x\"]\n1. e4 e5 1-1\n", 12, true},
        {"[Event \"x\"]\n1. e4 e5 2-0\n", 13, true},
        {"[Event \"x\n\"]\n1. e4 *\n", 6, true},
        {"[Event \"x\"", 4, false},
        {"[Eve", 4, false},
        {"[\nEvent \"x\"]\n1. e4 *\n", 6, true},
        {"[FEN \"8/8/8 w - -\"]\n1. e4 *\n", 7, false},
        {"[Event \"x\"]\n1. e4 e5 2. Nf3 Nc6 3. Bb", 4, false},
        {"[Event \"x\"]\n1. e4 e5 2. e", 4, false},
        {"[Event \"x\"]\n1. e4 e5 2. N *\n", 9, true},
        {"[Event \"x\"]\n1. e4 e5 2. -- *\n", 11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ReadResult r = readAll(good + c.text);
        EXPECT_TRUE(r.failed);
        // The games before the error are kept.
        EXPECT_EQ(r.games.size(), 1u);
        std::string expected = std::string(mess.Str(3)) + ": " + mess.Str(c.message);
        EXPECT_NE(r.output.find(expected + (c.withLine ? " " : "\n")), std::string::npos)
            << r.output;
    }
    // Each variation replaces White's second move and opens the next one.
    std::string deep = "[Event \"x\"]\n1. e4 e5 2. Nf3";
    for (int i = 0; i < 101; ++i)
        deep += " (2. Nc3";
    const ReadResult tooDeep = readAll(deep);
    EXPECT_TRUE(tooDeep.failed);
    EXPECT_NE(tooDeep.output.find(std::string(mess.Str(3)) + ": " + mess.Str(40) + "\n"),
              std::string::npos);
    Game game;
    int line = 0;
    EXPECT_TRUE(game.PGNRead(nullptr, line));
}

// A peer reader checks that what we write is PGN to others too, and that we
// read what it writes. Runs where the tool is installed.
TEST(PGN, PeerReaderAgrees)
{
    // Debian installs it among the games, outside the usual search path.
    std::string tool = "/usr/games/pgn-extract";
    if (!std::filesystem::exists(tool)) {
        if (std::system("command -v pgn-extract > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "pgn-extract is not installed";
        tool = "pgn-extract";
    }
    const ReadResult ours = readAll(rich);
    ASSERT_EQ(ours.games.size(), 2u);
    const std::string dir = std::filesystem::temp_directory_path() /
                            ("zorva_peer_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir + "/ours.pgn");
        for (const std::string& g : ours.games)
            out << g;
    }
    const std::string command = tool + " -s -Wsan -o " + dir + "/theirs.pgn " + dir +
                                "/ours.pgn 2> " + dir + "/errors.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream errors(dir + "/errors.txt");
    std::stringstream errorText;
    errorText << errors.rdbuf();
    EXPECT_EQ(errorText.str().find("rror"), std::string::npos) << errorText.str();
    std::ifstream theirs(dir + "/theirs.pgn");
    std::stringstream theirText;
    theirText << theirs.rdbuf();
    const ReadResult back = readAll(theirText.str());
    ASSERT_FALSE(back.failed) << back.output;
    ASSERT_EQ(back.games.size(), 2u);
    // Same moves: compare the move text from the first move on, comments and all.
    for (int i = 0; i < 2; ++i) {
        const std::string& a = ours.games[i];
        const std::string& b = back.games[i];
        EXPECT_EQ(a.substr(a.find("\n1")), b.substr(b.find("\n1"))) << i;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
