// The full evaluation: every positional term on top of the quick score. The
// attack, hanging and pin sets it leaves behind are read by the quiescence
// generator, the exchange evaluators and the quiescence search.
#include "engine/eval/colour.h"

using namespace evc;

// Builds the full positional score, from White's side, on top of the quick score passed in. The
// pawn, minor, rook and queen terms each add to the score and widen the per-side attack sets,
// which start from the pawn cover. Snapshots of those sets are taken after the minors, after the
// rooks and before the kings. Flight squares, hanging men, space and king safety read those
// snapshots, so the piece terms must run in this order. Each early exit clears the sets it skips,
// so later readers never see values left from an earlier position.
uint64_t white_attacks, black_attacks;
uint64_t white_pawn_cover, black_pawn_cover;
uint64_t white_piece_attacks, black_piece_attacks;
uint64_t white_minor_attacks, black_minor_attacks;
uint64_t white_attacks_before_queens, black_attacks_before_queens;
uint64_t white_attacks_before_king, black_attacks_before_king;
uint64_t white_hanging, black_hanging;
uint64_t white_king_flight, black_king_flight;
uint64_t white_blocked_pawns, black_blocked_pawns;
int32_t white_attacker_count, black_attacker_count;
int32_t white_mobility, black_mobility;
int32_t white_king_attack, black_king_attack;
int32_t white_king_defence, black_king_defence;
int32_t white_attack_index, black_attack_index;
int32_t white_king_safety, black_king_safety;
int32_t white_open_file_value, black_open_file_value;

// Indexed by the pinned side's phase, the pinning piece's type less 3 and the pinned man's type
// less 1. For example, a rook pinning a knight when the phase is 0 reads pin_value[0][1][1] = 8.
const int32_t pin_value[4][3][5] = {
    {{6, 8, 2, 20, 25}, {6, 8, 8, 2, 20}, {5, 7, 7, 9, 2}},
    {{6, 8, 2, 20, 25}, {6, 8, 8, 2, 20}, {5, 7, 7, 9, 2}},
    {{6, 8, 2, 20, 25}, {6, 8, 8, 2, 20}, {5, 7, 7, 9, 2}},
    {{3, 4, 1, 20, 25}, {3, 4, 4, 1, 20}, {2, 3, 3, 4, 1}},
};
// Indexed by the opponent's phase and the number of flight squares, 0 to 8. A king with no flight
// square when the opponent's phase is 3 gets -75.
const int32_t king_mobility[4][9] = {
    {-5, 0, 0, 0, 0, 0, 0, 0, 0},
    {-10, -2, 0, 0, 0, 0, 0, 0, 0},
    {-25, -10, -2, 0, 0, 0, 0, 0, 0},
    {-75, -25, -10, -2, 0, 0, 0, 0, 0},
};
// Indexed by the opponent's phase; the product is divided by 4 where it is used.
const int32_t space_weight[4] = {12, 12, 6, 3};

namespace {

// The sums the terms add to start from nothing; the sets the full evaluation
// assigns on its way are cleared only on the early exits that skip them.
void reset_accumulators() {
    // The attack sets begin as the pawn cover, so the pieces only add to it.
    white_attacks = white_pawn_cover = pawn_cover<W>();
    black_attacks = black_pawn_cover = pawn_cover<B>();
    white_piece_attacks = black_piece_attacks = 0;
    white_blocked_pawns = black_blocked_pawns = 0;
    white_attacker_count = black_attacker_count = 0;
    white_mobility = black_mobility = 0;
    white_king_attack = black_king_attack = 0;
    white_king_defence = black_king_defence = 0;
    white_king_safety = black_king_safety = 0;
}

// What a stalemate exit has not assigned yet.
void clear_after_flights() {
    white_hanging = black_hanging = 0;
    white_attack_index = black_attack_index = 0;
}

// What an exit before the pieces have not assigned.
void clear_late_sets() {
    white_minor_attacks = black_minor_attacks = 0;
    white_attacks_before_queens = black_attacks_before_queens = 0;
    white_attacks_before_king = black_attacks_before_king = 0;
    white_king_flight = black_king_flight = 0;
    white_open_file_value = black_open_file_value = 0;
    clear_after_flights();
}

// A king on the rim whose inner neighbours are all covered is close to a
// mating net.
template <int C> int edge_king() {
    constexpr int E = 1 - C;
    const int k = king<C>();
    // Only a king on the edge, facing an enemy rook or queen, is scored here.
    if (!(edge_squares & square_bit(k)) || !(rooks<E>() | queens<E>())) return 0;
    // A single inner neighbour the enemy does not attack ends the test.
    if ((king_attacks[k] & inner_squares) & ~attacks<E>()) return 0;
    int v = -8;
    const int ek = king<E>();
    // An enemy king two squares away and off the edge adds -20 when the enemy phase is 3.
    if (phase<E>() == 3 && distance[k][ek] == 2 && !(edge_squares & square_bit(ek))) v -= 20;
    return v;
}

}  // namespace

