#include <cstdio>

#include "engine/control/game.h"

int main(int argc, char* argv[])
{
#if defined(__POPCNT__)
    // Built for processors that count bits in one instruction: a processor
    // without it gets a message, not a crash at the first count.
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("popcnt")) {
        std::fputs("This program needs a processor with the popcnt instruction.\n", stderr);
        return 1;
    }
#endif
    startup(argc, argv);
    main_loop();
    shutdown();
    return 0;
}
