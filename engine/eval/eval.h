// The static evaluation: entry point, caches, and the terms the search and the
// quiescence generator read back after a call.
#pragma once

#include <cstdint>

#include "engine/board/board.h"

// ---- evaluation cache and entry (evaluate.cpp) ----

struct EvalEntry {
    uint64_t key;
    int32_t score;      // White's view, before the exit clamps
    uint32_t flags;     // 1 White can win, 2 Black can win, 16 valid
    uint64_t pinned;
    uint64_t pinners;
    uint64_t discoverers;
};

constexpr int eval_cache_size = 65536;
// eval_cache_size entries on large pages (engine/board/table_memory.h).
extern EvalEntry* const eval_cache;
extern int32_t eval_count;
extern int32_t material_score;
extern const int32_t king_pst[4][64];

extern uint64_t pinned, pinners, discoverers;

// The cache entry of a position by its key and side to move.
inline EvalEntry& eval_slot(uint64_t key, int32_t side_to_move)
{
    return eval_cache[(uint32_t(key) + (side_to_move > 0 ? 1u : 0u)) & 0xFFFF];
}
// The cache entry of the position on the board.
inline EvalEntry& eval_slot() { return eval_slot(hash_key, side); }
// Starts loading an entry, so that its miss overlaps other work.
inline void eval_prefetch(uint64_t key, int32_t side_to_move)
{
    const char* e = reinterpret_cast<const char*>(&eval_slot(key, side_to_move));
    __builtin_prefetch(e);
    __builtin_prefetch(e + sizeof(EvalEntry) - 1);
}

// The eighth and first ranks (a8 is square 0), where no pawn of a played
// game stands; a constant, so that the tests need no table read.
constexpr uint64_t back_rank_squares = 0xFF000000000000FFull;

int32_t evaluate();
int32_t eval_quick();
void clear_eval_cache();

// ---- full evaluation (eval_full.cpp) and its per-side accumulators ----

extern uint64_t white_attacks, black_attacks;
// The squares each side's pawns attack, formed once on entry to the full
// evaluation for the terms that read them.
extern uint64_t white_pawn_cover, black_pawn_cover;
extern uint64_t white_piece_attacks, black_piece_attacks;
extern uint64_t white_minor_attacks, black_minor_attacks;
extern uint64_t white_attacks_before_queens, black_attacks_before_queens;
extern uint64_t white_attacks_before_king, black_attacks_before_king;
extern uint64_t white_hanging, black_hanging;
extern uint64_t white_king_flight, black_king_flight;
extern uint64_t white_blocked_pawns, black_blocked_pawns;
extern int32_t white_attacker_count, black_attacker_count;
extern int32_t white_mobility, black_mobility;
extern int32_t white_king_attack, black_king_attack;
extern int32_t white_king_defence, black_king_defence;
extern int32_t white_attack_index, black_attack_index;
extern int32_t white_king_safety, black_king_safety;
extern int32_t white_open_file_value, black_open_file_value;

extern const int32_t pin_value[4][3][5];
extern const int32_t king_mobility[4][9];
extern const int32_t space_weight[4];

int32_t eval_full(int32_t quick);

// ---- material (material.cpp) ----

extern const int32_t rook_trade_value[16];
extern const int32_t minor_trade_value[20];
int32_t eval_material();

// ---- win recognisers and bare kings (recognisers.cpp) ----

extern const int32_t bare_king_square[64];
extern const int32_t bishop_knight_light[64];
extern const int32_t bishop_knight_dark[64];
int32_t can_win();
int32_t eval_bare_king();

// ---- knights and bishops (minors.cpp) ----

extern const int32_t knight_pst[4][64];
extern const int32_t knight_blockade[64];
extern const int32_t knight_blockade_backward[64];
extern const int32_t knight_outpost[64];
extern const int32_t knight_mobility[4][9];
extern const int32_t knight_attack_bonus[4][9];
extern const int32_t knight_tropism[8];
extern const int32_t bishop_pst[4][64];
extern const int32_t bishop_blockade[64];
extern const int32_t bishop_blockade_backward[64];
extern const int32_t bishop_mobility[4][16];
extern const int32_t bishop_attack_bonus[5];
extern const int32_t bishop_tropism[8];
extern const int32_t bishop_weak_pawn[4][8];
extern const int32_t bishop_colour_weight[4];
extern const int32_t bishop_pair[17];
int32_t eval_white_knights();
int32_t eval_black_knights();
int32_t eval_white_bishops();
int32_t eval_black_bishops();

// ---- rooks and queens (majors.cpp) ----

