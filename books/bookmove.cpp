#include "books/bookmove.h"

#include <cstdlib>
#include <vector>

#include "books/posbook.h"
#include "books/services.h"
#include "engine/control/game.h"
#include "engine/control/print.h"
#include "engine/control/settings.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"

namespace {

void tell_book_move(EngineMove move)
{
    if (ics && kibitz)
        print_out(out_protocol, 0, 0, "tellall Bookmove selected: %s\n", coord_move_text(move));
}

EngineMove position_book_move()
{
    if (first_move[1] <= first_move[0])
        return no_move;
    // Any number of root moves may lead into the book.
    std::vector<EngineMove> candidates;
    for (int i = first_move[0]; i < first_move[1]; i++) {
        const EngineMove move = move_stack[i].move;
        if (!makemove(move))
            continue;
        const bool in_book_now = repetition_count() == 0 && in_position_book();
        takeback();
        if (in_book_now) {
            candidates.push_back(move);
            print_out(out_console, 1, 1, "bookmove: %s\n", coord_move_text(move));
        }
    }
    if (candidates.empty())
        return no_move;
    const EngineMove chosen = candidates[size_t(std::rand()) % candidates.size()];
    tell_book_move(chosen);
    return chosen;
}

EngineMove database_book_move()
{
    const bool update = max_stop_time - search_start > 10000;
    uint32_t packed = 0;
    if (!probe_book(board_to_fen(), update ? 1 : 0, packed)) {
        print_out(out_console, 1, 0, "bookmove: not found\n");
        if (ics && kibitz)
            print_out(out_protocol, 0, 0, "tellall No book move found\n");
        return no_move;
    }
    const int from = int(packed & 63), to = int((packed >> 6) & 63);
    const EngineMove move = root_move_of_packed(packed);
    if (move == no_move) {
        // A castling move from a square that is no corner, or with no such
        // root move, is dropped without a word.
        if (from != to)
            print_out(out_console, 1, 0, "Error: bookmove not found in moves list\n");
        return no_move;
    }
    print_out(out_console, 1, 0, "bookmove: %s\n", coord_move_text(move));
    tell_book_move(move);
    return move;
}

} // namespace

EngineMove root_move_of_packed(uint32_t packed)
{
    int from = int(packed & 63), to = int((packed >> 6) & 63);
    int promotion = 0;
    const bool castling = from == to;
    if (castling) {
        switch (from) {
        case 0: from = 4, to = 2; break;
        case 7: from = 4, to = 6; break;
        case 56: from = 60, to = 58; break;
        case 63: from = 60, to = 62; break;
        default: return no_move;
        }
    } else {
        switch ((packed >> 12) & 7) {
        case 0: promotion = 0; break;
        case 2: promotion = 2; break;
        case 5: promotion = 3; break;
        case 6: promotion = 4; break;
        case 7: promotion = 5; break;
        default: return no_move;
        }
    }
    for (int i = first_move[0]; i < first_move[1]; i++) {
        const EngineMove move = move_stack[i].move;
        if (move_from(move) != from || move_to(move) != to)
            continue;
        if (!castling && move_promotion(move) != promotion)
            continue;
        // Root moves are only pseudo-legal, and a damaged book may name any.
        if (!makemove(move))
            return no_move;
        takeback();
        return move;
    }
    return no_move;
}

EngineMove bookmove()
{
    return dbbook ? database_book_move() : position_book_move();
}

int32_t ponder_move_in_book()
{
    if (!dbbook)
        return 0;
    // The root moves are still those before the ponder move, so the book is
    // asked for the position itself rather than for a move among them.
    uint32_t packed = 0;
    return probe_book(board_to_fen(), 0, packed);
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
    if (candidate == no_move) {
        print_out(out_console, 1, 1, "No pondermove selected\n");
        return 0;
    }
    // A table move from a colliding key may not be a move of this position;
    // like an illegal one it is dropped without a word.
    const int index = is_null_move(candidate) ? -1 : find_root_move(candidate);
    if (index < 0)
        return 0;
    const EngineMove move = move_stack[index].move;
    if (!makemove(move))
        return 0;
    if (out_of_book < 3 && ponder_move_in_book()) {
        print_out(out_console, 1, 0, "Position after pondermove %s found in book\n", coord_move_text(move));
        takeback();
        return 0;
    }
    pondering_move = move;
    print_out(out_console, 1, 1, "Pondermove selected: %s\n", coord_move_text(move));
    return 1;
}
