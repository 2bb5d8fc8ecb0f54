// The numbered texts the library's progress and error lines are made of; a
// number the messages file did not give reads as an empty text.
#pragma once

#include "chessdb/Messages.h"

inline const char* dbMessage(int n) {
    const char* text = mess.Str(n);
    return text ? text : "";
}
