#include "engine/control/testsuite.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "books/services.h"
#include "engine/board/board.h"
#include "engine/control/game.h"
#include "engine/control/handlers_search.h"
#include "engine/control/output.h"
#include "engine/control/print.h"
#include "engine/control/state.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"

namespace {

constexpr int suite_line_size = 512;

struct SuiteTotals {
    int32_t right = 0;
    int32_t wrong = 0;
    int64_t time = 0;
    int64_t nodes = 0;
};

bool starts_with(const char* line, const char* word)
{
    return std::strncmp(line, word, std::strlen(word)) == 0;
}

// One line of at most 511 characters: the line feed cut, the first carriage
// return made a blank. The rest of a longer line is dropped, so that it never
// reads as a line of its own.
bool read_suite_line(FILE* file, char* line)
{
    if (!std::fgets(line, suite_line_size, file))
        return false;
    char* feed = std::strchr(line, '\n');
    if (feed)
        *feed = '\0';
    else {
        int c;
        while ((c = std::fgetc(file)) != EOF && c != '\n') {
        }
    }
    char* cr = std::strchr(line, '\r');
    if (cr)
        *cr = ' ';
    return true;
}

void print_legal_moves()
{
    std::string text = "Legal moves are:\n ";
    ply = 0;
    for (int i = first_move[0]; i < first_move[1]; i++) {
        const EngineMove move = move_stack[i].move;
        if (!makemove(move))
            continue;
        takeback();
        text += coord_move_text(move);
        text += ' ';
    }
    text += '\n';
    print_out(out_console, 1, 0, "%s", text.c_str());
}

struct Solution {
    std::vector<EngineMove> moves;
    bool avoid = false;
};

// The moves of a "solution" line, each looked up among the root moves; false
// after reporting a move that is not one of them.
bool read_solution(const char* moves_text, Solution& solution, std::string& echo)
{
    std::string rest = moves_text;
    size_t pos = 0;
    while (true) {
        pos = rest.find_first_not_of(' ', pos);
        if (pos == std::string::npos)
            break;
        const size_t end = rest.find(' ', pos);
        std::string word = rest.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? rest.size() : end;
        // The mark stands right after the four characters of the move, or
        // five for a promotion.
        size_t length = word.size() >= 5 && std::strchr("qrbnQRBN", word[4]) ? 5 : 4;
        if (word.size() > length && (word[length] == '!' || word[length] == '?'))
            solution.avoid = word[length] == '?';
        if (word.size() > length)
            word.resize(length);
        const int index = find_root_move_text(word.c_str());
        if (index < 0) {
            print_error(word.c_str(), "unknown command");
            print_legal_moves();
            return false;
        }
        const EngineMove move = move_stack[index].move;
        solution.moves.push_back(move);
        echo += coord_move_text(move);
        echo += ' ';
    }
    return true;
}

// Searches the position for the given time; the answer is right when it is
// one of the moves to find, or, in avoid mode, not the first move given.
void test_position(int32_t seconds, const Solution& solution, SuiteTotals& totals)
{
    own_move = 0;
    const int64_t now = now_ms();
    start_time = search_start = now;
    moves_to_go = 1;
    max_depth = 64;
    time_left = static_cast<int64_t>(seconds) * 1000;
    max_stop_time = min_stop_time = easy_stop_time = now + static_cast<int64_t>(seconds) * 1000 - 50;
    think();
    const int64_t used = now_ms() - now;
    answer_pending_pings();
    // A command that ends the whole run stopped this search too early for
    // its move to count.
    if (engine_state != state_think)
        return;
    totals.time += used;
    totals.nodes += nodes;

    bool right = false;
    if (solution.avoid)
        right = solution.moves.empty() || !same_move(best_move, solution.moves.front());
    else
        for (EngineMove move : solution.moves)
            right = right || same_move(best_move, move);
    (right ? totals.right : totals.wrong)++;
    print_out(out_console, 1, 1, "Move played: %5s ----------------------> solution %s (%d/%d).\n",
              best_move != no_move ? coord_move_text(best_move) : "", right ? "correct" : "incorrect", totals.right,
              totals.right + totals.wrong);
}

void print_summary(int32_t seconds, const SuiteTotals& t)
{
    const int32_t total = t.right + t.wrong;
    const int64_t ms = t.time > 0 ? t.time : 1;
    print_out(out_console, 1, 0, "\n\n\ntest results summary:\n\n");
    print_out(out_console, 1, 1, "time per position.................%12d\n", seconds);
    print_out(out_console, 1, 1, "total positions searched..........%12d\n", total);
    print_out(out_console, 1, 1, "number right......................%12d\n", t.right);
    print_out(out_console, 1, 1, "number wrong......................%12d\n", t.wrong);
    print_out(out_console, 1, 1, "percentage right..................%12d\n", 100 * t.right / total);
    print_out(out_console, 1, 1, "percentage wrong..................%12d\n", 100 * t.wrong / total);
    print_out(out_console, 1, 1, "total nodes searched..............%12lld\n", static_cast<long long>(t.nodes));
    print_out(out_console, 1, 1, "nodes per second..................%12lld\n",
              static_cast<long long>(static_cast<double>(t.nodes) / static_cast<double>(ms) * 1000.0));
    print_out(out_console, 1, 1, "time used.........................%12lld\n", static_cast<long long>(t.time / 1000));
}

} // namespace

void run_test_suite(int32_t seconds, const char* name)
{
    FILE* file = std::fopen(name, "r");
    if (!file) {
        print_out(out_console, 1, 0, "file %s does not exist.\n", name);
        return;
    }
    // The engine plays no side of the test positions, and the suite measures
    // the search, not the book; both come back afterwards.
    const int32_t saved_computer_side = computer_side;
    computer_side = 0;
    const int32_t saved_use_book = use_book;
    use_book = 0;

    SuiteTotals totals;
    bool playable = false;
    bool complete = true;
    char line[suite_line_size];
    while (complete && read_suite_line(file, line)) {
        if (std::strcmp(line, "end") == 0)
            break;
        if (starts_with(line, "title ")) {
            print_out(out_console, 1, 0, "%s\n", line + 6);
            print_out(out_console, 1, 1, "%s\n", std::string(70, '=').c_str());
        } else if (starts_with(line, "setboard ")) {
            setboard(line + 9);
            playable = position_playable();
            position_valid = playable ? 1 : 0;
            build_repetition_table();
        } else if (starts_with(line, "solution")) {
            // A position that failed its check (reported by the set-up) is
            // never searched.
            if (!playable)
                continue;
            Solution solution;
            std::string echo = "solution ";
            ply = 0;
            gen_moves();
            if (!read_solution(line + 8, solution, echo)) {
                fclose(file);
                use_book = saved_use_book;
                computer_side = saved_computer_side;
                return;
            }
            echo += '\n';
            print_out(out_console, 1, 0, "%s", echo.c_str());
            // Commands typed meanwhile are those of a running search; one that
            // stops the run for good leaves this state.
            engine_state = state_think;
            test_position(seconds, solution, totals);
            complete = engine_state == state_think;
            engine_state = state_idle;
        }
    }
    std::fclose(file);
    use_book = saved_use_book;
    computer_side = saved_computer_side;
    if (totals.right + totals.wrong > 0)
        print_summary(seconds, totals);
}
