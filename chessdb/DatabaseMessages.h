// The numbered texts the database's progress and error lines are made of.
#pragma once

#include "chessdb/Messages.h"

inline const char* dbMessage(int n) {
    const char* text = mess.Str(n);
    return text ? text : "";
}
