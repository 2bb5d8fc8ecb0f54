// Pseudo-legal move generation in its fixed order. The order matters beyond
// taste: the search takes the first of equal moves, so it decides node counts
// and the moves played.
#include "engine/board/board.h"

namespace {

// Appends to the move stack. The checked writer drops a move that finds the
// stack full instead of writing past the end (only absurd set-ups with dozens
// of queens get near it) and says so through moves_dropped; the other serves
// where the stack has room for every move the position can have.
template <bool checked>
struct MoveWriter {
    int n;
    void add(EngineMove m)
    {
        if (!checked || n < move_stack_size)
            move_stack[n++].move = m;
        else
            moves_dropped = 1;
    }
    // Adds m when `take` is 1. The unchecked writer stores it regardless and
    // moves on by `take`, without a branch: the room is there.
    void add_if(EngineMove m, uint64_t take)
    {
        if constexpr (checked) {
            if (take)
                add(m);
        } else {
            move_stack[n].move = m;
            n += int(take);
        }
    }
    void add_pawn_move(int from, int to, uint32_t flags, bool promotes)
    {
        if (promotes) {
            flags |= mf_promotion;
            for (int piece : {5, 2, 4, 3})
                add(make_engine_move(from, to, piece, flags));
        } else {
            add(make_engine_move(from, to, 0, flags));
        }
    }
};

// Pawns on the first or last rank make no moves: their targets would lie off
// the board. The position check reports them.
constexpr uint64_t back_ranks = 0xFF000000000000FFull;

// The squares s with s + offset in b.
constexpr uint64_t back_by(uint64_t b, int offset)
{
    return offset < 0 ? b << -offset : b >> offset;
}

template <int Us, class Writer>
void gen_pawns(Writer& out)
{
    // Per pawn, in this order: the capture toward the a-file, the one toward
    // the h-file, the step, the double step. Each kind found for all pawns at
    // once from the sets; the pawns that promote make four moves a target.
    constexpr int left = Us > 0 ? -9 : 7, right = Us > 0 ? -7 : 9, step = Us > 0 ? -8 : 8;
    constexpr uint64_t promoting = Us > 0 ? 0xFF00ull : 0xFF000000000000ull;
    constexpr uint64_t double_rank = Us > 0 ? 0xFF000000000000ull : 0xFF00ull;
    const uint64_t theirs = Us > 0 ? black_men : white_men;
    const uint64_t empty = ~occupied;
    uint64_t pawns = (Us > 0 ? white_pawns : black_pawns) & ~back_ranks;
    const uint64_t takes_left = pawns & ~file_a_squares & back_by(theirs, left);
    const uint64_t takes_right = pawns & ~file_h_squares & back_by(theirs, right);
    const uint64_t steps = pawns & back_by(empty, step);
    const uint64_t doubles = steps & double_rank & back_by(empty, 2 * step);
    constexpr uint32_t capture = mf_pawn | mf_capture;
    while (pawns) {
        const int s = pop_lsb(pawns);
        if (square_bit(s) & promoting) {
            if ((takes_left >> s) & 1)
                out.add_pawn_move(s, s + left, capture, true);
            if ((takes_right >> s) & 1)
                out.add_pawn_move(s, s + right, capture, true);
            if ((steps >> s) & 1)
                out.add_pawn_move(s, s + step, mf_pawn, true);
            continue;
        }
        out.add_if(make_engine_move(s, s + left, 0, capture), (takes_left >> s) & 1);
        out.add_if(make_engine_move(s, s + right, 0, capture), (takes_right >> s) & 1);
        out.add_if(make_engine_move(s, s + step, 0, mf_pawn), (steps >> s) & 1);
        out.add_if(make_engine_move(s, s + 2 * step, 0, mf_pawn | mf_double), (doubles >> s) & 1);
    }

    // En passant, only on the rank the opponent's double step passes.
    constexpr uint32_t ep_flags = mf_pawn | mf_ep | mf_capture;
    if constexpr (Us > 0) {
        if (ep_square >= 16 && ep_square <= 23) {
            if ((ep_square & 7) != 0 && board[ep_square + 7] == 1)
                out.add(make_engine_move(ep_square + 7, ep_square, 0, ep_flags));
            if ((ep_square & 7) != 7 && board[ep_square + 9] == 1)
                out.add(make_engine_move(ep_square + 9, ep_square, 0, ep_flags));
        }
    } else {
        if (ep_square >= 40 && ep_square <= 47) {
            if ((ep_square & 7) != 0 && board[ep_square - 9] == -1)
                out.add(make_engine_move(ep_square - 9, ep_square, 0, ep_flags));
            if ((ep_square & 7) != 7 && board[ep_square - 7] == -1)
                out.add(make_engine_move(ep_square - 7, ep_square, 0, ep_flags));
        }
    }
}

// The moves of the man on s to the squares of `targets`, lowest first (or
// highest first), those to a man of `theirs` as captures.
template <bool highest_first = false, class Writer>
inline void add_targets(Writer& out, int s, uint64_t targets, uint64_t theirs)
{
    while (targets) {
        int t;
        if constexpr (highest_first) {
            t = msb_index(targets);
            targets ^= square_bit(t);
        } else {
            t = pop_lsb(targets);
        }
        out.add(make_engine_move(s, t, 0, uint32_t((theirs >> t) & 1) * mf_capture));
    }
}

// The moves of a slider on s along direction d, nearest square first, out of
// `targets`, its attacks less its own men: the empty squares, then the man
// of the enemy that ends the line. Along directions 0 to 3 the square indexes
// fall, so the nearest square is the highest.
template <int d, class Writer>
inline void add_ray(Writer& out, int s, uint64_t targets, uint64_t theirs)
{
    add_targets<(d < 4)>(out, s, targets & ray_toward[s][d], theirs);
}

// The rays of one kind of slider, in the generator's order of directions.
template <int... d, class Writer>
inline void add_rays(Writer& out, int s, uint64_t targets, uint64_t theirs)
{
    (add_ray<d>(out, s, targets, theirs), ...);
}

template <int Us, class Writer>
void gen_pieces(Writer& out)
{
    const uint64_t own = Us > 0 ? white_men : black_men;
    const uint64_t theirs = Us > 0 ? black_men : white_men;

    // Castling; whether the king passes attacked squares is makemove's test.
    if (!in_check) {
        if constexpr (Us > 0) {
            if ((castle_rights & 1) && !(occupied & castle_empty_white_king))
                out.add(make_engine_move(60, 62, 0, mf_castle));
            if ((castle_rights & 2) && !(occupied & castle_empty_white_queen))
                out.add(make_engine_move(60, 58, 0, mf_castle));
        } else {
            if ((castle_rights & 4) && !(occupied & castle_empty_black_king))
                out.add(make_engine_move(4, 6, 0, mf_castle));
            if ((castle_rights & 8) && !(occupied & castle_empty_black_queen))
                out.add(make_engine_move(4, 2, 0, mf_castle));
        }
    }

    uint64_t knights = Us > 0 ? white_knights : black_knights;
    while (knights) {
        const int s = pop_lsb(knights);
        add_targets(out, s, knight_attacks[s] & ~own, theirs);
    }

    const int king_sq = Us > 0 ? white_king_sq : black_king_sq;
    if (king_sq >= 0)
        add_targets(out, king_sq, king_attacks[king_sq] & ~own, theirs);

    uint64_t sliders = Us > 0 ? (white_bishops | white_rooks | white_queens)
                              : (black_bishops | black_rooks | black_queens);
    while (sliders) {
        const int s = pop_lsb(sliders);
        const int type = board[s] * Us;
        if (type == 3)
            add_rays<0, 2, 5, 7>(out, s, bishop_attacks_of(s) & ~own, theirs);
        else if (type == 4)
            add_rays<1, 3, 4, 6>(out, s, rook_attacks_of(s) & ~own, theirs);
        else
            add_rays<0, 1, 2, 3, 4, 5, 6, 7>(out, s, queen_attacks_of(s) & ~own, theirs);
    }
}

}  // namespace

int32_t moves_dropped = 0;

namespace {

template <class Writer>
void gen_side(Writer out)
{
    if (side > 0) {
        gen_pawns<1>(out);
        gen_pieces<1>(out);
    } else {
        gen_pawns<-1>(out);
        gen_pieces<-1>(out);
    }
    first_move[ply + 1] = out.n;
}

}  // namespace

void gen_moves()
{
    // first_move has max_ply entries: the search never generates at the last ply.
    moves_dropped = 0;
    if (ply < 0 || ply >= max_ply - 1) {
        moves_dropped = 1;
        return;
    }
    // No man has more than 27 moves (a pawn's promotions make at most 12),
    // and castling and en passant add at most two each.
    const int first = first_move[ply];
    const uint64_t own = side > 0 ? white_men : black_men;
    if (first + 27 * bit_count(own) + 4 <= move_stack_size)
        gen_side(MoveWriter<false>{first});
    else
        gen_side(MoveWriter<true>{first});
}
