/*
 * Keeps the clock across up to three time-control periods and turns it into three absolute
 * deadlines per move (easy, minimal and maximal, all counted from start_time). During a search,
 * check_time can move the maximal deadline once through add_time, and otherwise leaves by longjmp
 * through abort_search. time_set_control fills the periods that time_update, time_go and
 * allot_time read; time_update refreshes time_left from the interface's centiseconds, and time_go
 * works out the period and moves to go from the game length. track_score_trend turns last_score
 * into the resign and draw counters.
 */
#include "engine/search/time_control.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>

#include "books/services.h"
#include "engine/board/board.h"
#include "engine/control/print.h"
#include "engine/search/control_for_search.h"
#include "engine/search/search.h"

// Period indices are capped at 2, so the last period repeats for the rest of the game.
TimeControl time_controls[3];
int32_t current_control = 0;
// Moves left in the current period. Zero or less makes allot_time or time_update step to the next
// period.
int32_t moves_to_go = 0;
int32_t sudden_death = 0;
int64_t time_left = 0;
// Read by allot_time once and then zeroed, so it counts only when freshly set.
int64_t opponent_time = 0;
int32_t control_start_ply = 0;
int32_t fixed_depth = 0;
// Copied into max_depth by each allot_time call.
int32_t depth_limit = 64;

int64_t start_time = 0, search_start = 0;
int64_t easy_stop_time = 0, min_stop_time = 0, max_stop_time = 0;
// Set by add_time. Once it is set, check_time aborts instead of extending again.
int32_t time_extended = 0;

int32_t resign_count = 0, drawish_count = 0, offer_draw = 0, draw_offered = 0;

int64_t now_ms()
{
    return get_time();
}

// For example, 0x0A28012C unpacks to 300 seconds, 40 moves and an increment of 10.
TimeControl unpack_time_control(uint32_t packed)
{
    TimeControl tc;
    tc.seconds = static_cast<int16_t>(packed & 0xFFFF);
    tc.moves = static_cast<uint8_t>((packed >> 16) & 0xFF);
    tc.increment = static_cast<uint8_t>(packed >> 24);
    return tc;
}

// Rounds toward negative infinity, so negative times round down rather than toward zero.
static int64_t floor_ms(double v)
{
    return static_cast<int64_t>(std::floor(v));
}

// The shortest time a move is given when the clock can afford it. A clock
// that holds less than about twice the increment leaves the steps of the
// allotment with a negative time, which would play at once; but a clock
// that has used up its reserve (or nearly) must not be given the floor
// either: no deadline ever lies beyond what the clock holds after the
// reserve, and an empty clock moves at the first time check.
constexpr int64_t min_move_ms = 100;

// Clamps the deadline's offset from start_time into [min(least, clock), clock]. For example, with
// least 100 and a 50 ms clock, the deadline becomes start_time + 50.
static void keep_within_clock(int64_t& deadline, int64_t least, int64_t clock_ms)
{
    deadline = start_time + std::clamp(deadline - start_time, std::min(least, clock_ms), clock_ms);
}

