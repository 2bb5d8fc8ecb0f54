// The engine's board: the one position it holds, the move and game stacks,
// and the routines that set up, change and describe that position. Include
// this header for everything of the board subsystem.
#pragma once

#include <cstdint>

#include "engine/board/bits.h"
#include "engine/board/services.h"
#include "engine/board/tables.h"

// ---------------------------------------------------------------- records

// Squares: a8 = 0, b8 = 1, ..., h1 = 63; row = square / 8 (0 is rank 8),
// file = square % 8 (0 is file a).
// Piece codes: pawn 1, knight 2, bishop 3, rook 4, queen 5, king 6, negative
// for Black, 0 empty. Tables indexed by piece code use piece + 6.
using PieceCode = int32_t;

// from | to << 8 | promotion type << 16 | MoveFlags << 24. A word that is
// negative as a signed 32-bit number is the null move.
using EngineMove = uint32_t;

enum MoveFlags : uint32_t {
    mf_capture = 0x01,
    mf_castle = 0x02,
    mf_ep = 0x04,
    mf_double = 0x08,
    mf_pawn = 0x10,
    mf_promotion = 0x20,
    mf_check = 0x40,
    mf_null = 0x80,
};

constexpr EngineMove null_move = 0x80000000u;
constexpr EngineMove no_move = 0;

inline constexpr int move_from(EngineMove m) { return int(m & 0xFF); }
inline constexpr int move_to(EngineMove m) { return int((m >> 8) & 0xFF); }
inline constexpr int move_promotion(EngineMove m) { return int((m >> 16) & 0xFF); }
inline constexpr uint32_t move_flags(EngineMove m) { return m >> 24; }
inline constexpr bool is_null_move(EngineMove m) { return int32_t(m) < 0; }
// Whether two words name the same move: from, to and promotion, flags aside.
inline constexpr bool same_move(EngineMove a, EngineMove b) { return ((a ^ b) & 0xFFFFFFu) == 0; }
inline constexpr EngineMove make_engine_move(int from, int to, int promotion, uint32_t flags)
{
    return EngineMove(from) | EngineMove(to) << 8 | EngineMove(promotion) << 16 | flags << 24;
}

struct MoveEntry {
    EngineMove move;
    int32_t score;  // written by the move ordering, not by gen_moves
};

// One record per move made since the set-up, null moves included. Record h
// holds the position before move h + 1 and that move. Aligned to 8 so the
// record is 112 bytes in the 32-bit build too.
struct alignas(8) GameStackEntry {
    uint64_t hash_key;
    uint64_t pawn_key;
    uint64_t occupied;  // not restored by takeback; read by the search
    uint64_t occupied_r90;
    uint64_t occupied_a1h8;
    uint64_t occupied_a8h1;
    // Saved only by captures, promotions and en passant.
    int32_t black_piece_material;
    int32_t white_piece_material;
    int32_t black_pawn_material;
    int32_t white_pawn_material;
    int32_t black_phase;
    int32_t white_phase;
    EngineMove move;
    int32_t castle_rights;
    int32_t ep_square;
    int32_t fifty;
    int32_t in_check;
    // Set and read by the search's extension rules only.
    int32_t check_unextended;
    int32_t forced;
    int32_t good_capture;
    int8_t captured;  // 0 for a quiet move and for en passant
};
static_assert(sizeof(GameStackEntry) == 112);

constexpr int move_stack_size = 6400;
constexpr int game_stack_size = 800;
constexpr int max_ply = 64;

// ------------------------------------------------------------ board state

