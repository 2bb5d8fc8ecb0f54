/*
 * Plays, checks and takes back moves on a Position's 64-square board. Square 0 is a8 and 56 is a1,
 * side 0 is White, and a Black piece's code is the White code plus 8. Castling is stored as a move
 * from a corner square to the same corner. Each path first has FillPlayedMove copy the capture, en
 * passant and castling state into a PlayedMove while the board is unchanged; ApplyMove then moves
 * the pieces, and TakebackMove restores everything from that copy. PlayMove accepts a Move, a list
 * index or text, and both board changers call ClearMoves, so lookups regenerate the list when
 * movesValid is false.
 */
#include "chessdb/Position.h"

#include <cstring>
#include <vector>

namespace {

// By castling right: White A-side, White H-side, Black A-side, Black H-side.
const int corner[4] = {56, 63, 0, 7};
// These give the king's and rook's landing squares, indexed like corner; for example, White H-side
// castling puts the king on 62 and the rook on 61.
const int kingTarget[4] = {58, 62, 2, 6};
const int rookTarget[4] = {59, 61, 3, 5};

// Turns a corner square into its castling-right index, or -1 when the square is not a corner;
// castling moves are looked up this way.
int rightOfCorner(int square) {
    for (int i = 0; i < 4; ++i)
        if (corner[i] == square)
            return i;
    return -1;
}

bool isPawn(int32_t code) {
    return code == 1 || code == 9;
}

} // namespace

// This must run before ApplyMove because it reads the mover and the captured piece from the board
// as it stands. An en passant capture lands on an empty square, so the captured code is set to the
// opposing pawn. castleKingSquare keeps the king's start square for castling and is 0 for other
// moves.
void Position::FillPlayedMove(const Move& move, int idx, PlayedMove& pm) const {
    pm.Move::operator=(move);
    pm.initialized = true;
    pm.index = idx;
    pm.piece = board[move.From()];
    pm.captured = board[move.To()];
    pm.enPassant = false;
    if (enPassant > 0 && move.To() == enPassant && isPawn(pm.piece)) {
        pm.enPassant = true;
        pm.captured = pm.piece == 1 ? 9 : 1;
    }
    pm.castleKingSquare = move.From() == move.To() ? (side == 0 ? whiteKing : blackKing) : 0;
    pm.prevEnPassant = enPassant;
    pm.prevHalfmove = halfmove;
    pm.prevCastling = 0;
    // The four castling rights are packed into bits 0 to 3 in corner order, and TakebackMove
    // unpacks them the same way.
    for (int i = 0; i < 4; ++i)
        if (castling[i])
            pm.prevCastling |= 1 << i;
    pm.disambiguation = 0;
}

// This runs after ApplyMove has flipped side, so side 1 means White has just moved and White's
// king must not be attacked.
bool Position::LeftInCheck() const {
    // Positions without a king (a FEN cut short) are never in check.
    if (side == 1)
        return whiteKing >= 0 && BlackAttacks(whiteKing);
    return blackKing >= 0 && WhiteAttacks(blackKing);
}

