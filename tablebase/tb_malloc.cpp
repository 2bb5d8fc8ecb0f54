#include "tablebase/tb_malloc.h"

#include <cstdio>
#include <cstdlib>

#include "engine/control/print.h"

void* tb_malloc(size_t bytes)
{
    void* p = std::malloc(bytes);
    if (!p) {
        // Printed straight away: the print routine may itself need memory.
        std::printf("*** Cannot allocate %d bytes of memory\n", static_cast<int>(bytes));
        std::fflush(stdout);
        fatal_exit(1);
    }
    return p;
}
