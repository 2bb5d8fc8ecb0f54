/*
 * Builds and checks chess positions for the tablebase index tests. A table's name becomes a list
 * of men, and a position is a square for each of those men plus the side to move and an en-passant
 * square; fill_slots and men turn these into the 16-slot arrays the index functions take. Legality
 * rests on placement_ok, a small attack generator and ep_ok. for_each_legal enumerates positions
 * depth-first with the kings placed first, and random_legal draws them by rejection. raw_key packs
 * a position into 6-bit fields after sorting alike men, and canonical takes the smallest key over
 * the symmetry images.
 */
#include "tb_positions.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "tablebase/descriptors.h"

namespace tbtest {

// No range check: the name must be a file letter a-h followed by a rank digit 1-8.
int square(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

namespace {

// Every letter that is not a pawn, knight, bishop, rook or queen, the king's 'k' included, maps to
// 5, the king.
int type_of(char c)
{
    switch (c) {
    case 'p': case 'P': return 0;
    case 'n': case 'N': return 1;
    case 'b': case 'B': return 2;
    case 'r': case 'R': return 3;
    case 'q': case 'Q': return 4;
    default: return 5;
    }
}

int file_of(int s) { return s & 7; }
int rank_of(int s) { return s >> 3; }

bool occupied(const std::vector<int>& sq, int s)
{
    return std::find(sq.begin(), sq.end(), s) != sq.end();
}

// Fails without writing to when the step leaves the board, so the file check also stops a sideways
// step from wrapping onto the next rank.
bool step_ok(int from, int df, int dr, int& to)
{
    int f = file_of(from) + df, r = rank_of(from) + dr;
    if (f < 0 || f > 7 || r < 0 || r > 7) return false;
    to = f + 8 * r;
    return true;
}

// The target counts as attacked even when a man stands on it; only men on the squares in between
// block a slider.
bool attacks(const Man& m, int from, int target, const std::vector<int>& sq)
{
    static const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    static const int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    int to;
    switch (m.type) {
    case 0: {
        // White pawns capture toward higher ranks and Black pawns toward lower ones; only the two
        // diagonal steps count, never the straight push.
        int dr = m.colour == 0 ? 1 : -1;
        return (step_ok(from, -1, dr, to) && to == target) || (step_ok(from, 1, dr, to) && to == target);
    }
    case 1:
        for (auto& d : knight)
            if (step_ok(from, d[0], d[1], to) && to == target) return true;
        return false;
    case 5:
        for (auto& d : dirs)
            if (step_ok(from, d[0], d[1], to) && to == target) return true;
        return false;
    default: {
        // Entries 0-3 of dirs are the straight lines and 4-7 the diagonals, so bishops scan 4-7,
        // rooks 0-3 and queens all eight.
        int first = m.type == 2 ? 4 : 0, last = m.type == 3 ? 4 : 8;
        for (int i = first; i < last; ++i) {
            int s = from;
            while (step_ok(s, dirs[i][0], dirs[i][1], to)) {
                if (to == target) return true;
                // The blocking test comes after the target test, so a piece standing on the target
                // is still reached.
                if (occupied(sq, to)) break;
                s = to;
            }
        }
        return false;
    }
    }
}

// Skips any man standing on the target square itself.
bool attacked_by(const std::vector<Man>& kinds, const std::vector<int>& sq, int colour, int target)
{
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i].colour == colour && sq[i] != target && attacks(kinds[i], sq[i], target, sq)) return true;
    return false;
}

int king_index(const std::vector<Man>& kinds, int colour)
{
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i].colour == colour && kinds[i].type == 5) return static_cast<int>(i);
    return -1;
}

// Returns the index in kinds of the man of that colour and type on square s, or -1.
int man_at(const std::vector<Man>& kinds, const std::vector<int>& sq, int colour, int type, int s)
{
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i].colour == colour && kinds[i].type == type && sq[i] == s) return static_cast<int>(i);
    return -1;
}

