// Stand-in until the output ring and the log writer are in place.
#include "engine/control/print.h"

#include <cstdarg>
#include <cstdio>

void print_out(int kind, int, int, const char* format, ...)
{
    if (kind != out_protocol && kind != out_console)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}
