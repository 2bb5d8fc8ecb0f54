// Input lines against the queue entries they give.
#include "engine/control/command.h"
#include "engine/control/input.h"
#include "engine/control/state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Everything one input gives, the end-of-input quit included. Inputs stay
// below the queue's capacity: nobody consumes while the parser runs here.
std::vector<CommandEntry> parse(const std::string& input, QuitVerdict verdict = nullptr)
{
    // Each call starts from an empty queue, so entries left by an earlier case cannot appear in
    // this one.
    clear_command_queue();
    // The whole buffer is read in one call; the verdict decides whether a parsed quit ends the
    // reading, and nullptr is the default used by most cases.
    read_command_text(input.data(), input.size(), verdict);
    std::vector<CommandEntry> entries;
    // The queue is drained oldest first: the entry at queue_read_index is copied, then
    // consume_command moves past it, until command_pending drops.
    while (command_pending) {
        entries.push_back(command_queue[queue_read_index]);
        consume_command();
    }
    return entries;
}

// Packs a move as from | to << 8 | promotion << 16; e2e4 in the table is move_word(52, 36) = 52 +
// 9216 = 9268.
int32_t move_word(int from, int to, int promotion = 0)
{
    return from | to << 8 | promotion << 16;
}

// The echo carried by the quit entry the reader adds when the input runs out.
const char* const eof_echo = "end-of-file encountered: Simulating quit command\n";

// The entry expected first for one input line: code, text and move are compared directly, and arg0
// to arg2 are compared against arg[0] to arg[2].
struct LineCase {
    const char* line;
    uint16_t code;
    const char* text;
    int32_t arg0, arg1, arg2;
    int32_t move;
};

// These are the packed values the level lines in the table expect: 5 minutes becomes 300, 2:30
// becomes 150 and 60 minutes becomes 3600, together with the move count and increment.
const int32_t level_40_5 = pack_time_control(300, 40, 0);
const int32_t level_0_230_12 = pack_time_control(150, 0, 12);
const int32_t level_20_60_0 = pack_time_control(3600, 20, 0);
const int32_t level_0_30_5 = pack_time_control(1800, 0, 5);
const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The parser's message when a token follows a command that is already complete.
const char* const syntax_endl = "Error {Error on input}: syntax error, unexpected STRING, expecting ENDL\n";

