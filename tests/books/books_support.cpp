/*
 * Gives the book tests a shared engine set-up and positions reached by playing moves through the
 * engine's own root move list. It also writes little-endian byte strings for hand-made learning
 * files, forks children that drop super-user rights, and makes a scratch directory for each test.
 * Positions live in the engine's global board state, so set_position must come before play.
 */
#include "books_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/search/tt.h"

void init_engine_once()
{
    // The static flag makes later calls return at once, so the tables and hash sizes are set only
    // once per process.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Captured output must be complete when it is read.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    init_hash_keys();
    init_bitboards();
    init_attack_tables();
    set_hash_size(tt_min_kb);
    set_pawn_hash_size(pawn_min_kb);
}

void set_position(const char* fen)
{
    init_engine_once();
    // A failed ASSERT only returns from this function; the caller carries on unless it checks for
    // a fatal failure.
    ASSERT_EQ(setboard(fen), 1) << fen;
    reset_hash();
    build_repetition_table();
    ply = 0;
    gen_moves();
}

void play(const char* moves)
{
    std::istringstream in(moves);
    std::string word;
    while (in >> word) {
        const int index = find_root_move_text(word.c_str());
        ASSERT_GE(index, 0) << word;
        ASSERT_EQ(makemove(move_stack[index].move), 1) << word;
        // Rebuilding the repetition table and regenerating moves at ply 0 makes the next word be
        // looked up among the moves of the position just reached.
        build_repetition_table();
        ply = 0;
        gen_moves();
    }
}

uint64_t key_after(const char* fen, const char* moves)
{
    set_position(fen);
    play(moves);
    // The key is read before the reset, because set_position replaces the board and its key.
    const uint64_t key = hash_key;
    set_position(fen);
    return key;
}

std::string read_bytes(const std::filesystem::path& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_bytes(const std::filesystem::path& name, const std::string& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string le_bytes(uint64_t value, int width)
{
    std::string bytes;
    // Lowest byte first: le_bytes(0x0102, 2) gives the byte 0x02, then 0x01.
    for (int i = 0; i < width; i++)
        bytes += char(value >> (8 * i) & 0xFF);
    return bytes;
}

std::string learn_header()
{
    // Fourteen characters, a NUL and 17 filler bytes make a 32-byte header.
    return std::string("July 26th 2008") + '\0' + std::string(17, 'x');
}

std::string learn_record(uint64_t key, EngineMove move, int16_t score, int16_t depth)
{
    // Each record is 16 bytes. The casts keep a negative score or depth as its two's-complement 16
    // bits, so -1 is written as FF FF.
    return le_bytes(key, 8) + le_bytes(move, 4) + le_bytes(uint16_t(score), 2) + le_bytes(uint16_t(depth), 2);
}

pid_t fork_unprivileged()
{
    constexpr uid_t nobody = 65534;
    const bool root = geteuid() == 0;
    if (root) {
        const std::filesystem::path here = std::filesystem::current_path();
        // lchown changes links themselves rather than their targets. Any failure returns -1 before
        // a child exists.
        if (lchown(here.c_str(), nobody, nobody) != 0)
            return -1;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(here))
            if (lchown(entry.path().c_str(), nobody, nobody) != 0)
                return -1;
    }
    // Flushing first keeps buffered output from being written by both the parent and the child.
    std::fflush(nullptr);
    const pid_t pid = fork();
    // Groups and the group id are set before the user id, since after setuid the child may no
    // longer change them. Status 97 makes run_unprivileged report false.
    if (pid == 0 && root && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
        std::fputs("could not become an unprivileged user\n", stderr);
        _exit(97);
    }
    return pid;
}

bool run_unprivileged(const std::function<void()>& body)
{
    const pid_t pid = fork_unprivileged();
    if (pid == 0) {
        body();
        std::fflush(nullptr);
        // _exit skips the test framework's teardown and exit handlers in the child; the status
        // carries any failed expectation to the parent.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    // Also false when the fork or the wait fails, or when a signal ends the child.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ScratchDir::ScratchDir()
{
    static std::atomic<int> serial{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("zorva_books_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
}

ScratchDir::~ScratchDir()
{
    // The previous directory is restored before the removal, so the process is not left in a
    // deleted directory.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
}
