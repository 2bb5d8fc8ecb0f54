// A date of a game tag; 0 stands for a part not given.
#pragma once

#include <cstdint>

struct Date {
    int32_t day = 0;
    int32_t month = 0;
    int32_t year = 0;
};
