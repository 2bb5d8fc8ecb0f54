#include "engine/eval/values.h"

namespace {
constexpr int32_t base_piece_value[7] = {0, 100, 399, 402, 635, 1255, 0};
constexpr int32_t base_see_value[7] = {0, 100, 399, 402, 635, 1255, 9999};
}  // namespace

int32_t piece_value[7] = {0, 100, 399, 402, 635, 1255, 0};
int32_t see_value[7] = {0, 100, 399, 402, 635, 1255, 9999};

void scale_piece_values(int knight_percent, int bishop_percent, int rook_percent,
                        int queen_percent)
{
    const int percent[7] = {100, 100, knight_percent, bishop_percent, rook_percent,
                            queen_percent, 100};
    for (int type = 2; type <= 5; type++) {
        // 64-bit products: a percentage from the settings file may be large.
        piece_value[type] = int32_t(int64_t(base_piece_value[type]) * percent[type] / 100);
        see_value[type] = int32_t(int64_t(base_see_value[type]) * percent[type] / 100);
    }
    if (piece_value[3] == piece_value[2])
        piece_value[3]++;
    if (see_value[3] == see_value[2])
        see_value[3]++;
}