// Both colours need a king in kinds, because the king squares are read without checking for -1.
bool placement_ok(const std::vector<Man>& kinds, const std::vector<int>& sq)
{
    for (size_t i = 0; i < sq.size(); ++i) {
        if (sq[i] < 0 || sq[i] > 63) return false;
        // Squares 8 to 55 are ranks 2 to 7, the only ones a pawn can stand on.
        if (kinds[i].type == 0 && (sq[i] < 8 || sq[i] > 55)) return false;
        for (size_t j = 0; j < i; ++j)
            if (sq[i] == sq[j]) return false;
    }
    int wk = sq[king_index(kinds, 0)], bk = sq[king_index(kinds, 1)];
    // Chebyshev distance: kings on e1 (4) and e2 (12) are 1 apart and rejected, e1 and e3 (20) are
    // 2 apart and allowed.
    return std::max(std::abs(file_of(wk) - file_of(bk)), std::abs(rank_of(wk) - rank_of(bk))) >= 2;
}

// The en-passant square fits when the other side's pawn has just made a
// double step past it and a pawn of the side to move stands beside that pawn.
bool ep_ok(const std::vector<Man>& kinds, const Position& p)
{
    int e = static_cast<int>(p.ep);
    int up = p.side == 0 ? 8 : -8; // toward the side that moved the pawn
    // With White to move the square must be on rank 6 (rank index 5), with Black to move on rank 3
    // (index 2).
    if (e < 0 || e > 63 || rank_of(e) != (p.side == 0 ? 5 : 2)) return false;
    // Example with White to move and ep e6 (44): the Black pawn must stand on e5 (36), and e6 and
    // e7 (52) must both be empty.
    int moved = man_at(kinds, p.sq, 1 - p.side, 0, e - up);
    if (moved < 0 || occupied(p.sq, e) || occupied(p.sq, e + up)) return false;
    // The file tests keep the neighbour lookups from wrapping to the other edge of the board.
    bool capturer = (file_of(e) != 7 && man_at(kinds, p.sq, p.side, 0, e - up + 1) >= 0) ||
                    (file_of(e) != 0 && man_at(kinds, p.sq, p.side, 0, e - up - 1) >= 0);
    if (!capturer) return false;
    // Before the double step, the side now to move was not in check.
    std::vector<int> before = p.sq;
    // Puts the pawn back on its starting square, e7 in the example, before testing for check.
    before[moved] = e + up;
    return !attacked_by(kinds, before, 1 - p.side, before[king_index(kinds, p.side)]);
}

} // namespace

// King letters go to slot 15 and other men to 3 * type + n: pawns 0-2, knights 3-5, bishops 6-8,
// rooks 9-11, queens 12-14. "Ke1 Nb1 Pe5" gives slot 15 = 4, slot 3 = 1, slot 0 = 36.
Men men(const std::string& text)
{
    Men m;
    int count[5] = {};
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        int t = type_of(word[0]);
        int s = square(word.c_str() + 1);
        if (t == 5) m.slots[15] = static_cast<uint32_t>(s);
        else m.slots[3 * t + count[t]++] = static_cast<uint32_t>(s);
    }
    return m;
}

// A linear search over descriptors 1 to tb_table_count - 1; 0 means no table of that name.
int table_id(const std::string& table)
{
    for (int id = 1; id < tb_table_count; ++id)
        if (table == tb_descriptors[id].name) return id;
    return 0;
}

TbIndexFunction index_fn(const std::string& table, int side)
{
    return tb_descriptors[table_id(table)].index_fn[side];
}

// Each 'k' starts a new colour, so in "krpkr" the first three men are White and the last two
// Black; the squares start at 0.
std::vector<Man> table_men(const std::string& table)
{
    std::vector<Man> v;
    int colour = -1;
    for (char c : table) {
        if (c == 'k') ++colour;
        v.push_back({colour, type_of(c), 0});
    }
    return v;
}

// Only the slots of men present are written, so white and black should start zeroed.
void fill_slots(const std::vector<Man>& kinds, const Position& p, Men& white, Men& black)
{
    int count[2][5] = {};
    for (size_t i = 0; i < kinds.size(); ++i) {
        Men& m = kinds[i].colour == 0 ? white : black;
        int t = kinds[i].type;
        if (t == 5) m.slots[15] = static_cast<uint32_t>(p.sq[i]);
        else m.slots[3 * t + count[kinds[i].colour][t]++] = static_cast<uint32_t>(p.sq[i]);
    }
}

