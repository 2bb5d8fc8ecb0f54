// Quiescence move generation. Candidates are built per piece kind from the
// bitboards, in increasing square order (the quiescence search keeps the first
// of equal scores), and losing ones are dropped before they reach the stack.
#include "engine/board/qgen.h"

#include <cstdlib>

#include "engine/board/board.h"
#include "engine/board/see.h"
#include "engine/eval/eval.h"
#include "engine/eval/values.h"

int32_t qgen_no_prune = 0;

namespace {

inline uint64_t bit(int sq) { return uint64_t(1) << sq; }

void append(int from, int to, int promo, int flags, int32_t score) {
    if (first_move[ply + 1] >= move_stack_size) {
        moves_dropped = 1;
        return;
    }
    MoveEntry& e = move_stack[first_move[ply + 1]++];
    e.move = make_engine_move(from, to, promo, uint32_t(flags));
    e.score = score;
}

// Adds every square of `targets` in increasing order, a capture where an
// enemy man stands.
void add_set(int from, uint64_t targets, uint64_t enemy, int extra_flags) {
    while (targets) {
        const int to = pop_lsb(targets);
        add_qmove(from, to, extra_flags | ((enemy & bit(to)) ? int(mf_capture) : 0));
    }
}

// Quiet threats along the rim against a king boxed in on it: for each edge
// the king stands on and the piece does not, when every square off that edge
// next to the king is held, the piece's reach on the edge.
uint64_t edge_threats(int from, int k, uint64_t reach, uint64_t own_attacks, uint64_t enemy) {
    if (!(edge_squares & bit(k))) return 0;
    // Every edge's off squares include the king's neighbours inside the rim:
    // one of those free makes every edge fail.
    if (king_attacks[k] & ~edge_squares & ~(own_attacks | enemy)) return 0;
    const uint64_t edges[4] = {rank_mask[0], rank_mask[7], file_mask[0], file_mask[7]};
    uint64_t cand = 0;
    for (uint64_t edge : edges) {
        if (!(edge & bit(k)) || (edge & bit(from))) continue;
        const uint64_t off = king_attacks[k] & ~edge;
        if ((off & ~(own_attacks | enemy)) == 0) cand |= reach & edge;
    }
    uint64_t out = 0;
    for (uint64_t c = cand & ~occupied; c;) {
        const int to = pop_lsb(c);
        const uint64_t b = between[k][to];
        if (b && !(b & occupied)) out |= bit(to);
    }
    return out;
}

// The squares of `rays` in `reach` from which the way to k is clear.
uint64_t clear_line_to(int k, uint64_t reach, uint64_t rays) {
    uint64_t out = 0;
    for (uint64_t c = reach & rays & ~occupied; c;) {
        const int to = pop_lsb(c);
        if (!(between[to][k] & occupied)) out |= bit(to);
    }
    return out;
}

}  // namespace

void add_qmove(int from, int to, int flags) {
    int32_t score = piece_value[std::abs(board[to])];
    if (qgen_no_prune || score - piece_value[std::abs(board[from])] >= -20 || (flags & mf_check)) {
        append(from, to, 0, flags, score);
        return;
    }
    score = see_quiet(from, to, 0, pinned, pinners);
    if (score >= -20) {
        append(from, to, 0, flags, score);
        return;
    }
    // A losing capture of a far-advanced passed pawn by a minor man or pawn is
    // still worth a look: the pawn would otherwise run.
    const int victim = board[to];
    const int mover = board[from];
    const int mtype = std::abs(mover);
    if (mtype > 3) return;
    if (mover > 0) {
        if (victim == -1 && (to >> 3) >= 5 && (to >> 3) <= 6 && !(white_pawns & passed_mask_black[to]))
            append(from, to, 0, flags, score);
    } else {
        if (victim == 1 && (to >> 3) >= 1 && (to >> 3) <= 2 && !(black_pawns & passed_mask_white[to]))
            append(from, to, 0, flags, score);
    }
}

void add_qpromotion(int from, int to, int flags) {
    append(from, to, 5, flags | mf_promotion, see_pinned(from, to, 5, pinned, pinners));
}

