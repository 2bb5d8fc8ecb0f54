// Allocation for the tablebase start-up tables.
#pragma once

#include <cstddef>

// Like malloc, but a failure ends the process (exit code 1) after a message on
// standard output: the tables are needed before any probe can be answered, and
// start-up has no caller that could carry on without them.
void* tb_malloc(size_t bytes);
