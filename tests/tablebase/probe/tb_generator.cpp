/*
 * Solves king-and-piece-against-king endings by retrograde analysis and writes the results out as
 * table files. solve first marks the legal placements and gives each Black-to-move placement a
 * count of its king replies that escape the piece, and checkmates seed a queue. A breadth-first
 * pass then spreads results backwards. A lost Black position makes each White predecessor won in
 * one move more. A won White position lowers the reply count of each Black predecessor, which
 * becomes lost when the count reaches zero. The outcomes are then laid out through the
 * descriptor's index functions.
 */
#include "tb_generator.h"

#include "tablebase/descriptors.h"
#include "tablebase/index/enumeration.h"

#include <cstdlib>
#include <deque>

namespace tbgen {

namespace {

constexpr int king_steps[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
constexpr int rook_dirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
constexpr int bishop_dirs[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

bool adjacent(int a, int b)
{
    // True also when a equals b; a1 (0) and b2 (9) differ by one file and one rank, so they count
    // as adjacent.
    return std::abs(a % 8 - b % 8) <= 1 && std::abs(a / 8 - b / 8) <= 1;
}

// Squares a slider on `from` reaches, stopping before any of the blockers.
template <typename F>
void slide(int piece, int from, uint64_t blockers, F visit)
{
    // The four straight directions always run; the diagonals run only for piece 5, the queen.
    auto run = [&](const int (*dirs)[2]) {
        for (int d = 0; d < 4; d++) {
            int f = from % 8 + dirs[d][0], r = from / 8 + dirs[d][1];
            while (f >= 0 && f < 8 && r >= 0 && r < 8) {
                int s = r * 8 + f;
                if (blockers >> s & 1)
                    break;
                visit(s);
                f += dirs[d][0];
                r += dirs[d][1];
            }
        }
    };
    run(rook_dirs);
    if (piece == 5)
        run(bishop_dirs);
}

template <typename F>
void king_moves(int from, F visit)
{
    for (auto& st : king_steps) {
        int f = from % 8 + st[0], r = from / 8 + st[1];
        if (f >= 0 && f < 8 && r >= 0 && r < 8)
            visit(r * 8 + f);
    }
}

bool piece_attacks(int piece, int from, int target, uint64_t blockers)
{
    bool hit = false;
    // The target is removed from the blockers so that an occupied target, such as the Black king's
    // square, can still be reached.
    slide(piece, from, blockers & ~(uint64_t(1) << target), [&](int s) { hit |= s == target; });
    return hit;
}

bool legal(int piece, const Placement& p)
{
    if (p.wk == p.bk || p.wk == p.piece || p.bk == p.piece || adjacent(p.wk, p.bk))
        return false;
    // White to move with Black in check cannot arise.
    return p.side == 1 || !piece_attacks(piece, p.piece, p.bk, uint64_t(1) << p.wk);
}

} // namespace

Solved solve(const std::string& table, int piece)
{
    Solved s;
    s.table = table;
    s.piece = piece;
    // 2 * 64^3 entries, one for every code, with the side to move in bit 18.
    s.outcomes.assign(2 * 64 * 64 * 64, Outcome{});
    std::vector<int> replies(s.outcomes.size(), 0);
    std::deque<int> queue;

    for (int code = 0; code < int(s.outcomes.size()); code++) {
        Placement p = Solved::placement(code);
        if (!legal(piece, p))
            continue;
        s.outcomes[code].legal = true;
        if (p.side == 0)
            continue;
        // Black's replies; taking the piece draws, so such a position is
        // never lost and needs no count.
        int count = 0;
        bool capture = false;
        // The Black king's own square is left out of the blockers, so it cannot shield the square
        // it steps to along the same line.
        const uint64_t others = uint64_t(1) << p.wk;
        king_moves(p.bk, [&](int t) {
            // Because this check comes first, a capture is counted only when the White king does
            // not guard the piece.
            if (t == p.wk || adjacent(t, p.wk))
                return;
            if (t == p.piece) {
                capture = true;
                return;
            }
            if (!piece_attacks(piece, p.piece, t, others))
                count++;
        });
        bool check = piece_attacks(piece, p.piece, p.bk, others);
        if (capture)
            replies[code] = 1 << 20;
        else if (count == 0 && check) {
            s.outcomes[code].decided = true;
            queue.push_back(code);
        } else
            replies[code] = count; // 0 without check: stalemate, a draw
    }

    while (!queue.empty()) {
        const int code = queue.front();
        queue.pop_front();
        const Placement p = Solved::placement(code);
        const int n = s.outcomes[code].moves;
        if (p.side == 1) {
            // Lost for Black: every White move that led here wins.
            auto reach = [&](Placement q) {
                q.side = 0;
                int c = Solved::code(q);
                if (s.outcomes[c].legal && !s.outcomes[c].decided) {
                    // The queue takes positions in order of distance, so the first time a position
                    // is marked gives its shortest win.
                    s.outcomes[c] = {true, true, n + 1};
                    queue.push_back(c);
                }
            };
            king_moves(p.wk, [&](int from) {
                // The White king came from `from`; reach drops illegal predecessors through the
                // legal flag.
                if (from != p.bk && from != p.piece)
                    reach({0, from, p.bk, p.piece});
            });
            const uint64_t blockers = uint64_t(1) << p.wk | uint64_t(1) << p.bk;
            // Slider moves can be reversed, so the squares the piece reaches from here are the
            // squares it could have come from.
            slide(piece, p.piece, blockers, [&](int from) { reach({0, p.wk, p.bk, from}); });
        } else {
            // Won for White: a Black position whose every reply arrives at a
            // win is lost, in as many moves as its longest defence.
            king_moves(p.bk, [&](int from) {
                if (from == p.wk || from == p.piece)
                    return;
                int c = Solved::code({1, p.wk, from, p.piece});
                if (!s.outcomes[c].legal || s.outcomes[c].decided)
                    return;
                if (--replies[c] == 0) {
                    // The last reply to arrive comes from the largest distance, which is the
                    // longest defence.
                    s.outcomes[c] = {true, true, n};
                    queue.push_back(c);
                }
            });
        }
    }

    init_enumerations();
    int id = 0;
    // Descriptor 0 is skipped, so id 0 means that no table of that name was found.
    for (int i = 1; i < tb_table_count; i++)
        if (table == tb_descriptors[i].name)
            id = i;
    if (id == 0) {
        s.error = "no table " + table;
        return s;
    }
    const TbDescriptor& desc = tb_descriptors[id];
    for (int side = 0; side < 2; side++)
        s.file[side].assign(desc.entries[side], 127);
    for (int code = 0; code < int(s.outcomes.size()); code++) {
        const Outcome& o = s.outcomes[code];
        if (!o.legal)
            continue;
        const Placement p = Solved::placement(code);
        uint32_t white[16] = {}, black[16] = {};
        white[15] = uint32_t(p.wk);
        white[3 * (piece - 1)] = uint32_t(p.piece);
        black[15] = uint32_t(p.bk);
        uint64_t index = desc.index_fn[p.side](white, black, 127, 0);
        if (index >= desc.entries[p.side]) {
            s.error = "index past the table";
            return s;
        }
        unsigned char byte = 0;
        if (o.decided)
            byte = (unsigned char)(p.side == 0 ? 127 - o.moves : o.moves - 126);
        unsigned char& at = s.file[p.side][index];
        // Symmetric images share an entry and must agree on it.
        if (at != 127 && at != byte) {
            s.error = "two values for one entry";
            return s;
        }
        at = byte;
        if (p.side == 0 && o.decided && o.moves > s.longest_win)
            s.longest_win = o.moves;
    }
    return s;
}

int expected_score(const Outcome& o, int side, int ply)
{
    if (!o.decided)
        return 0;
    // A win in m moves is mate at ply + 2m - 1; a loss in m at ply + 2m.
    return side == 0 ? 32767 - (ply + 2 * o.moves - 1) : -(32767 - (ply + 2 * o.moves));
}

} // namespace tbgen
