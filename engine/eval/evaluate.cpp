// The evaluation's entry point, its cache and the quick half of the score.
#include <cstdint>
#include <cstring>

#include "engine/board/table_memory.h"
#include "engine/eval/colour.h"

using namespace evc;

int32_t eval_count = 0;
int32_t material_score = 0;
uint64_t pinned = 0, pinners = 0, discoverers = 0;

// clang-format off
const int32_t king_pst[4][64] = {
    {-108, -114, -120, -126, -126, -120, -114, -108,
     -114, -120, -126, -134, -134, -126, -120, -114,
     -116, -124, -130, -136, -136, -130, -124, -116,
     -114, -120, -126, -134, -134, -126, -120, -114,
     -104, -108, -114, -120, -120, -114, -108, -104,
      -63,  -66,  -70,  -72,  -72,  -70,  -66,  -63,
      -14,  -15,  -23,  -27,  -27,  -23,  -15,  -14,
        6,    7,    6,   -2,   -2,   -2,    8,    6},
    { -59,  -63,  -68,  -83,  -83,  -68,  -63,  -59,
      -63,  -68,  -73,  -78,  -78,  -73,  -68,  -63,
      -65,  -71,  -76,  -80,  -80,  -76,  -71,  -65,
      -63,  -68,  -73,  -78,  -78,  -73,  -68,  -63,
      -46,  -49,  -53,  -53,  -53,  -53,  -49,  -46,
      -15,  -17,  -20,  -22,  -22,  -20,  -17,  -15,
       -7,   -8,  -16,  -17,  -16,  -15,   -7,   -7,
        6,    7,    6,   -2,   -2,   -2,    9,    7},
    { -10,  -13,  -17,  -20,  -20,  -17,  -13,  -10,
      -13,  -17,  -20,  -23,  -23,  -20,  -17,  -13,
      -15,  -18,  -22,  -25,  -25,  -22,  -18,  -15,
      -13,  -17,  -20,  -23,  -23,  -20,  -17,  -13,
       -8,  -10,  -13,  -17,  -17,  -13,  -10,   -8,
       -5,   -7,  -10,  -12,  -12,  -10,   -7,   -5,
       -1,   -2,   -3,   -4,   -4,   -3,   -1,    0,
        0,    2,    0,   -2,   -2,    0,    2,    0},
    { -10,   -7,   -2,    2,    2,   -2,   -7,  -10,
       -6,    7,   12,   16,   16,   12,    7,   -6,
        0,   13,   22,   26,   26,   22,   13,    0,
        5,   18,   27,   31,   31,   27,   18,    5,
        0,   13,   22,   26,   26,   22,   13,    0,
       -5,    8,   18,   22,   22,   18,    8,   -5,
      -10,    4,    8,   12,   12,    8,    4,  -10,
      -19,  -11,   -6,   -1,   -1,   -7,  -12,  -21},
};
// clang-format on

namespace {

// Static, so that the cache exists before anything evaluates. The storage
// holds the cache rounded up to whole large pages, and one page more, so that
// the cache can start on a boundary and every page it touches is large.
constexpr std::size_t eval_cache_bytes = sizeof(EvalEntry) * eval_cache_size;
constexpr std::size_t eval_cache_pages = (eval_cache_bytes + large_page - 1) / large_page * large_page;
alignas(64) unsigned char eval_cache_storage[eval_cache_pages + large_page];

EvalEntry* place_eval_cache() {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(eval_cache_storage);
    const std::uintptr_t aligned = (at + large_page - 1) & ~std::uintptr_t(large_page - 1);
    auto* cache = reinterpret_cast<EvalEntry*>(aligned);
    table_advise(cache, eval_cache_pages);
    return cache;
}

// Positions a set-up can hold but play never reaches: a king missing, or a
// pawn on its first or last rank. The tables of the terms are indexed by king
// and stop squares, so such a position is scored by its material alone.
bool position_unplayable() {
    return white_king_sq < 0 || black_king_sq < 0 || ((white_pawns | black_pawns) & back_rank_squares);
}

// A king's pawn shelter weighed by the material that can attack it.
template <int C> int32_t shelter_term() {
    constexpr int E = 1 - C;
    int x = piece_mat<E>() - piece_value[5];
    if (x < 0) x = 0;
    int w = pe_shelter<C>(pawn_entry_ptr) * x / 2071;
    if (!queens<E>()) w /= 2;
    if (w < -100) w = (w + 100) / 2 - 100;
    if (w < -150) w = (w + 150) / 2 - 150;
    return w;
}

int32_t exit_score(int32_t s, uint32_t bits) {
    if (!(bits & 1)) {
        if (s > 100) return side;
        if (s >= 0) return 0;
    }
    if (!(bits & 2)) {
        if (s < -100) return xside;
        if (s <= 0) return 0;
    }
    if (s == 0) return 2;
    int32_t t = s * side;
    return t > 0 ? t + 1 : t - 1;
}

}  // namespace

EvalEntry* const eval_cache = place_eval_cache();

void clear_eval_cache() { std::memset(eval_cache, 0, eval_cache_bytes); }

namespace {

// The quick score of a playable position.
int32_t quick_score() {
    int32_t m = eval_material();
    material_score = m;
    int32_t s = m;

    // The terms without the pawn entry come first, to give its load time.
    if (white_bishops & trap_a7h7) {
        if ((white_bishops & square_bit(8)) && board[17] == -1) s -= 130;
        if ((white_bishops & square_bit(15)) && board[22] == -1) s -= 130;
    }
    if (black_bishops & trap_a2h2) {
        if ((black_bishops & square_bit(48)) && board[41] == 1) s += 130;
        if ((black_bishops & square_bit(55)) && board[46] == 1) s += 130;
    }

    s += king_pst[black_phase][white_king_sq] - king_pst[white_phase][black_king_sq ^ 56];
    s += eval_pawns();

    int32_t w = 0, b = 0;
    if (black_phase < 3) {
        w = shelter_term<W>();
        if (side > 0) s += 3 * (3 - black_phase);
    }
    if (white_phase < 3) {
        b = shelter_term<B>();
        if (side < 0) s -= 3 * (3 - white_phase);
    }
    return s + w - b;
}

}  // namespace

int32_t eval_quick() {
    if (position_unplayable()) return material_score = eval_material();
    return quick_score();
}

int32_t evaluate() {
    pinned = pinners = discoverers = 0;
    if (position_unplayable()) {
        int32_t s = eval_material();
        material_score = s;
        return exit_score(s, 3);
    }
    // The pawn entry is wanted only on a cache miss, but its load then
    // overlaps the look-up here and the win test.
    pawn_prefetch();
    EvalEntry& e = eval_slot();
    int32_t s;
    uint32_t bits;
    if (e.flags != 0 && e.key == hash_key) {
        s = e.score;
        bits = e.flags & 3;
        pinned = e.pinned;
        pinners = e.pinners;
        discoverers = e.discoverers;
    } else {
        bits = uint32_t(can_win());
        if (bits == 0) {
            s = eval_material();
            e = {hash_key, s, 16, 0, 0, 0};
            if (s > 100) return side;
            if (s < -100) return xside;
            return 0;
        }
        eval_count++;
        s = eval_full(quick_score());  // playable: tested on entry
        e = {hash_key, s, bits | 16, pinned, pinners, discoverers};
    }
    return exit_score(s, bits);
}
