// The engine clock: milliseconds since the start of the wall-clock second in
// which the program started.
#pragma once

#include <cstdint>

extern int64_t start_seconds;

void init_clock();
int32_t get_time();
