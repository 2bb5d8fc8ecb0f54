// King safety: the structure around each king, and the attack points gathered
// by the piece terms weighed against the king's defence and pawn shelter.
#include <algorithm>
#include <cstdlib>

#include "engine/eval/colour.h"

using namespace evc;

const int32_t king_danger[128] = {
    -16, -14, -13, -12, -11, -8,  -6,  -3,  0,   1,   4,   7,   12,  18,  25,  34,
    44,  56,  68,  79,  89,  99,  109, 117, 123, 127, 129, 130, 131, 132, 133, 134,
    135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135,
    135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135,
    135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135,
    135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135,
    135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135,
    135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135,
};

// clang-format off
const int32_t king_square_defence[64] = {
    6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 5, 6, 6, 5, 6, 6,
    5, 5, 5, 6, 6, 5, 5, 5,
    1, 2, 3, 4, 4, 3, 2, 1,
    2, 0, 0, 2, 2, 1, 0, 2,
};
// clang-format on

namespace {

// Board squares as White names them; rel<C> turns them into C's.
constexpr int sq_a3 = 40, sq_b3 = 41, sq_c3 = 42, sq_f3 = 45, sq_g3 = 46, sq_h3 = 47;
constexpr int sq_g4 = 38;
constexpr int sq_a2 = 48, sq_b2 = 49, sq_c2 = 50, sq_f2 = 53, sq_g2 = 54, sq_h2 = 55;
constexpr int sq_g1 = 62, sq_h1 = 63;


template <int C> bool own_pawn_on(int wsq) { return (pawns<C>() & square_bit(rel<C>(wsq))) != 0; }

// The structure around a king of C on a wing, QS the queen side: each wing
// its own instance, so that the squares it tests are constants.
template <int C, bool QS> void wing_structure(int k) {
    constexpr int E = 1 - C;
    // The fianchetto pawn and its neighbours, as seen from the king's wing.
    constexpr int fian = QS ? sq_b2 : sq_g2;
    constexpr int n1 = QS ? sq_a2 : sq_h2, n2 = QS ? sq_c2 : sq_f2;
    constexpr int hole1 = QS ? sq_a3 : sq_h3, hole2 = QS ? sq_c3 : sq_f3;
    constexpr int front = QS ? sq_b3 : sq_g3;
    const uint64_t their_q = queens<E>();
    if (!own_pawn_on<C>(fian)) {
        // The hole left by the fianchetto pawn has b2's colour on the queen
        // side and g2's on the king side.
        const uint64_t hole_colour = QS ? dark_squares : light_squares;
        if (!(frame_set<C>(bishops<C>()) & hole_colour) && (frame_set<C>(bishops<E>()) & hole_colour))
            king_safety<C>() -= 9;
        auto hole_hit = [&](int wsq) {
            const int q = rel<C>(wsq);
            return ((bishops<E>() & square_bit(q)) && !(minor_attacks<C>() & square_bit(q))) ||
                   ((their_q & square_bit(q)) && !(attacks<C>() & square_bit(q)));
        };
        if (hole_hit(hole1) || hole_hit(hole2)) king_defence<C>() -= 1;
    } else if (!own_pawn_on<C>(n1) && !own_pawn_on<C>(n2)) {
        const uint64_t pawn_colour = QS ? light_squares : dark_squares;
        if (!(frame_set<C>(bishops<C>()) & pawn_colour) && (frame_set<C>(bishops<E>()) & pawn_colour))
            king_safety<C>() -= 4;
        const uint64_t q = square_bit(rel<C>(front));
        if ((minor_attacks<E>() & q) && !(minor_attacks<C>() & q)) king_defence<C>() -= 1;
    }
    const uint64_t wing = QS ? files_a_to_d : files_e_to_h;
    if (!((knights<C>() | bishops<C>()) & wing)) king_defence<C>() -= 3;

    if (!QS && k == rel<C>(sq_g1)) {
        // The h-file mate: a heavy piece on the open h-file and a queen to
        // follow it in.
        const uint64_t hf = file_mask[7];
        if ((rooks<E>() & hf) && !(men<C>() & hf) && !(pawns<E>() & hf) && queens<E>()) {
            bool last_test = (pawns<E>() & (square_bit(rel<C>(sq_g3)) | square_bit(rel<C>(sq_g4)))) &&
                             own_pawn_on<C>(sq_g2);
            if (!last_test) {
                const bool guard = (queens<C>() & king_attacks[k] & (file_mask[6] | file_mask[7])) != 0;
                last_test = !guard && (their_q & hf);
            }
            if (last_test && !(attacks_before_king<C>() & square_bit(rel<C>(sq_h1)))) king_safety<C>() -= 450;
        }
    }
}

template <int C> void king_structure() {
    constexpr int E = 1 - C;
    const int k = king<C>();
    if (phase<E>() >= 3) return;
    const int f = k & 7;
    if (f == 3 || f == 4) {
        if (!(castle_rights & (castle_k<C>() | castle_q<C>()))) king_safety<C>() -= 18;
    } else if (f <= 2) {
        wing_structure<C, true>(k);
    } else {
        wing_structure<C, false>(k);
    }

    const int ksd = king_square_defence[rel<C>(k)];
    if (phase<E>() <= 1) king_defence<C>() -= ksd;
    else king_defence<C>() -= ksd / 2;

    const uint64_t guards = (men<C>() & ~pawns<C>() & ~queens<C>()) & king_zone<C>(k) & ~pinned;
    king_defence<C>() += 2 * bit_count(guards);

    if (!queens<E>()) {
        king_attack<E>() -= 8;
        if (king_defence<C>() < 0) king_defence<C>() /= 2;
    }
}

template <int C> void attack_index_of() {
    constexpr int E = 1 - C;
    int i = king_attack<C>() - king_defence<E>() + 8;
    if (i < 0) i = 0;
    // By constant divisors, which spare the processor's slow divide.
    switch (attacker_count<C>()) {
        case 0: i /= 5; break;
        case 1: i /= 4; break;
        case 2: i /= 3; break;
        case 3: i /= 2; break;
        default:
            if (attacker_count<C>() < 4) i /= 5 - attacker_count<C>();
    }
    attack_index<C>() = i;
}

template <int C> void king_danger_of() {
    constexpr int E = 1 - C;
    int i = attack_index<E>();
    if (i > 127) i = 127;
    int shelter = pe_shelter<C>(pawn_entry_ptr);
    // Against a weak attack the danger entry is negative, and a raised
    // "pawnshield" would make a worse shelter a larger bonus there: that entry
    // sees the shelter at its default weight.
    if (pawnshield > 100 && king_danger[i] < 0) shelter = shelter * 100 / pawnshield;
    king_safety<C>() -= (64 - shelter) * king_danger[i] / 64;
    if (phase<E>() == 3) king_safety<C>() = piece_mat<E>() < piece_value[5] ? 0 : king_safety<C>() / 4;
}

// Squares next to the king that the enemy really controls pull the safety
// further below the threshold; a well-held zone pulls it back toward it.
// Out of line: most kings are above the threshold, and their callers then
// save no registers for the exchanges below.
template <int C> [[gnu::noinline]] void king_zone_weigh() {
    constexpr int E = 1 - C;
    const int t = kingattackthreshold;
    int n = 0;
    for (uint64_t sqs = king_attacks[king<C>()] & attacks<E>(); sqs && n <= 3;) {
        const int q = pop_lsb(sqs);
        const int b = attack_balance(q) * sgn<C>();
        if (b < 0) {
            n += 2;
        } else if (b == 0) {
            const int old = board[q];
            const int type = old == 0 ? 1 : std::abs(old);
            board[q] = pc<C>(type);
            if (swap_off(q) < 0) {
                n += 2;
            } else {
                board[q] = pc<E>(type);
                if (swap_off(q) >= 0) n += 1;
            }
            board[q] = old;
        }
    }
    const int d = king_safety<C>() - t;
    switch (n) {
        case 0: king_safety<C>() = t + d / 4; break;
        case 1: king_safety<C>() = t + d / 3; break;
        case 2: king_safety<C>() = t + d / 2; break;
        case 3: king_safety<C>() = t + d * 3 / 4; break;
        default: break;
    }
}

template <int C> void king_zone_test() {
    if (king_safety<C>() < kingattackthreshold) king_zone_weigh<C>();
}

}  // namespace

void eval_king_structure() {
    king_structure<W>();
    king_structure<B>();
}

void eval_central_kings() {
    if ((white_king_sq & 7) >= 2 && (white_king_sq & 7) <= 5) white_king_safety -= 22;
    if ((black_king_sq & 7) >= 2 && (black_king_sq & 7) <= 5) black_king_safety -= 22;
}

int32_t eval_king_safety() {
    attack_index_of<W>();
    attack_index_of<B>();
    king_danger_of<W>();
    king_danger_of<B>();
    if ((pawn_entry_ptr->shelter_flags & 1) && white_phase < 3 && black_phase < 3) {
        if (white_king_safety > black_king_safety) {
            int d = std::max(black_king_safety - white_king_safety, -50);
            black_king_safety += white_phase > 1 ? d / 2 : d;
        } else {
            int d = std::max(white_king_safety - black_king_safety, -50);
            white_king_safety += black_phase > 1 ? d / 2 : d;
        }
    }
    king_zone_test<W>();
    king_zone_test<B>();
    return scale_percent(white_king_safety - black_king_safety, kingsafety);
}
