// The learning files: one per side to move, a 32-byte header and then the
// 16-byte entries of the learning table.
#pragma once

#include <cstdint>
#include <string>

constexpr int learn_header_size = 32;
constexpr int learn_record_size = 16;

// The main pair's base name: the learning name cut at its first ".exe".
std::string learning_base_name(const char* name);
// 0 when read, -1 when it could not be opened or has another version's
// header while the version is checked (both reported).
int32_t load_learning_file(int half, const char* name);
// Writes one half under a temporary name of its own, on the disk before it
// is renamed over the file (or over the file a link names), so a failed or
// interrupted save leaves the previous file whole; the folder is on the disk
// too before the save counts as done. Only in a folder that refuses new
// files is the file written in place, in an order that keeps every entry it
// held through an interruption. 0, or -1 (reported on standard output).
int32_t save_learning_file(int half, const char* name);
