// Static exchange evaluation: the material a capture sequence on one square
// wins or loses for the mover, each side taking with its cheapest attacker and
// free to stop when going on would lose.
#pragma once

#include <cstdint>

#include "engine/board/board.h"

// The first man from `origin` along direction d (a ray_toward index), as a
// set, when it is a slider that moves along that line: one of `diagonal` on a
// diagonal, one of `straight` on a rank or file; else 0. Asks first whether
// such a slider stands on the ray at all, which is seldom, rather than
// whether any man does, which follows no pattern.
inline uint64_t slider_first_on_ray(int origin, int d, uint64_t diagonal, uint64_t straight)
{
    const uint64_t ray = ray_toward[origin][d];
    // Directions 0, 2, 5 and 7 are the diagonals.
    const uint64_t sliders = ray & ((0xA5 >> d) & 1 ? diagonal : straight);
    if (!sliders)
        return 0;
    // Along directions 4 to 7 the square indexes rise: the nearest man is the
    // lowest.
    const uint64_t men = ray & occupied;
    return sliders & square_bit(d >= 4 ? lsb_index(men) : msb_index(men));
}

// Every man of either colour that attacks sq.
void attackers_of(int sq, uint64_t* out);
// Adds the slider uncovered behind the man on `from` when it leaves toward `to`.
void add_xrays(int from, int to, uint64_t* attackers);

int32_t see_capture(int from, int to, int promo);
int32_t see_full(int from, int to, int promo);
int32_t see_pinned(int from, int to, int promo, uint64_t pinned, uint64_t pinners);
int32_t see_quiet(int from, int to, int promo, uint64_t pinned, uint64_t pinners);
// Whether see_capture(from, to, 0) >= threshold, found with fewer steps where
// the first captures already settle it.
bool see_at_least(int from, int to, int32_t threshold);