extern const int32_t rook_pst[4][64];
extern const int32_t queen_pst[4][64];
extern const int32_t rook_file_value[9][9];
extern const int32_t rook_rank_attack[2];
extern const int32_t rook_behind_pawn[8];
extern const int32_t rook_halfopen_attack[8];
extern const int32_t rook_open_attack[8];
extern const int32_t rook_tropism[8];
extern const int32_t queen_halfopen_attack[8];
extern const int32_t queen_open_attack[8];
extern const int32_t queen_tropism[8];
extern const int32_t rook_no_rank[4];
extern const int32_t rook_mobility[4][16];
extern const int32_t rook_attack_bonus[5];
extern const int32_t queen_mobility[4][32];
extern const int32_t queen_attack_bonus[4][9];
int32_t eval_white_rooks();
int32_t eval_black_rooks();
int32_t eval_white_queens();
int32_t eval_black_queens();

// ---- square tests (squares.cpp) ----

int32_t attack_balance(int sq);
int32_t swap_off(int sq);
int32_t unsafe_for_white(int sq);
int32_t unsafe_for_black(int sq);
int32_t black_pawn_can_move();
int32_t msb64(uint64_t bits);
int32_t black_has_opposition();
int32_t white_has_opposition();

// ---- endgame scaling (scaling.cpp) ----

int32_t eval_endgame_scaling(int32_t s);

// ---- king safety (kingsafety.cpp) ----

extern const int32_t king_danger[128];
extern const int32_t king_square_defence[64];
// The structure around both kings: the castling rights of a king in the
// centre, the fianchetto and minor pieces of a king's wing, the h-file mate,
// the defence of the king's square and the men that guard it.
void eval_king_structure();
// A king on the files c to f pays for standing in the centre.
void eval_central_kings();
// Attack indexes and king danger, kings on opposite wings and the king-zone
// test; returns the weighted difference, White's less Black's.
int32_t eval_king_safety();

// ---- pawn structure and the pawn table (pawns.cpp) ----

// One cache line, so that a probe costs at most one miss. What shifts or a
// mask rebuild from the board in a few steps is not stored: the squares the
// pawns attack (pawn_attack_set), the connected passers (pe_connected) and
// the backward pawns (the weak ones on files not marked isolated).
struct alignas(64) PawnEntry {
    uint64_t key;
    uint64_t passer_squares_black;
    uint64_t passer_squares_white;
    uint64_t weak_pawns;
    int16_t shelter_white;
    int16_t shelter_black;
    int16_t score;
    uint8_t valid;
    uint8_t passed_files_white, passed_files_black;
    uint8_t candidate_files_white, candidate_files_black;
    uint8_t majority_files_white, majority_files_black;
    uint8_t pawn_files_white, pawn_files_black;
    uint8_t doubled_files_white, doubled_files_black;
    uint8_t isolated_files_white, isolated_files_black;
    uint8_t outside_passers;
    uint8_t shelter_flags;
    uint8_t open_files;
    uint8_t weak_halfopen_black;
    uint8_t weak_halfopen_white;
    uint8_t black_only_files;
    uint8_t white_only_files;
    // The terms of each colour's pawns that depend on one class of the
    // opponent and the pawns alone (square tables, rams, doubled files),
    // kept on first use by the full evaluation; the class is stored plus 1,
    // so that 0 marks no sum yet.
    uint8_t sum_class_white, sum_class_black;
    int16_t class_sum_white, class_sum_black;
};
static_assert(sizeof(PawnEntry) == 64, "a pawn entry fills one cache line");

extern PawnEntry* pawn_table;
extern uint32_t pawn_entries;
extern uint32_t pawn_mask;
extern PawnEntry pawn_scratch;
extern PawnEntry* pawn_entry_ptr;
extern int32_t pawn_probes, pawn_hits;
extern const int32_t isolated_penalty[8];
extern const int32_t backward_penalty[64];

// Starts loading the pawn entry of the position on the board.
inline void pawn_prefetch()
{
    if (pawn_entries) __builtin_prefetch(&pawn_table[uint32_t(pawn_key) & pawn_mask]);
}

int32_t eval_pawns();
void build_white_pawn_entry();
void build_black_pawn_entry();
int32_t white_pawn_can_move();
void clear_pawn_table();

// ---- king shelter (shelter.cpp) ----

extern const int32_t shelter_centre[14];
int32_t king_shelter_white(int ksq);
int32_t king_shelter_black(int ksq);
int32_t file_shelter_white(int file);
int32_t file_shelter_black(int file);

// ---- pawn terms by square (pawn_terms.cpp) ----

extern const int32_t pawn_pst[4][64];
extern const int32_t free_pawn_value[4];
extern const int32_t doubled_file_value[4];
extern const int32_t doubled_isolated_value[4];
extern const int32_t majority_bonus[8];
int32_t eval_white_pawns();
int32_t eval_black_pawns();

// ---- passed pawns and races (passers.cpp) ----

int32_t eval_passed_pawns();
