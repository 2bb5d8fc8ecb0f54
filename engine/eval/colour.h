// Colour-relative views of the board for the evaluation's mirrored routines.
// Each White/Black pair of terms is one template instantiated twice, so a term
// cannot drift out of mirror between the colours. C is 0 for White, 1 for
// Black; "ahead" is toward the colour's promotion rank, and rel<C>(sq) is the
// square as that colour sees it (tables are stored from White's side).
#pragma once

#include <bit>
#include <cstdint>
#include <climits>

#include "engine/board/board.h"
#include "engine/control/settings.h"
#include "engine/eval/eval.h"
#include "engine/eval/values.h"

namespace evc {

constexpr int W = 0;
constexpr int B = 1;

template <int C> constexpr int rel(int sq) { return C == W ? sq : sq ^ 56; }
// Rows counted from the colour's promotion rank: 0 = its eighth rank.
template <int C> constexpr int rrow(int sq) { return C == W ? sq >> 3 : 7 - (sq >> 3); }
template <int C> constexpr int fwd() { return C == W ? -8 : 8; }
template <int C> constexpr int sgn() { return C == W ? 1 : -1; }
// Piece code of type t for colour C.
template <int C> constexpr int pc(int t) { return C == W ? t : -t; }

template <int C> inline bool to_move() { return C == W ? side > 0 : side < 0; }
template <int C> inline uint64_t pawns() { return C == W ? white_pawns : black_pawns; }
template <int C> inline uint64_t knights() { return C == W ? white_knights : black_knights; }
template <int C> inline uint64_t bishops() { return C == W ? white_bishops : black_bishops; }
template <int C> inline uint64_t rooks() { return C == W ? white_rooks : black_rooks; }
template <int C> inline uint64_t queens() { return C == W ? white_queens : black_queens; }
template <int C> inline uint64_t men() { return C == W ? white_men : black_men; }
template <int C> inline int king() { return C == W ? white_king_sq : black_king_sq; }
template <int C> inline int piece_mat() { return C == W ? white_piece_material : black_piece_material; }
template <int C> inline int pawn_mat() { return C == W ? white_pawn_material : black_pawn_material; }
template <int C> inline int phase() { return C == W ? white_phase : black_phase; }
template <int C> inline int castle_k() { return C == W ? 1 : 4; }
template <int C> inline int castle_q() { return C == W ? 2 : 8; }

template <int C> inline uint64_t front_span(int sq) { return C == W ? front_span_white[sq] : front_span_black[sq]; }
template <int C> inline uint64_t back_span(int sq) { return C == W ? front_span_black[sq] : front_span_white[sq]; }
template <int C> inline uint64_t passed_mask(int sq) { return C == W ? passed_mask_white[sq] : passed_mask_black[sq]; }
template <int C> inline uint64_t pawn_square(int sq) { return C == W ? pawn_square_white[sq] : pawn_square_black[sq]; }
template <int C> inline uint64_t pawn_attacks_from(int sq) { return C == W ? white_pawn_attacks[sq] : black_pawn_attacks[sq]; }
template <int C> inline uint64_t king_zone(int sq) { return C == W ? king_zone_white[sq] : king_zone_black[sq]; }
// Rows ahead of (strictly nearer the colour's eighth rank than) row r.
template <int C> inline uint64_t rows_ahead(int sq) { return C == W ? ranks_above[sq >> 3] : ranks_below[sq >> 3]; }
template <int C> inline uint64_t rows_behind(int sq) { return C == W ? ranks_below[sq >> 3] : ranks_above[sq >> 3]; }
// Rank masks by the colour's rank number 1..8.
template <int C> inline uint64_t rank_n(int n) { return C == W ? rank_mask[8 - n] : rank_mask[n - 1]; }

// The squares that pawns of colour C on the squares of b attack: the union of
// pawn_attacks_from<C> over b, formed by shifts. A C pawn on s attacks a
// square of b exactly when s is in pawn_attack_set<1 - C>(b).
template <int C> constexpr uint64_t pawn_attack_set(uint64_t b) { return ::pawn_attack_set(b, C == W); }
// The squares one step behind those of b as C sees the board: where the
// pawns of C stand whose stop squares are in b.
template <int C> constexpr uint64_t step_back(uint64_t b) { return C == W ? b << 8 : b >> 8; }
// The squares the pawns of C attack.
template <int C> inline uint64_t pawn_cover() { return pawn_attack_set<C>(pawns<C>()); }

// The squares the pawns of C attack, as the full evaluation formed them on entry.
template <int C> inline uint64_t pawn_cover_kept() { return C == W ? white_pawn_cover : black_pawn_cover; }

// Per-side accumulators of the full evaluation.
template <int C> inline uint64_t& attacks() { return C == W ? white_attacks : black_attacks; }
template <int C> inline uint64_t& piece_attacks() { return C == W ? white_piece_attacks : black_piece_attacks; }
template <int C> inline uint64_t& minor_attacks() { return C == W ? white_minor_attacks : black_minor_attacks; }
template <int C> inline uint64_t& attacks_before_queens() { return C == W ? white_attacks_before_queens : black_attacks_before_queens; }
template <int C> inline uint64_t& attacks_before_king() { return C == W ? white_attacks_before_king : black_attacks_before_king; }
template <int C> inline uint64_t& hanging() { return C == W ? white_hanging : black_hanging; }
template <int C> inline uint64_t& king_flight() { return C == W ? white_king_flight : black_king_flight; }
template <int C> inline uint64_t& blocked_pawns() { return C == W ? white_blocked_pawns : black_blocked_pawns; }
template <int C> inline int32_t& attacker_count() { return C == W ? white_attacker_count : black_attacker_count; }
template <int C> inline int32_t& mobility() { return C == W ? white_mobility : black_mobility; }
template <int C> inline int32_t& king_attack() { return C == W ? white_king_attack : black_king_attack; }
template <int C> inline int32_t& king_defence() { return C == W ? white_king_defence : black_king_defence; }
template <int C> inline int32_t& attack_index() { return C == W ? white_attack_index : black_attack_index; }
template <int C> inline int32_t& king_safety() { return C == W ? white_king_safety : black_king_safety; }
template <int C> inline int32_t& open_file_value() { return C == W ? white_open_file_value : black_open_file_value; }

// Pawn-entry fields by colour.
template <int C> inline uint64_t& pe_passer_squares(PawnEntry* e) { return C == W ? e->passer_squares_white : e->passer_squares_black; }
template <int C> inline int pe_shelter(const PawnEntry* e) { return C == W ? e->shelter_white : e->shelter_black; }
template <int C> inline uint8_t& pe_passed(PawnEntry* e) { return C == W ? e->passed_files_white : e->passed_files_black; }
// Whether the pawn of C on sq is backward: weak, on a file not isolated.
template <int C> inline bool backward_pawn(const PawnEntry* e, int sq) {
    const unsigned isolated = C == W ? e->isolated_files_white : e->isolated_files_black;
    return (e->weak_pawns & square_bit(sq)) && !((isolated >> (sq & 7)) & 1);
}
// Passed files with a passed neighbour.
template <int C> inline uint8_t pe_connected(const PawnEntry* e) {
    const unsigned passed = C == W ? e->passed_files_white : e->passed_files_black;
    return uint8_t(passed & ((passed << 1) | (passed >> 1)));
}
template <int C> inline uint8_t& pe_candidate(PawnEntry* e) { return C == W ? e->candidate_files_white : e->candidate_files_black; }
template <int C> inline uint8_t& pe_majority(PawnEntry* e) { return C == W ? e->majority_files_white : e->majority_files_black; }
template <int C> inline uint8_t& pe_pawn_files(PawnEntry* e) { return C == W ? e->pawn_files_white : e->pawn_files_black; }
template <int C> inline uint8_t& pe_doubled(PawnEntry* e) { return C == W ? e->doubled_files_white : e->doubled_files_black; }
template <int C> inline uint8_t& pe_isolated(PawnEntry* e) { return C == W ? e->isolated_files_white : e->isolated_files_black; }
template <int C> inline uint8_t& pe_weak_halfopen(PawnEntry* e) { return C == W ? e->weak_halfopen_white : e->weak_halfopen_black; }
template <int C> inline uint8_t& pe_only_files(PawnEntry* e) { return C == W ? e->white_only_files : e->black_only_files; }

// v * percent / 100 for a percentage from the settings file, which has no
// upper bound: formed wide and held to the 32-bit range.
inline int32_t scale_percent(int32_t v, int32_t percent) {
    // The default weight, on every evaluation: no product to form.
    if (percent == 100) return v;
    const int64_t r = int64_t(v) * percent / 100;
    return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : int32_t(r);
}

// A set as colour C sees the board (turned over for Black); square colours
// swap with the turn, so colour tests on such a set are from C's view.
template <int C> inline uint64_t frame_set(uint64_t b) { return C == W ? b : __builtin_bswap64(b); }

inline bool light_sq(int sq) { return (light_squares >> sq) & 1; }

// Whether a man of the enemy of C could take on q in an exchange there: one
// that attacks q, or a slider on one of q's lines that a departing man could
// uncover. Without one, an exchange on q is worth what stands there (never
// less than 0), so the exchange need not be played out. The evaluation runs
// with both kings on the board.
template <int C> inline bool enemy_may_take(int q) {
    constexpr int E = 1 - C;
    return (pawn_attacks_from<C>(q) & pawns<E>()) || (knight_attacks[q] & knights<E>()) ||
           (king_attacks[q] & square_bit(king<E>())) || (bishop_rays[q] & (bishops<E>() | queens<E>())) ||
           (rook_rays[q] & (rooks<E>() | queens<E>()));
}

// The pin or discovered check of a line piece of colour C on sq whose lines
// reach the enemy king, with l the men between them on those lines.
// Out of line: few pieces get this far, and the test before it is the hot part.
template <int C> [[gnu::noinline]] int pin_found(int sq, int type, uint64_t l) {
    constexpr int E = 1 - C;
    if (!l || (l & (l - 1))) return 0;
    const int m = lsb_index(l);
    const int mt = board[m] > 0 ? board[m] : -board[m];
    if (type == 4 && mt == 1) return 0;
    if (men<E>() & l) {
        pinned |= l;
        pinners |= square_bit(sq);
        const int p = pin_value[phase<E>()][type - 3][mt - 1];
        const bool pawn_guarded = (pawn_attacks_from<C>(m) & pawns<E>()) != 0;
        if (!pawn_guarded && mt != 1 && see_value[mt] < see_value[type] + 20) {
            king_attack<C>() += 2;
            return p + 10;
        }
        king_attack<C>() += 1;
        return p;
    }
    discoverers |= l;
    return to_move<C>() ? 14 : 7;
}

// The lines of the enemy king of C as a bishop (type 3), rook (4) or queen
// (5) moves: a piece of that type has the king on its lines exactly when it
// stands on one of them, since the lines are symmetric. The evaluation runs
// with both kings on the board.
template <int C> inline uint64_t pin_lines(int type) {
    const int ek = king<1 - C>();
    return type == 3 ? bishop_rays[ek] : type == 4 ? rook_rays[ek] : queen_rays[ek];
}

// Pins against the enemy king and discovered checks along the lines of a
// bishop (type 3), rook (4) or queen (5) of colour C on sq, with king_lines
// from pin_lines<C>(type), formed once for all pieces of the type. Returns the
// value it adds to the piece and feeds the pin sets and the attack points.
template <int C> inline int pin_test(int sq, int type, uint64_t king_lines) {
    // Off the king's lines the piece has nothing between them on its lines.
    if (!(king_lines & square_bit(sq))) return 0;
    const uint64_t lines = type == 3 ? bishop_rays[sq] : type == 4 ? rook_rays[sq] : queen_rays[sq];
    return pin_found<C>(sq, type, between[sq][king<1 - C>()] & lines & occupied);
}

}  // namespace evc
