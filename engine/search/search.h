// The search: think driver, root search, main search, quiescence search and
// the state they share.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "engine/board/board.h"

constexpr int32_t max_root_moves = 256;    // a legal position has at most 218 moves
constexpr int64_t no_time_limit = int64_t(1) << 30;   // ms added to "now" for "no deadline"

// ---- think driver ----

extern EngineMove best_move;
extern int32_t best_move_depth;
extern EngineMove expected_reply;
extern int32_t iteration_depth;
extern int32_t max_depth;
extern int32_t sel_depth;
extern int32_t root_score, prev_score, prev_prev_score;
extern EngineMove easy_move;
extern int32_t only_move;
extern int32_t root_learned;
extern int32_t big_fail_high;
extern int64_t saved_max_stop_time;
extern int32_t verifying_easymove;
extern int32_t extension_ply_limit;
extern int64_t iteration_end_time;
extern int32_t last_ponder_hit;
extern volatile int32_t stop_search;
extern std::jmp_buf abort_jmp_buf;
// Set by think while its set-jump point is live; the time check and the input
// poll jump only then, never into a think that has returned.
extern int32_t search_active;
extern int32_t own_move;
extern EngineMove pondering_move;

// Search statistics, cleared by every think. 64 bits: an analysis runs past
// 2^31 nodes within minutes.
extern int64_t nodes, qnodes;
extern int64_t order_tries, order_first;
extern int64_t check_exts, onereply_exts, mate_exts, recap_exts, passed_exts, threat_exts;
extern int64_t lmr_tried, lmr_done;
extern int64_t scout_tries, scout_fails;
extern int64_t etc_tries, etc_hits;
extern int64_t rep_etc_cut, rep_tt_cut, rep_tt_found;
extern int64_t learn_probes, learn_hits;

void think();
bool verify_easymove(int32_t depth);
void clear_search_statistics();

// ---- root search ----

struct RootInfo {
    int32_t bound;
    int32_t nodes;     // nodes of the move's last scout search (saturated)
    int32_t pv_depth;
    int32_t mated;
};
extern RootInfo root_info[max_root_moves];
extern int32_t first_root_move, root_resolving, root_fail_low;
extern int32_t root_move_index, root_move_count;

int32_t search_root(int32_t alpha, int32_t beta, int32_t depth);

// ---- main search ----

extern int32_t node_type[max_ply];
extern EngineMove hash_move;
extern int32_t first_child_pending;
extern EngineMove killers[max_ply][2];
extern EngineMove mate_killer[max_ply];
extern int32_t white_history[64][64], black_history[64][64];
extern const int32_t pawn_push_ext[4][8];

// Empties the history tables, killers and mate killers (every set-up does).
void clear_move_ordering();

int32_t search(int32_t alpha, int32_t beta, int32_t depth, int32_t verify);
bool repetition_reachable();

// ---- quiescence search ----

extern int32_t qsearch_root_ply;
int32_t quiesce(int32_t alpha, int32_t beta);

// ---- move ordering ----

extern int32_t move_stage[max_ply];
extern int32_t moves_scored[max_ply];
extern uint64_t enemy_pawn_attacks;

void score_move(MoveEntry* entry);
void compute_enemy_pawn_attacks();
void score_ply_moves();
// Swaps the best-scored move of [i, end) of the move stack into slot i; of
// equal scores the first stays ahead.
void bring_best_forward(int i, int end);
// Swaps the table move, when the ply's list holds it, into the list's first
// slot; returns the first slot of the part still unsorted.
int table_move_first();
// table_move_first, then the rest in bring_best_forward order.
void sort_moves();
EngineMove next_move(int32_t* score, int32_t alpha, int32_t beta, int32_t depth);
EngineMove iid(int32_t alpha, int32_t beta, int32_t depth, int32_t* score);
void root_move_scores(int32_t plies);
void order_root_moves();

// ---- thinking output ----

struct PvEntry {
    EngineMove move;
    uint32_t flags;   // 1 check, 2 mover was in check, 4 only move, 16 mate threat
};
extern PvEntry pv[max_ply][65];
extern int32_t pv_length[max_ply];
extern int32_t last_score;
extern int64_t last_progress_nodes;

void print_search_line(int32_t depth, int32_t score, char mark);
void print_root_progress(EngineMove move, int32_t number, int32_t count, int32_t iteration);
