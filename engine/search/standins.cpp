// Weak stand-ins for what the engine control and the quiescence generator
// provide; their own definitions replace these at link time.
#include <cstdint>
#include <cstdlib>

#include "engine/board/board.h"
#include "engine/board/see.h"
#include "engine/search/neighbours.h"

__attribute__((weak)) int32_t computer_side = -1;
__attribute__((weak)) int32_t ponder = 0;
__attribute__((weak)) int32_t ponder_allowed = 0;
__attribute__((weak)) int32_t post = 0;
__attribute__((weak)) int32_t pending_ping = -1;

// Captures and promotions only, scored by their exchange value.
__attribute__((weak)) void gen_qmoves(int)
{
    gen_moves();
    int keep = first_move[ply];
    for (int i = first_move[ply]; i < first_move[ply + 1]; i++) {
        const EngineMove m = move_stack[i].move;
        if (!(move_flags(m) & (mf_capture | mf_promotion)))
            continue;
        move_stack[keep].move = m;
        move_stack[keep].score = see_capture(move_from(m), move_to(m), move_promotion(m));
        keep++;
    }
    first_move[ply + 1] = keep;
}
