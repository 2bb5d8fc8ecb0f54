// Pawn structure: everything that depends only on pawns, kings and castling
// rights is built once per pawn key and kept in the pawn table.
#include <bit>
#include <cstring>

#include "engine/eval/colour.h"

using namespace evc;

PawnEntry* pawn_table = nullptr;
uint32_t pawn_entries = 0;
uint32_t pawn_mask = 0;
PawnEntry pawn_scratch;
PawnEntry* pawn_entry_ptr = &pawn_scratch;
int32_t pawn_probes = 0, pawn_hits = 0;

const int32_t isolated_penalty[8] = {-6, -9, -12, -15, -15, -12, -9, -6};

// clang-format off
const int32_t backward_penalty[64] = {
     0,   0,   0,   0,   0,   0,   0,   0,
     0,   0,   0,   0,   0,   0,   0,   0,
    -8, -10, -14, -14, -14, -14, -10,  -8,
    -4,  -8, -10, -14, -14, -10,  -8,  -4,
    -3,  -6, -10, -10, -10, -10,  -6,  -2,
    -2,  -4,  -8, -12, -12,  -8,  -4,  -2,
     0,   0,   0,   0,   0,   0,   0,   0,
     0,   0,   0,   0,   0,   0,   0,   0,
};
// clang-format on

namespace {

// The files holding a man of b, one bit per file.
inline unsigned files_of(uint64_t b) {
    b |= b >> 32;
    b |= b >> 16;
    b |= b >> 8;
    return unsigned(b & 0xFF);
}

// The squares of b on every file as set by `files`.
inline uint64_t file_squares(unsigned files) { return uint64_t(files) * 0x0101010101010101ull; }

// The squares beside the men of b on the files either side.
inline uint64_t beside(uint64_t b) {
    return ((b << 1) & ~0x0101010101010101ull) | ((b >> 1) & ~0x8080808080808080ull);
}

// The squares behind the men of b on their files, as C sees the board: each
// has one of them ahead of it.
template <int C> uint64_t behind(uint64_t b) {
    if (C == W) {
        b <<= 8;
        b |= b << 8;
        b |= b << 16;
        return b | b << 32;
    }
    b >>= 8;
    b |= b >> 8;
    b |= b >> 16;
    return b | b >> 32;
}

// The squares of b and those ahead of them on their files, as C sees the board.
template <int C> uint64_t level_or_ahead(uint64_t b) {
    if (C == W) {
        b |= b >> 8;
        b |= b >> 16;
        return b | b >> 32;
    }
    b |= b << 8;
    b |= b << 16;
    return b | b << 32;
}

// Builds one colour's half of the scratch entry and returns its score from
// that colour's view.
template <int C> int build_pawn_side() {
    constexpr int E = 1 - C;
    PawnEntry* e = &pawn_scratch;
    const uint64_t own = pawns<C>(), enemy = pawns<E>();
    const int up = fwd<C>();
    int score = 0;

    const uint64_t att = pawn_attack_set<C>(own);

    // Pawns whose way forward is covered by a neighbour, twice from the
    // colour's fifth rank on (stop squares on its sixth rank or beyond).
    const uint64_t covered = own & step_back<C>(att);
    constexpr uint64_t far_half = C == W ? 0x00000000FFFFFFFFull : 0xFFFFFFFF00000000ull;
    score += bit_count(covered) + bit_count(covered & far_half);

    // The files of the pawns; one off the board's inner ranks stands only in a
    // set-up play never reaches and counts for nothing here.
    const uint64_t valid = own & ~back_rank_squares;
    const unsigned files = files_of(valid);
    const unsigned own_files = files_of(own), enemy_files = files_of(enemy);
    pe_pawn_files<C>(e) = uint8_t(files);
    e->open_files &= uint8_t(~files);
    pe_only_files<C>(e) = uint8_t(files & ~enemy_files);

    // Only a pawn with an enemy pawn straight ahead or diagonally ahead can
    // be a candidate; the others skip its tests.
    const uint64_t may_become_passed = own & (step_back<C>(enemy) | pawn_attack_set<E>(enemy));

    // The weak pawns: isolated ones, and backward ones with no own pawn
    // beside or behind on the files either side and none ahead on their own.
    const uint64_t own_ahead = behind<C>(own), enemy_ahead = behind<C>(enemy);
    const uint64_t isolated = valid & file_squares(~((own_files << 1) | (own_files >> 1)) & 0xFFu);
    const uint64_t backward = valid & ~isolated & ~level_or_ahead<C>(beside(own)) & ~own_ahead;
    const uint64_t passed = valid & ~behind<C>(enemy | beside(enemy)) & ~own_ahead;
    e->weak_pawns |= isolated | backward;
    pe_isolated<C>(e) = uint8_t(files_of(isolated));
    pe_weak_halfopen<C>(e) = uint8_t(files_of((isolated | backward) & ~enemy_ahead));
    pe_doubled<C>(e) = uint8_t(files_of(valid & own_ahead));
    pe_passed<C>(e) = uint8_t(files_of(passed));

    for (uint64_t p = valid & own_ahead; p;) {
        const int s = pop_lsb(p), f = s & 7, r = rrow<C>(s);
        if (r <= 5) score += r - 9;
        else if ((own & square_bit(s + up)) && (f == 1 || f == 2 || f == 5 || f == 6)) score += 8;
    }
    for (uint64_t p = isolated; p;) score += isolated_penalty[pop_lsb(p) & 7];
    for (uint64_t p = backward; p;) {
        const int s = pop_lsb(p);
        score += backward_penalty[rel<C>(s)];
        if (!(enemy_ahead & square_bit(s))) score += backward_penalty[rel<C>(s)];
    }

    uint64_t passer_squares = ~uint64_t(0);
    for (uint64_t p = passed; p;) passer_squares &= pawn_square<C>(pop_lsb(p));
    for (uint64_t p = valid & ~passed & may_become_passed; p;) {
        const int s = pop_lsb(p), f = s & 7, r = rrow<C>(s);
        const uint64_t all = own | enemy;
        const int ahead = s + up;
        auto alone = [&](int q) { return (all & passed_mask<C>(s)) == square_bit(q); };
        // Blocked, but the neighbour on file f + d, beside or behind, can
        // force its way past.
        auto forces = [&](int d) {
            return ((own & square_bit(s + d)) || (board[s + d] == 0 && (own & square_bit(s - up + d)))) &&
                   !(all & passed_mask<C>(s + d) & ~square_bit(ahead));
        };
        // The only pawn in its way stands diagonally ahead on file f + d,
        // with an own pawn behind on that file to back the exchange.
        auto levered = [&](int d) {
            return (enemy & square_bit(ahead + d)) && (own & square_bit(s - up + d)) && alone(ahead + d);
        };
        uint64_t cand = 0;
        bool found = false;
        if (r >= 1 && r <= 3 && (enemy & square_bit(ahead)) && alone(ahead) &&
            ((f > 0 && forces(-1)) || (f < 7 && forces(1)))) {
            found = true;
            cand = pawn_square<C>(s - up);
        } else if ((f < 7 && levered(1)) || (f > 0 && levered(-1))) {
            found = true;
            cand = pawn_square<C>(s);
        }
        if (found) {
            pe_candidate<C>(e) |= uint8_t(1u << f);
            passer_squares &= cand;
        }
    }

    // Two pawns against one on files f and f + 1, with no enemy pawn on the
    // files either side of the pair.
    for (unsigned m = files & ~(enemy_files << 1) & ~(enemy_files >> 2) & (own_files >> 1) & 0x7Fu; m; m &= m - 1) {
        const int f = std::countr_zero(m);
        if (bit_count(enemy & (file_mask[f] | file_mask[f + 1])) == 1) pe_majority<C>(e) |= uint8_t(1u << f);
    }
    const unsigned passed_files = pe_passed<C>(e);
    pe_majority<C>(e) &= uint8_t(~(passed_files | (passed_files >> 1)));
    pe_passer_squares<C>(e) = passer_squares;
    return score;
}

// The outermost pawn of one wing is an outside passer when it is passed and
// the enemy has no pawn on its file or the next one inward.
template <int C> uint8_t outside_flags() {
    constexpr int E = 1 - C;
    PawnEntry* e = &pawn_scratch;
    const uint64_t own = pawns<C>(), enemy = pawns<E>();
    uint8_t flags = 0;
    if (own & files_e_to_h) {
        for (int f = 0; f <= 2; f++) {
            if (!(own & file_mask[f])) continue;
            if ((pe_passed<C>(e) & (1 << f)) && !(enemy & (file_mask[f] | file_mask[f + 1])))
                flags |= C == W ? 1 : 4;
            break;
        }
    }
    if (own & files_a_to_d) {
        for (int f = 7; f >= 5; f--) {
            if (!(own & file_mask[f])) continue;
            if ((pe_passed<C>(e) & (1 << f)) && !(enemy & (file_mask[f - 1] | file_mask[f])))
                flags |= C == W ? 2 : 8;
            break;
        }
    }
    return flags;
}

// A large "pawnshield" must not turn a wrecked shelter into a bonus, so the
// product is formed wide and only the result is held to the field's range.
int16_t scaled_shelter(int raw) {
    int64_t v = int64_t(raw) * pawnshield / 100;
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    return int16_t(v);
}

}  // namespace