// Legality is not checked here; PlayMove tests for check afterwards and takes the move back if it
// fails.
void Position::ApplyMove(const PlayedMove& pm) {
    const int from = pm.from;
    const int to = pm.to;
    if (pm.enPassant) {
        // The captured pawn stands one rank behind the target from the mover's view; for example,
        // when White captures onto 20, the victim is on 28.
        const int victim = side == 0 ? to + 8 : to - 8;
        if (victim >= 0 && victim < 64)
            board[victim] = 0;
    }
    // Both king and rook are lifted before either is placed, so the result is still correct when a
    // landing square is the other piece's start square. A from==to move on a square that is not a
    // corner moves no piece.
    if (from == to) {
        const int right = rightOfCorner(from);
        if (right >= 0) {
            const bool white = right < 2;
            const int king = white ? whiteKing : blackKing;
            if (king >= 0)
                board[king] = 0;
            board[castleRook[right]] = 0;
            board[kingTarget[right]] = white ? 3 : 11;
            board[rookTarget[right]] = white ? 6 : 14;
            (white ? whiteKing : blackKing) = kingTarget[right];
            castling[white ? WhiteASide : BlackASide] = false;
            castling[white ? WhiteHSide : BlackHSide] = false;
        }
        enPassant = -1;
        halfmove = 0;
    } else {
        const int32_t piece = board[from];
        // The promotion code carries no colour, so 8 is added when Black promotes.
        board[to] = pm.promotion ? pm.promotion + (side == 1 ? 8 : 0) : piece;
        board[from] = 0;
        if (piece == 3) {
            whiteKing = to;
            castling[WhiteASide] = castling[WhiteHSide] = false;
        } else if (piece == 11) {
            blackKing = to;
            castling[BlackASide] = castling[BlackHSide] = false;
        }
        for (int i = 0; i < 4; ++i) {
            if (castling[i] && castleRook[i] == from)
                castling[i] = false;
            // Older records were written without this rule, and replaying
            // them must give the same move numbers.
            if (version > 0 && castling[i] && castleRook[i] == to)
                castling[i] = false;
        }
        halfmove = pm.captured ? 0 : halfmove + 1;
        enPassant = -1;
        // An en passant square is recorded only when an enemy pawn stands beside the landing
        // square. For example, a White pawn going from 52 to 36 with a Black pawn on 35 or 37 sets
        // enPassant to 44. The file tests stop a pawn on an edge file from looking across the
        // board.
        if (piece == 1 && from == to + 16) {
            if (((to & 7) != 0 && board[to - 1] == 9) || ((to & 7) != 7 && board[to + 1] == 9))
                enPassant = to + 8;
        } else if (piece == 9 && from == to - 16) {
            if (((to & 7) != 0 && board[to - 1] == 1) || ((to & 7) != 7 && board[to + 1] == 1))
                enPassant = to - 8;
        }
    }
    side ^= 1;
    ClearMoves();
}

int Position::PlayMove(const PlayedMove& pm) {
    ApplyMove(pm);
    return pm.index;
}

// Returns the move's 1-based list index, or 0 when the move is malformed, not in the list, or
// leaves the mover in check; a move rejected for check is already taken back.
int Position::PlayMove(const Move& move, PlayedMove& pm) {
    if (!move.Initialized())
        return 0;
    if (!movesValid)
        GenerateMoves();

    int32_t from = move.From(), to = move.To();
    if (from < 0 || from > 63 || to < 0 || to > 63)
        return 0;
    // The king's two-square step and the king taking its own rook (the
    // Chess960 form) are both castling, stored as (corner, corner).
    if (board[from] == 3) {
        // For example, a White king on 60 moving to 62 becomes the corner move 63,63, and so does
        // a king taking its own rook that stands to its right.
        if (to - from == 2 || (board[to] == 6 && to > from))
            from = to = 63;
        else if (to - from == -2 || (board[to] == 6 && to < from))
            from = to = 56;
    } else if (board[from] == 11) {
        if (to - from == 2 || (board[to] == 14 && to > from))
            from = to = 7;
        else if (to - from == -2 || (board[to] == 14 && to < from))
            from = to = 0;
    }
    const Move wanted(from, to, move.Promotion());
    const int idx = moves.inList(wanted);
    if (idx == 0)
        return 0;

    FillPlayedMove(wanted, idx, pm);
    // This counts moves of the same piece with the same target and promotion, including this move,
    // to decide how much of the origin square a written move needs.
    int sameTarget = 0, sameFile = 0, sameRank = 0;
    for (auto* node = moves.FirstNode(); node; node = node->next) {
        const Move& m = node->element;
        if (m.To() != to || m.Promotion() != wanted.Promotion() || board[m.From()] != board[from])
            continue;
        ++sameTarget;
        if ((m.From() & 7) == (from & 7))
            ++sameFile;
        if ((m.From() >> 3) == (from >> 3))
            ++sameRank;
    }
    // The value 1 means the file alone tells the moves apart, 2 means the rank does, and 3 means
    // both are needed. For example, knights on 57 and 45 that can both reach 51 are on different
    // files, which gives 1.
    if (sameTarget > 1)
        pm.disambiguation = sameFile == 1 ? 1 : sameRank == 1 ? 2 : 3;

    // The move is tried on the real board, so a 0 result from here leaves the position as it was.
    ApplyMove(pm);
    if (LeftInCheck()) {
        TakebackMove(pm);
        return 0;
    }
    return idx;
}

