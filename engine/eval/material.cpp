// Material balance with the trade rules that make a plain sum of values lie less.
#include "engine/eval/colour.h"

using namespace evc;

const int32_t rook_trade_value[16] = {10, 10, 0, 0, -10, -10, -20, -20, -25, -25, -25, -25, -25, -25, -25, -25};
const int32_t minor_trade_value[20] = {-5, -5, -4, -3, -2, 0, 2, 5, 5, 5, 0, -2, -9, -13, -15, -16, -16, -16, -16, 0};

namespace {

int rook_trade(int i) { return rook_trade_value[i < 15 ? i : 15]; }
int minor_trade(int i) { return minor_trade_value[i < 19 ? i : 19]; }

// x / (8 - c) for a material class c, by constant divisors, which spare the
// processor's slow divide.
int per_class_room(int x, int c) {
    switch (c) {
        case 0: return x / 8;
        case 1: return x / 7;
        case 2: return x / 6;
        case 3: return x / 5;
        default: return x / (8 - c);
    }
}

// A rook shut in by its own king on the back rank cannot join the game.
template <int C> bool rook_shut_in() {
    int k = king<C>();
    if (k < 0) return false;
    int rk = rel<C>(k);
    if (rk < 56) return false;
    int f = rk & 7;
    const uint64_t r = frame_set<C>(rooks<C>());  // compared on White's squares
    if (f <= 2) return (r & trapped_rook_a1[f]) != 0;
    if (f >= 5) return (r & trapped_rook_h1[7 - f]) != 0;
    return false;
}

}  // namespace

int32_t eval_material() {
    int wp = piece_count[7], bp = piece_count[5];
    int wn = piece_count[8], bn = piece_count[4];
    int wb = piece_count[9], bb = piece_count[3];
    int wr = piece_count[10], br = piece_count[2];
    int wq = piece_count[11], bq = piece_count[1];
    int wm = wn + wb, bm = bn + bb;
    int WM = wr + 2 * wq, BM = br + 2 * bq;
    int wpm = white_piece_material, bpm = black_piece_material;

    int s = (white_pawn_material - black_pawn_material) + (wpm - bpm);

    // Extra pawns weigh more as the opponent's pieces come off.
    if (wp - bp >= 1 && wpm >= bpm - 20) s += per_class_room((100 - bpm / 32) * (wp - bp), black_phase);
    if (wp - bp <= -1 && bpm >= wpm - 20) s += per_class_room((100 - wpm / 32) * (wp - bp), white_phase);

    if (rook_shut_in<W>()) s -= 28;
    if (rook_shut_in<B>()) s += 28;

    int dQ = wq - bq, dR = wr - br, dN = wn - bn;
    if (dQ != 0) {
        if (dR * dQ < 0) {
            if (dQ == -dR && dQ == bm - wm) {
                if (wr + br <= 2) s += 7 * dQ;
                if (dQ == -dN) s += 10 * dN;
            }
            if (2 * dQ == -dR) {
                if (white_phase == 3 || black_phase == 3) s -= 20 * dQ;
                else s += 20 * dQ;
            }
        }
        if (wq > 1) s -= 100;
        if (bq > 1) s += 100;
    } else {
        int dM = WM - BM, dm = wm - bm;
        if (dM * dm < 0) {
            if (dM == -dm) s += rook_trade(3 * (wq + bq) + wr + br) * dM + minor_trade(wm + bm) * dm;
            if (dm == -2 * dM) {
                int T = WM + BM;
                if (T == 7) s -= 25 * dM;
                else if (T == 1) s += 25 * dM;
            }
            if (3 * dM == -2 * dm) s -= 30 * dM;
        }
        // The rare conditions first: most calls leave at the first test.
        if (pawn_count == 1 && dM == 0 && dm == 0 && wm + bm >= 1) {
            // The further the lone pawn has come, the nearer the ending is to a draw.
            if (white_pawns && s > 0) {
                int rank = 8 - (lsb_index(white_pawns) >> 3);
                s = (8 - rank) * s / 8;
            } else if (black_pawns && s < 0) {
                int rank = 8 - (lsb_index(black_pawns) >> 3);
                s = (rank - 1) * s / 8;
            }
        }
        if (bp == 0 && wm == 0 && wr == 0 && wq == 0 && bm == 0 && br == 1 && bq == 0 && wp >= 3) s += 30 * (wp - 2);
        if (wp == 0 && bm == 0 && br == 0 && bq == 0 && wm == 0 && wr == 1 && wq == 0 && bp >= 3) s -= 30 * (bp - 2);
    }

    if (wm == 0) s -= white_phase * bp;
    if (bm == 0) s += black_phase * wp;

    if (wp == 0 && wpm - bpm <= piece_value[3] && s > 0 && wq == 0) s = 1 - bp;
    if (bp == 0 && bpm - wpm <= piece_value[3] && s < 0 && bq == 0) s = wp - 1;
    return s;
}
