#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>

#include "chessdb/Exported.h"
#include "chessdb/List.h"
#include "chessdb/Nag.h"
#include "chessdb/PlayedMove.h"

class File;
class Game;

// One move of a game tree. Its successor is the next move of its line; its
// variations are the other moves played from the same position as that
// successor, each the first node of a line of its own. A node owns its move,
// texts, successor and variations.
class GameNode {
public:
    GameNode();
    explicit GameNode(const PlayedMove& move);
    // Trees are copied with Copy, which knows the parent; a member-wise copy
    // would share nodes and texts.
    GameNode(const GameNode&) = delete;
    GameNode& operator=(const GameNode&) = delete;
    ~GameNode();

    CHESSDB_EXPORTED PlayedMove* MainMove() const { return move; }
    CHESSDB_EXPORTED PlayedMove* NextMainMove() const { return next ? next->move : nullptr; }
    CHESSDB_EXPORTED GameNode* NextNode() const { return next; }
    CHESSDB_EXPORTED GameNode* PreviousNode() const { return previous; }
    CHESSDB_EXPORTED GameNode* TakebackMove() const { return previous; }
    // Variations are counted from 1.
    PlayedMove* VariantMove(int n);
    GameNode* NextVariantNode(int n);
    int RemainingNrMainMoves() const;
    CHESSDB_EXPORTED int RemainingNrAllMoves() const { return RemainingNrMainMoves(); }

    // None (nullptr) when absent. Setting takes a copy and answers false.
    CHESSDB_EXPORTED const char* Comment() const { return hasComment ? comment.c_str() : nullptr; }
    bool Comment(const char* text);
    CHESSDB_EXPORTED const char* PV() const { return hasPV ? pv.c_str() : nullptr; }
    bool PV(const char* text);
    CHESSDB_EXPORTED int32_t Evaluation() const { return evaluation; }
    bool Evaluation(int32_t value);
    CHESSDB_EXPORTED int32_t EvalDepth() const { return evalDepth; }
    bool EvalDepth(int32_t depth);
    CHESSDB_EXPORTED int NAG() const { return nag.NInt(); }
    bool NAG(int value);

    // The node reached by the move from this node; never none.
    GameNode* PlayMove(const PlayedMove& m);
    // As PlayMove, but the move becomes the successor and the old main line
    // the first variation.
    GameNode* PlayMoveMain(const PlayedMove& m);
    CHESSDB_EXPORTED GameNode* PlayMoveVariation(const PlayedMove& m) { return PlayMove(m); }
    // Drops everything after this node, then plays the move.
    GameNode* PlayMoveTruncate(const PlayedMove& m);

    // A deep copy of this node and all that follows it.
    GameNode* Copy(GameNode* parent) const;
    // Renumbers every move below this one for the game's present rules.
    bool Repair(Game& game);

    bool DBWrite(File& file, Game& game);
    bool PGNWriteNode(std::FILE* f, int ply);
    bool PGNWrite(std::FILE* f, int ply);
    void Display(std::ostream& os, int ply);
    void DisplayNode(std::ostream& os, int ply);

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

private:
    friend class Game;

    GameNode* CopyOne(GameNode* parent) const;
    GameNode* NewSuccessor(const PlayedMove& m);

    PlayedMove* move;
    std::string comment;
    bool hasComment;
    Nag nag;
    int32_t evaluation;
    int32_t evalDepth; // -1 when there is no evaluation
    std::string pv;
    bool hasPV;
    GameNode* next; // also the pool's link while the node is free
    GameNode* previous;
    List<GameNode*> variations;

    static GameNode*& FreeLink(void* storage);
    static GameNode* freeStore;
    static const int memChunk = 20;
};
