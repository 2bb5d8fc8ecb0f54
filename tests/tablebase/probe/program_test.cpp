// The program as an interface drives it, with generated KRK tables on its
// "tbpath": it announces the table's mate and gives it against the longest
// defence in exactly the table's number of moves.
#include "probe_support.h"
#include "tb_generator.h"

#include "engine/board/board.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/program_command.h"

using namespace tbtest;

namespace {

// The program in a folder of its own, spoken to through two pipes.
class Program {
public:
    explicit Program(const std::string& dir)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            if (chdir(dir.c_str()) == 0)
                program_command::exec("./zorva");
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Program()
    {
        if (pid_ <= 0)
            return;
        send("quit\n");
        close(to_);
        for (int waited = 0; waited < 100; waited++) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                return;
            usleep(50000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool started() const { return pid_ > 0; }
    void send(const std::string& text)
    {
        if (write(to_, text.data(), text.size()) != ssize_t(text.size()))
            ADD_FAILURE() << "cannot write " << text;
    }
    // The next line; false when none comes within the time (a safety net,
    // scaled for an emulated program).
    bool line(std::string& text, int timeout_ms = program_command::patience_ms)
    {
        for (;;) {
            size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                text = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            pollfd p{from_, POLLIN, 0};
            if (poll(&p, 1, program_command::scaled_ms(timeout_ms)) <= 0)
                return false;
            char chunk[4096];
            ssize_t n = read(from_, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            buffer_.append(chunk, size_t(n));
        }
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string buffer_;
};

// The program's folder with the solved KRK tables on its "tbpath".
void prepare_folder(const TempDir& dir, const tbgen::Solved& s)
{
    ASSERT_EQ(mkdir(dir.file("tables").c_str(), 0755), 0);
    write_bytes(dir.file("tables/krk.nbw"), s.file[0]);
    write_bytes(dir.file("tables/krk.nbb"), s.file[1]);
    ASSERT_EQ(std::system(("cp '" + std::string(ZORVA_PROGRAM_PATH) + "' '" + dir.file("zorva") + "'").c_str()), 0);
    FILE* ini = std::fopen(dir.file("zorva.ini").c_str(), "w");
    ASSERT_NE(ini, nullptr);
    std::fprintf(ini, "tbpath %s\n", dir.file("tables").c_str());
    std::fclose(ini);
}

// A KRK position, White to move, that White mates in the given number of
// moves; sets it up on the test's board and returns its FEN.
std::string krk_mate_in(const tbgen::Solved& s, int moves)
{
    int start = -1;
    for (int code = 0; code < (1 << 18) && start < 0; code++)
        if (s.outcomes[code].decided && s.outcomes[code].moves == moves)
            start = code;
    if (start < 0)
        return "";
    const tbgen::Placement p = tbgen::Solved::placement(start);
    place({{6, p.wk}, {-6, p.bk}, {4, p.piece}}, 1);
    const std::string fen = std::string(board_to_fen()) + " 0 1";
    set_fen(fen.c_str());
    return fen;
}

// The program in a folder of its own with the solved KRK tables.
class ProgramWithTables : public ::testing::Test {
protected:
    TempDir dir;
    tbgen::Solved s;
    void SetUp() override
    {
        s = tbgen::solve("krk", 4);
        ASSERT_EQ(s.error, "");
        prepare_folder(dir, s);
    }
};

// Plays the move of the program's "move ..." line on the test's board.
void play_programs_move(const std::string& l)
{
    const EngineMove played = parse_coordinate_move(l.c_str() + 5);
    ply = 0;
    gen_moves();
    const int at = find_root_move(played);
    ASSERT_GE(at, 0) << l;
    ASSERT_EQ(makemove(move_stack[at].move), 1) << l;
}

TEST_F(ProgramWithTables, AnnouncesAndPlaysTheTableMate)
{
    // A position of the longest mate, White to move.
    const std::string fen = krk_mate_in(s, s.longest_win);
    ASSERT_NE(fen, "");

    Program program(dir.path);
    ASSERT_TRUE(program.started());
    program.send("xboard\nprotover 2\nnew\nforce\nsetboard " + fen + "\npost\nsd 4\ngo\n");
    bool announced = false;
    for (;;) {
        std::string l;
        ASSERT_TRUE(program.line(l)) << "no start-up";
        if (l.find("3-man Tablebases found") != std::string::npos)
            announced = true;
        if (l == "feature done=1")
            break;
    }
    EXPECT_TRUE(announced);

    int moves = 0;
    for (int remaining = s.longest_win; remaining > 0; remaining--) {
        std::string l, last_score;
        for (;;) {
            ASSERT_TRUE(program.line(l)) << "no move " << moves + 1;
            if (l.rfind("move ", 0) == 0)
                break;
            // Thinking lines: depth and mark, score, time, nodes, line.
            size_t mark = l.find_first_of(".&");
            if (mark != std::string::npos && mark > 0 && l[mark] == '.' && l[mark + 1] == ' ')
                last_score = l.substr(mark + 2, l.find(' ', mark + 2) - mark - 2);
        }
        EXPECT_EQ(last_score, std::to_string(32768 - 2 * remaining)) << "move " << moves + 1;
        play_programs_move(l);
        if (HasFatalFailure())
            return;
        moves++;
        ASSERT_EQ(s.outcomes[krk_code_of_board()].moves, remaining - 1) << l;
        if (remaining == 1)
            break;

        const EngineMove reply = longest_defence(s);
        ASSERT_NE(reply, no_move);
        const std::string text = coord_move_text(reply);
        ASSERT_EQ(makemove(reply), 1);
        program.send(text + "\n");
    }
    EXPECT_EQ(moves, s.longest_win);
    std::string l;
    while (program.line(l) && l.rfind("1-0", 0) != 0) {
    }
    EXPECT_EQ(l.rfind("1-0 {White mates", 0), 0u) << l;
}

// "TB=hits/probes" in the line kibitzed after every own move, when probes
// were made; and the two counts among the statistics of the game's end,
// which a protocol engine writes to its log.
TEST_F(ProgramWithTables, ProbeCountsAreKibitzedAndShownAtTheGameEnd)
{
    const std::string fen = krk_mate_in(s, 5);
    ASSERT_NE(fen, "");
    {
        Program program(dir.path);
        ASSERT_TRUE(program.started());
        program.send("xboard\nprotover 2\nnew\nforce\nics someone\nsetboard " + fen + "\npost\nsd 4\ngo\n");
        int kibitzed = 0;
        for (;;) {
            std::string l;
            ASSERT_TRUE(program.line(l)) << "no game end";
            // A mate in one is found without a probe: no counts then.
            const size_t counts = l.find(" TB=");
            if (l.rfind("tellothers ", 0) == 0 && counts != std::string::npos) {
                long h = 0, p = 0;
                ASSERT_EQ(std::sscanf(l.c_str() + counts + 4, "%ld/%ld", &h, &p), 2) << l;
                EXPECT_GT(h, 0) << l;
                EXPECT_LE(h, p) << l;
                kibitzed++;
            }
            if (l.rfind("1-0 {White mates", 0) == 0)
                break;
            if (l.rfind("move ", 0) != 0)
                continue;
            play_programs_move(l);
            if (HasFatalFailure())
                return;
            const EngineMove reply = longest_defence(s);
            if (reply != no_move) {
                ASSERT_EQ(makemove(reply), 1);
                program.send(std::string(coord_move_text(reply)) + "\n");
            }
        }
        EXPECT_EQ(kibitzed, 4);

        // Black takes the rook and the game ends drawn right after the
        // engine's move, with the counts of that search.
        program.send("new\nforce\nsetboard 8/8/8/8/8/2K5/8/kR6 b - - 0 1\ngo\n");
        for (;;) {
            std::string l;
            ASSERT_TRUE(program.line(l)) << "no game end";
            if (l.rfind("1/2-1/2 {Zorva claims draw by Insufficient material}", 0) == 0)
                break;
        }
    }
    FILE* log = std::fopen(dir.file("zorva.log").c_str(), "r");
    ASSERT_NE(log, nullptr);
    long probes = -1, hits = -1;
    char line[512];
    // The last game's statistics; the log puts the kind before an entry.
    while (std::fgets(line, sizeof line, log)) {
        if (const char* at = std::strstr(line, "TB probes:"))
            probes = std::atol(at + 10);
        if (const char* at = std::strstr(line, "TB hits:"))
            hits = std::atol(at + 8);
    }
    std::fclose(log);
    EXPECT_GT(hits, 0);
    EXPECT_GE(probes, hits);
}

} // namespace