bool legal(const std::vector<Man>& kinds, const Position& p)
{
    if (!placement_ok(kinds, p.sq)) return false;
    int other = 1 - p.side;
    // The side not to move must not be in check.
    if (attacked_by(kinds, p.sq, p.side, p.sq[king_index(kinds, other)])) return false;
    // 127 means no en-passant square; any other value must pass ep_ok.
    return p.ep == 127 || ep_ok(kinds, p);
}

void for_each_legal(const std::vector<Man>& kinds, int side, const std::function<void(const Position&)>& visit,
                    const std::vector<KingPair>& king_pairs)
{
    Position p;
    p.side = side;
    p.sq.assign(kinds.size(), 0);
    int mover_king = king_index(kinds, side), other_king = king_index(kinds, 1 - side);
    // Kings first, so that most bad placements are cut off early.
    std::vector<int> order = {mover_king, other_king};
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i].type != 5) order.push_back(static_cast<int>(i));
    // An en-passant square is only tried when both colours have a pawn.
    bool both_pawns = std::any_of(kinds.begin(), kinds.end(), [](const Man& m) { return m.type == 0 && m.colour == 0; }) &&
                      std::any_of(kinds.begin(), kinds.end(), [](const Man& m) { return m.type == 0 && m.colour == 1; });

    std::function<void(size_t)> place = [&](size_t depth) {
        // Each full placement is visited once without en passant, then once more for every file
        // whose en-passant square fits.
        if (depth == order.size()) {
            p.ep = 127;
            if (!legal(kinds, p)) return;
            visit(p);
            if (!both_pawns) return;
            for (int file = 0; file < 8; ++file) {
                p.ep = static_cast<uint32_t>(file + 8 * (side == 0 ? 5 : 2));
                if (ep_ok(kinds, p)) visit(p);
            }
            p.ep = 127;
            return;
        }
        int i = order[depth];
        int lo = kinds[i].type == 0 ? 8 : 0, hi = kinds[i].type == 0 ? 56 : 64;
        for (int s = lo; s < hi; ++s) {
            // With king_pairs given, the first king placed, the mover's, must match some pair's
            // first square, and the second king its partner in that pair.
            if (!king_pairs.empty() && depth < 2) {
                bool wanted = false;
                for (const KingPair& k : king_pairs)
                    wanted |= depth == 0 ? k.first == s : (k.first == p.sq[order[0]] && k.second == s);
                if (!wanted) continue;
            }
            bool clash = false;
            // Only the men placed so far are compared; entries of p.sq at deeper levels still hold
            // values from earlier branches.
            for (size_t d = 0; d < depth; ++d)
                if (p.sq[order[d]] == s) clash = true;
            if (clash) continue;
            if (depth == 1) {
                int k = p.sq[order[0]];
                // Adjacent kings are cut here already; placement_ok repeats the test at the
                // leaves.
                if (std::max(std::abs(file_of(k) - file_of(s)), std::abs(rank_of(k) - rank_of(s))) < 2) continue;
            }
            p.sq[i] = s;
            place(depth + 1);
        }
    };
    place(0);
}

// Bit 1 mirrors the files, bit 2 the ranks, and bit 4 swaps file and rank. Symmetry 1 maps e4 (28)
// to d4 (27).
int transform(int symmetry, int s)
{
    if (symmetry & 1) s ^= 7;
    if (symmetry & 2) s ^= 56;
    if (symmetry & 4) s = 8 * file_of(s) + rank_of(s);
    return s;
}

