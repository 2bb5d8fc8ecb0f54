#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>

#include "chessdb/Exported.h"
#include "chessdb/GameNode.h"
#include "chessdb/Position.h"
#include "chessdb/Tag.h"
#include "chessdb/Taglist.h"

class File;

// One game: its start (the standard one, a Chess960 start by number or any
// FEN), its tags, a game comment and a tree of moves, with a current position
// that walks along the tree. The position always equals the start with the
// moves from the first node to the current node played on it.
class Game {
public:
    enum { StandardStart = 1, NumberedStart = 2, FENStart = 3 };

    Game();
    // The copy stands at its start.
    Game(const Game& other);
    Game& operator=(const Game& other);
    ~Game();

    bool New();
    // True when the position refuses the text.
    bool NewFEN(const char* fen);
    bool NewNr(int nr);
    bool NewSFEN(const char* backRank);
    // Changes the start but keeps moves and tags; true when refused.
    bool SetStartingFEN(const char* fen);

    // False when the move was played; a refused move changes nothing. Texts
    // are read as coordinates first, then as standard notation.
    bool PlayMove(const Move& move);
    bool PlayMove(const char* text);
    bool PlayMoveMain(const char* text);
    bool PlayMoveVariation(const char* text);
    bool PlayMoveTruncate(const Move& move);
    bool PlayMoveTruncate(const char* text);
    // Walks onto a move the tree already holds, without a legality test.
    bool PlayMove(const PlayedMove& pm);
    // Steps along the main line; true at its end.
    bool PlayMove();
    bool TakebackMove();
    bool TakebackAll();
    const PlayedMove* GetNextMove() const;
    // One less than the number of main-line moves.
    int NrMoves() const;

    bool AddComment(const char* text);
    CHESSDB_EXPORTED const char* GameComment() const { return hasComment ? comment.c_str() : nullptr; }
    bool AddNag(int nag);
    CHESSDB_EXPORTED bool AddTag(const Tag& tag) { return tags.AddTag(tag); }
    CHESSDB_EXPORTED Tag* GetTag(int key) { return tags.GetTag(key); }
    CHESSDB_EXPORTED Taglist& Tags() { return tags; }

    CHESSDB_EXPORTED Position& GetPosition() { return position; }
    CHESSDB_EXPORTED const char* PosFEN() const { return position.GetFEN(); }
    CHESSDB_EXPORTED uint32_t Hash32() const { return position.Hash32(); }
    CHESSDB_EXPORTED void DisplayPosition(std::ostream& os) const { position.Display(os); }
    CHESSDB_EXPORTED Move& ConvertMove(const char* text) { return position.ConvertMove(text); }
    CHESSDB_EXPORTED bool RepairMove(PlayedMove& pm) { return position.RepairMove(pm); }
    CHESSDB_EXPORTED GameNode* FirstNode() const { return first; }
    CHESSDB_EXPORTED GameNode* CurrentNode() const { return current; }
    CHESSDB_EXPORTED int StartType() const { return startType; }
    CHESSDB_EXPORTED int FRCNumber() const { return frcNumber; }
    CHESSDB_EXPORTED const char* StartFEN() const { return startFEN.c_str(); }
    CHESSDB_EXPORTED bool StartBlack() const { return startBlack != 0; }

    // Leaves the game at the end of its main line.
    bool CalculateChecksum();
    uint32_t Checksum() const;
    // Same checksum and the same main-line positions.
    bool operator==(const Game& other) const;
    // Renumbers every move for the present rules.
    bool Repair();

    // Binary record of a games file. DBWrite answers true when the file
    // refused a write or the game cannot be stored so that it reads back.
    bool DBWrite(File& file, int version);
    bool DBRead(File& file, int& deleted, int version);

    bool PGNRead(std::FILE* f, int& line);
    bool PGNWrite(const char* fileName);
    // Closes the stream.
    bool PGNWrite(std::FILE* f);
    void Display(std::ostream& os);
    void DisplayMoves(std::ostream& os);

private:
    enum class Mode { Normal, Main, Variation, Truncate };
    bool PlayPlayed(PlayedMove& pm, Mode mode);
    bool PlayText(const char* text, Mode mode);
    bool PlayChecked(const Move& move, Mode mode);
    void ClearTree();
    void ResetGame();

    GameNode* first;
    GameNode* current;
    Taglist tags;
    Position position;
    int32_t startType;
    int32_t frcNumber;
    std::string startFEN;
    int32_t startBlack;
    std::string comment;
    bool hasComment;
    uint32_t checksum;
    bool checksumValid;
};
