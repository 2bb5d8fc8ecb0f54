/*
 * Formats everything the engine tells the interface or the log: its own move, errors, illegal
 * moves, hints, help, the kibitz summary and the search statistics. Every line goes through
 * print_out, whose kind picks the channel: protocol output always reaches standard output, console
 * output only in console mode, and log output goes to the log file alone. kibitz_result walks the
 * principal variation and then transposition-table moves on the real board, and takes every move
 * back before it returns.
 */
#include "engine/control/output.h"

#include "books/services.h"
#include "engine/control/game.h"
#include "engine/control/print.h"
#include "engine/control/state.h"
#include "engine/eval/eval.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"
#include "tablebase/probe.h"

#include <cstring>

// At the console a pending draw offer is answered with "Draw offer accepted" instead of the move,
// and the move is not announced. In the protocol modes the offer goes out first and the move still
// follows.
void printMove(EngineMove move)
{
    if (protocol_mode == proto_console) {
        if (offer_draw) {
            print_out(out_console, 1, 0, "Draw offer accepted\n");
            offer_draw = 0;
            return;
        }
        print_out(out_console, 1, 0, "\n*********************\nComputer's move: %s\n*********************\n",
                  coord_move_text(move));
        return;
    }
    if (offer_draw) {
        print_out(out_protocol, 1, 0, ics ? "tellics draw\n" : "offer draw\n");
        offer_draw = 0;
    }
    print_out(out_protocol, 1, 0, "move %s\n", coord_move_text(move));
}

// A user move is logged as the move text it carried. Any code not listed gives "?".
const char* command_word(const CommandEntry& entry)
{
    switch (entry.code) {
    case cmd_test: return "test";
    case cmd_bench: return "bench";
    case cmd_display: return "d";
    case cmd_hash: return "hash";
    case cmd_shash: return "shash";
    case cmd_help: return "help";
    case cmd_testpos: return "testpos";
    case cmd_save: return "save";
    case cmd_learn: return "learn";
    case cmd_fritz: return "fritz";
    case cmd_ponder: return "ponder";
    case cmd_reset: return "reset";
    case cmd_xboard: return "xboard";
    case cmd_variant: return "variant";
    case cmd_quit: return "quit";
    case cmd_random: return "random";
    case cmd_force: return "force";
    case cmd_go: return "go";
    case cmd_white: return "white";
    case cmd_black: return "black";
    case cmd_level: return "level";
    case cmd_st: return "st";
    case cmd_sd: return "sd";
    case cmd_time: return "time";
    case cmd_otime: return "otime";
    case cmd_usermove: return entry.text;
    case cmd_draw: return "draw";
    case cmd_result: return "result";
    case cmd_edit: return "edit";
    case cmd_new: return "new";
    case cmd_hint: return "hint";
    case cmd_bk: return "bk";
    case cmd_undo: return "undo";
    case cmd_remove: return "remove";
    case cmd_hard: return "hard";
    case cmd_easy: return "easy";
    case cmd_post: return "post";
    case cmd_nopost: return "nopost";
    case cmd_analyze: return "analyze";
    case cmd_name: return "name";
    case cmd_rating: return "rating";
    case cmd_computer: return "computer";
    case cmd_protover: return "protover";
    case cmd_accepted: return "accepted";
    case cmd_rejected: return "rejected";
    case cmd_playother: return "playother";
    case cmd_ping: return "ping";
    case cmd_setboard: return "setboard";
    case cmd_ics: return "ics";
    default: return "?";
    }
}

void respond(const char* word)
{
    print_out(out_log, 1, 0, "Responding to command: %s\n", word);
}

void respond(const CommandEntry& entry)
{
    respond(command_word(entry));
}

// The two forms put the arguments in opposite order: "context - message" at the console, "Error
// (message): context" otherwise.
void print_error(const char* context, const char* message)
{
    if (protocol_mode == proto_console)
        print_out(out_protocol, 1, 0, "%s - %s\n", context, message);
    else
        print_out(out_protocol, 1, 0, "Error (%s): %s\n", message, context);
}

void print_illegal_move(const char* move, const char* reason)
{
    if (protocol_mode == proto_console)
        print_out(out_protocol, 1, 0, "%s - %s\n", move, reason);
    else
        print_out(out_protocol, 1, 0, "Illegal move (%s): %s\n", reason, move);
}

// Only idle and analysis have a move to offer: idle gives the move last played or attempted
// (hint_move), analysis the current best_move. Thinking and pondering always answer "No hint
// available", as does any move value that is not positive.
void print_hint()
{
    EngineMove move = no_move;
    if (engine_state == state_idle)
        move = hint_move;
    else if (engine_state == state_analyze)
        move = best_move;
    if (static_cast<int32_t>(move) > 0)
        print_out(out_protocol, 1, 1, "Hint: %s\n", coord_move_text(move));
    else
        print_out(out_protocol, 1, 1, "No hint available\n");
}

