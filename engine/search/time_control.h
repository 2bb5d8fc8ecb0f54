// Time allotment per move, the time check during a search, the clock state
// that "level", "time", "st", "sd" and "go" keep, and the score trend.
#pragma once

#include <cstdint>

struct TimeControl {
    int16_t seconds;
    uint8_t moves;       // 0: no move count, the period runs to the end of the game
    uint8_t increment;   // seconds
};

// A period as the "level" command carries it: seconds in bits 0-15, moves in
// bits 16-23, increment in bits 24-31.
TimeControl unpack_time_control(uint32_t packed);

extern TimeControl time_controls[3];
extern int32_t current_control;
extern int32_t moves_to_go;
extern int32_t sudden_death;
// Milliseconds; 64 bits so that long controls and "no limit" deadlines never wrap.
extern int64_t time_left;
extern int64_t opponent_time;
extern int32_t control_start_ply;
extern int32_t fixed_depth;
extern int32_t depth_limit;

extern int64_t start_time, search_start;
extern int64_t easy_stop_time, min_stop_time, max_stop_time;
extern int32_t time_extended;

extern int32_t resign_count, drawish_count, offer_draw, draw_offered;

// The engine clock widened, so that deadlines computed from it never wrap.
int64_t now_ms();

void allot_time();
void check_time();
void add_time();
void time_update(int32_t centiseconds);
void time_set_control(uint32_t tc0, uint32_t tc1, uint32_t tc2);
void time_go();
void track_score_trend();
// Leaves the search for think's set-jump point, when there is one to go to.
void abort_search();