void allot_time()
{
    const TimeControl* tc = time_controls;
    int32_t cur = current_control;
    // The current increment is left out of what is shared over the moves.
    int64_t remaining = time_left - tc[cur].increment * 1000;
    // est is the estimated number of moves left. It falls by one every 4 plies and is floored at
    // blitzmin, plus 5 when the period has a move count.
    int32_t est = std::max(blitzbase - hply / 4, blitzmin + (sudden_death ? 0 : 5));
    max_depth = depth_limit;

    if (fixed_depth) {
        easy_stop_time = min_stop_time = max_stop_time = start_time + no_time_limit;
        return;
    }

    // The period is used up. Step to the next one and credit its seconds; here remaining is the
    // whole of time_left, with no increment taken off.
    if (!sudden_death && moves_to_go <= 0) {
        cur = current_control = std::min(cur + 1, 2);
        control_start_ply = hply;
        moves_to_go = tc[cur].moves;
        time_left += tc[cur].seconds * 1000;
        remaining = time_left;
        if (moves_to_go <= 0)
            sudden_death = 1;
    }

    int64_t nominal;
    int64_t next = 0;
    // With no move count to aim at, this is the increment plus an equal share over est moves. For
    // example, a 2 s increment, 60000 ms remaining and est 30 give 4000 ms.
    if (sudden_death || moves_to_go > est) {
        nominal = tc[cur].increment * 1000 + remaining / est;
    } else {
        // This is the share over the moves left, but never more than the per-move time the next
        // period would allow. carried is what the clock would hold entering that period. For
        // example, remaining 60000 and moves_to_go 10 give 6000. A next period of 600 s for 40
        // moves with equal increments gives carried 660000, which over k = 35 is 18857, so the
        // nominal time stays 6000.
        nominal = remaining / moves_to_go;
        int32_t nx = std::min(cur + 1, 2);
        int64_t carried = (int64_t(tc[cur].increment - tc[nx].increment) * moves_to_go +
                           tc[nx].seconds) * 1000 + remaining;
        if (tc[nx].moves > 0) {
            int32_t k = std::min(est, tc[nx].moves + moves_to_go);
            next = tc[nx].increment * 1000 + carried / k;
            nominal = std::min(nominal, next);
        } else if (tc[nx].seconds == 0 && tc[nx].increment == 0) {
            print_out(out_log, 1, 0, "Error in Time Management: Next time control does not exist\n");
            next = nominal;
        } else {
            next = tc[nx].increment * 1000 + carried / est;
            nominal = std::min(nominal, next);
        }
    }

    // Just out of the book the position is new to the engine: think longer.
    static const double book_exit_factor[4] = {2.6, 1.8, 1.4, 1.2};
    // out_of_book 0 to 3 scales the time by 2.6 down to 1.2; other values leave it unchanged.
    if (out_of_book >= 0 && out_of_book < 4)
        nominal = floor_ms(nominal * book_exit_factor[out_of_book]);
    // With pondering on, 200 ms comes off. After a ponder miss, the time is raised by a quarter.
    if (ponder) {
        nominal -= 200;
        if (!last_ponder_hit)
            nominal = floor_ms(nominal * 1.25);
    }
    // The nominal time is capped at a fifth of remaining, then clamped into [min(100, clock),
    // clock]. A 60 ms clock, for example, gives exactly 60.
    nominal = floor_ms(std::min(static_cast<double>(nominal), 0.2 * remaining));
    const int64_t clock_ms = std::max<int64_t>(time_left, 0);
    nominal = std::clamp(nominal, std::min(min_move_ms, clock_ms), clock_ms);

    int64_t correction = 0;
    // Gives part of the lead over the opponent's clock, useotime percent of it. Nothing is given
    // in the last two moves of a period. If correction/8 would exceed half the nominal time,
    // correction becomes 4 × nominal. For example, nominal 1000 and correction 8000 give 1000 >
    // 500, so correction becomes 4000.
    if (opponent_time > 0 && (sudden_death || moves_to_go > 2)) {
        if (side < 0)
            est--;
        est = std::max(est, 1);
        // When the opponent's per-move share plus increment is under 2 s, the resign counter
        // restarts.
        if (opponent_time / est + tc[cur].increment * 1000 < 2000)
            resign_count = 0;
        int64_t ahead = remaining - opponent_time - (side < 0 ? nominal : 0);
        ahead = std::max<int64_t>(ahead, 0);
        correction = useotime * ahead / 100;
        if (correction / 8 > 0.5 * nominal)
            correction = floor_ms(4.0 * nominal);
        opponent_time = 0;
    }

    // Sudden death uses 0.1, 0.5 and 2.5 × nominal plus 1/32, 1/8 and 1/2 of the correction, and
    // easy is at least 5 s. For example, nominal 4000 with no correction gives 5000, 2000 and
    // 10000 ms.
    if (sudden_death) {
        easy_stop_time = start_time + std::max<int64_t>(floor_ms(correction / 32 + 0.1 * nominal), 5000);
        min_stop_time = start_time + floor_ms(correction / 8 + 0.5 * nominal);
        max_stop_time = start_time + floor_ms(correction / 2 + 2.5 * nominal);
    } else {
        // Within a period, easy is at most a tenth of remaining and minimal at most a quarter.
        // Maximal is at most half, or remaining - 200 on the period's last move.
        easy_stop_time = start_time + std::max<int64_t>(
            floor_ms(std::min(static_cast<double>(remaining / 10), correction / 32 + 0.1 * nominal)),
            5000);
        min_stop_time = start_time +
            floor_ms(std::min(static_cast<double>(remaining / 4), correction / 8 + 0.5 * nominal));
        max_stop_time = start_time + std::min(floor_ms(correction / 2 + 2.5 * nominal),
                                              moves_to_go > 1 ? remaining / 2 : remaining - 200);
        if (max_stop_time < min_stop_time)
            max_stop_time = min_stop_time + 1;
    }
    // The clock limit overrides the 5 s easy floor. Only the maximal deadline keeps a 100 ms
    // floor, and only when the clock has that much.
    keep_within_clock(easy_stop_time, 0, clock_ms);
    keep_within_clock(min_stop_time, 0, clock_ms);
    keep_within_clock(max_stop_time, min_move_ms, clock_ms);

    print_out(out_console, 1, 0, "Moves Remaining:         %6d\n", moves_to_go);
    print_out(out_console, 1, 1, "Time Remaining:          %6lld\n", static_cast<long long>(time_left));
    print_out(out_console, 1, 1, "Nominal move time:       %6lld\n", static_cast<long long>(nominal));
    if (next != 0)
        print_out(out_console, 1, 1, "Next nominal move time:  %6lld\n", static_cast<long long>(next));
    print_out(out_console, 1, 1, "Opponent time correction %6lld\n", static_cast<long long>(correction));
    print_out(out_console, 1, 1, "Easy move time           %6lld\n",
              static_cast<long long>(easy_stop_time - start_time));
    print_out(out_console, 1, 1, "Minimal move time        %6lld\n",
              static_cast<long long>(min_stop_time - start_time));
    print_out(out_console, 1, 1, "Maximal move time        %6lld\n",
              static_cast<long long>(max_stop_time - start_time));
}

