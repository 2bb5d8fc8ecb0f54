// The "bench" command: ten fixed positions searched to a fixed depth, with
// the search statistics summed over all ten. With no command typed during
// the run the totals depend on nothing but the code, so the node total is
// the same on every run and in every build.
#pragma once

#include <cstdint>

void run_benchmark(int32_t level);
// One benchmark search of the position on the board, then its move played.
void bench_search(int32_t depth);