void build_white_pawn_entry() { pawn_scratch.score = int16_t(pawn_scratch.score + build_pawn_side<W>()); }
void build_black_pawn_entry() { pawn_scratch.score = int16_t(pawn_scratch.score - build_pawn_side<B>()); }

int32_t eval_pawns() {
    pawn_probes++;
    PawnEntry* slot = pawn_entries ? &pawn_table[uint32_t(pawn_key) & pawn_mask] : nullptr;
    if (slot && slot->valid && slot->key == pawn_key) {
        pawn_hits++;
        pawn_entry_ptr = slot;
        return slot->score;
    }
    pawn_entry_ptr = &pawn_scratch;
    std::memset(&pawn_scratch, 0, sizeof pawn_scratch);
    pawn_scratch.open_files = 255;
    build_white_pawn_entry();
    build_black_pawn_entry();
    if (pawn_scratch.passed_files_white | pawn_scratch.passed_files_black)
        pawn_scratch.outside_passers = uint8_t(outside_flags<W>() | outside_flags<B>());
    pawn_scratch.shelter_white = scaled_shelter(king_shelter_white(white_king_sq));
    pawn_scratch.shelter_black = scaled_shelter(king_shelter_black(black_king_sq));
    pawn_scratch.key = pawn_key;
    pawn_scratch.valid = 1;
    if (slot) {
        // The terms kept on first use then land in the table.
        *slot = pawn_scratch;
        pawn_entry_ptr = slot;
    }
    return pawn_scratch.score;
}

int32_t white_pawn_can_move() {
    for (uint64_t p = white_pawns; p;) {
        int s = pop_lsb(p);
        if (s < 8) continue;
        if (board[s - 8] == 0) return 1;
        if ((s & 7) > 0 && board[s - 9] < 0) return 1;
        if ((s & 7) < 7 && board[s - 7] < 0) return 1;
    }
    return 0;
}

void clear_pawn_table() {
    for (uint32_t i = 0; i < pawn_entries; i++) pawn_table[i].valid = 0;
}
