// The engine as it behaves with no tablebase registered: every probe fails
// the men-count test before it is counted.
#include "tablebase/probe.h"

int32_t tb_probes = 0, tb_hits = 0;

int32_t probe_tablebase(int32_t*)
{
    return 0;
}
