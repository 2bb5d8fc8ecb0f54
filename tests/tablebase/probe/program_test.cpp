// The program as an interface drives it, with generated KRK tables on its
// "tbpath": it announces the table's mate and gives it against the longest
// defence in exactly the table's number of moves.
#include "probe_support.h"
#include "tb_generator.h"

#include "engine/board/board.h"

#include <gtest/gtest.h>

#include <csignal>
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
    // The next line; false when none comes within the time.
    bool line(std::string& text, int timeout_ms = 60000)
    {
        for (;;) {
            size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                text = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            pollfd p{from_, POLLIN, 0};
            if (poll(&p, 1, timeout_ms) <= 0)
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

TEST(ProgramWithTables, AnnouncesAndPlaysTheTableMate)
{
    TempDir dir;
    const tbgen::Solved s = tbgen::solve("krk", 4);
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(mkdir(dir.file("tables").c_str(), 0755), 0);
    write_bytes(dir.file("tables/krk.nbw"), s.file[0]);
    write_bytes(dir.file("tables/krk.nbb"), s.file[1]);
    ASSERT_EQ(std::system(("cp '" + std::string(ZORVA_PROGRAM_PATH) + "' '" + dir.file("zorva") + "'").c_str()), 0);
    {
        FILE* ini = std::fopen(dir.file("zorva.ini").c_str(), "w");
        ASSERT_NE(ini, nullptr);
        std::fprintf(ini, "tbpath %s\n", dir.file("tables").c_str());
        std::fclose(ini);
    }

    // A position of the longest mate, White to move.
    int start = -1;
    for (int code = 0; code < (1 << 18) && start < 0; code++)
        if (s.outcomes[code].decided && s.outcomes[code].moves == s.longest_win)
            start = code;
    ASSERT_GE(start, 0);
    const tbgen::Placement p = tbgen::Solved::placement(start);
    place({{6, p.wk}, {-6, p.bk}, {4, p.piece}}, 1);
    const std::string fen = std::string(board_to_fen()) + " 0 1";
    set_fen(fen.c_str());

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
        const EngineMove played = parse_coordinate_move(l.c_str() + 5);
        ply = 0;
        gen_moves();
        const int at = find_root_move(played);
        ASSERT_GE(at, 0) << l;
        ASSERT_EQ(makemove(move_stack[at].move), 1) << l;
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
    while (program.line(l, 10000) && l.rfind("1-0", 0) != 0) {
    }
    EXPECT_EQ(l.rfind("1-0 {White mates", 0), 0u) << l;
}

} // namespace