void abort_search()
{
    // stop_search is set even when there is no jump, so the caller can still see the request.
    stop_search = 1;
    if (search_active)
        std::longjmp(abort_jmp_buf, 1);
}

void check_time()
{
    if (now_ms() < max_stop_time)
        return;
    // Past the maximal deadline, the search stops unless the root is still resolving or failing
    // low and has not been extended yet. In that case it gets one extension, and stops if that is
    // already past too.
    if ((!root_resolving && !root_fail_low) || time_extended)
        abort_search();
    else {
        add_time();
        if (now_ms() >= max_stop_time)
            abort_search();
    }
}

void add_time()
{
    time_extended = 1;
    int64_t old = max_stop_time;
    const TimeControl& tc = time_controls[current_control];
    if (sudden_death || tc.moves == 0) {
        // Without a move count, this adds a fifth of time_left, but never past half of time_left
        // from start_time. For example, old = start + 10000 and time_left 100000 give start +
        // 30000.
        max_stop_time = std::min(old + floor_ms(0.2 * time_left), start_time + time_left / 2);
    } else {
        // time_left minus half the period's share for the moves left, capped at half of time_left.
        // For example, 600 s / 40 moves with moves_to_go 10 and time_left 200000 gives 125000,
        // capped to 100000.
        int64_t x = time_left - (int64_t(tc.seconds) * moves_to_go * 1000 / tc.moves) / 2;
        x = std::min(x, time_left / 2);
        max_stop_time = start_time + x;
        // While still on the first root move, the extension adds at most 1.5 × the period's
        // average move time. With 600 s for 40 moves, that is 22500 ms.
        if (first_root_move)
            max_stop_time = std::min(max_stop_time, old + int64_t(tc.seconds) * 1500 / tc.moves);
    }
    print_out(out_log, 1, 0, "Adding more time to finish the ply. New max_stop_time=%lld\n",
              static_cast<long long>(max_stop_time));
    // These checks only log; the deadline is left as computed.
    if (max_stop_time < start_time)
        print_out(out_log, 1, 1, "Wrong max_stop_time. Earlier than start_time\n");
    if (max_stop_time <= now_ms())
        print_out(out_log, 1, 1, "Wrong max_stop_time. Earlier than current time\n");
    if (max_stop_time > start_time + time_left)
        print_out(out_log, 1, 1, "Wrong max_stop_time. Later than end of time-control\n");
}

