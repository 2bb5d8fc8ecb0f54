// The "learn" run through the real program (ZORVA_PROGRAM_PATH): its passes
// read back from the console lines, forward and backward.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/control/engine_driver.h"

using engine_driver::Engine;
using engine_driver::Workdir;

namespace {

using Line = std::vector<std::string>;  // coordinate moves from slot 0

struct Pass {
    int depth, number;
    std::vector<Line> forward;  // the moves before each searched position
    std::vector<std::pair<Line, std::string>> backward;  // moves before, "(move)"
    std::vector<int> scores;
};

Line words(const std::string& text)
{
    std::istringstream in(text);
    Line out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

bool is_move_list(const std::string& text)
{
    return text.find_first_not_of("abcdefgh12345678qrbn ") == std::string::npos;
}

// A forward line is the line of moves that a "score=" line follows; a
// backward line ends with the move chosen, in brackets.
std::vector<Pass> passes_of(const std::vector<std::string>& lines)
{
    std::vector<Pass> passes;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string& l = lines[i];
        int depth = 0, number = 0;
        if (std::sscanf(l.c_str(), "Iteration %d-%d", &depth, &number) == 2) {
            passes.push_back(Pass{depth, number, {}, {}, {}});
            continue;
        }
        if (passes.empty())
            continue;
        Pass& p = passes.back();
        if (l.rfind("score=", 0) == 0) {
            p.scores.push_back(std::atoi(l.c_str() + 6));
        } else if (!l.empty() && l.back() == ')' && l.find('(') != std::string::npos) {
            const size_t open = l.rfind('(');
            p.backward.emplace_back(words(l.substr(0, open)), l.substr(open + 1, l.size() - open - 2));
        } else if (i + 1 < lines.size() && lines[i + 1].rfind("score=", 0) == 0 && is_move_list(l)) {
            p.forward.push_back(words(l));
        }
    }
    return passes;
}

bool replayed(const Pass& a, const Pass& b)
{
    return b.depth == a.depth && b.number == a.number + 1;
}

bool deepened(const Pass& a, const Pass& b)
{
    return b.depth == a.depth + 1 && b.number == 1;
}

} // namespace

TEST(LearnRunProgram, BackwardSearchesEitherReplayTheLineOrDeepenIt)
{
    Workdir dir("learnfile t\nlearning 3\n");
    Engine engine(dir);
    engine.send("learn 1");
    // Run until a pass has changed the line and one has confirmed it.
    bool seen_replay = false, seen_deeper = false;
    while (!(seen_replay && seen_deeper) && engine.wait_for_prefix("Iteration ")) {
        const std::vector<Pass> passes = passes_of(engine.lines());
        for (size_t i = 0; i + 1 < passes.size(); i++) {
            seen_replay |= replayed(passes[i], passes[i + 1]);
            seen_deeper |= deepened(passes[i], passes[i + 1]);
        }
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
    ASSERT_TRUE(seen_replay && seen_deeper) << engine.raw();

    const std::vector<Pass> passes = passes_of(engine.lines());
    ASSERT_GE(passes.size(), 3u);
    EXPECT_EQ(passes[0].depth, 1);
    EXPECT_EQ(passes[0].number, 1);
    for (size_t i = 0; i + 1 < passes.size(); i++) {
        const Pass& a = passes[i];
        const Pass& b = passes[i + 1];
        SCOPED_TRACE("pass " + std::to_string(a.depth) + "-" + std::to_string(a.number));
        ASSERT_FALSE(a.forward.empty());
        // The whole line from the starting position: 14 positions, the last
        // one reached by 13 moves.
        const Line& line = a.forward.back();
        ASSERT_EQ(line.size(), 13u);
        for (size_t k = 0; k < a.forward.size(); k++)
            EXPECT_EQ(a.forward[k], Line(line.begin(), line.end() - long(a.forward.size() - 1 - k)));
        // Backwards from slot 12 to slot 0, each after the moves before it.
        ASSERT_EQ(a.backward.size(), 13u);
        bool changed = false;
        for (size_t j = 0; j < a.backward.size(); j++) {
            const size_t k = a.backward.size() - 1 - j;
            EXPECT_EQ(a.backward[j].first, Line(line.begin(), line.begin() + long(k)));
            changed |= a.backward[j].second != line[k];
        }
        if (changed) {
            // The line is replayed from the move the search at slot 0 chose.
            EXPECT_TRUE(replayed(a, b));
            if (!b.forward.empty()) {  // the last pass may have ended on the quit
                EXPECT_EQ(b.forward.front(), Line{a.backward.back().second});
            }
        } else {
            // One ply deeper from the starting position.
            EXPECT_TRUE(deepened(a, b));
            if (!b.forward.empty()) {
                EXPECT_TRUE(b.forward.front().empty());
            }
        }
    }
}

TEST(LearnRunProgram, ALineEndsAtAScoreBeyond550)
{
    const struct {
        const char* name;
        const char* fen;
        size_t forward;  // positions searched forward in the first pass
    } cases[] = {
        {"White a queen up, White to move", "4k3/8/8/8/8/8/Q7/4K3 w - -", 1},
        {"Black a queen down, Black to move", "4k3/8/8/8/8/8/Q7/4K3 b - -", 1},
        {"the start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workdir dir("learnfile t\nlearning 3\n");
        Engine engine(dir);
        engine.send(std::string("setboard ") + c.fen);
        engine.send("learn 1");
        EXPECT_TRUE(engine.wait_for_line("Iteration 2-1")) << engine.raw();
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0) << engine.raw();
        const std::vector<Pass> passes = passes_of(engine.lines());
        ASSERT_GE(passes.size(), 2u);
        EXPECT_EQ(passes[0].forward.size(), c.forward);
        // The line's last position is never searched backwards.
        EXPECT_EQ(passes[0].backward.size(), c.forward - 1);
        ASSERT_FALSE(passes[0].scores.empty());
        // Scores are shown from White's side.
        const int first = passes[0].scores.front();
        EXPECT_EQ(first > 550, c.forward == 1) << first;
    }
}
