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

template <int Us, class Writer>
void gen_pawns(Writer& out)
{
    constexpr int them = -Us;
    uint64_t pawns = (Us > 0 ? white_pawns : black_pawns) & ~back_ranks;
    while (pawns) {
        const int s = pop_lsb(pawns);
        const int f = s & 7;
        if constexpr (Us > 0) {
            const bool promotes = s < 16;
            if (f > 0 && board[s - 9] * them > 0)
                out.add_pawn_move(s, s - 9, mf_pawn | mf_capture, promotes);
            if (f < 7 && board[s - 7] * them > 0)
                out.add_pawn_move(s, s - 7, mf_pawn | mf_capture, promotes);
            if (board[s - 8] == 0) {
                out.add_pawn_move(s, s - 8, mf_pawn, promotes);
                if (s >= 48 && board[s - 16] == 0)
                    out.add(make_engine_move(s, s - 16, 0, mf_pawn | mf_double));
            }
        } else {
            const bool promotes = s >= 48;
            if (f > 0 && board[s + 7] * them > 0)
                out.add_pawn_move(s, s + 7, mf_pawn | mf_capture, promotes);
            if (f < 7 && board[s + 9] * them > 0)
                out.add_pawn_move(s, s + 9, mf_pawn | mf_capture, promotes);
            if (board[s + 8] == 0) {
                out.add_pawn_move(s, s + 8, mf_pawn, promotes);
                if (s < 16 && board[s + 16] == 0)
                    out.add(make_engine_move(s, s + 16, 0, mf_pawn | mf_double));
            }
        }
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

// The moves of a slider on s along direction d, nearest square first, out of
// `targets`, its attacks less its own men: the empty squares, then the man
// of the enemy that ends the line. Along directions 0 to 3 the square indexes
// fall, so the nearest square is the highest.
template <int d, class Writer>
inline void add_ray(Writer& out, int s, uint64_t targets, uint64_t theirs)
{
    uint64_t line = targets & ray_toward[s][d];
    while (line) {
        int t;
        if constexpr (d < 4) {
            t = msb_index(line);
            line ^= square_bit(t);
        } else {
            t = pop_lsb(line);
        }
        out.add(make_engine_move(s, t, 0, uint32_t((theirs >> t) & 1) * mf_capture));
    }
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
        uint64_t targets = knight_attacks[s] & ~own;
        while (targets) {
            const int t = pop_lsb(targets);
            out.add(make_engine_move(s, t, 0, (theirs & square_bit(t)) ? uint32_t(mf_capture) : 0u));
        }
    }

    const int king_sq = Us > 0 ? white_king_sq : black_king_sq;
    if (king_sq >= 0) {
        uint64_t targets = king_attacks[king_sq] & ~own;
        while (targets) {
            const int t = pop_lsb(targets);
            out.add(make_engine_move(king_sq, t, 0, (theirs & square_bit(t)) ? uint32_t(mf_capture) : 0u));
        }
    }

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