// The sort within runs needs alike men to stand next to each other in kinds; otherwise the key
// changes with their order.
uint64_t raw_key(const std::vector<Man>& kinds, const Position& p)
{
    std::vector<int> sq = p.sq;
    // Alike men stand next to each other in a table's list.
    for (size_t i = 0; i < kinds.size();) {
        size_t j = i + 1;
        while (j < kinds.size() && kinds[j].colour == kinds[i].colour && kinds[j].type == kinds[i].type) ++j;
        std::sort(sq.begin() + static_cast<long>(i), sq.begin() + static_cast<long>(j));
        i = j;
    }
    uint64_t key = p.ep;
    // For three men the key is ep << 18 | s0 << 12 | s1 << 6 | s2; the last man takes the lowest
    // six bits.
    for (int s : sq) key = key << 6 | static_cast<uint64_t>(s);
    return key;
}

// Undoes raw_key from the lowest bits up, so alike men come back in sorted order rather than their
// original order.
Position from_key(const std::vector<Man>& kinds, uint64_t key, int side)
{
    Position p;
    p.side = side;
    p.sq.assign(kinds.size(), 0);
    for (size_t i = kinds.size(); i-- > 0;) {
        p.sq[i] = static_cast<int>(key & 63);
        key >>= 6;
    }
    p.ep = static_cast<uint32_t>(key);
    return p;
}

uint64_t canonical(const std::vector<Man>& kinds, const Position& p)
{
    bool pawns = std::any_of(kinds.begin(), kinds.end(), [](const Man& m) { return m.type == 0; });
    uint64_t best = ~uint64_t(0);
    // With pawns only the identity and the left-right mirror are tried, because the other maps
    // would move pawns across ranks.
    for (int sym = 0; sym < (pawns ? 2 : 8); ++sym) {
        Position q = p;
        for (int& s : q.sq) s = transform(sym, s);
        // The en-passant square is mapped together with the men, so that it keeps its place beside
        // the pawns.
        if (q.ep != 127) q.ep = static_cast<uint32_t>(transform(sym, static_cast<int>(q.ep)));
        best = std::min(best, raw_key(kinds, q));
    }
    return best;
}

// Loops until a drawn position is legal, redrawing every square on each try.
Position random_legal(const std::vector<Man>& kinds, int side, Random& rng, bool want_ep)
{
    Position p;
    p.side = side;
    p.sq.assign(kinds.size(), 0);
    for (;;) {
        for (size_t i = 0; i < kinds.size(); ++i) p.sq[i] = static_cast<int>(rng.next() % 64);
        p.ep = 127;
        // Needs at least one pawn of each colour in kinds, because moved and capturer are used as
        // indices without a check.
        if (want_ep) {
            // The first pawn of the side not to move has just made a double
            // step; the first pawn of the mover stands beside it.
            int file = static_cast<int>(rng.next() % 8);
            int e = file + 8 * (side == 0 ? 5 : 2);
            int up = side == 0 ? 8 : -8;
            int moved = -1, capturer = -1;
            for (size_t i = 0; i < kinds.size(); ++i) {
                if (kinds[i].type != 0) continue;
                if (kinds[i].colour != side && moved < 0) moved = static_cast<int>(i);
                if (kinds[i].colour == side && capturer < 0) capturer = static_cast<int>(i);
            }
            int dir = (rng.next() & 1) ? 1 : -1;
            // A capturer that would fall off the board goes to the other side instead; on the
            // a-file dir becomes +1.
            if (file + dir < 0 || file + dir > 7) dir = -dir;
            p.sq[moved] = e - up;
            p.sq[capturer] = e - up + dir;
            p.ep = static_cast<uint32_t>(e);
        }
        if (legal(kinds, p)) return p;
    }
}

// fn receives White's slots first, then Black's.
uint64_t index_of(TbIndexFunction fn, const std::vector<Man>& kinds, const Position& p, int32_t invert)
{
    Men w, b;
    fill_slots(kinds, p, w, b);
    return fn(w.slots, b.slots, p.ep, invert);
}

uint64_t index_of(TbIndexFunction fn, const WorkedCase& c)
{
    Men w = men(c.white), b = men(c.black);
    // "-" becomes 127, no en-passant square; the position is always indexed with invert 0.
    uint32_t ep = std::string(c.ep) == "-" ? 127u : static_cast<uint32_t>(square(c.ep));
    return fn(w.slots, b.slots, ep, 0);
}

} // namespace tbtest
