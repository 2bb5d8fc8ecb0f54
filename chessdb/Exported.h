// Marks a member defined in its class body as one the program exports. Such
// a member is otherwise made only where a caller happens to use it, and the
// program's symbol table would lack it; marked, it is made wherever the
// header is seen and exported by its name with the rest of the library.
#pragma once

#define CHESSDB_EXPORTED [[gnu::used]]
