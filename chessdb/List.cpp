#include "chessdb/List.h"

#include "chessdb/GameNode.h"
#include "chessdb/Move.h"
#include "chessdb/MoveStatistics.h"
#include "chessdb/Tag.h"

// The list types the library uses are made here whole, so that every list
// operation exists in the program to be exported by its name, also those
// that no caller inside the program happens to use.
template class List<Move>;
template class List<Tag>;
template class List<GameNode*>;
template class List<MoveStatistics>;
template int32_t List<Move>::inList<Move>(const Move&) const;