// One level group fills all three args with the same value, and a second group fills the last two.
// Numbers past the limits are clamped: ping to INT32_MAX, and level to 32767, 255 and 255.
// Castling notation and a8a8 give arg0 -1 with move 0. otim is accepted while otime is an error.
const LineCase line_cases[] = {
    {"", cmd_none, "", 0, 0, 0, 0},
    {"   {just a comment}", cmd_none, "", 0, 0, 0, 0},
    {"xboard", cmd_xboard, "", 0, 0, 0, 0},
    {"protover 2", cmd_protover, "", 2, 0, 0, 0},
    {"accepted ping", cmd_accepted, "", 1, 0, 0, 0},
    {"accepted variants", cmd_accepted, "", 13, 0, 0, 0},
    {"rejected done", cmd_rejected, "", 18, 0, 0, 0},
    {"variant normal", cmd_variant, "", 0, 0, 0, 0},
    {"variant 3check", cmd_variant, "", 12, 0, 0, 0},
    {"variant unknown", cmd_variant, "", 99, 0, 0, 0},
    {"variant fischerandom", cmd_variant, "", 3, 0, 0, 0},
    {"quit", cmd_quit, "", 0, 0, 0, 0},
    {"bye", cmd_quit, "", 0, 0, 0, 0},
    {"random", cmd_random, "", 0, 0, 0, 0},
    {"force", cmd_force, "", 0, 0, 0, 0},
    {"off", cmd_force, "", 0, 0, 0, 0},
    {"go", cmd_go, "", 0, 0, 0, 0},
    {"on", cmd_go, "", 0, 0, 0, 0},
    {"debq", cmd_debq, "", 0, 0, 0, 0},
    {"new", cmd_new, "", 0, 0, 0, 0},
    {"playother", cmd_playother, "", 0, 0, 0, 0},
    {"white", cmd_white, "", 0, 0, 0, 0},
    {"black", cmd_black, "", 0, 0, 0, 0},
    {"level 40 5 0", cmd_level, "", level_40_5, level_40_5, level_40_5, 0},
    {"level 0 2:30 12", cmd_level, "", level_0_230_12, level_0_230_12, level_0_230_12, 0},
    {"level 40 5 0 20 60 0", cmd_level, "", level_40_5, level_20_60_0, level_20_60_0, 0},
    {"level 40 5 0 20 60 0 0 30 5", cmd_level, "", level_40_5, level_20_60_0, level_0_30_5, 0},
    {"st 10", cmd_st, "", 10, 0, 0, 0},
    {"sd 5", cmd_sd, "", 5, 0, 0, 0},
    {"sd5", cmd_sd, "", 5, 0, 0, 0},
    {"depth 7", cmd_sd, "", 7, 0, 0, 0},
    {"time 3000", cmd_time, "", 3000, 0, 0, 0},
    {"otim 2000", cmd_otime, "", 2000, 0, 0, 0},
    {"otime 2000", cmd_error, "Error {Error on input}: syntax error, unexpected STRING, expecting NUMBER\n", 0, 0, 0, 0},
    {"e2e4", cmd_usermove, "e2e4", 0, 0, 0, move_word(52, 36)},
    {"usermove e2e4", cmd_usermove, "e2e4", 0, 0, 0, move_word(52, 36)},
    {"e7e8q", cmd_usermove, "e7e8q", 0, 0, 0, move_word(12, 4, 5)},
    {"a2a1n", cmd_usermove, "a2a1n", 0, 0, 0, move_word(48, 56, 2)},
    // The board's reader names no move here: a parse error, not a lookup.
    {"a8a8", cmd_usermove, "a8a8", -1, 0, 0, 0},
    {"e7e8Q", cmd_error, syntax_endl, 0, 0, 0, 0},
    {"O-O", cmd_usermove, "O-O", -1, 0, 0, 0},
    {"0-0-0", cmd_usermove, "0-0-0", -1, 0, 0, 0},
    {"o-o", cmd_usermove, "o-o", -1, 0, 0, 0},
    {"?", cmd_movenow, "", 0, 0, 0, 0},
    {"ping 7", cmd_ping, "", 7, 0, 0, 0},
    {"draw", cmd_draw, "", 0, 0, 0, 0},
    {"result 1-0 {White mates}", cmd_result, "", result_white_wins, 0, 0, 0},
    {"result 1/2-1/2 {Draw by repetition}", cmd_result, "", result_draw, 0, 0, 0},
    {"result 0-1", cmd_result, "", result_black_wins, 0, 0, 0},
    {"result *", cmd_result, "", result_unknown, 0, 0, 0},
    {"setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", cmd_setboard, start_fen, 0, 0, 0, 0},
    {"setboard 8/8/8/8/8/8/8/k6K b - e3", cmd_setboard, "8/8/8/8/8/8/8/k6K b - e3", 0, 0, 0, 0},
    {"setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -", cmd_error,
     "Fen string has illegal format\n", 0, 0, 0, 0},
    {"setboard", cmd_error, "Fen string has illegal format\n", 0, 0, 0, 0},
    // Past a complete FEN only the end of the line fits: the parser's own message.
    {"setboard 8/8/8/8/8/8/8/k6K w - - junk", cmd_error, syntax_endl, 0, 0, 0, 0},
    {"edit", cmd_edit, "", 0, 0, 0, 0},
    {"c", cmd_editchange, "", 0, 0, 0, 0},
    {"Pe4", cmd_editpiece, "", 1, 36, 0, 0},
    {"Kh1", cmd_editpiece, "", 6, 63, 0, 0},
    {"xa8", cmd_clearpiece, "", 0, 0, 0, 0},
    {"#", cmd_editclear, "", 0, 0, 0, 0},
    {".", cmd_dot, "", 0, 0, 0, 0},
    {"hint", cmd_hint, "", 0, 0, 0, 0},
    {"bk", cmd_bk, "", 0, 0, 0, 0},
    {"undo", cmd_undo, "", 0, 0, 0, 0},
    {"remove", cmd_remove, "", 0, 0, 0, 0},
    {"hard", cmd_hard, "", 0, 0, 0, 0},
    {"easy", cmd_easy, "", 0, 0, 0, 0},
    {"post", cmd_post, "", 0, 0, 0, 0},
    {"nopost", cmd_nopost, "", 0, 0, 0, 0},
    {"analyze", cmd_analyze, "", 0, 0, 0, 0},
    {"name Some Player", cmd_name, "Some Player", 0, 0, 0, 0},
    {"name new player  \r", cmd_name, "new player", 0, 0, 0, 0},
    {"name", cmd_error, "Error {Error on input}: syntax error, unexpected ENDL, expecting STRING\n", 0, 0, 0, 0},
    {"rating 2400 2300", cmd_rating, "", 2400, 2300, 0, 0},
    {"ics -", cmd_ics, "-", 0, 0, 0, 0},
    {"computer", cmd_computer, "", 0, 0, 0, 0},
    {"pause", cmd_pause, "", 0, 0, 0, 0},
    {"resume", cmd_resume, "", 0, 0, 0, 0},
    {"fritz", cmd_fritz, "", 0, 0, 0, 0},
    {"ponder e2e4", cmd_ponder, "e2e4", -1, -1, 0, move_word(52, 36)},
    {"castle +w000", cmd_castle, "", 2, 0, 0, 0},
    {"castle -b00", cmd_castle, "", -4, 0, 0, 0},
    {"ep e3", cmd_ep, "", 44, 0, 0, 0},
    {"reset", cmd_reset, "", 0, 0, 0, 0},
    {"save game.pgn\r", cmd_save, "game.pgn", 0, 0, 0, 0},
    {"test 10 suite.epd", cmd_test, "suite.epd", 10, 0, 0, 0},
    // File names that begin with a command word are still file names.
    {"save saved.pgn", cmd_save, "saved.pgn", 0, 0, 0, 0},
    {"save newgame.pgn", cmd_save, "newgame.pgn", 0, 0, 0, 0},
    {"save gonew.pgn", cmd_save, "gonew.pgn", 0, 0, 0, 0},
    {"test 5 st.epd", cmd_test, "st.epd", 5, 0, 0, 0},
    {"test 5 epd/wac.epd", cmd_test, "epd/wac.epd", 5, 0, 0, 0},
    {"test 5  e2e4.epd", cmd_test, "e2e4.epd", 5, 0, 0, 0},
    {"test 1 one.txt", cmd_test, "one.txt", 1, 0, 0, 0},
    {"test 1 on", cmd_test, "on", 1, 0, 0, 0},
    {"test 1 testpos.epd", cmd_test, "testpos.epd", 1, 0, 0, 0},
    {"testpos", cmd_testpos, "", 0, 0, 0, 0},
    {"d", cmd_display, "", 0, 0, 0, 0},
    {"help", cmd_help, "", 0, 0, 0, 0},
    {"bench 2", cmd_bench, "", 2, 0, 0, 0},
    {"learn 5", cmd_learn, "", 5, 0, 0, 0},
    {"uci", cmd_uci, "", 0, 0, 0, 0},
    {"hash 4096", cmd_hash, "", 4096, 0, 0, 0},
    {"shash 512", cmd_shash, "", 512, 0, 0, 0},
    {"exit", cmd_exit, "", 0, 0, 0, 0},
    {"newgame", cmd_error, syntax_endl, 0, 0, 0, 0},
    {"ping 99999999999999999999", cmd_ping, "", INT32_MAX, 0, 0, 0},
    {"level 999 99999 999", cmd_level, "", pack_time_control(32767, 255, 255),
     pack_time_control(32767, 255, 255), pack_time_control(32767, 255, 255), 0},
};

} // namespace