extern PieceCode board[64];
extern int32_t side, xside;  // +1 White, -1 Black
extern int32_t castle_rights;  // 1 White king side, 2 White queen side, 4 Black king side, 8 Black queen side
extern int32_t ep_square;  // -1 none; set only when a pawn of the side to move can take there
extern int32_t fifty;
extern int32_t ply, hply;
extern int32_t in_check;
extern int32_t white_king_sq, black_king_sq;  // -1 while a set-up position lacks the king
extern uint64_t white_pawns, white_knights, white_bishops, white_rooks, white_queens;
extern uint64_t black_pawns, black_knights, black_bishops, black_rooks, black_queens;
extern uint64_t white_men, black_men, occupied;
extern uint64_t occupied_r90, occupied_a1h8, occupied_a8h1;
extern int32_t white_piece_material, black_piece_material;
extern int32_t white_pawn_material, black_pawn_material;
extern int32_t white_phase, black_phase;
extern int32_t phase_bound[4];
extern int32_t piece_count[13];
extern int32_t pawn_count, men_count;
extern uint64_t hash_key, pawn_key;
extern int32_t rep_table[4096];
// How many positions have been set up (init_board). What is kept for one
// position outside the board compares it to know that the board has been
// replaced since, even by the same position.
extern uint32_t board_setups;
// The rep_table slot of a position key: 12 bits of its upper half.
inline int rep_index(uint64_t key) { return int((key >> 32) & 0xFFF); }

extern MoveEntry move_stack[move_stack_size];
extern int32_t first_move[max_ply];
extern GameStackEntry game_stack[game_stack_size];

// Kept by the search: hply at the root of the current search, and the number
// of null moves on the current path (takeback of a null move lowers it).
extern int32_t root_hply;
extern int32_t null_count;

// Material class 0 (most) to 3 (least) of a piece material, as a rebuild from
// scratch counts it.
int material_class(int32_t piece_material, bool has_queen);

// --------------------------------------------------------- set-up (FEN)

PieceCode fen_piece(char c);
// Sets up the position of a FEN text; returns check_position("setboard").
// The position is set up even when errors are reported.
int setboard(const char* fen);
// Rebuilds every derived global from board, side, castle_rights, ep_square.
void init_board();
// Reports what makes the position unplayable (through the error service, with
// context first) and clears castling rights the men do not support.
// 1 when no error was found, else 0.
int check_position(const char* context);
// Whether the position can be played: one king of each colour, no pawn on the
// first or last rank, the side not to move not in check. Castling rights the
// check has cleared leave a position playable. Reports nothing.
bool position_playable();

// ------------------------------------------------------------- keys

extern uint64_t zobrist[64][13];
// By piece code + 6 and square: zobrist[q][p + 6] ^ zobrist[q][6], the change
// of a key when man p comes to the empty square q (0 for the empty code).
extern uint64_t placement_key[13][64];
uint32_t next_random32();
void init_hash_keys();
void compute_keys();
void key_after_move(EngineMove move, uint64_t& key);

// The change of the key when the man on `from` moves to `to` and takes what
// stands there, as an ordinary move makes it.
inline uint64_t displacement_key(int from, int to)
{
    const int piece = board[from];
    return placement_key[piece + 6][from] ^ placement_key[piece + 6][to] ^
           placement_key[board[to] + 6][to];
}

// The lower half of the key now without its en-passant term: what an
// ordinary move starts from, the same for every move of the position.
inline uint32_t key_low_base()
{
    return uint32_t(hash_key) ^ (ep_square > 0 ? uint32_t(ep_square) : 0);
}

// The lower half of the key after a move: all that the indexes of the
// transposition table and the evaluation cache read. An ordinary move changes
// it by the men alone (castling rights live in the upper half), from
// key_low_base() passed in so that a loop over the moves reads that once; the
// others go the long way.
inline uint32_t key_low_after_move(EngineMove move, uint32_t low_base)
{
    constexpr EngineMove special =
        0xC0C0u | (mf_castle | mf_ep | mf_double | mf_promotion) << 24;
    if (move & special) {
        uint64_t key;
        key_after_move(move, key);
        return uint32_t(key);
    }
    return low_base ^ uint32_t(displacement_key(move_from(move), move_to(move)));
}

// ------------------------------------------------- moves and their making

void gen_moves();
// 1 when the last generation (gen_moves or gen_qmoves) could not hold every
// move of its ply: the move stack was full or the ply past the last. A
// search must then not read the list as complete.
extern int32_t moves_dropped;
// 1 when the move was made, 0 when refused (position unchanged).
int makemove(EngineMove move);
// The squares a man other than the king must move to when the king on k
// (white: the white king) is in check: the checker's square and those between
// it and the king; none in a double check. Every square when no checker is
// found.
uint64_t evasion_squares(int k, bool white);
void takeback();

