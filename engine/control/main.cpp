/*
 * Starts the engine, runs its main loop until it returns, then shuts down.
 */
#include "engine/control/game.h"

int main(int argc, char* argv[])
{
    startup(argc, argv);
    main_loop();
    shutdown();
    return 0;
}
