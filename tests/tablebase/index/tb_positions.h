// Test support: positions of a table as the index functions take them, their
// legality, and their images under the board symmetries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tablebase/index/index_functions.h"

namespace tbtest {

// Squares a1 = 0 .. h8 = 63; "e4" -> 28.
int square(const char* name);

// The men of one colour: the king, then pieces/pawns by enumeration kind.
struct Men {
    uint32_t slots[16] = {};
};

// "Ke1 Nb1 Pe5" -> the slots of one colour, men of a kind in the order given.
Men men(const std::string& text);

// The index function of a table by name and side (0 White to move).
TbIndexFunction index_fn(const std::string& table, int side);
int table_id(const std::string& table);

// One man: colour (0 White), piece type (0 pawn .. 4 queen, 5 king), square.
struct Man {
    int colour, type, sq;
};

// A table's men, in slot order: White king, White men by type, Black king,
// Black men by type.
std::vector<Man> table_men(const std::string& table);

// A position of a table: the squares of table_men in that order, the side to
// move and the en-passant square (127 none).
struct Position {
    std::vector<int> sq;
    int side = 0;
    uint32_t ep = 127;
};

void fill_slots(const std::vector<Man>& kinds, const Position& p, Men& white, Men& black);

// Legal: distinct squares, pawns on ranks 2 to 7, kings not adjacent, the side
// not to move not in check; with an en-passant square, the pawn that just made
// the double step and a capturer as the engine's board would have them.
bool legal(const std::vector<Man>& kinds, const Position& p);

// Calls visit for every legal position of the table with the side to move,
// en-passant positions included. The enumeration may be limited to the given
// squares of the mover's king and the other king.
using KingPair = std::pair<int, int>;
void for_each_legal(const std::vector<Man>& kinds, int side, const std::function<void(const Position&)>& visit,
                    const std::vector<KingPair>& king_pairs = {});

// A position's key, the same for all its images under the board symmetries
// (the left-right mirror with pawns, all eight without) and for any order of
// alike men.
uint64_t canonical(const std::vector<Man>& kinds, const Position& p);
// The key of the position itself, alike men sorted.
uint64_t raw_key(const std::vector<Man>& kinds, const Position& p);
Position from_key(const std::vector<Man>& kinds, uint64_t key, int side);

// Square maps of the eight symmetries (0 the identity, 1 the left-right mirror).
int transform(int symmetry, int sq);

// A random legal position (fixed generator passed in by the caller).
struct Random {
    uint64_t state;
    uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};
Position random_legal(const std::vector<Man>& kinds, int side, Random& rng, bool want_ep = false);

uint64_t index_of(TbIndexFunction fn, const std::vector<Man>& kinds, const Position& p, int32_t invert = 0);

// A position written out by hand ("Ke1 Pa2", the en-passant square or "-")
// with the index the table's layout gives it.
struct WorkedCase {
    const char* table;
    int side;
    const char* white;
    const char* black;
    const char* ep;
    uint64_t index;
};
uint64_t index_of(TbIndexFunction fn, const WorkedCase& c);

} // namespace tbtest
