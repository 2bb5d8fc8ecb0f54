// Thinking output: the lines that report each iteration and each new best
// root move, and the console's progress line.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/board/board.h"
#include "engine/control/print.h"
#include "engine/search/control_for_search.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"

PvEntry pv[max_ply][65];
int32_t pv_length[max_ply];
int32_t last_score;
int64_t last_progress_nodes;

static char line_buffer[1024];

// Appends stay inside the shared buffer. snprintf truncates, and `used` advances by the count
// written, capped at one below the space left, so it always points at the terminating NUL. For
// example, with 10 bytes left and a 20-character text, 9 characters are kept, `used` moves by 9,
// and later appends write only a NUL.
static void append(size_t& used, const char* text)
{
    const int n = std::snprintf(line_buffer + used, sizeof line_buffer - used, "%s", text);
    if (n > 0)
        used += static_cast<size_t>(n) < sizeof line_buffer - used ? static_cast<size_t>(n)
                                                                    : sizeof line_buffer - used - 1;
}

// Whether the table's move for this position is one of its moves: a table
// move is only as good as the key it was stored under.
static bool is_generated_move(EngineMove m)
{
    // Fills move_stack from first_move[ply] to first_move[ply + 1] with the moves of the position
    // now on the board.
    gen_moves();
    for (int i = first_move[ply]; i < first_move[ply + 1]; i++)
        if (move_stack[i].move == m)
            return true;
    return false;
}

// Plays best_move and then follows pv[0]. Once the stored line runs out, it continues with
// transposition-table moves, which are shown in parentheses. It shows at most 40 moves and undoes
// every move it made, so the board is back at the root afterwards.
static void build_line(int32_t depth)
{
    size_t used = 0;
    line_buffer[0] = '\0';
    int made = 0;
    // If the best move cannot be made, the buffer stays empty.
    if (!makemove(best_move))
        return;
    made = 1;
    bool from_table = false;
    uint32_t flags = pv_length[0] > 0 ? pv[0][0].flags : 0;
    for (int k = 1; k < 41; k++) {
        // The text is that of the move just played, the top of the game stack.
        const char* text = engine_move_text(game_stack[hply - 1].move);
        char piece[64];
        if (from_table)
            std::snprintf(piece, sizeof piece, " (%s)", text);
        else
            std::snprintf(piece, sizeof piece, " %s%s%s%s", text, (flags & 1) ? "+" : "",
                          (flags & 4) ? "{SL}" : "", (flags & 16) ? "{T}" : "");
        append(used, piece);

        EngineMove next;
        if (k < pv_length[0]) {
            next = pv[0][k].move;
            flags = pv[0][k].flags;
        } else {
            // This limit applies only to the table continuation. At depth 3, for example, the walk
            // stops once 7 moves have been made.
            if (made > 2 * depth)
                break;
            const TtEntry* e = lookup_hash(hash_key);
            next = e != nullptr ? e->move : no_move;
            from_table = true;
        }
        // The walk never runs past the per-ply tables or the game stack.
        if (next == no_move || is_null_move(next) || ply >= max_ply - 2 ||
            hply >= game_stack_size - 1)
            break;
        int32_t count = 0;
        // repetition_in_game reports how often the position occurred. More than once gives the
        // upper-case marker.
        if (repetition_in_game(count)) {
            append(used, count > 1 ? " <REP>" : " <rep>");
            break;
        }
        if (fifty >= 100) {
            append(used, " <50>");
            break;
        }
        // Moves from the stored line are played without this check; only moves taken from the
        // table are checked.
        if (from_table && !is_generated_move(next))
            break;
        if (!makemove(next))
            break;
        made++;
    }
    // `made` counts best_move and every move after it, so the whole walk is undone.
    while (made-- > 0)
        takeback();
}

void print_search_line(int32_t depth, int32_t score, char mark)
{
    // The score is kept for track_score_trend even when nothing is posted.
    last_score = score;
    if (!post)
        return;
    int32_t s = score;
    // While pondering with no predicted move, the score is shown negated.
    if (engine_state == state_ponder && pondering_move == no_move)
        s = -s;
    const int64_t now = now_ms();
    // Protocol line: depth followed by the mark, score, centiseconds since start_time, and nodes.
    if (protocol_mode != proto_console) {
        print_out(out_protocol, 1, 0, "%d%c %d %lld %lld", depth, mark, s,
                  static_cast<long long>((now - start_time) / 10), static_cast<long long>(nodes));
    } else {
        // Console time runs from search_start. For example, 75300 ms is shown as 1 minute and
        // 15.30 seconds.
        const int64_t elapsed = now - search_start;
        const long long minutes = elapsed / 60000;
        const double seconds = (elapsed - minutes * 60000) * 0.001;
        // Mate scores are shown in moves. For example, s = 32763 gives (32768 - 32763) / 2 = 2, so
        // MATE2.
        if (s > 30000)
            print_out(out_console, 1, 0, "\r%3d(%2d)%c %3lld:%05.2f %9lld  MATE%d ", depth, sel_depth,
                      mark, minutes, seconds, static_cast<long long>(nodes), (32768 - s) / 2);
        else if (s < -30000)
            print_out(out_console, 1, 0, "\r%3d(%2d)%c %3lld:%05.2f %9lld -MATE%d ", depth, sel_depth,
                      mark, minutes, seconds, static_cast<long long>(nodes), (s + 32768) / 2);
        else
            print_out(out_console, 1, 0, "\r%3d(%2d)%c %3lld:%05.2f %9lld  %+6.2f ", depth, sel_depth,
                      mark, minutes, seconds, static_cast<long long>(nodes), s * 0.01);
    }
    if (engine_state == state_ponder && pondering_move != no_move)
        print_out(out_protocol, 1, 1, " %s", engine_move_text(pondering_move));
    // Without a move the line still ends, so the next one starts on its own.
    line_buffer[0] = '\0';
    if (best_move != no_move)
        build_line(depth);
    print_out(out_protocol, 1, 1, "%s\n", line_buffer);
}

// Console only, and only past 1.5 million nodes, with at most one line per 100000 nodes since the
// last one. The trailing carriage return lets the next line overwrite it.
void print_root_progress(EngineMove move, int32_t number, int32_t, int32_t)
{
    if (!post || protocol_mode != proto_console || nodes < 1500000)
        return;
    if (nodes - last_progress_nodes < 100000)
        return;
    last_progress_nodes = nodes;
    print_out(out_console, 0, 0, "(%d/%d) %s\r", number, root_move_count, coord_move_text(move));
}
