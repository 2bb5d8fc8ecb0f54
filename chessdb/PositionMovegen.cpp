/*
 * Builds the pseudo-legal move list and answers attack questions for Position. GenerateMoves
 * empties the list, adds castles, then en-passant captures, then the moves of each man of the side
 * to move, by rising square from a8. Steps are taken on a 12 x 12 mailbox, so a step off the board
 * reads -1 instead of wrapping. A castle is stored with origin and target both set to its right's
 * corner square.
 */
#include "chessdb/Position.h"

#include <iostream>

// The order in which moves are generated is part of the stored game format:
// records keep each move as its number in this list, so any change here makes
// every stored game unreadable.

namespace {

// 12 x 12 mailbox: board squares in rows and columns 2..9, -1 around them.
struct Mailbox {
    int32_t square[144];
    Mailbox() {
        for (int32_t& s : square)
            s = -1;
        for (int sq = 0; sq < 64; ++sq)
            square[index(sq)] = sq;
    }
    // Row r, file f of the board lands at 26 + 12r + f, inside a border two squares wide, so even
    // a knight's jump ends on -1. From a8, step -25 reads index 1.
    static int index(int sq) { return 26 + 12 * (sq / 8) + sq % 8; }
    int step(int sq, int delta) const { return square[index(sq) + delta]; }
};

const Mailbox mailbox;

// Steps in mailbox units: 12 is one rank towards rank 1, 1 is one file towards h, and a knight's
// 25 is two ranks and one file.
const int knightSteps[8] = {25, -25, 14, -14, 10, -10, 23, -23};
const int kingSteps[8] = {12, -12, 11, -11, 13, -13, 1, -1};
const int bishopSteps[4] = {11, -11, 13, -13};
const int rookSteps[4] = {12, -12, 1, -1};

// Promotion pieces in the order they are generated.
const int promotions[4] = {7, 6, 5, 2};

// Destinations of king and rook by castling right (White A, White H, Black A, Black H).
const int kingTarget[4] = {58, 62, 2, 6};
const int rookTarget[4] = {59, 61, 3, 5};
const int corner[4] = {56, 63, 0, 7};

bool isWhiteMan(int32_t code) {
    return code >= 1 && code <= 8;
}

bool isBlackMan(int32_t code) {
    return code >= 9 && code <= 15;
}

bool onBoard(int sq) {
    return sq >= 0 && sq < 64;
}

// A White pawn moves towards a8 (square 0). Captures come in stored order:
// White's towards the a-file first, Black's towards the h-file first.
template <bool White>
void addPawnMoves(const int32_t* board, List<Move>& moves, int sq) {
    constexpr int forward = White ? -8 : 8;
    constexpr int firstCapture = White ? -9 : 9;
    constexpr int secondCapture = White ? -7 : 7;
    // A pawn one step from its last rank gives four moves for each target, queen first.
    const bool promoting = White ? sq >= 8 && sq <= 15 : sq >= 48 && sq <= 55;
    auto add = [&](int to) {
        if (promoting)
            for (int p : promotions)
                moves.AddLast(Move(sq, to, p));
        else
            moves.AddLast(Move(sq, to, 0));
    };
    auto enemy = [board](int to) { return White ? isBlackMan(board[to]) : isWhiteMan(board[to]); };
    if ((White ? sq >= 8 : sq <= 55) && board[sq + forward] == 0) {
        add(sq + forward);
        // The double step needs both squares empty and starts only from the home rank: 48..55 for
        // White, 8..15 for Black.
        if ((White ? sq >= 48 && sq <= 55 : sq >= 8 && sq <= 15) && board[sq + 2 * forward] == 0)
            moves.AddLast(Move(sq, sq + 2 * forward, 0));
    }
    // The file guards keep a capture from wrapping to the far edge. A White pawn on a4 (32) would
    // otherwise reach 23, which is h6.
    if ((sq & 7) != (White ? 0 : 7) && (White ? sq >= 9 : sq <= 54) && enemy(sq + firstCapture))
        add(sq + firstCapture);
    if ((sq & 7) != (White ? 7 : 0) && (White ? sq >= 7 : sq <= 56) && enemy(sq + secondCapture))
        add(sq + secondCapture);
}

// Whether a man of the colour attacks sq: its pawns from the squares behind
// sq as seen from the opponent, then by the moves of each piece.
template <bool White>
bool attackedBy(const int32_t* board, int sq) {
    if (!onBoard(sq))
        return false;
    constexpr int32_t own = White ? 0 : 8;
    // A White pawn attacks sq from sq + 7 or sq + 9, one rank nearer rank 1. The rank bound keeps
    // those squares on the board, and the file guards stop wraps.
    constexpr int pawnFrom[2] = {White ? 7 : -9, White ? 9 : -7};
    constexpr int edges[2] = {0, 7};
    if (White ? sq < 48 : sq > 15)
        for (int i = 0; i < 2; ++i)
            if ((sq & 7) != edges[i] && board[sq + pawnFrom[i]] == own + 1)
                return true;
    for (int delta : knightSteps) {
        const int from = mailbox.step(sq, delta);
        if (from >= 0 && board[from] == own + 2)
            return true;
    }
    auto slider = [&](const int(&steps)[4], int32_t piece) {
        for (int delta : steps)
            for (int from = mailbox.step(sq, delta); from >= 0; from = mailbox.step(from, delta))
                if (board[from] != 0) {
                    // A queen counts on both kinds of line; the first man met ends the line either
                    // way.
                    if (board[from] == own + piece || board[from] == own + 7)
                        return true;
                    break;
                }
        return false;
    };
    if (slider(bishopSteps, 5) || slider(rookSteps, 6))
        return true;
    for (int delta : kingSteps) {
        const int from = mailbox.step(sq, delta);
        if (from >= 0 && board[from] == own + 3)
            return true;
    }
    return false;
}

} // namespace

