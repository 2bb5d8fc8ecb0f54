// Engine state and protocol mode: the two switches the dispatcher routes by.
#pragma once

#include <cstdint>

enum EngineState : int32_t {
    state_idle = 0,
    state_edit = 1,
    state_analyze = 2,
    state_analyze_interrupted = 3,
    state_ponder = 4,
    state_think = 5
};

// "xboard" ors 16 into the console mode, and "protover" moves xboard on to
// protocol 2; no mode is ever left again.
enum ProtocolMode : int32_t {
    proto_console = 0,
    proto_xboard = 16,
    proto_xboard2 = 18,
    proto_fritz = 273
};

enum GameResult : int32_t {
    result_white_wins = 1,
    result_draw = 2,
    result_black_wins = 3,
    result_unknown = 4
};

extern int32_t engine_state;
extern int32_t protocol_mode;
