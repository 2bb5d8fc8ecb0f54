// The "test" command: a suite of positions from a file, each searched for a
// fixed time and its move checked against the solutions the file gives.
#pragma once

#include <cstdint>

void run_test_suite(int32_t seconds, const char* name);