// Knight and king: one step in each direction. Inlined into each caller,
// so that the loop runs over that piece's constant table.
inline void Position::AddSteps(int sq, const int (&steps)[8]) {
    for (int delta : steps) {
        const int to = mailbox.step(sq, delta);
        // (code - 1) >> 3 gives 0 for codes 1..8 and 1 for 9..16, so only empty squares and the
        // opponent's men are targets.
        if (to >= 0 && (board[to] == 0 || ((board[to] - 1) >> 3) != side))
            moves.AddLast(Move(sq, to, 0));
    }
}

// Bishop and rook: along each direction up to the first man, taking it when
// it is the opponent's.
inline void Position::AddSlides(int sq, const int (&steps)[4]) {
    for (int delta : steps)
        for (int to = mailbox.step(sq, delta); to >= 0; to = mailbox.step(to, delta)) {
            if (board[to] == 0) {
                moves.AddLast(Move(sq, to, 0));
                continue;
            }
            if (((board[to] - 1) >> 3) != side)
                moves.AddLast(Move(sq, to, 0));
            break;
        }
}

// Answers false and stops at once when the en-passant square is off its rank or a piece code has
// no generator.
bool Position::GenerateMoves() {
    movesValid = true;
    moves.RemoveAll();
    GenerateCastleMoves();
    if (enPassant > 0 && !GenerateEPMoves())
        return false;
    for (int sq = 0; sq < 64; ++sq) {
        const int32_t code = board[sq];
        if (code == 0 || ((code - 1) >> 3) != side)
            continue;
        bool done;
        switch (code) {
        case 1: done = GenerateWhitePawnMoves(sq); break;
        case 9: done = GenerateBlackPawnMoves(sq); break;
        case 2: case 10: done = GenerateKnightMoves(sq); break;
        case 3: case 11: done = GenerateKingMoves(sq); break;
        case 5: case 13: done = GenerateBishopMoves(sq); break;
        case 6: case 14: done = GenerateRookMoves(sq); break;
        case 7: case 15: done = GenerateQueenMoves(sq); break;
        default: done = false; break;
        }
        if (!done)
            return false;
    }
    return true;
}

