// Test support for the registry and the probe: folders of table files, the
// engine board set up from tablebase squares, and start-ups with given
// settings.
#pragma once

#include "tests/tablebase/files/file_fixtures.h"
#include "tb_generator.h"

#include "engine/board/board.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tbtest {

// The board's tables and the index functions' tables, once.
void init_engine_once();

// A man on the board: engine piece code (negative for Black) and tablebase
// square (a1 = 0).
struct BoardMan {
    int piece;
    int sq;
};

// Sets up the engine board straight from its men, as fast as the exhaustive
// tests need: side +1 White, -1 Black; ep an engine square or -1.
void place(const std::vector<BoardMan>& men, int side_to_move, int ep = -1);

// Sets up a FEN through the board's own reader; its complaints are kept
// quiet, the position stays set up as the reader leaves it.
void set_fen(const char* fen);

// Start-up with "tbpath" and "cache" as given; returns the lines printed.
std::vector<std::string> start_tables(const std::string& tbpath, int32_t cache_bytes = 1 << 20);
// Registration of nothing: frees what the last start-up registered.
void stop_tables();

// A file of the given size whose bytes are zero, without writing them.
void sized_file(const std::string& path, uint64_t size);
void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes);

int table_id(const char* name);

// The KRK position on the engine's board in the generator's terms.
int krk_code_of_board();
// Black's legal reply that holds out longest by the solved KRK table, from
// root moves generated afresh; no_move when Black has none.
EngineMove longest_defence(const tbgen::Solved& s);

} // namespace tbtest
