// King shelter: how well each king is covered by its own pawns and how far the
// enemy pawns have come against it. Higher is safer for the king's owner.
#include <algorithm>

#include "engine/eval/colour.h"

using namespace evc;

// Indexed by the open-file count c of king_shelter: at most 3 + 2 on the king's file and 2 + 2 on
// each neighbour, so 13, hence 14 entries.
const int32_t shelter_centre[14] = {-2, -4, -8, -16, -32, -48, -64, -80, -96, -112, -128, -144, -152, -160};

namespace {

inline bool on_board(int sq) { return sq >= 0 && sq < 64; }

template <int C> int32_t file_shelter(int file) {
    constexpr int E = 1 - C;
    const PawnEntry* e = &pawn_scratch;
    const int ksq = king<C>();
    const int up = fwd<C>();
    const uint64_t own = pawns<C>(), enemy = pawns<E>();
    const uint64_t own_att = pawn_cover<C>();
    // r is the square on the king's row in the given file; own_on(n) looks n of C's steps forward
    // from it.
    const int r = (ksq & 56) | file;
    auto own_on = [&](int n) { int q = r + n * up; return on_board(q) && (own & square_bit(q)); };
    auto enemy_on = [&](int q) { return on_board(q) && (enemy & square_bit(q)); };
    const bool weak = (own & file_mask[file] & e->weak_pawns) != 0;
    // Bit 0 is set by king_shelter before it calls wing_value; when set, it doubles the big storm
    // penalties.
    const bool flag = e->shelter_flags & 1;

    int base;
    // Base from the nearest own pawn: none at or ahead of r -25; at r or one step up 5, or 11 when
    // the pawn above it stands on a pawn-covered square; two steps -10; farther -19; weak pawns
    // lower each.
    if (!(own & file_mask[file] & (square_bit(r) | front_span<C>(r)))) {
        base = -25;
    } else if (own_on(0)) {
        base = own_on(1) && (own_att & square_bit(r + up)) ? 11 : 5;
        if (weak) base -= 6;
    } else if (own_on(1)) {
        base = own_on(2) ? ((own_att & square_bit(r + 2 * up)) ? 11 : 5) : 5;
        if (weak) base -= 12;
    } else if (own_on(2)) {
        base = weak ? -22 : -10;
    } else {
        base = weak ? -27 : -19;
    }

    // No enemy pawn on the file, or the king on relative row 3 or below, takes 19 off and skips
    // the storm.
    if (!(enemy & file_mask[file]) || rrow<C>(r) <= 3) return base - 19;

    // The first enemy pawn of the storm decides; a pawn locked against ours
    // that also bites into the chain is the worst case.
    for (int n = 2; n <= 4; n++) {
        const int q = r + n * up;
        if (!enemy_on(q)) continue;
        const int big = n == 2 ? 10 : n == 3 ? 7 : 3;
        const int small = n == 2 ? 5 : n == 3 ? 3 : 1;
        // Example with the flag set and the enemy pawn three steps up: 14 off, or only 3 when our
        // pawn stands just behind it and it attacks none of ours.
        const int hit = flag ? 2 * big : big;
        if (!own_on(n - 1)) return base - hit;
        return (pawn_attacks_from<E>(q) & own) ? base - hit : base - small;
    }
    return base;
}

template <int C> int32_t wing_value(bool king_side) {
    // The file next to the centre counts half.
    return king_side ? file_shelter<C>(5) / 2 + file_shelter<C>(7) + file_shelter<C>(6)
                     : file_shelter<C>(2) / 2 + file_shelter<C>(1) + file_shelter<C>(0);
}

template <int C> int32_t king_shelter(int ksq) {
    constexpr int E = 1 - C;
    if (ksq < 0) return 0;
    PawnEntry* e = &pawn_scratch;
    const int f = ksq & 7;
    const int ek = king<E>();
    const int ef = ek >= 0 ? (ek & 7) : -1;
    const uint64_t own = pawns<C>(), enemy = pawns<E>();

    if (f <= 1 || f >= 6) {
        const bool king_side = f >= 6;
        // Kings on opposite wings set the flag that file_shelter reads.
        if (ef >= 0 && (king_side ? ef <= 2 : ef >= 5)) e->shelter_flags |= 1;
        int v = wing_value<C>(king_side);
        const int ahead = ksq + fwd<C>();
        // The king on relative row 6 or 7 with an enemy pawn straight ahead gains 16.
        if (rrow<C>(ksq) >= 6 && on_board(ahead) && (enemy & square_bit(ahead))) v += 16;
        return v;
    }

    if ((f == 2 && ef >= 5) || (f == 5 && ef >= 0 && ef <= 2)) e->shelter_flags |= 1;
    int c = 0, p = 0;
    for (int g = f - 1; g <= f + 1; g++) {
        if (own & file_mask[g]) {
            // Each file with a weak own pawn costs 21; a file without own pawns adds 3 to c on the
            // king's file, 2 beside it.
            if (own & file_mask[g] & e->weak_pawns) p -= 21;
        } else {
            c += g == f ? 3 : 2;
        }
        uint64_t ep = enemy & file_mask[g];
        if (!ep) {
            // No enemy pawn adds 2; an enemy pawn adds 1 unless our pawn stands on q minus our
            // forward step.
            c += 2;
        } else {
            // The enemy pawn nearest our own back rank.
            int q = C == W ? msb_index(ep) : lsb_index(ep);
            int in_front = q - fwd<C>();
            if (!(on_board(in_front) && (own & square_bit(in_front)))) c += 1;
        }
    }
    const int v = p + shelter_centre[c];
    int best = v;
    if ((castle_rights & castle_k<C>()) || f == 5) best = std::max(best, wing_value<C>(true));
    if ((castle_rights & castle_q<C>()) || f == 2) best = std::max(best, wing_value<C>(false));
    // Halfway toward the best wing the king may still reach: v = -40 and best = 10 give -15.
    return v + (best - v) / 2;
}

}  // namespace

int32_t file_shelter_white(int file) { return file_shelter<W>(file); }
int32_t file_shelter_black(int file) { return file_shelter<B>(file); }
int32_t king_shelter_white(int ksq) { return king_shelter<W>(ksq); }
int32_t king_shelter_black(int ksq) { return king_shelter<B>(ksq); }