void print_help()
{
    static const char* const lines[] = {
        "analyze - Enter analyze mode (<exit> to quit)\n",
        "bench <level> - Run the built-in benchmark\n",
        "black - Set black to move in the current position\n",
        "bye - Exit the program \n",
        "d - Display the current board\n",
        "easy - Disable pondering\n",
        "force - Entering 2-player mode. Computer stops playing\n",
        "fritz - Switch to xboard mode with Chessbase extensions\n",
        "go - Computer plays for the side to move\n",
        "hard - Enable pondering\n",
        "hash <size> - Sets the size of the transposition hashtable in Mb\n",
        "hint - Show a hint\n",
        "level <moves> <time> <inc> - Set the time controls\n",
        "new - Start a new game\n",
        "nopost - Disable printing the principle variation\n",
        "off - Entering 2-player mode. Computer stops playing\n",
        "on - Computer plays for the side to move\n",
        "post - Show the principle variation\n",
        "quit - Exit the program\n",
        "remove - Take back a complete move\n",
        "reset - Reset hashtables\n",
        "save <filename> - Save the current game in a PGN file\n",
        "sd <depth> - Search <depth> ply per move\n",
        "setboard <fen> - Set the board position\n",
        "shash <size> - Sets the size of the evaluation hashtable in Mb\n",
        "st <time> - Search <time> seconds per move\n",
        "test <time> <filename> - Execute testsuite with <time> seconds per position\n",
        "time <time> - Set the time left on the clock (centiseconds)\n",
        "undo - Takes back a move\n",
        "white - Set white to move in the current position\n",
        "xboard - Switch to xboard mode\n",
        "Enter moves in coordinate notation, e.g., e2e4, e7e8Q\n",
    };
    // Only the first line opens a new timestamped record. Passing log 0 keeps the help out of the
    // log file, and out_console prints it only in console mode.
    bool first = true;
    for (const char* line : lines) {
        print_out(out_console, 0, first ? 0 : 1, "%s", line);
        first = false;
    }
}

namespace {

// Where the kibitz walk stops; the game stack keeps room for it.
constexpr int32_t kibitz_max_ply = 40;

// Inside the principal variation the move stored at this ply is used. Past it, the move comes from
// the table entry for the current position and is marked as such. The table walk ends once ply
// exceeds twice the search depth, so depth 8 allows table moves up to ply 16.
EngineMove next_kibitz_move(bool& from_table)
{
    if (ply < pv_length[0])
        return pv[0][ply].move;
    from_table = true;
    if (ply > 2 * best_move_depth)
        return no_move;
    const TtEntry* e = lookup_hash(hash_key);
    return e ? e->move : no_move;
}

} // namespace

void kibitz_result()
{
    // Book moves have no search behind them, so nothing is kibitzed for them.
    if (in_book)
        return;
    print_out(out_protocol, 1, 0, kibitz ? "tellall " : "tellothers ");
    // Nodes per millisecond equals thousands of nodes per second: 3,000,000 nodes in 1500 ms gives
    // 2000 knps. The clamp to 1 ms keeps the division defined when no time has passed.
    int64_t elapsed = now_ms() - search_start;
    if (elapsed <= 0)
        elapsed = 1;
    const long knps = static_cast<long>(static_cast<uint64_t>(nodes) / static_cast<uint64_t>(elapsed));
    // A score beyond ±30000 is shown as MATE with (32768 − |score|) / 2, so 32758 prints MATE5.
    // Other scores print in pawns, so 37 prints +0.37.
    if (last_score > 30000)
        print_out(out_protocol, 1, 1, "%d(%d). MATE%d (%ld knps)", best_move_depth, sel_depth,
                  (32768 - last_score) / 2, knps);
    else if (last_score < -30000)
        print_out(out_protocol, 1, 1, "%d(%d). -MATE%d (%ld knps)", best_move_depth, sel_depth,
                  (last_score + 32768) / 2, knps);
    else
        print_out(out_protocol, 1, 1, "%d(%d). %+.2f (%ld knps)", best_move_depth, sel_depth,
                  last_score / 100.0, knps);
    if (tb_probes > 0)
        print_out(out_protocol, 1, 1, " TB=%d/%d", tb_hits, tb_probes);
    // The counter is only mentioned past 60 and shown halved, so 75 prints Fifty=37.
    if (fifty > 60)
        print_out(out_protocol, 1, 1, " Fifty=%d", fifty / 2);

    // The walk numbers moves from hply / 2, bumping the number before each White move. With hply
    // 10 and White to move, the first move prints as " 6. …". With Black to move, the line opens
    // with the "n..." form instead.
    int32_t number = hply / 2;
    if (side < 0)
        print_out(out_protocol, 1, 1, " %d...", hply / 2 + 1);
    bool from_table = false;
    EngineMove move = best_move;
    const int32_t root_ply = ply;
    // The walk ends on a non-positive move, at kibitz_max_ply, when the game stack is one slot
    // from full, or when the board refuses a move.
    while (static_cast<int32_t>(move) > 0 && ply < kibitz_max_ply && hply < game_stack_size - 1) {
        if (!makemove(move))
            break;
        if (side < 0) {
            number++;
            print_out(out_protocol, 1, 1, " %d.", number);
        }
        const char* text = engine_move_text(move);
        print_out(out_protocol, 1, 1, from_table ? " (%s)" : " %s", text);
        // The move is made: the position to test is the current one, which
        // the game repetition test reads (the in-search scan expects the key
        // of a move not yet made).
        int32_t count = 0;
        // A position repeated twice or more prints <REP>, a single repetition <rep>. Either ends
        // the line, as does a fifty-move counter of 100.
        if (repetition_in_game(count)) {
            print_out(out_protocol, 1, 1, count >= 2 ? " <REP>" : " <rep>");
            break;
        }
        if (fifty >= 100) {
            print_out(out_protocol, 1, 1, " <50>");
            break;
        }
        // If the walk leaves the principal variation exactly at its end and the table still offers
        // a move, " [H]" marks that and the line stops. Table moves in parentheses therefore
        // appear only when the walk was already past the variation.
        const bool was_pv = ply <= pv_length[0];
        move = next_kibitz_move(from_table);
        if (was_pv && ply == pv_length[0] && static_cast<int32_t>(move) > 0) {
            print_out(out_protocol, 1, 1, " [H]");
            break;
        }
    }
    // Undoes every move the walk made, so the board and ply are back at the root before the caller
    // goes on.
    while (ply > root_ply)
        takeback();
    print_out(out_protocol, 1, 1, "\n");
}