// Each case is parsed as one line ending in a newline. Stdout is captured and thrown away, because
// some commands print answers while they are parsed.
TEST(CommandInput, EachLineGivesItsEntry)
{
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(c.line);
        testing::internal::CaptureStdout();
        const auto entries = parse(std::string(c.line) + "\n");
        testing::internal::GetCapturedStdout();
        // A quit the engine ends on is the last entry: no end of input follows.
        const bool quit = c.code == cmd_quit;
        // Most lines give two entries, their own and the end-of-input quit. A quit line gives only
        // one, because reading stops there.
        ASSERT_EQ(entries.size(), quit ? 1u : 2u);
        const CommandEntry& e = entries[0];
        EXPECT_EQ(e.code, c.code);
        EXPECT_STREQ(e.text, c.text);
        EXPECT_EQ(e.arg[0], c.arg0);
        EXPECT_EQ(e.arg[1], c.arg1);
        EXPECT_EQ(e.arg[2], c.arg2);
        EXPECT_EQ(e.move, c.move);
        std::string line = c.line;
        // The echo is the raw line behind a fixed prefix, newline included.
        EXPECT_EQ(e.line, "Command received: " + line + "\n");
        if (!quit) {
            EXPECT_EQ(entries[1].code, cmd_quit);
            EXPECT_STREQ(entries[1].line, eof_echo);
        }
    }
}