bool Position::GenerateCastleMoves() {
    const int king = side == 0 ? whiteKing : blackKing;
    // A king off its first rank gets no castles, whatever rights are held.
    if (side == 0 ? king < 56 || king > 63 : king < 0 || king > 7)
        return true;
    const int first = side == 0 ? WhiteASide : BlackASide;
    for (int right = first; right < first + 2; ++right) {
        if (!castling[right])
            continue;
        const int rook = castleRook[right];
        const int kingTo = kingTarget[right];
        const int rookTo = rookTarget[right];
        bool allowed = true;
        const int kStep = kingTo >= king ? 1 : -1;
        // Every square from the king's square to its target, its own square included, must be
        // unattacked and hold nothing but this king or this right's rook. Standard White H side
        // checks 60, 61 and 62.
        for (int sq = king;; sq += kStep) {
            if (side == 0 ? BlackAttacks(sq) : WhiteAttacks(sq)) {
                allowed = false;
                break;
            }
            if (board[sq] != 0 && sq != king && sq != rook) {
                allowed = false;
                break;
            }
            if (sq == kingTo)
                break;
        }
        // The rook's path runs from the square next to it to its target and may cross only the
        // king. Standard White H side checks 62, then 61.
        if (allowed && rook != rookTo) {
            const int rStep = rookTo > rook ? 1 : -1;
            for (int sq = rook + rStep;; sq += rStep) {
                if (board[sq] != 0 && sq != king) {
                    allowed = false;
                    break;
                }
                if (sq == rookTo)
                    break;
            }
        }
        // The corner square stands for the right, whatever the rook's real square, so LAN and SAN
        // can tell the sides by file.
        if (allowed)
            moves.AddLast(Move(corner[right], corner[right], 0));
    }
    return true;
}

// A target off the expected rank makes GenerateMoves stop. The capturing pawns are looked for on
// the same squares ParseFEN checked.
bool Position::GenerateEPMoves() {
    const int e = enPassant;
    if (side == 0) {
        if (e < 16 || e > 23) {
            std::cerr << "ERROR: enPassant target square is not on the 6th rank";
            return false;
        }
        if ((e & 7) != 0 && board[e + 7] == 1)
            moves.AddLast(Move(e + 7, e, 0));
        if ((e & 7) != 7 && board[e + 9] == 1)
            moves.AddLast(Move(e + 9, e, 0));
    } else {
        if (e < 40 || e > 47) {
            std::cerr << "ERROR: enPassant target square is not on the 3rd rank";
            return false;
        }
        if ((e & 7) != 0 && board[e - 9] == 9)
            moves.AddLast(Move(e - 9, e, 0));
        if ((e & 7) != 7 && board[e - 7] == 9)
            moves.AddLast(Move(e - 7, e, 0));
    }
    return true;
}

bool Position::GenerateWhitePawnMoves(int sq) {
    addPawnMoves<true>(board, moves, sq);
    return true;
}

bool Position::GenerateBlackPawnMoves(int sq) {
    addPawnMoves<false>(board, moves, sq);
    return true;
}

bool Position::GenerateKnightMoves(int sq) {
    AddSteps(sq, knightSteps);
    return true;
}

bool Position::GenerateKingMoves(int sq) {
    AddSteps(sq, kingSteps);
    return true;
}

bool Position::GenerateBishopMoves(int sq) {
    AddSlides(sq, bishopSteps);
    return true;
}

bool Position::GenerateRookMoves(int sq) {
    AddSlides(sq, rookSteps);
    return true;
}

// Bishop lines first, then rook lines; this order is part of the stored numbering.
bool Position::GenerateQueenMoves(int sq) {
    GenerateBishopMoves(sq);
    return GenerateRookMoves(sq);
}

bool Position::WhiteAttacks(int sq) const {
    return attackedBy<true>(board, sq);
}

bool Position::BlackAttacks(int sq) const {
    return attackedBy<false>(board, sq);
}

// Builds the list if it is missing. The count includes moves that leave the own king attacked.
int Position::NrMoves() {
    if (!movesValid)
        GenerateMoves();
    return moves.Size();
}
