/*
 * Holds and converts the board state: Chess960 start texts built once at start-up, FEN reading
 * that is undone when the text is refused, FEN writing, and text display. SetFEN saves every
 * field, lets ParseFEN overwrite them in place, and restores the copy when ParseFEN answers true.
 * SetNr and SetSFEN both build a FEN text and go through SetFEN. A parse that gets past the
 * castling field ends by generating the move list; shorter texts leave movesValid false, so
 * NrMoves generates the list when asked.
 */
#include "chessdb/Position.h"

#include <cstdio>
#include <cstring>
#include <iostream>

// Indexed by the low four bits of a Chess960 number; writeBackRank reads bit 7 - file of an entry
// as a bishop on that file.
const uint32_t frcBishopMasks[16] = {
    0xC0, 0x90, 0x84, 0x81, 0x60, 0x30, 0x24, 0x21,
    0x48, 0x18, 0x0C, 0x09, 0x42, 0x12, 0x06, 0x03,
};

// Queen, knights, rooks and king on the six files the bishops leave free,
// from the a-file side. Entry 60 repeats entry 0 so that number 960 gives
// the same position as number 0.
const char frcPieceOrders[61][8] = {
    "QNNRKR", "NQNRKR", "NNQRKR", "NNRQKR", "NNRKQR", "NNRKRQ",
    "QNRNKR", "NQRNKR", "NRQNKR", "NRNQKR", "NRNKQR", "NRNKRQ",
    "QNRKNR", "NQRKNR", "NRQKNR", "NRKQNR", "NRKNQR", "NRKNRQ",
    "QNRKRN", "NQRKRN", "NRQKRN", "NRKQRN", "NRKRQN", "NRKRNQ",
    "QRNNKR", "RQNNKR", "RNQNKR", "RNNQKR", "RNNKQR", "RNNKRQ",
    "QRNKNR", "RQNKNR", "RNQKNR", "RNKQNR", "RNKNQR", "RNKNRQ",
    "QRNKRN", "RQNKRN", "RNQKRN", "RNKQRN", "RNKRQN", "RNKRNQ",
    "QRKNNR", "RQKNNR", "RKQNNR", "RKNQNR", "RKNNQR", "RKNNRQ",
    "QRKNRN", "RQKNRN", "RKQNRN", "RKNQRN", "RKNRQN", "RKNRNQ",
    "QRKRNN", "RQKRNN", "RKQRNN", "RKRQNN", "RKRNQN", "RKRNNQ",
    "QNNRKR",
};

// Row n holds the start text for number n, 0..960: bishops from frcBishopMasks[n & 15], the other
// pieces from frcPieceOrders[n >> 4]. E.g. n = 960 gives mask 0 and order 60, the same as n = 0.
// Each text ends after "KQkq -", which ParseFEN resolves to the rooks nearest the corners.
char frcStartFEN[961][81];

namespace {

// Home rook squares by castling right (a1, h1, a8, h8); also the rook square kept for a right that
// is not held.
const int cornerRook[4] = {56, 63, 0, 7};

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Black's code is White's plus 8 (bit 3). The value 8 itself answers a letter that names no piece,
// and ParseFEN refuses such a letter.
int pieceCode(char c) {
    switch (c) {
    case 'P': return 1;
    case 'N': return 2;
    case 'K': return 3;
    case 'B': return 5;
    case 'R': return 6;
    case 'Q': return 7;
    case 'p': return 9;
    case 'n': return 10;
    case 'k': return 11;
    case 'b': return 13;
    case 'r': return 14;
    case 'q': return 15;
    default: return 8;
    }
}

// The rook that K, Q, k or q names: the first rook of the side from the
// corner inward, over six squares; -1 when there is none or the king stands
// before it (kingFirst then tells which).
int rookFromCorner(const int32_t* board, int right, bool& kingFirst) {
    const bool white = right < 2;
    const bool hSide = right % 2 == 1;
    const int king = white ? 3 : 11;
    const int rook = white ? 6 : 14;
    kingFirst = false;
    // The A side walks up the square numbers from a1 or a8, the H side down from h1 or h8. The six
    // squares, corner included, reach the f-file or the c-file. Standard White H side: square 63
    // holds the rook, so the answer is 63.
    for (int k = 0, sq = cornerRook[right]; k < 6; ++k, sq += hSide ? -1 : 1) {
        if (board[sq] == king) {
            kingFirst = true;
            return -1;
        }
        if (board[sq] == rook)
            return sq;
    }
    return -1;
}

// Walks files a to h, placing a bishop where bit 7 - file of the mask is set and the next letter
// of order elsewhere. Black's letters are lowered by the ASCII case offset. order must have a
// letter for every file the mask leaves free.
void writeBackRank(char* out, uint32_t mask, const char* order, bool white) {
    int next = 0;
    for (int file = 0; file < 8; ++file) {
        char c = (mask >> (7 - file)) & 1 ? 'B' : order[next++];
        out[file] = white ? c : static_cast<char>(c - 'A' + 'a');
    }
}

} // namespace

