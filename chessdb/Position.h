#pragma once

#include <cstdint>
#include <iosfwd>

#include "chessdb/Exported.h"
#include "chessdb/List.h"
#include "chessdb/Move.h"
#include "chessdb/PlayedMove.h"

// The library's own chess position, independent of the engine's board.
// Squares run a8 = 0 ... h1 = 63. Piece codes: pawn 1, knight 2, king 3,
// bishop 5, rook 6, queen 7, plus 8 for Black; 8 marks an unknown letter.
// Castling rights remember their rook squares, so Chess960 positions are held
// exactly. Operations answer false on success and true on failure; the move
// generators, PlayMove and the exceptions named below differ.
class Position {
public:
    // Indexes of the castling rights and their rook squares.
    enum { WhiteASide = 0, WhiteHSide = 1, BlackASide = 2, BlackHSide = 3 };

    Position();
    explicit Position(const char* fen);
    // Outside 1..960 the ordinary start position.
    explicit Position(int nr);
    Position(const Position& other);
    // Keeps the target's rule version.
    Position& operator=(const Position& other);
    ~Position();

    // Board, side, en-passant square and castling rights with their rooks;
    // clocks, version and move lists take no part.
    bool operator==(const Position& other) const;

    // On failure the position is left as it was before the call.
    bool SetFEN(const char* fen);
    // No clocks. Static buffer, overwritten by the next call.
    const char* GetFEN() const;
    // Half-moves since the last capture or pawn move, as the FEN gave it and
    // the moves played since have counted it.
    int HalfmoveClock() const;
    // Chess960 start by its standard number; a number outside 1..960 leaves
    // the position alone and still answers false (stored games rely on it).
    bool SetNr(int nr);
    // Eight letters of White's back rank from the a-file, mirrored for Black.
    bool SetSFEN(const char* backRank);

    CHESSDB_EXPORTED bool White2Move() const { return side == 0; }
    CHESSDB_EXPORTED bool Black2Move() const { return side == 1; }
    CHESSDB_EXPORTED int PositionVersion() const { return version; }
    bool PositionVersion(int v);
    // True when every right held here is held by other with the same rook,
    // so this position can come after other in one game.
    bool CanFollow(Position& other);

    void Display(std::ostream& os) const;
    void DisplayMoves(std::ostream& os) const;

    uint64_t Hash64() const;
    CHESSDB_EXPORTED uint32_t Hash32() const { return static_cast<uint32_t>(Hash64()); }

    bool WhiteAttacks(int sq) const;
    bool BlackAttacks(int sq) const;
    // Pseudo-legal moves.
    int NrMoves();
    int NrLegalMoves();

    // The move's number (from 1) in the generated list, 0 when it is not
    // there or leaves the own king attacked; game records store this number.
    int PlayMove(const Move& move, PlayedMove& pm);
    int PlayMove(int n, PlayedMove& pm);
    int PlayMove(const char* text, PlayedMove& pm);
    // Replays a move filled in this same position, without any checks.
    int PlayMove(const PlayedMove& pm);
    bool TakebackMove(const PlayedMove& pm); // always false
    // True when the move is not in the regenerated list.
    bool RepairMove(PlayedMove& pm);
    // Standard notation (without check signs) or castling text; the result
    // lives until the next conversion and is uninitialised when no move fits.
    Move& ConvertMove(const char* text);

protected:
    bool CheckConsistency();

    bool GenerateMoves();
    bool GenerateCastleMoves();
    bool GenerateEPMoves();
    bool GenerateWhitePawnMoves(int sq);
    bool GenerateBlackPawnMoves(int sq);
    bool GenerateKnightMoves(int sq);
    bool GenerateBishopMoves(int sq);
    bool GenerateRookMoves(int sq);
    bool GenerateQueenMoves(int sq);
    bool GenerateKingMoves(int sq);
    // The moves of a leaping or a sliding piece along the given directions.
    void AddSteps(int sq, const int (&steps)[8]);
    void AddSlides(int sq, const int (&steps)[4]);

private:
    void Clear();
    void ApplyMove(const PlayedMove& pm);
    void FillPlayedMove(const Move& move, int idx, PlayedMove& pm) const;
    bool LeftInCheck() const;
    bool ParseFEN(const char* fen);
    void ClearMoves();

    int32_t board[64];
    int32_t whiteKing;
    int32_t blackKing;
    int32_t side;
    int32_t enPassant;
    int32_t halfmove;
    bool castling[4];
    int32_t castleRook[4];
    int32_t version;
    bool movesValid;
    List<Move> moves;
};

// Chess960 tables; frcStartFEN is filled by InitializePosition.
extern const uint32_t frcBishopMasks[16];
extern const char frcPieceOrders[61][8];
extern char frcStartFEN[961][81];

// Zobrist keys, drawn by InitializePosition from the fixed-seed generator so
// that stored keys stay valid between runs.
extern uint64_t zobristPieces[1024];
extern uint64_t zobristBlack;
extern uint64_t zobristEnPassant[64];
extern uint64_t zobristCastling[16];

// Builds the Chess960 start texts and the hash keys; called once when the
// library starts, before any position is keyed or set by number.
void InitializePosition();
void InitializeHashKeys();

// "e4" -> 36; -1 for anything that is no square. Reads at most two characters.
int str2square(const char* text);
// Two characters in a static buffer, "??" outside the board.
const char* squareStr(int square);
