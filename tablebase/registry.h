// Finding and registering the tablebase files at start-up.
#pragma once

#include <cstdint>
#include <string>

// Drive letters seen by this registration (bit 0 = A) and what was learned of
// each drive, so that a missing or not-ready drive costs one test per file.
extern uint32_t tb_drive_mask;
extern bool tb_drive_checked[26];
extern bool tb_drive_not_ready[26];
extern int32_t tb_compressed_files;
// Men, kings included, of the largest table registered: 0, 3, 4, 5 or 6.
extern int32_t tb_max_men;

// Searches the folders of the "tbpath" setting once, registers the table
// files found there and allocates the block cache of "cache" bytes. Files
// that exist but cannot be used end the process (exit code 1) after a message
// on standard output.
void init_tablebases();

// Registers the tables of every folder of "tbpath" (the argument is not used)
// and returns the men of the largest one registered, 0 for none.
int register_tablebases(const char* path);
// The extents of one side found in one folder; true when extent 0 is
// registered, now or before.
bool register_table_side(const std::string& dir, int id, int side);
bool register_tb_file(const std::string& dir, int id, int side, int extent);
// Ends the process when a file does not hold as many entries as its side.
void check_tb_size(int id, int side, int extent, uint64_t found, const char* name);