void print_statistics()
{
    // With post off the statistics reach only the log. With post on they go to the console as
    // well; every line is logged in both cases.
    const int kind = post ? out_console : out_log;
    print_out(kind, 1, 0, "\nNodes:        %9lu\nQnodes:       %9lu\n", static_cast<unsigned long>(nodes),
              static_cast<unsigned long>(qnodes));
    // The evaluation keeps no count of its own cutoffs; both lines show the
    // number of evaluations.
    print_out(kind, 1, 1, "Eval:         %9lu\nEval cutoffs: %9lu\n", static_cast<unsigned long>(eval_count),
              static_cast<unsigned long>(eval_count));
    // Gives the percentage of tries in which the first move ordered was the one counted: 900 of
    // 1000 prints 90.0. Nothing is printed before any try.
    if (order_tries > 0)
        print_out(kind, 1, 1, "Moveordering  : %9.1lf\n", 100.0 * order_first / order_tries);
    // The moves-to-go count only means something under a control with a move quota.
    if (time_controls[current_control].moves != 0)
        print_out(kind, 1, 1, "Moves left: %ld\n", static_cast<long>(moves_to_go));
    // Milliseconds are shown as minutes:seconds, so 125000 prints 2:05. The remaining clock uses
    // the same form.
    const int64_t used = now_ms() - start_time;
    print_out(kind, 1, 1, "Time:  %3d:%02d\nClock: %3d:%02d seconds\n\n", static_cast<int>(used / 60000),
              static_cast<int>((used / 1000) % 60), static_cast<int>(time_left / 60000),
              static_cast<int>((time_left / 1000) % 60));
    // Each pair shows the main table first and the pawn table second.
    print_out(kind, 1, 1, "Hashtable probes:  %9ld/%9ld\nHashtable hits:    %9ld/%9ld\n\n",
              static_cast<long>(tt_probes), static_cast<long>(pawn_probes), static_cast<long>(tt_hits),
              static_cast<long>(pawn_hits));
    print_out(kind, 1, 1, "Check extensions:       %9ld\n", static_cast<long>(check_exts));
    print_out(kind, 1, 1, "Onereply extensions:    %9ld\n", static_cast<long>(onereply_exts));
    print_out(kind, 1, 1, "Mate extensions:        %9ld\n", static_cast<long>(mate_exts));
    print_out(kind, 1, 1, "Recap extensions:       %9ld\n", static_cast<long>(recap_exts));
    print_out(kind, 1, 1, "Same Threat extensions: %9ld\n", static_cast<long>(threat_exts));
    // No reduced search tried: no fault either.
    const double fault_rate = lmr_tried > 0 ? 100.0 * (lmr_tried - lmr_done) / lmr_tried : 0.0;
    // Fault rate is the share of reduced searches tried that were not counted as done: 200 tried
    // and 150 done give 25.00%.
    print_out(kind, 1, 1, "LMR done: (%9ld/%9ld)  Fault Rate: %4.2f%%\n", static_cast<long>(lmr_done),
              static_cast<long>(lmr_tried), fault_rate);
    print_out(kind, 1, 1, "TB probes: %9ld\nTB hits:   %9ld\n\n", static_cast<long>(tb_probes),
              static_cast<long>(tb_hits));
    print_out(kind, 1, 1, "ETC: %d/%d\n", static_cast<int>(etc_hits), static_cast<int>(etc_tries));
    print_out(kind, 1, 1, "REP: Hash: %d/%d  ETC: %d\n\n", static_cast<int>(rep_tt_cut), static_cast<int>(rep_tt_found),
              static_cast<int>(rep_etc_cut));
}