int32_t eval_full(int32_t s) {
    reset_accumulators();

    if (pawn_count == 0) {
        // With no pawns and material within 50 either way, the position is scored as a draw.
        if (material_score < 50 && material_score > -50) {
            clear_late_sets();
            return 0;
        }
        int d = white_piece_material - black_piece_material;
        // A piece-material gap above piece_value[3] goes to the bare-king recogniser. A nonzero
        // result is added to material_score, not to s.
        if (d > piece_value[3] || -d > piece_value[3]) {
            clear_late_sets();
            int b = eval_bare_king();
            return b == 0 ? 0 : b + material_score;
        }
    }

    s += eval_white_pawns() - eval_black_pawns();
    s += eval_white_knights() - eval_black_knights();
    s += eval_white_bishops() - eval_black_bishops();

    // These snapshots exclude rook, queen and king attacks and feed the space term.
    white_minor_attacks = white_attacks;
    black_minor_attacks = black_attacks;
    {
        const PawnEntry* e = pawn_entry_ptr;
        int o = bit_count(e->open_files);
        white_open_file_value = rook_file_value[o][bit_count(e->black_only_files)];
        black_open_file_value = rook_file_value[o][bit_count(e->white_only_files)];
    }

    s += eval_white_rooks() - eval_black_rooks();
    white_attacks_before_queens = white_attacks;
    black_attacks_before_queens = black_attacks;

    s += eval_white_queens();
    s -= eval_black_queens();

    white_attacks_before_king = white_attacks;
    black_attacks_before_king = black_attacks;
    // The kings' attacks are added only after the snapshot, so attacks_before_king leaves them
    // out.
    white_attacks |= king_attacks[white_king_sq];
    black_attacks |= king_attacks[black_king_sq];

    eval_king_structure();

    // Flight squares; a side to move with no move at all is stalemated.
    white_king_flight = king_attacks[white_king_sq] & ~white_men & ~black_attacks;
    if (!white_king_flight) {
        // The side to move has no flight square, no pawn move and no piece attack on a square free
        // of its own men: stalemate, scored 0.
        if (side > 0 && !white_pawn_can_move() && !(white_piece_attacks & ~white_men)) {
            black_king_flight = 0;
            clear_after_flights();
            return 0;
        }
        // A White lead above 300 keeps only half of its excess: 500 becomes 400.
        if (s > 300) s -= (s - 300) / 2;
        white_king_defence -= 2;
    }
    black_king_flight = king_attacks[black_king_sq] & ~black_men & ~white_attacks;
    if (!black_king_flight) {
        if (side < 0 && !black_pawn_can_move() && !(black_piece_attacks & ~black_men)) {
            clear_after_flights();
            return 0;
        }
        // A Black lead has the mirrored cap: -500 becomes -400.
        if (s < -300) s -= (s + 300) / 2;
        black_king_defence -= 2;
    }

    white_mobility += king_mobility[black_phase][bit_count(white_king_flight)];
    black_mobility += king_mobility[white_phase][bit_count(black_king_flight)];
    s += white_mobility - black_mobility;

    {
        // Each undefended man costs 1, and each one the enemy also attacks costs 5 more.
        uint64_t u = white_men & ~white_attacks;
        s -= bit_count(u);
        white_hanging = u & black_attacks;
        s -= 5 * bit_count(white_hanging);
        u = black_men & ~black_attacks;
        s += bit_count(u);
        black_hanging = u & white_attacks;
        s += 5 * bit_count(black_hanging);
    }

    if (white_phase < 3 && black_phase < 3) {
        const uint64_t wp = white_pawn_cover, bp = black_pawn_cover;
        // Squares are claimed layer by layer: first pawn cover, then minor attacks, then rook
        // attacks and then the rest. A layer counts only squares the enemy's lower layers do not
        // hold. Eight squares in the enemy half at weight 12 add 24.
        uint64_t w1 = wp | (white_minor_attacks & ~bp);
        uint64_t b1 = bp | (black_minor_attacks & ~wp);
        uint64_t w2 = w1 | (white_attacks_before_queens & ~b1);
        uint64_t b2 = b1 | (black_attacks_before_queens & ~w1);
        uint64_t w3 = w2 | (white_attacks & ~b2);
        uint64_t b3 = b2 | (black_attacks & ~w2);
        s += space_weight[black_phase] * bit_count(w3 & black_half) / 4;
        s -= space_weight[white_phase] * bit_count(b3 & white_half) / 4;
        eval_central_kings();
    }

    s += edge_king<W>() - edge_king<B>();

    s += eval_passed_pawns();

    s += eval_king_safety();

    // Only a position where a side has phase 3 goes through endgame scaling.
    if (white_phase != 3 && black_phase != 3) return s;
    return eval_endgame_scaling(s);
}
