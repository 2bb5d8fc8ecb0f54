// Stand-in until the registry is in place: an engine without tables.
#include "tablebase/registry.h"

#include "engine/control/print.h"

void init_tablebases()
{
    print_out(out_console, 1, 0, "Initializing Tablebases ...");
    print_out(out_console, 1, 1, " No Tablebases found\n");
}
