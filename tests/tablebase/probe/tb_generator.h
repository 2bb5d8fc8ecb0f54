// Test support: tables of king and one White piece against the bare king,
// solved by retrograde analysis from the rules of chess alone, so that the
// probe can be checked against values it did not compute itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tbgen {

// Squares a1 = 0 .. h8 = 63, as the tables count them.
struct Placement {
    int side;  // 0 White to move, 1 Black
    int wk, bk, piece;
};

// Distance to mate of one position: White mates in `moves` (White to move),
// Black is mated in `moves` (Black to move, 0 = checkmated now), or a draw.
struct Outcome {
    bool legal = false;
    bool decided = false;
    int moves = 0;
};

struct Solved {
    std::string table; // "kqk"
    int piece;         // engine piece type: 4 rook, 5 queen
    std::vector<Outcome> outcomes; // by code()
    // The bytes of the files: [0] White to move (.nbw), [1] Black (.nbb).
    std::vector<unsigned char> file[2];
    int longest_win = 0; // in moves, White to move
    std::string error;   // empty when the files could be laid out

    static int code(const Placement& p) { return ((p.side * 64 + p.wk) * 64 + p.bk) * 64 + p.piece; }
    static Placement placement(int code) { return {code >> 18, (code >> 12) & 63, (code >> 6) & 63, code & 63}; }
};

// piece: 4 rook or 5 queen. Files are laid out with the table's own index
// functions; entries no legal position reaches hold 127 (no value).
Solved solve(const std::string& table, int piece);

// The score the probe must give at a ply: mates counted from the root.
int expected_score(const Outcome& o, int side, int ply);

} // namespace tbgen
