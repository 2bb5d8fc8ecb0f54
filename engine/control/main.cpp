#include "engine/control/clock.h"
#include "engine/control/print.h"
#include "engine/control/settings.h"
#include "engine/control/version.h"

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    make_stdout_unbuffered();
    init_clock();
    const char* program = argc > 0 ? argv[0] : nullptr;
    // A path too long for the name buffer would be cut into another name.
    std::strcpy(learnfile, program && std::strlen(program) < sizeof learnfile ? program : "zorva");
    read_settings(argc > 1 ? argv[1] : "zorva");
    start_log(program);
    print_out(out_console, 1, 0, "The Zorva, version %s, %s\n\n", version_text, version_date);
    print_out(out_console, 1, 1, "Late Move Reductions enabled\n");
    stop_log();
    return 0;
}
