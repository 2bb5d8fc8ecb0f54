// The engine as it behaves without a book and without learned positions.
#include "books/services.h"

#include "engine/board/board.h"
#include "engine/control/print.h"
#include "engine/search/search.h"
#include "engine/search/tt.h"

int32_t in_book = 1;
int32_t out_of_book = 0;
int32_t use_book = 1;
int32_t learn_mode = 0;

EngineMove bookmove()
{
    return no_move;
}

int32_t pondermove()
{
    pondering_move = no_move;
    if (in_book)
        return 0;
    EngineMove candidate = expected_reply;
    if (candidate == no_move) {
        const TtEntry* e = lookup_hash(hash_key);
        if (e != nullptr)
            candidate = e->move;
    }
    int32_t index = candidate == no_move ? -1 : find_root_move(candidate);
    // A table move from a colliding key may not be a move of this position.
    if (index < 0) {
        print_out(out_console, 1, 1, "No pondermove selected\n");
        return 0;
    }
    EngineMove move = move_stack[index].move;
    if (!makemove(move)) {
        print_out(out_console, 1, 1, "No pondermove selected\n");
        return 0;
    }
    pondering_move = move;
    print_out(out_console, 1, 1, "Pondermove selected: %s\n", coord_move_text(move));
    return 1;
}

const LearnEntry* learn_lookup()
{
    return nullptr;
}

void learn_store(EngineMove, int32_t, int32_t)
{
}
