// The engine clock counts from the start of the second the program started in.
#include "engine/control/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(EngineClock, CountsFromTheStartOfTheStartingSecond)
{
    using namespace std::chrono;
    const int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    init_clock();
    const int32_t first = get_time();
    const int64_t after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();

    EXPECT_GE(start_seconds, before / 1000);
    EXPECT_LE(start_seconds, after / 1000);
    // Right after the start the clock shows the milliseconds of that second.
    EXPECT_GE(first, 0);
    EXPECT_GE(first, before - start_seconds * 1000 - 1);
    EXPECT_LE(first, after - start_seconds * 1000 + 1);

    std::this_thread::sleep_for(milliseconds(30));
    const int32_t later = get_time();
    EXPECT_GE(later - first, 30);
    EXPECT_LT(later - first, 1000);
}