// Only the reply to protover is checked here; the entries are left unused.
TEST(CommandInput, ProtoverIsAnsweredByTheInputThread)
{
    testing::internal::CaptureStdout();
    parse("protover 2\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nfeature done=0\n");
}

TEST(CommandInput, EndOfInput)
{
    // Empty input: one error entry, then the quit.
    auto entries = parse("");
    // Input with no line at all still gives the parser's $end error before the quit.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].code, cmd_error);
    EXPECT_STREQ(entries[0].text, "Error {Error on input}: syntax error, unexpected $end\n");
    EXPECT_EQ(entries[1].code, cmd_quit);

    // A last line without a newline is still a command.
    entries = parse("force\ne2e4");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].code, cmd_usermove);
    EXPECT_STREQ(entries[1].line, "Command received: e2e4\n");
    EXPECT_STREQ(entries[2].line, eof_echo);

    // With no newline at the end, the file name takes everything after save, space included.
    entries = parse("save my game.pgn");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].code, cmd_save);
    EXPECT_STREQ(entries[0].text, "my game.pgn");

    // Reading stops at a "quit" the engine ends on, and no end of the input
    // is reported that never came.
    entries = parse("quit\nnew\n");
    // new after the quit is never read, so it gives no entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].code, cmd_quit);
    EXPECT_STREQ(entries[0].line, "Command received: quit\n");

    // A quit the engine does not end on (fritz edit mode): reading goes on,
    // and the real end of the input follows, with or without a line before
    // it.
    const QuitVerdict reads_on = [] { return false; };
    for (const char* rest : {"", "new\n", "new"}) {
        SCOPED_TRACE(rest);
        entries = parse(std::string("quit\n") + rest, reads_on);
        // rest is "", "new\n" or "new". Only the last two add a cmd_new entry, so 2 or 3 entries
        // are expected.
        const size_t lines = rest[0] != '\0' ? 1 : 0;
        ASSERT_EQ(entries.size(), 2 + lines);
        EXPECT_EQ(entries[0].code, cmd_quit);
        if (lines) {
            EXPECT_EQ(entries[1].code, cmd_new);
        }
        EXPECT_STREQ(entries.back().line, eof_echo);
    }

    // A comment left open at the end of the input makes its line an error,
    // even a "quit" line, and the end of the input still gives the quit.
    for (const char* text : {"e2e4 {never closed", "quit {never closed"}) {
        SCOPED_TRACE(text);
        // The open brace swallows the rest of the input, so even quit is not recognised and only
        // the error and the end-of-input quit come out.
        entries = parse(text);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].code, cmd_error);
        EXPECT_STREQ(entries[0].text, "Error {Error on input}: EOF in comment\n");
        EXPECT_STREQ(entries[1].line, eof_echo);
    }
}