void gen_qmoves(int check_depth) {
    moves_dropped = 0;
    if (ply < 0 || ply >= max_ply - 1) {
        moves_dropped = 1;
        return;
    }
    first_move[ply + 1] = first_move[ply];
    const bool white = side > 0;
    qgen_no_prune = (white ? black_piece_material : white_piece_material) <= 635;

    const uint64_t own = white ? white_men : black_men;
    const uint64_t enemy = white ? black_men : white_men;
    const uint64_t own_attacks = white ? white_attacks : black_attacks;
    const int k = white ? black_king_sq : white_king_sq;
    const int own_king = white ? white_king_sq : black_king_sq;
    const int up = white ? -8 : 8;
    // A set-up without the enemy king offers nothing to check.
    const uint64_t kbit = k >= 0 ? bit(k) : 0;
    const uint64_t k_knight = k >= 0 ? knight_attacks[k] : 0;
    const uint64_t k_bishop = k >= 0 ? bishop_rays[k] : 0;
    const uint64_t k_rook = k >= 0 ? rook_rays[k] : 0;
    const uint64_t k_queen = k >= 0 ? queen_rays[k] : 0;
    const uint64_t k_ring = k >= 0 ? king_attacks[k] : 0;

    // Pawns. Only those that can take, stand on the last two ranks before
    // promotion, uncover a check or (with checks searched) give one have
    // anything to offer; the rest are passed over.
    const uint64_t own_pawns = white ? white_pawns : black_pawns;
    const uint64_t pawn_candidates =
        check_depth >= 1 && k >= 0
            ? own_pawns
            : own_pawns & (pawn_attack_set(enemy, !white) | discoverers |
                           (white ? rank_mask[1] | rank_mask[2] : rank_mask[5] | rank_mask[6]));
    for (uint64_t pp = pawn_candidates; pp;) {
        const int sq = pop_lsb(pp);
        const int file = sq & 7;
        const int rel_row = white ? (sq >> 3) : 7 - (sq >> 3);  // 0: its eighth rank
        const int left = sq + up - 1, right = sq + up + 1;
        if (rel_row == 0) continue;
        auto capture = [&](int to) {
            if (rel_row == 1) add_qpromotion(sq, to, mf_pawn | mf_capture);
            else add_qmove(sq, to, mf_pawn | mf_capture);
        };
        if (file > 0 && (enemy & bit(left))) capture(left);
        if (file < 7 && (enemy & bit(right))) capture(right);
        const int ahead = sq + up;
        if (occupied & bit(ahead)) continue;
        if (rel_row == 1) {
            add_qpromotion(sq, ahead, mf_pawn);
            continue;
        }
        const bool home = rel_row == 6;
        const int two = sq + 2 * up;
        if ((discoverers & bit(sq)) && check_depth >= -2 && (k < 0 || (k & 7) != file)) {
            add_qmove(sq, ahead, mf_pawn);
            if (home && !(occupied & bit(two))) add_qmove(sq, two, mf_pawn | mf_double);
            continue;
        }
        const uint64_t passed = white ? passed_mask_white[sq] : passed_mask_black[sq];
        const uint64_t span = white ? front_span_white[sq] : front_span_black[sq];
        const uint64_t their_pawns = white ? black_pawns : white_pawns;
        if (rel_row == 2 && !(their_pawns & passed) && !(occupied & span)) {
            add_qmove(sq, ahead, mf_pawn);
            continue;
        }
        if (check_depth >= 1 && k >= 0) {
            const uint64_t* att = white ? white_pawn_attacks : black_pawn_attacks;
            if (att[ahead] & kbit) add_qmove(sq, ahead, mf_pawn);
            else if (home && !(occupied & bit(two)) && (att[two] & kbit)) add_qmove(sq, two, mf_pawn | mf_double);
        }
    }

    // En passant.
    if (ep_square >= 0 && (ep_square >> 3) == (white ? 2 : 5)) {
        const uint64_t pawns = white ? white_pawns : black_pawns;
        const int ef = ep_square & 7;
        const int from_a = white ? ep_square + 7 : ep_square - 9;
        const int from_h = white ? ep_square + 9 : ep_square - 7;
        if (ef > 0 && (pawns & bit(from_a))) add_qmove(from_a, ep_square, mf_pawn | mf_capture | mf_ep);
        if (ef < 7 && (pawns & bit(from_h))) add_qmove(from_h, ep_square, mf_pawn | mf_capture | mf_ep);
    }

    // Knights.
    for (uint64_t nn = white ? white_knights : black_knights; nn;) {
        const int sq = pop_lsb(nn);
        const uint64_t reach = knight_attacks[sq];
        if ((discoverers & bit(sq)) && (white || check_depth >= 1)) {
            add_set(sq, reach & ~own, enemy, mf_check);
            continue;
        }
        uint64_t targets = reach & enemy;
        uint64_t checks = reach & k_knight & ~occupied;
        if (check_depth <= 0 && checks) {
            const uint64_t big = white ? (black_rooks | black_queens) : (white_rooks | white_queens);
            const bool far = k >= 0 && distance[sq][k] >= 3;
            uint64_t keep = 0;
            for (uint64_t c = checks; c;) {
                const int to = pop_lsb(c);
                if (far || (knight_attacks[to] & big)) keep |= bit(to);
            }
            checks = keep;
        }
        add_set(sq, targets | checks, enemy, 0);
    }

    // Bishops.
    for (uint64_t bb = white ? white_bishops : black_bishops; bb;) {
        const int sq = pop_lsb(bb);
        const uint64_t reach = bishop_attacks_of(sq);
        if (discoverers & bit(sq)) {
            add_set(sq, reach & ~own, enemy, mf_check);
            continue;
        }
        uint64_t targets = reach & enemy;
        if (check_depth >= 1) {
            targets |= clear_line_to(k, reach, k_bishop);
        } else if (k >= 0 && (reach & k_bishop)) {
            const uint64_t their_queens = (white ? black_queens : white_queens) & k_bishop;
            if (their_queens) {
                // Moves that pin or attack a queen on the king's diagonal.
                const int q = lsb_index(their_queens);
                if (!(between[k][q] & occupied)) targets |= between[k][q] & reach;
                const uint64_t b2 = beyond[k][q] & reach & ~occupied;
                if (b2 && !(between[k][lsb_index(b2)] & occupied)) targets |= b2;
            }
        }
        add_set(sq, targets, enemy, 0);
    }

    // Rooks and queens: captures, then contact checks, then threats on the rim.
    auto heavy = [&](int sq, bool queen) {
        const uint64_t reach = queen ? queen_attacks_of(sq) : rook_attacks_of(sq);
        if (!queen && (discoverers & bit(sq))) {
            add_set(sq, reach & ~own, enemy, mf_check);
            return;
        }
        add_set(sq, reach & enemy, enemy, 0);
        if (k < 0) return;
        if (check_depth >= 1) {
            add_set(sq, clear_line_to(k, reach, queen ? k_queen : k_rook), enemy, 0);
            return;
        }
        if (check_depth <= -3) return;
        uint64_t contact = 0;
        bool skip;
        if (queen) {
            skip = distance[sq][k] == 1 && !(edge_squares & kbit);
        } else {
            skip = distance[sq][k] == 1 && hply >= 2 && move_to(game_stack[hply - 2].move) == sq;
        }
        if (!skip) contact = reach & k_ring & (queen ? ~uint64_t(0) : k_rook) & ~occupied;
        add_set(sq, contact, enemy, 0);
        add_set(sq, edge_threats(sq, k, reach, own_attacks, enemy) & ~contact, enemy, 0);
    };
    for (uint64_t rr = white ? white_rooks : black_rooks; rr;) heavy(pop_lsb(rr), false);
    for (uint64_t qq = white ? white_queens : black_queens; qq;) heavy(pop_lsb(qq), true);

    // King.
    if (own_king >= 0) {
        const uint64_t reach = king_attacks[own_king];
        if ((discoverers & bit(own_king)) && k >= 0) {
            add_set(own_king, reach & ~own & ~beyond[k][own_king] & ~between[k][own_king], enemy, mf_check);
        } else {
            add_set(own_king, reach & enemy, enemy, 0);
        }
    }

    // Castling; whether the king crosses an attacked square is left to makemove.
    if (!in_check) {
        if (white) {
            if ((castle_rights & 1) && !(occupied & castle_empty_white_king)) add_qmove(60, 62, mf_castle);
            if ((castle_rights & 2) && !(occupied & castle_empty_white_queen)) add_qmove(60, 58, mf_castle);
        } else {
            if ((castle_rights & 4) && !(occupied & castle_empty_black_king)) add_qmove(4, 6, mf_castle);
            if ((castle_rights & 8) && !(occupied & castle_empty_black_queen)) add_qmove(4, 2, mf_castle);
        }
    }
}
