// The result counts of the games in which one move was played from the
// searched position.
#pragma once

#include "chessdb/Move.h"
#include "chessdb/NodeStatistics.h"

class MoveStatistics : public NodeStatistics {
public:
    MoveStatistics() = default;
    explicit MoveStatistics(const Move& m);
    MoveStatistics(const MoveStatistics&) = default;
    MoveStatistics& operator=(const MoveStatistics&) = default;
    ~MoveStatistics() = default;

    const Move& GetMove() const;

private:
    Move move;
};
