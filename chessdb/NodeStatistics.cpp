/*
 * Each result counter rises together with the total, and the percentages are computed from these
 * counters.
 */
#include "chessdb/NodeStatistics.h"

void NodeStatistics::WhiteWins() {
    whiteWins++;
    total++;
}

void NodeStatistics::BlackWins() {
    blackWins++;
    total++;
}

void NodeStatistics::Draws() {
    draws++;
    total++;
}

void NodeStatistics::Unknown() {
    unknown++;
    total++;
}

void NodeStatistics::Count(int resultCode) {
    switch (resultCode) {
    case 1: WhiteWins(); break;
    case 2: BlackWins(); break;
    case 3: Draws(); break;
    default: Unknown(); break;
    }
}

// Example: 3 White wins out of 12 games give 3 · 100 / 12 = 25.0.
double NodeStatistics::Share(int64_t counter) const {
    if (total < 1)
        return 0.0;
    return static_cast<double>(counter) * 100.0 / static_cast<double>(total);
}

// A draw counts as half a win: 2 wins, 2 draws, 1 loss and 1 unknown give (200 + 100) / 5 = 60.0.
double NodeStatistics::Result() const {
    const int64_t known = total - unknown;
    if (known < 1)
        return 0.0;
    return (static_cast<double>(draws) * 50.0 + static_cast<double>(whiteWins) * 100.0) /
           static_cast<double>(known);
}