void time_update(int32_t centiseconds)
{
    if (moves_to_go < 1) {
        // moves_to_go is zero or negative here, so this start ply lies at or after hply.
        control_start_ply = hply - 2 * moves_to_go;
        current_control = std::min(current_control + 1, 2);
        moves_to_go = time_controls[current_control].moves;
    }
    // Centiseconds become milliseconds, less a 3000 ms reserve. Below 300 cs the result is
    // negative, which allot_time treats as an empty clock.
    time_left = int64_t(10) * centiseconds - 3000;
    if (moves_to_go != 0)
        time_left -= floor_ms(0.05 * static_cast<double>(time_left / moves_to_go));
}

void time_set_control(uint32_t tc0, uint32_t tc1, uint32_t tc2)
{
    time_controls[0] = unpack_time_control(tc0);
    time_controls[1] = unpack_time_control(tc1);
    time_controls[2] = unpack_time_control(tc2);
    control_start_ply = hply;
    fixed_depth = 0;
    current_control = 0;
    depth_limit = 64;
    moves_to_go = time_controls[0].moves;
    // A first period without a move count is sudden death from the start.
    sudden_death = moves_to_go == 0 ? 1 : 0;
    time_left = int64_t(time_controls[0].seconds) * 1000;
}

void time_go()
{
    computer_side = side;
    if (!sudden_death) {
        int32_t cur = 0;
        // Moves played (hply / 2) are taken from the periods in turn. For example, with periods of
        // 40 and 20 moves at hply 90, m = 40 - 45 = -5, then cur 1 and m = 15.
        int32_t m = time_controls[0].moves - hply / 2;
        while (m <= 0) {
            cur = std::min(cur + 1, 2);
            // A period without a move count switches to sudden death, with an estimate of 40 -
            // hply/4 moves but at least 10. At hply 100 that is 15.
            if (time_controls[cur].moves == 0) {
                current_control = cur;
                sudden_death = 1;
                moves_to_go = std::max(40 - hply / 4, 10);
                return;
            }
            m += time_controls[cur].moves;
        }
        current_control = cur;
        moves_to_go = m;
    } else {
        moves_to_go = std::max(40 - hply / 4, 10);
    }
}

void track_score_trend()
{
    int32_t s = last_score;
    // Counting only runs when the resign threshold is negative. A score at or above it restarts
    // the count.
    if (resign < 0)
        resign_count = s < resign ? resign_count + 1 : 0;
    // After four scores in a row below the threshold, ponder_allowed is cleared if the material or
    // mate test holds. Otherwise the count is held at 3, so the test repeats on the next score.
    if (resign_count >= 4) {
        // Resign only when the opponent can still mate or a mate is seen.
        if ((computer_side > 0 && black_piece_material < 1255) ||
            (computer_side < 0 && white_piece_material < 1255) || s <= -30000)
            ponder_allowed = 0;
        else
            resign_count = 3;
    }
    // Counts consecutive scores in [-1, 1] made out of book.
    drawish_count = (in_book == 0 && s >= -1 && s <= 1) ? drawish_count + 1 : 0;
    // A draw offer follows an offer from the opponent when slightly behind with white material
    // under 1500, or after three drawish scores. It also comes on its own at the 5th, 15th, 25th
    // and later drawish scores in a row. The opponent's offer flag is cleared on every call.
    offer_draw = ((((s < 0 && white_piece_material < 1500) || drawish_count >= 3) && draw_offered) ||
                  drawish_count % 10 == 5)
                     ? 1
                     : 0;
    draw_offered = 0;
}
