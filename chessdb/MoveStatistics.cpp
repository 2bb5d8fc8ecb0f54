/*
 * Pairs NodeStatistics' counts with the move they belong to.
 */
#include "chessdb/MoveStatistics.h"

MoveStatistics::MoveStatistics(const Move& m) : move(m) {}

const Move& MoveStatistics::GetMove() const { return move; }
