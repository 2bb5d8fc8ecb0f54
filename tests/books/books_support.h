// Helpers for the book and learning tests: the engine's tables, positions
// reached by moves, files written byte by byte, and a scratch directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "engine/board/board.h"

void init_engine_once();
// Sets up the position (empty tables, root moves generated).
void set_position(const char* fen);
// Plays coordinate moves separated by blanks, as the user's moves are played;
// the root moves are those of the position reached.
void play(const char* moves);
// The key of the position after the moves from the FEN; the board is left at
// that FEN again.
uint64_t key_after(const char* fen, const char* moves);

constexpr const char* start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

std::string read_bytes(const std::filesystem::path& name);
void write_bytes(const std::filesystem::path& name, const std::string& bytes);
std::string le_bytes(uint64_t value, int width);
// A learning file of the current version with the given records appended.
std::string learn_header();
std::string learn_record(uint64_t key, EngineMove move, int16_t score, int16_t depth);

// Forks. When the tests run as the super-user, whom file permissions do not
// bind, the child first becomes the unprivileged user "nobody", which is
// given the current directory and everything in it. 0 in the child, the
// child's id in the parent, -1 when no child could be made.
pid_t fork_unprivileged();
// Runs body in such a child: true when it ended normally without a failed
// expectation.
bool run_unprivileged(const std::function<void()>& body);

// Runs each test in a directory of its own, made the current directory.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& path() const { return dir_; }
private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};
