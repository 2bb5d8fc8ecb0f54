/*
 * Sets up the engine's global state for the tablebase probe tests. The engine is initialised once,
 * and the board is set up straight from tablebase squares, which ^56 turns into engine squares by
 * flipping the ranks. start_tables starts the tablebase registry with a given folder and cache
 * size and returns what that start-up prints. The file helpers write table files, and the KRK
 * helpers turn the engine board into the generator's codes to pick Black's longest defence.
 */
#include "probe_support.h"

#include "engine/board/board.h"
#include "engine/control/print.h"
#include "engine/control/settings.h"
#include "tablebase/descriptors.h"
#include "tablebase/index/enumeration.h"
#include "tablebase/registry.h"

#include <cstring>
#include <unistd.h>

namespace tbtest {

namespace {
void quiet_error(const char*, const char*) {}
} // namespace

void init_engine_once()
{
    static bool done = false;
    // The quiet error hook is installed on every call, not just the first.
    board_print_error = quiet_error;
    if (done)
        return;
    done = true;
    init_hash_keys();
    init_bitboards();
    init_attack_tables();
    init_enumerations();
}

void place(const std::vector<BoardMan>& men, int side_to_move, int ep)
{
    white_pawns = white_knights = white_bishops = white_rooks = white_queens = 0;
    black_pawns = black_knights = black_bishops = black_rooks = black_queens = 0;
    // Indexed by piece + 6: -5 to -1 are Black queens down to pawns, 1 to 5 White pawns up to
    // queens, and the king and 0 entries are null, so each piece must be a nonzero code from -6 to
    // 6.
    uint64_t* sets[13] = {nullptr,       &black_queens, &black_rooks, &black_bishops, &black_knights,
                          &black_pawns,  nullptr,       &white_pawns, &white_knights, &white_bishops,
                          &white_rooks,  &white_queens, nullptr};
    white_king_sq = black_king_sq = -1;
    occupied = 0;
    for (int q = 0; q < 64; q++)
        board[q] = 0;
    for (const BoardMan& m : men) {
        const int q = m.sq ^ 56;
        board[q] = m.piece;
        occupied |= square_bit(q);
        if (m.piece == 6)
            white_king_sq = q;
        else if (m.piece == -6)
            black_king_sq = q;
        else
            *sets[m.piece + 6] |= square_bit(q);
    }
    white_men = black_men = 0;
    for (int q = 0; q < 64; q++)
        if (board[q])
            (board[q] > 0 ? white_men : black_men) |= square_bit(q);
    // The rotated occupancies are built from occupied, so they must come after the loop that fills
    // it.
    occupied_r90 = build_occupied_r90();
    occupied_a1h8 = build_occupied_a1h8();
    occupied_a8h1 = build_occupied_a8h1();
    men_count = int32_t(men.size());
    side = side_to_move;
    xside = -side;
    ep_square = ep;
    ply = 0;
}

void set_fen(const char* fen)
{
    init_engine_once();
    setboard(fen);
}

std::vector<std::string> start_tables(const std::string& path, int32_t cache_bytes)
{
    init_engine_once();
    std::memset(tbpath, 0, sizeof tbpath);
    // The buffer is zeroed first and at most size - 1 bytes are copied, so tbpath always ends in a
    // zero byte.
    std::strncpy(tbpath, path.c_str(), sizeof tbpath - 1);
    cache = cache_bytes;
    const int from = output_write_index;
    init_tablebases();
    std::vector<std::string> lines;
    // Collects only the ring entries written during this start-up, wrapping at output_ring_size.
    for (int i = from; i != output_write_index; i = (i + 1) % output_ring_size)
        lines.push_back(output_ring[i].text);
    return lines;
}

void stop_tables()
{
    start_tables("/nonexistent-zorva-tables");
}

void sized_file(const std::string& path, uint64_t size)
{
    write_bytes(path, {});
    // Truncating the empty file to size extends it with zero bytes without writing them.
    if (truncate(path.c_str(), off_t(size)) != 0)
        std::perror(path.c_str());
}

void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return;
    }
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

int table_id(const char* name)
{
    for (int i = 1; i < tb_table_count; i++)
        if (std::strcmp(tb_descriptors[i].name, name) == 0)
            return i;
    return 0;
}

int krk_code_of_board()
{
    // Converts engine squares back to tablebase squares; the board must hold a White rook, which
    // is read from the lowest bit of white_rooks.
    return tbgen::Solved::code({side > 0 ? 0 : 1, white_king_sq ^ 56, black_king_sq ^ 56, lsb_index(white_rooks) ^ 56});
}

EngineMove longest_defence(const tbgen::Solved& s)
{
    ply = 0;
    gen_moves();
    EngineMove reply = no_move;
    int longest = -1;
    // ply is 0, so the root moves lie between first_move[0] and first_move[1].
    for (int i = first_move[0]; i < first_move[1]; i++) {
        if (!makemove(move_stack[i].move))
            continue;
        // Without its rook the position has no code in the table.
        if (white_rooks && s.outcomes[krk_code_of_board()].moves > longest) {
            longest = s.outcomes[krk_code_of_board()].moves;
            reply = move_stack[i].move;
        }
        takeback();
    }
    return reply;
}

} // namespace tbtest
