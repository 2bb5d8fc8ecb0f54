#include "engine/control/game.h"

#include "books/services.h"
#include "engine/control/handlers_search.h"
#include "engine/control/output.h"
#include "engine/control/print.h"
#include "engine/control/state.h"
#include "engine/eval/eval.h"
#include "engine/search/search.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"
#include "tablebase/probe.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

int32_t refuse_invalid_position(const char* context)
{
    if (position_valid)
        return 0;
    computer_side = 0;
    ponder_allowed = 0;
    print_error(context, "Illegal position");
    return 1;
}

void play_received_move(const CommandEntry& entry)
{
    if (entry.arg[0] == -1) {
        print_error(entry.text, "Move parse error");
        return;
    }
    const EngineMove move = static_cast<EngineMove>(entry.move);
    if (!position_valid) {
        print_error(coord_move_text(move), "Illegal position");
        return;
    }
    const int32_t index = find_root_move(move);
    if (index < 0) {
        print_error(coord_move_text(move), "Move not found");
        return;
    }
    // The root moves are generated again in the same order: index holds.
    settle_side_to_move();
    if (hply >= max_game_plies) {
        print_error(coord_move_text(move), "Game too long");
        return;
    }
    ply = 0;
    if (!makemove(move_stack[index].move)) {
        print_error(coord_move_text(move), "Move is illegal");
        return;
    }
    refresh_root();
    check_game_end();
}

int32_t play_user_move(EngineMove move, const char* text)
{
    if (!position_valid) {
        print_illegal_move(text, "Illegal position");
        return 0;
    }
    const int32_t index = find_root_move(move);
    if (index < 0) {
        print_illegal_move(coord_move_text(move), "Move not found");
        return 0;
    }
    settle_side_to_move();
    if (hply >= max_game_plies) {
        print_illegal_move(coord_move_text(move), "Game too long");
        return 0;
    }
    if (!makemove(move_stack[index].move)) {
        print_illegal_move(coord_move_text(move), "Move is illegal");
        return 0;
    }
    refresh_root();
    check_game_end();
    return 1;
}

void handle_result(int32_t result)
{
    if (result >= result_white_wins && result <= result_black_wins && !game_over) {
        settle_side_to_move();
        record_finished_game(result);
        game_over = 1;
    }
    computer_side = 0;
}

void set_board(const char* fen)
{
    reset_game_state();
    setboard(fen);
    position_valid = position_playable() ? 1 : 0;
    build_repetition_table();
    computer_side = 0;
}

namespace {

// A side command changes the side to move outside a move. Interfaces of the
// first protocol send "white" and "black" in mid-game and flip back before
// play goes on ("white", "time", "otim", "black", "go"), so the change is
// held: the record, the en-passant right and the repetition history stay as
// they were, and a flip back restores the position exactly. Only when play
// goes on with the side still changed does the record start afresh from the
// position on the board, as after edit mode: a takeback, a saved game or the
// pass over a finished game would otherwise replay the old moves with the
// wrong side to move.
struct HeldSideChange {
    bool held = false;
    int32_t side = 0;        // the side the record leaves to move
    int32_t ep_square = -1;  // its en-passant square
    int32_t hply = 0;
    uint64_t key = 0;        // the position's key while the change is held
    uint32_t setup = 0;      // board_setups of the board it was made on
};
HeldSideChange side_change;

// Whether the board is still the one the change was made on: a set-up,
// "new", edit mode, a test suite or the benchmark may have replaced it since,
// and then the change is gone with its board.
bool side_change_holds()
{
    return side_change.held && board_setups == side_change.setup && hply == side_change.hply &&
           hash_key == side_change.key;
}

void change_side_to_move(int32_t new_side)
{
    bool changed_now = false;
    if (new_side != side) {
        if (side_change_holds() && new_side == side_change.side) {
            ep_square = side_change.ep_square;
            side_change.held = false;
        } else {
            side_change = HeldSideChange{true, side, ep_square, hply, 0, board_setups};
            changed_now = true;
            // The old side's en-passant right is no right of the new side.
            ep_square = -1;
        }
    }
    side = new_side;
    xside = -new_side;
    compute_keys();
    // Only the command that makes the change names the position it holds
    // for; one that leaves the side as it is changes nothing.
    if (changed_now)
        side_change.key = hash_key;
    in_check = king_attacked(side);
    position_valid = position_playable() ? 1 : 0;
    refresh_root();
    ponder_allowed = 0;
}

} // namespace

bool side_change_held()
{
    return side_change_holds() && side != side_change.side;
}

void settle_side_to_move()
{
    if (side_change_held()) {
        hply = 0;
        refresh_root();
    }
    side_change.held = false;
}

void set_white()
{
    change_side_to_move(1);
    computer_side = -1;
}

void set_black()
{
    change_side_to_move(-1);
    computer_side = 1;
}

