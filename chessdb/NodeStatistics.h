// Result counts of the games a search found: White wins, Black wins, draws
// and unknown results, with their total.
#pragma once

#include <cstdint>

#include "chessdb/Exported.h"

class NodeStatistics {
public:
    NodeStatistics() = default;
    NodeStatistics(const NodeStatistics&) = default;
    NodeStatistics& operator=(const NodeStatistics&) = default;
    ~NodeStatistics() = default;

    // Each counts one game of that result.
    void WhiteWins();
    void BlackWins();
    void Draws();
    void Unknown();
    // Counts one game by its result code (1 White wins, 2 Black wins,
    // 3 draw, anything else unknown).
    void Count(int resultCode);

    CHESSDB_EXPORTED int NrGames() const { return static_cast<int>(total); }

    // Shares of the total in percent; 0.0 without games.
    CHESSDB_EXPORTED double WhiteResult() const { return Share(whiteWins); }
    CHESSDB_EXPORTED double BlackResult() const { return Share(blackWins); }
    CHESSDB_EXPORTED double DrawResult() const { return Share(draws); }
    CHESSDB_EXPORTED double UnknownResult() const { return Share(unknown); }
    // White's score in percent over the games with a known result; 0.0
    // when there is none.
    double Result() const;

private:
    double Share(int64_t counter) const;

    int64_t whiteWins = 0;
    int64_t blackWins = 0;
    int64_t draws = 0;
    int64_t unknown = 0;
    int64_t total = 0;
};
