/*
 * Holds the piece-value and exchange-value tables, and the settings hooks that rescale both and
 * keep the bishop one point above an equal knight.
 */
#include "engine/eval/values.h"

#include "engine/eval/colour.h"

int32_t piece_value[7] = {0, 100, 399, 402, 635, 1255, 0};
int32_t see_value[7] = {0, 100, 399, 402, 635, 1255, 9999};

void scale_piece_value(int type, int32_t percent)
{
    if (percent < 0)
        percent = 0;
    piece_value[type] = evc::scale_percent(piece_value[type], percent);
    see_value[type] = evc::scale_percent(see_value[type], percent);
}

void part_bishop_from_knight()
{
    // A second call finds the two values unequal and changes nothing.
    if (piece_value[2] == piece_value[3]) {
        ++piece_value[3];
        ++see_value[3];
    }
}