int32_t set_variant(int32_t variant)
{
    static const char* const names[] = {
        "variant wildcastle", "variant nocastle", "variant fischerandom", "variant bughouse",
        "variant crazyhouse", "variant losers",   "variant suicide",      "variant giveaway",
        "variant twokings",   "variant kriegspiel", "variant atomic",     "variant 3check",
    };
    if (variant == 0)
        return 1;
    if (variant >= 1 && variant <= 12)
        print_error(names[variant - 1], "Variant not supported");
    else
        print_error("variant <?>", "Variant unknown");
    return 0;
}

// A takeback reopens a finished game; game_recorded keeps it from being
// passed to the book and the learning table again when it ends once more.
void undo_move()
{
    settle_side_to_move();
    if (hply > 0) {
        ply = 1;
        takeback();
        computer_side = 0;
        game_over = 0;
        refresh_root();
    } else {
        print_out(out_log, 1, 1, "Undoing a move not possible, no move played yet\n");
    }
}

void remove_moves()
{
    settle_side_to_move();
    if (hply >= 2) {
        ply = 2;
        takeback();
        takeback();
        game_over = 0;
        refresh_root();
    } else {
        print_out(out_log, 1, 1, "Removing not possible, no move played yet\n");
    }
}

namespace {

void set_periods(int32_t seconds, int32_t moves)
{
    for (TimeControl& period : time_controls) {
        period.seconds = static_cast<int16_t>(seconds);
        period.moves = static_cast<uint8_t>(moves);
        period.increment = 0;
    }
}

} // namespace

void apply_clock_command(const CommandEntry& entry)
{
    switch (entry.code) {
    case cmd_level:
        time_set_control(static_cast<uint32_t>(entry.arg[0]), static_cast<uint32_t>(entry.arg[1]),
                         static_cast<uint32_t>(entry.arg[2]));
        break;
    case cmd_st: {
        const int32_t seconds = std::clamp<int32_t>(entry.arg[0], 0, 32767);
        set_periods(seconds, 1);
        moves_to_go = 1;
        time_left = static_cast<int64_t>(seconds) * 1000;
        current_control = 0;
        control_start_ply = hply;
        depth_limit = 64;
        fixed_depth = 0;
        break;
    }
    case cmd_sd:
        set_periods(32767, 1);
        // A depth of 0 would never produce a move.
        depth_limit = std::clamp<int32_t>(entry.arg[0], 1, 64);
        control_start_ply = hply;
        time_left = 32767000;
        moves_to_go = 1;
        current_control = 0;
        fixed_depth = 1;
        break;
    case cmd_time:
        time_update(entry.arg[0]);
        break;
    default:
        break;
    }
}

// Run-time sizes the engine cannot have are refused with the table kept:
// only a start-up setting may end the program for its table size. The
// tables must not change size under a running search (its probes hold
// addresses into them), so analysis is interrupted for a resize.
void resize_table(const CommandEntry& entry)
{
    const bool pawns = entry.code == cmd_shash;
    const char* word = pawns ? "shash" : "hash";
    const int64_t kb = entry.arg[0];
    if (kb < (pawns ? pawn_min_kb : tt_min_kb) || (pawns ? pawn_entries_for(kb) : tt_entries_for(kb)) == 0) {
        print_error(word, "Hashtable size out of range");
        return;
    }
    if (!(pawns ? set_pawn_hash_size(kb) : set_hash_size(kb)))
        print_error(word, "Memory allocation failed");
}

void reset_tables()
{
    reset_hash();
    clear_eval_cache();
}

namespace {

// The quiescence search leaves its captures where the root moves stand, and
// an aborted one its line on the board: the game goes on from the position
// with its own moves.
void end_quiesce_score()
{
    while (ply > 0)
        takeback();
    gen_moves();
    stop_search = 1;
    engine_state = state_idle;
    answer_pending_pings();
}

} // namespace

// Run as the searches are: the queue is looked at now and then, and a
// command that stops a search stops this one, which then has no score. The
// command stays queued for the main loop when it is one to apply there.
bool quiesce_score(int32_t& score)
{
    root_hply = hply;
    ply = 0;
    null_count = 0;
    clear_search_statistics();
    best_move = no_move;
    best_move_depth = 0;
    easy_move = expected_reply = no_move;
    clear_move_ordering();
    std::memset(root_info, 0, sizeof root_info);
    std::memset(pv, 0, sizeof pv);
    std::memset(pv_length, 0, sizeof pv_length);
    gen_moves();
    const int64_t now = now_ms();
    start_time = now;
    easy_stop_time = min_stop_time = max_stop_time = now + no_time_limit;
    engine_state = state_think;
    stop_search = 0;
    if (setjmp(abort_jmp_buf) != 0) {
        search_active = 0;
        end_quiesce_score();
        return false;
    }
    search_active = 1;
    score = quiesce(-40000, 40000);
    search_active = 0;
    end_quiesce_score();
    return true;
}