// Plays the n-th generated move. The result must equal n, so an illegal move also gives 0.
int Position::PlayMove(int n, PlayedMove& pm) {
    if (!movesValid)
        GenerateMoves();
    if (moves.Index(n))
        return 0;
    const Move move = *moves.Element();
    return PlayMove(move, pm) == n ? n : 0;
}

int Position::PlayMove(const char* text, PlayedMove& pm) {
    const Move move = ConvertMove(text);
    if (!move.Initialized())
        return 0;
    return PlayMove(move, pm);
}

// Undoes ApplyMove from pm's saved state. side is flipped first so that it names the mover again,
// and every path returns false.
bool Position::TakebackMove(const PlayedMove& pm) {
    side ^= 1;
    ClearMoves();
    enPassant = pm.prevEnPassant;
    for (int i = 0; i < 4; ++i)
        castling[i] = (pm.prevCastling >> i) & 1;
    halfmove = pm.prevHalfmove;

    const int from = pm.from;
    const int to = pm.to;
    // For castling, both landing squares are cleared first, then the king goes back to
    // castleKingSquare and the rook to its castleRook square.
    if (from == to) {
        const int right = rightOfCorner(from);
        if (right < 0)
            return false;
        const bool white = right < 2;
        board[kingTarget[right]] = 0;
        board[rookTarget[right]] = 0;
        board[pm.castleKingSquare] = white ? 3 : 11;
        board[castleRook[right]] = white ? 6 : 14;
        (white ? whiteKing : blackKing) = pm.castleKingSquare;
        return false;
    }
    // pm.piece is the piece that moved, so a promoted piece turns back into its pawn here.
    board[from] = pm.piece;
    if (pm.piece == 3)
        whiteKing = from;
    else if (pm.piece == 11)
        blackKing = from;
    // With side 1 (Black moved), the captured White pawn returns to to-8; with side 0, a Black
    // pawn returns to to+8.
    if (pm.enPassant) {
        board[to] = 0;
        if (side == 1 && to - 8 >= 0)
            board[to - 8] = 1;
        else if (side == 0 && to + 8 < 64)
            board[to + 8] = 9;
    } else {
        board[to] = pm.captured;
    }
    return false;
}

// Finds the stored move's index again in a freshly generated list and returns true when the move
// is not there.
bool Position::RepairMove(PlayedMove& pm) {
    GenerateMoves();
    pm.index = moves.inList(static_cast<const Move&>(pm));
    return pm.index == 0;
}

// Counts the moves that do not leave the mover in check by playing and taking back each one. The
// list is copied first because ApplyMove and TakebackMove call ClearMoves inside the loop.
int Position::NrLegalMoves() {
    if (!movesValid)
        GenerateMoves();
    std::vector<Move> list;
    list.reserve(moves.Size());
    for (auto* node = moves.FirstNode(); node; node = node->next)
        list.push_back(node->element);
    int legal = 0;
    PlayedMove pm;
    for (size_t i = 0; i < list.size(); ++i) {
        FillPlayedMove(list[i], static_cast<int>(i + 1), pm);
        ApplyMove(pm);
        if (!LeftInCheck())
            ++legal;
        TakebackMove(pm);
    }
    return legal;
}