TEST(CommandInput, CommentsSpanLinesAndStayInTheEcho)
{
    // The echo keeps the comment's inner newline, so one command's echo can span two input lines.
    const auto entries = parse("result 1-0 {White\nmates}\nsd 3\n");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].code, cmd_result);
    EXPECT_STREQ(entries[0].line, "Command received: result 1-0 {White\nmates}\n");
    EXPECT_EQ(entries[1].code, cmd_sd);
}

TEST(CommandInput, EveryBadLineGivesExactlyOneErrorEntry)
{
    // The three bad lines give three errors, xboard still parses after them, and the end-of-input
    // quit is the fifth entry.
    const auto entries = parse("sd 5 x\nfoo\ne2e4 e7e5\nxboard\n");
    ASSERT_EQ(entries.size(), 5u);
    const char* const messages[] = {
        syntax_endl,
        "Error {Error on input}: syntax error, unexpected STRING\n",
        "Error {Error on input}: syntax error, unexpected CMDMOVE, expecting ENDL\n",
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].code, cmd_error) << i;
        EXPECT_STREQ(entries[i].text, messages[i]) << i;
        // No field of a half-parsed command survives in the error entry.
        EXPECT_EQ(entries[i].arg[0], 0) << i;
        EXPECT_EQ(entries[i].move, 0) << i;
    }
    EXPECT_STREQ(entries[0].line, "Command received: sd 5 x\n");
    EXPECT_EQ(entries[3].code, cmd_xboard);
}

TEST(CommandInput, LongLinesAreCutSafely)
{
    const std::string long_word(10000, 'z');
    // An over-long argument is refused, never cut into another file name.
    auto entries = parse("save " + long_word + "\nname " + long_word + "\n" + long_word + "\nping 3\n");
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].code, cmd_error);
    EXPECT_STREQ(entries[0].text, "Error {Error on input}: text too long\n");
    EXPECT_EQ(entries[1].code, cmd_error);
    EXPECT_EQ(entries[2].code, cmd_error);
    for (int i = 0; i < 3; ++i) {
        const std::string echo = entries[i].line;
        // The echo is cut to fit its buffer and still ends with a newline.
        EXPECT_LT(echo.size(), sizeof entries[i].line);
        EXPECT_EQ(echo.back(), '\n');
    }
    EXPECT_EQ(entries[3].code, cmd_ping);

    // A command behind a long comment is still read, with its echo cut.
    entries = parse("{" + long_word + "} sd 4\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].code, cmd_sd);
    EXPECT_EQ(entries[0].arg[0], 4);
}

TEST(CommandInput, BinaryInputNeverCrashes)
{
    // A fixed seed gives the same 50 inputs on every run.
    std::mt19937 random(12345);
    for (int round = 0; round < 50; ++round) {
        std::string input;
        for (int i = 0; i < 2000; ++i) {
            char c = static_cast<char>(random() & 0xFF);
            // Keep below the queue's capacity: nobody consumes here.
            if (c == '\n' && random() % 8)
                c = ' ';
            input += c;
        }
        const auto entries = parse(input);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.back().code, cmd_quit);
        for (const CommandEntry& e : entries) {
            // Every line and text buffer must hold a terminator within its own size, whatever
            // bytes came in.
            EXPECT_NE(std::memchr(e.line, '\0', sizeof e.line), nullptr);
            EXPECT_NE(std::memchr(e.text, '\0', sizeof e.text), nullptr);
        }
    }
}
