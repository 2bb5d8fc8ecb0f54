#include "engine/control/clock.h"

#include <chrono>

int64_t start_seconds = 0;

namespace {

// The wall clock only fixes the origin; elapsed time comes from the steady
// clock so that a clock adjustment during a game cannot move the deadlines.
std::chrono::steady_clock::time_point steady_origin = std::chrono::steady_clock::now();
int64_t origin_offset_ms = 0;

} // namespace

void init_clock()
{
    using namespace std::chrono;
    const auto wall = system_clock::now();
    steady_origin = steady_clock::now();
    const int64_t wall_ms = duration_cast<milliseconds>(wall.time_since_epoch()).count();
    start_seconds = wall_ms / 1000;
    origin_offset_ms = wall_ms % 1000;
}

int32_t get_time()
{
    using namespace std::chrono;
    const int64_t elapsed = duration_cast<milliseconds>(steady_clock::now() - steady_origin).count();
    return static_cast<int32_t>(origin_offset_ms + elapsed);
}