// Returns a reference to one static Move that each call overwrites; an uninitialized Move means
// there is no unique match.
Move& Position::ConvertMove(const char* text) {
    static Move convertedMove;
    convertedMove = Move();
    if (!text)
        return convertedMove;
    int len = static_cast<int>(std::strlen(text));
    // Too short to name a target square; reading on would leave the text.
    if (len < 2)
        return convertedMove;

    const char first = text[0];
    // Castling texts must match exactly. "O-O" becomes the corner move h1h1 or h8h8 for the side
    // to move.
    if (first == '0' || first == 'O' || first == 'o') {
        const bool hSide = !std::strcmp(text, "o-o") || !std::strcmp(text, "O-O") ||
                           !std::strcmp(text, "0-0");
        const bool aSide = !std::strcmp(text, "o-o-o") || !std::strcmp(text, "O-O-O") ||
                           !std::strcmp(text, "0-0-0");
        if (hSide)
            convertedMove = Move(side == 0 ? "h1h1" : "h8h8");
        else if (aSide)
            convertedMove = Move(side == 0 ? "a1a1" : "a8a8");
        return convertedMove;
    }

    int kind;
    int start = 1;
    // A leading capital names the piece. Any other first character means a pawn move, and that
    // character may be a file hint, so start stays 0.
    switch (first) {
    case 'B': kind = 5; break;
    case 'K': kind = 3; break;
    case 'N': kind = 2; break;
    case 'Q': kind = 7; break;
    case 'R': kind = 6; break;
    default: kind = 1; start = 0; break;
    }
    const int32_t sought = kind + (side == 1 ? 8 : 0);

    int promotion = 0;
    const char last = text[len - 1];
    const bool lastIsLetter = (last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z');
    // Both "e8=Q" and "e8q" are accepted as promotions, and any other final letter rejects the
    // text. For example, "e8=Q" sets promotion to 7 and shortens len by 2, leaving "e8".
    if (text[len - 2] == '=' || lastIsLetter) {
        switch (last >= 'a' && last <= 'z' ? last - 'a' + 'A' : last) {
        case 'B': promotion = 5; break;
        case 'N': promotion = 2; break;
        case 'Q': promotion = 7; break;
        case 'R': promotion = 6; break;
        default: return convertedMove;
        }
        len -= text[len - 2] == '=' ? 2 : 1;
    }
    if (len - start < 2)
        return convertedMove;
    const int target = str2square(text + len - 2);
    if (target < 0)
        return convertedMove;

    if (!movesValid)
        GenerateMoves();
    std::vector<Move> candidates;
    for (auto* node = moves.FirstNode(); node; node = node->next) {
        const Move& m = node->element;
        // Castling is named only by its own texts above.
        if (m.From() == m.To())
            continue;
        if (m.To() == target && m.Promotion() == promotion && board[m.From()] == sought)
            candidates.push_back(m);
    }
    // The legality test runs only when there is ambiguity; it plays each candidate and takes it
    // straight back, so pinned pieces drop out.
    if (candidates.size() > 1) {
        std::vector<Move> legal;
        for (const Move& m : candidates) {
            PlayedMove pm;
            if (PlayMove(m, pm)) {
                TakebackMove(pm);
                legal.push_back(m);
            }
        }
        candidates.swap(legal);
    }
    // The characters between the piece letter and the target narrow the candidates: a file letter
    // must match the origin column, and a rank digit must match row '8'-c. For example, in "exd5"
    // with two pawns able to capture, only the pawn on file e is kept. Any other character reached
    // while two candidates remain, such as x, gives no move.
    for (int i = start; candidates.size() > 1; ++i) {
        if (i >= len - 2)
            return convertedMove;
        const char c = text[i];
        std::vector<Move> kept;
        for (const Move& m : candidates) {
            if (c >= 'a' && c <= 'h' ? (m.From() & 7) == c - 'a'
                : c >= '1' && c <= '8' ? (m.From() >> 3) == '8' - c
                                       : false)
                kept.push_back(m);
        }
        if (!((c >= 'a' && c <= 'h') || (c >= '1' && c <= '8')))
            return convertedMove;
        candidates.swap(kept);
    }
    if (candidates.size() == 1)
        convertedMove = candidates.front();
    return convertedMove;
}
