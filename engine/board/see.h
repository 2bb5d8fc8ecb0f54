// Static exchange evaluation: the material a capture sequence on one square
// wins or loses for the mover, each side taking with its cheapest attacker and
// free to stop when going on would lose.
#pragma once

#include <cstdint>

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