int str2square(const char* text) {
    if (!text || text[0] < 'a' || text[0] > 'h')
        return -1;
    if (text[1] < '1' || text[1] > '8')
        return -1;
    // Rank digit '8' gives row 0, so "a8" is 0 and "h1" is 63.
    return (text[0] - 'a') + 8 * ('8' - text[1]);
}

const char* squareStr(int square) {
    static char buffer[3];
    if (square < 0 || square > 63) {
        buffer[0] = buffer[1] = '?';
    } else {
        buffer[0] = static_cast<char>('a' + (square & 7));
        buffer[1] = static_cast<char>('8' - (square >> 3));
    }
    buffer[2] = '\0';
    return buffer;
}

// Offsets in each text: Black's back rank at 0..7, the 27 characters of the middle ranks at 8..34,
// White's back rank at 35..42, and the side, castling and en-passant fields from 43. strcpy puts
// the terminator at 52.
void InitializePosition() {
    for (int n = 0; n <= 960; ++n) {
        char* fen = frcStartFEN[n];
        writeBackRank(fen, frcBishopMasks[n & 15], frcPieceOrders[n >> 4], false);
        std::memcpy(fen + 8, "/pppppppp/8/8/8/8/PPPPPPPP/", 27);
        writeBackRank(fen + 35, frcBishopMasks[n & 15], frcPieceOrders[n >> 4], true);
        std::strcpy(fen + 43, " w KQkq -");
    }
    InitializeHashKeys();
}

// Leaves no kings and no rights; each constructor follows this with SetFEN or SetNr, which replace
// both. The rule version starts at 1.
void Position::Clear() {
    for (int32_t& square : board)
        square = 0;
    whiteKing = blackKing = -1;
    side = 0;
    enPassant = -1;
    halfmove = 0;
    for (int i = 0; i < 4; ++i) {
        castling[i] = false;
        castleRook[i] = cornerRook[i];
    }
    version = 1;
    ClearMoves();
}

void Position::ClearMoves() {
    movesValid = false;
    moves.RemoveAll();
}