// ---------------------------------------------------------- attacks

constexpr uint64_t file_a_squares = 0x0101010101010101ULL;
constexpr uint64_t file_h_squares = file_a_squares << 7;

// The squares that pawns of one colour standing on the squares of b attack.
constexpr uint64_t pawn_attack_set(uint64_t b, bool white)
{
    return white ? ((b & ~file_a_squares) >> 9) | ((b & ~file_h_squares) >> 7)
                 : ((b & ~file_a_squares) << 7) | ((b & ~file_h_squares) << 9);
}

inline uint64_t rank_attacks_of(int q)
{
    return rank_attacks[q][(occupied >> (8 * (q >> 3) + 1)) & 63];
}
inline uint64_t file_attacks_of(int q)
{
    return file_attacks[q][(occupied_r90 >> (8 * (q & 7) + 1)) & 63];
}
inline uint64_t a1h8_attacks_of(int q)
{
    return a1h8_attacks[q][(occupied_a1h8 >> a1h8_shift[q]) & 63];
}
inline uint64_t a8h1_attacks_of(int q)
{
    return a8h1_attacks[q][(occupied_a8h1 >> a8h1_shift[q]) & 63];
}
inline uint64_t rook_attacks_of(int q) { return rank_attacks_of(q) | file_attacks_of(q); }
inline uint64_t bishop_attacks_of(int q) { return a1h8_attacks_of(q) | a8h1_attacks_of(q); }
inline uint64_t queen_attacks_of(int q) { return rook_attacks_of(q) | bishop_attacks_of(q); }

// Whether some black (white) man attacks the square, whatever stands on it.
// They read only bitboards, king squares and occupancies.
inline bool attacked_by_black(int q)
{
    if ((black_knights & knight_attacks[q]) || (black_pawns & white_pawn_attacks[q]))
        return true;
    if (black_king_sq >= 0 && (king_attacks[q] & square_bit(black_king_sq)))
        return true;
    const uint64_t diagonal = black_bishops | black_queens;
    if ((bishop_rays[q] & diagonal) && (bishop_attacks_of(q) & diagonal))
        return true;
    const uint64_t straight = black_rooks | black_queens;
    return (rook_rays[q] & straight) && (rook_attacks_of(q) & straight);
}
inline bool attacked_by_white(int q)
{
    if ((white_knights & knight_attacks[q]) || (white_pawns & black_pawn_attacks[q]))
        return true;
    if (white_king_sq >= 0 && (king_attacks[q] & square_bit(white_king_sq)))
        return true;
    const uint64_t diagonal = white_bishops | white_queens;
    if ((bishop_rays[q] & diagonal) && (bishop_attacks_of(q) & diagonal))
        return true;
    const uint64_t straight = white_rooks | white_queens;
    return (rook_rays[q] & straight) && (rook_attacks_of(q) & straight);
}
// s >= 1: whether the white king is attacked, else the black king. A side
// without its king (a faulty set-up) is not in check.
bool king_attacked(int s);

// ------------------------------------------------------------ repetition

int repetition_count();
bool repetition_in_search(uint64_t key);
bool repetition_in_game(int32_t& count);
void build_repetition_table();

// ---------------------------------------------------------- move text

// coord_move_text, engine_move_san and engine_move_text share one buffer: the
// text is valid until the next call of any of the three.
const char* coord_move_text(EngineMove move);
// The square of two characters such as "e4", or -1 when they name none.
int square_of_text(const char* text);
// 2 to 5 for a promotion letter (either case), 0 for any other character.
int promotion_of_letter(char c);
// The move word of a coordinate text, or no_move when the text names none.
// Reads nothing but the text, so the command reader may call it.
EngineMove parse_coordinate_move(const char* text);
int find_root_move(EngineMove move);
int find_root_move_text(const char* text);
// Standard algebraic text of a move about to be made; the moves of the current
// ply must be generated.
const char* engine_move_san(EngineMove move);
// Long algebraic text of a move just made.
const char* engine_move_text(EngineMove move);

// ---------------------------------------------------- FEN writer, display

// Placement, side, castling and en passant; no clocks.
const char* board_to_fen();
void show_board();