Position::Position() {
    Clear();
    SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

Position::Position(const char* fen) {
    Clear();
    SetFEN(fen);
}

Position::Position(int nr) {
    Clear();
    // SetNr answers true only when SetFEN refused the built text. That case, like a number outside
    // 1..960, falls back to the normal start.
    if (nr < 1 || nr > 960 || SetNr(nr))
        SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

// The move list is not copied: the copy starts with movesValid false, and NrMoves builds its list
// when asked.
Position::Position(const Position& other)
    : whiteKing(other.whiteKing), blackKing(other.blackKing), side(other.side),
      enPassant(other.enPassant), halfmove(other.halfmove), version(other.version),
      movesValid(false) {
    std::memcpy(board, other.board, sizeof board);
    for (int i = 0; i < 4; ++i) {
        castling[i] = other.castling[i];
        castleRook[i] = other.castleRook[i];
    }
}

Position& Position::operator=(const Position& other) {
    if (this == &other)
        return *this;
    std::memcpy(board, other.board, sizeof board);
    whiteKing = other.whiteKing;
    blackKing = other.blackKing;
    side = other.side;
    enPassant = other.enPassant;
    halfmove = other.halfmove;
    for (int i = 0; i < 4; ++i) {
        castling[i] = other.castling[i];
        castleRook[i] = other.castleRook[i];
    }
    // The target's list is rebuilt only when the source had one, so both give moves the same
    // numbers.
    ClearMoves();
    if (other.movesValid)
        GenerateMoves();
    return *this;
}

Position::~Position() = default;

bool Position::operator==(const Position& other) const {
    if (std::memcmp(board, other.board, sizeof board) != 0)
        return false;
    if (side != other.side || enPassant != other.enPassant)
        return false;
    for (int i = 0; i < 4; ++i)
        if (castling[i] != other.castling[i] || castleRook[i] != other.castleRook[i])
            return false;
    return true;
}

// Stores any number without checking it; the answer is always false.
bool Position::PositionVersion(int v) {
    version = v;
    return false;
}

// other is the earlier position. A right may be lost between the two, but not gained or tied to
// another rook.
bool Position::CanFollow(Position& other) {
    for (int i = 0; i < 4; ++i)
        if (castling[i] && !(other.castling[i] && other.castleRook[i] == castleRook[i]))
            return false;
    return true;
}

// Answers true, with a message, when a stored king square is off the board or does not hold that
// king.
bool Position::CheckConsistency() {
    if (whiteKing < 0 || whiteKing > 63 || board[whiteKing] != 3) {
        std::cerr << "White king is not on " << whiteKing << std::endl;
        return true;
    }
    if (blackKing < 0 || blackKing > 63 || board[blackKing] != 11) {
        std::cerr << "Black king is not on " << blackKing << std::endl;
        return true;
    }
    return false;
}

bool Position::SetFEN(const char* fen) {
    // A refused text must not leave half a board behind: stored games are
    // replayed on whatever position a set-up leaves.
    int32_t savedBoard[64];
    std::memcpy(savedBoard, board, sizeof board);
    const int32_t savedWhiteKing = whiteKing, savedBlackKing = blackKing;
    const int32_t savedSide = side, savedEnPassant = enPassant, savedHalfmove = halfmove;
    bool savedCastling[4];
    int32_t savedRook[4];
    for (int i = 0; i < 4; ++i) {
        savedCastling[i] = castling[i];
        savedRook[i] = castleRook[i];
    }

    if (!ParseFEN(fen))
        return false;

    // Reached only when ParseFEN answered true; every field saved above is put back.
    std::memcpy(board, savedBoard, sizeof board);
    whiteKing = savedWhiteKing;
    blackKing = savedBlackKing;
    side = savedSide;
    enPassant = savedEnPassant;
    halfmove = savedHalfmove;
    for (int i = 0; i < 4; ++i) {
        castling[i] = savedCastling[i];
        castleRook[i] = savedRook[i];
    }
    // After a roll-back the list is cleared, not rebuilt.
    ClearMoves();
    return true;
}

// Writes straight into the fields and answers true on refusal, leaving partial results for SetFEN
// to undo. Fields after the board are optional: a text that ends after the board or after the
// castling field is accepted with defaults and warnings.
bool Position::ParseFEN(const char* fen) {
    whiteKing = blackKing = -1;
    ClearMoves();

    const char* p = fen ? fen : "";
    // Leading characters that are neither letters nor digits, such as spaces, are skipped; a text
    // with nothing else is refused.
    while (*p && !isLetter(*p) && !isDigit(*p))
        ++p;
    if (!*p) {
        std::cout << "BAD FEN: short string." << std::endl;
        return true;
    }

    // Each rank ends at '/' or a space. The end of the text may close only the eighth rank, and
    // only when that rank is full.
    for (int rank = 0; rank < 8; ++rank) {
        const int rankNumber = 8 - rank;
        int file = 0;
        for (;;) {
            const char c = *p;
            if (c == '/' || c == ' ')
                break;
            if (!c && rank == 7 && file == 8)
                break;
            if (!c) {
                std::cout << "BAD FEN: premature end of FEN string" << std::endl;
                return true;
            }
            // A letter after eight squares is refused here. A digit run past the h-file is refused
            // below, e.g. "6R2" would reach file 9.
            if (file >= 8) {
                std::cout << "BAD FEN: Too many digits on rank" << rankNumber << std::endl;
                return true;
            }
            const int sq = rank * 8 + file;
            if (isLetter(c)) {
                // A letter that names no piece could not be written back:
                // the stored moves would be replayed on another board.
                if (pieceCode(c) == 8) {
                    std::cout << "BAD FEN: Invalid character on rank" << rankNumber << std::endl;
                    return true;
                }
                board[sq] = pieceCode(c);
                if (c == 'K')
                    whiteKing = sq;
                else if (c == 'k')
                    blackKing = sq;
                ++file;
            } else if (isDigit(c)) {
                // '0' adds no squares, and '9' always runs past the rank.
                const int run = c - '0';
                if (file + run > 8) {
                    std::cout << "BAD FEN: Too many digits on rank" << rankNumber << std::endl;
                    return true;
                }
                for (int i = 0; i < run; ++i)
                    board[sq + i] = 0;
                file += run;
            } else {
                std::cout << "BAD FEN: Invalid character on rank" << rankNumber << std::endl;
                return true;
            }
            ++p;
        }
        // A short rank would leave squares of the previous position behind.
        if (file < 8) {
            std::cout << "BAD FEN: Too few squares on rank" << rankNumber << std::endl;
            return true;
        }
        // Ranks one to seven must end with '/', and the eighth must not. A '/' after the eighth
        // means a ninth rank.
        if ((rank < 7) != (*p == '/')) {
            std::cout << "BAD FEN: " << (rank < 7 ? "Too few ranks" : "Too many ranks")
                      << std::endl;
            return true;
        }
        // Steps over the separator, so the next rank or the side letter starts at p.
        if (*p)
            ++p;
    }

    // A text that ends before its castling field gets the rights its kings
    // and rooks allow, as K, Q, k and q would: what is stored of a game's
    // start is the written text, which must give the same move list again.
    auto rightsFromRooks = [this] {
        for (int right = 0; right < 4; ++right) {
            bool kingFirst;
            const int rook = rookFromCorner(board, right, kingFirst);
            castling[right] = rook >= 0;
            castleRook[right] = rook >= 0 ? rook : cornerRook[right];
        }
    };
    // A king off its first rank can never castle, and the rook letters of
    // its rights could not tell the A side from the H side when read back.
    auto dropRightsOfKingsAway = [this](bool named) {
        for (int a = WhiteASide; a <= BlackASide; a += 2) {
            const bool white = a == WhiteASide;
            const int king = white ? whiteKing : blackKing;
            const bool home = white ? king >= 56 && king <= 63 : king >= 0 && king <= 7;
            if (home || !(castling[a] || castling[a + 1]))
                continue;
            if (named)
                std::cout << "WARNING: Castling for " << (white ? "white" : "black")
                          << " specified, but the king is not on its first rank" << std::endl;
            for (int right = a; right <= a + 1; ++right) {
                castling[right] = false;
                castleRook[right] = cornerRook[right];
            }
        }
    };

    enPassant = -1;
    halfmove = 0;
    // The text ended right after the board: White is to move, the rights come from the rooks as K,
    // Q, k and q would give them, and no warning is printed for kings away from home.
    if (!*p) {
        std::cout << "WARNING: premature end of FEN string: No side to move specified"
                  << std::endl;
        side = 0;
        rightsFromRooks();
        dropRightsOfKingsAway(false);
        return false;
    }
    // Any side letter other than w or W means Black.
    side = (*p == 'w' || *p == 'W') ? 0 : 1;

    if (whiteKing < 0) {
        std::cerr << "ERROR: No white king in FEN string" << std::endl;
        return true;
    }
    if (blackKing < 0) {
        std::cerr << "ERROR: No black king in FEN string" << std::endl;
        return true;
    }

    // Steps over the side letter. noField holds when nothing follows it. A single space after the
    // letter gives an empty castling field and so no rights.
    ++p;
    const bool noField = !*p;
    for (int i = 0; i < 4; ++i) {
        castling[i] = false;
        castleRook[i] = cornerRook[i];
    }
    if (noField)
        rightsFromRooks();
    if (*p == ' ')
        ++p;
    bool fieldCut = false;
    for (; *p && *p != ' '; ++p) {
        const char c = *p;
        // After a refused file letter the rest of the field is ignored, but the rights already
        // read stay.
        if (fieldCut || c == '-')
            continue;
        if (c == 'K' || c == 'Q' || c == 'k' || c == 'q') {
            const bool white = c == 'K' || c == 'Q';
            const bool hSide = c == 'K' || c == 'k';
            const int right = (white ? 0 : 2) + (hSide ? 1 : 0);
            bool kingFirst;
            // When the king stands between corner and rook, no right is set and a warning is
            // printed.
            const int rook = rookFromCorner(board, right, kingFirst);
            if (kingFirst)
                std::cout << "WARNING: " << (hSide ? "H" : "A") << "-side castling for "
                          << (white ? "white" : "black") << " specified, but no rook found"
                          << std::endl;
            if (rook >= 0) {
                castling[right] = true;
                castleRook[right] = rook;
            }
        } else if (isLetter(c)) {
            // File letters name the rook directly, e.g. 'G' for a rook on g1 (square 62). The side
            // follows from the rook's square against the king's: on or past the king's square it
            // is the H side.
            const bool white = c >= 'A' && c <= 'Z';
            const int file = c - (white ? 'A' : 'a');
            const int sq = white ? 56 + file : file;
            // Letters past the h-file name no square of the rank.
            if (file > 7 || board[sq] != (white ? 6 : 14)) {
                std::cout << "WARNING: Castling for " << (white ? "white" : "black")
                          << " specified, but no rook at the " << c << "-file." << std::endl;
                fieldCut = true;
                continue;
            }
            const int kingSquare = white ? whiteKing : blackKing;
            const int right = (white ? 0 : 2) + (sq >= kingSquare ? 1 : 0);
            castling[right] = true;
            castleRook[right] = sq;
        }
    }
    // Runs after all the letters, because their sides were judged against king squares that may be
    // off the first rank.
    dropRightsOfKingsAway(!noField);
    // A text that ends after the castling field keeps en passant -1 and clock 0, and the move list
    // stays cleared.
    if (!*p) {
        std::cout << "WARNING: Premature end of FEN string: No castling flags" << std::endl;
        return false;
    }

    ++p;
    // str2square reads only the first two characters; the rest of the field is skipped below.
    if (*p && *p != '-') {
        const int sq = str2square(p);
        bool valid = false;
        // Only the sixth rank (White to move) or the third (Black) can hold
        // the square; another one would stop the move generator.
        const bool rightRank = side == 0 ? sq >= 16 && sq <= 23 : sq >= 40 && sq <= 47;
        if (sq >= 0 && rightRank) {
            // For White to move, the capturing pawn stands one rank below the target, on sq + 7
            // (file to the left) or sq + 9 (file to the right). Target d6 = 19 needs a White pawn
            // on 26 (c5) or 28 (e5). For Black the squares are sq - 9 and sq - 7.
            if (side == 0)
                valid = ((sq & 7) != 0 && sq + 7 < 64 && board[sq + 7] == 1) ||
                        ((sq & 7) != 7 && sq + 9 < 64 && board[sq + 9] == 1);
            else
                valid = ((sq & 7) != 0 && sq - 9 >= 0 && board[sq - 9] == 9) ||
                        ((sq & 7) != 7 && sq - 7 >= 0 && board[sq - 7] == 9);
        }
        if (valid)
            enPassant = sq;
        else
            std::cout << "En-Passant rights are not valid" << std::endl;
    }
    while (*p && *p != ' ')
        ++p;

    // The first number after the en-passant field is the half-move clock; a later full-move number
    // is not read. Digits stop adding once the value reaches 100000000, so the clock stays below
    // 2^31.
    while (*p && !isDigit(*p))
        ++p;
    int32_t clock = 0;
    for (; isDigit(*p); ++p)
        if (clock < 100000000)
            clock = clock * 10 + (*p - '0');
    halfmove = clock;

    // A position set from a full text has its numbered move list ready at once.
    GenerateMoves();
    return false;
}

int Position::HalfmoveClock() const {
    return halfmove;
}

const char* Position::GetFEN() const {
    static char buffer[96];
    // Indexed by piece code; codes 4, 8 and 12 hold a space.
    static const char letters[] = " PNK BRQ pnk brq";
    char* p = buffer;
    for (int rank = 0; rank < 8; ++rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int32_t code = board[rank * 8 + file];
            // A code without a letter counts as empty, so that the text
            // can be read back.
            if (code <= 0 || code >= 16 || letters[code] == ' ') {
                ++empty;
                continue;
            }
            if (empty)
                *p++ = static_cast<char>('0' + empty);
            empty = 0;
            *p++ = letters[code];
        }
        if (empty)
            *p++ = static_cast<char>('0' + empty);
        if (rank < 7)
            *p++ = '/';
    }
    *p++ = ' ';
    *p++ = side == 0 ? 'w' : 'b';
    *p++ = ' ';

    // Rights are written in the order K, Q, k, q. If every held right uses its corner rook, the
    // corner letters are written. If any one does not, every right is written as its rook's file
    // letter, e.g. a White H-side rook on g1 as 'G' and a Black A-side rook on b8 as 'b'.
    static const int order[4] = {WhiteHSide, WhiteASide, BlackHSide, BlackASide};
    static const char cornerLetters[4] = {'Q', 'K', 'q', 'k'};
    bool onCorners = true;
    bool any = false;
    for (int i = 0; i < 4; ++i)
        if (castling[i]) {
            any = true;
            if (castleRook[i] != cornerRook[i])
                onCorners = false;
        }
    if (!any)
        *p++ = '-';
    for (int right : order) {
        if (!castling[right])
            continue;
        if (onCorners)
            *p++ = cornerLetters[right];
        else
            *p++ = static_cast<char>((right < 2 ? 'A' : 'a') + (castleRook[right] & 7));
    }
    *p++ = ' ';
    // -1 means no square; square 0 never counts as an en-passant target.
    if (enPassant > 0 && enPassant < 64) {
        const char* sq = squareStr(enPassant);
        *p++ = sq[0];
        *p++ = sq[1];
    } else {
        *p++ = '-';
    }
    *p = '\0';
    return buffer;
}

// Goes through SetFEN, so a refused table text leaves the position as it was.
bool Position::SetNr(int nr) {
    if (nr < 1 || nr > 960)
        return false;
    return SetFEN(frcStartFEN[nr]);
}

bool Position::SetSFEN(const char* backRank) {
    if (!backRank || std::strlen(backRank) != 8) {
        std::cout << "ERROR: Short FEN is 8 characters" << std::endl;
        return true;
    }
    char fen[64];
    for (int i = 0; i < 8; ++i) {
        const char c = backRank[i];
        // Uppercase letters are lowered for Black's rank and lowercase letters raised for White's,
        // so the case of the input does not matter. Any other character is copied as it is and
        // left to ParseFEN. "RNBQKBNR" gives the normal start.
        fen[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        fen[35 + i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    std::memcpy(fen + 8, "/pppppppp/8/8/8/8/PPPPPPPP/", 27);
    std::strcpy(fen + 43, " w KQkq -");
    return SetFEN(fen);
}

void Position::Display(std::ostream& os) const {
    static const char symbols[] = ".PNK*BRQ*pnk*brq";
    for (int rank = 0; rank < 8; ++rank) {
        os << '\n' << 8 - rank << ' ';
        for (int file = 0; file < 8; ++file) {
            const int32_t code = board[rank * 8 + file];
            // '*' marks a code that is no piece, and '?' any code outside 0..15.
            os << ' ' << (code >= 0 && code < 16 ? symbols[code] : '?');
        }
    }
    os << "\n\n   a b c d e f g h\n\n" << (side == 0 ? "White" : "Black") << " to move\n";
    static const char* const names[4] = {"White A-side", "White H-side", "Black A-side",
                                         "Black H-side"};
    for (int i = 0; i < 4; ++i)
        if (castling[i])
            os << names[i] << " Castling is possible with the Rook on "
               << squareStr(castleRook[i]) << '\n';
    if (enPassant > 0)
        os << "En-Passant capture possible to " << squareStr(enPassant) << '\n';
    if (movesValid)
        DisplayMoves(os);
    os << '\n';
}

void Position::DisplayMoves(std::ostream& os) const {
    if (!movesValid)
        return;
    os << "\nPossible moves:";
    int count = 0;
    for (auto* node = moves.FirstNode(); node; node = node->next, ++count) {
        // Fifteen moves to a line: counts 0, 15, 30 and so on start a new line.
        os << (count % 15 == 0 ? '\n' : ' ');
        node->element.Display(os);
    }
    os << '\n';
}
