/*
 * Builds, copies and releases a tree of moves. Each node owns its move, its successor chain and
 * its variation lines, and its previous pointer leads back toward the root. PlayMove, PlayMoveMain
 * and PlayMoveTruncate grow the tree from one node, and the first two reuse a node that already
 * holds the same move. The destructor, Copy and Repair walk the main line in loops and recurse
 * only into variations. Node storage comes from a pool whose free list runs through the next
 * field.
 */
#include "chessdb/GameNode.h"

#include "chessdb/ClassPool.h"
#include "chessdb/Game.h"

// Head of the free list shared by all nodes; it starts empty.
GameNode* GameNode::freeStore = nullptr;

GameNode::GameNode()
    : move(nullptr), hasComment(false), evaluation(0), evalDepth(-1), hasPV(false), next(nullptr),
      previous(nullptr) {
}

// The delegation sets every other field as the default constructor does. The node owns this copy,
// and the destructor deletes it.
GameNode::GameNode(const PlayedMove& m) : GameNode() {
    move = new PlayedMove(m);
}

GameNode::~GameNode() {
    delete move;
    for (auto* node = variations.FirstNode(); node; node = node->next)
        delete node->element;
    variations.RemoveAll();
    // The main line is released in a loop: a long game must not recurse once
    // per move.
    GameNode* n = next;
    next = nullptr;
    while (n) {
        GameNode* after = n->next;
        // Cleared first so that n's own destructor does not walk the rest of the chain, which this
        // loop deletes next.
        n->next = nullptr;
        delete n;
        n = after;
    }
}

PlayedMove* GameNode::VariantMove(int n) {
    // A nonzero answer from Index is taken to mean that n names no variation.
    if (variations.Index(n))
        return nullptr;
    return (*variations.Element())->move;
}

GameNode* GameNode::NextVariantNode(int n) {
    if (n < 1 || n > variations.Size())
        return nullptr;
    variations.Index(n);
    return *variations.Element();
}

int GameNode::RemainingNrMainMoves() const {
    int count = 0;
    // Counts successors only, not this node or any variation. Two moves after this one give 2.
    for (const GameNode* n = next; n; n = n->next)
        ++count;
    return count;
}

bool GameNode::Comment(const char* text) {
    // Null removes the comment, while an empty text gives a present but empty one.
    hasComment = text != nullptr;
    comment = text ? text : "";
    return false;
}

bool GameNode::PV(const char* text) {
    hasPV = text != nullptr;
    pv = text ? text : "";
    return false;
}

bool GameNode::Evaluation(int32_t value) {
    evaluation = value;
    return false;
}

bool GameNode::EvalDepth(int32_t depth) {
    evalDepth = depth;
    return false;
}

bool GameNode::NAG(int value) {
    nag = Nag(value);
    return false;
}

GameNode* GameNode::NewSuccessor(const PlayedMove& m) {
    GameNode* node = new GameNode(m);
    // Only the back link is set. The caller must hang the node on next or in variations, or
    // nothing owns it.
    node->previous = this;
    return node;
}

GameNode* GameNode::PlayMove(const PlayedMove& m) {
    if (!next) {
        next = NewSuccessor(m);
        return next;
    }
    // Playing the present successor again returns that node, so the same move never gets two
    // children.
    if (next->move && *next->move == m)
        return next;
    for (bool end = variations.First(); !end; end = variations.Next()) {
        GameNode* v = *variations.Element();
        if (v->move && *v->move == m)
            return v;
    }
    GameNode* node = NewSuccessor(m);
    variations.AddLast(node);
    return node;
}

GameNode* GameNode::PlayMoveMain(const PlayedMove& m) {
    if (!next) {
        next = NewSuccessor(m);
        return next;
    }
    if (next->move && *next->move == m)
        return next;
    // The old successor is queued as the first variation before the search. A variation that
    // matches m is removed from the list and promoted, and the old main line stays behind as a
    // variation.
    variations.AddFirst(next);
    next = nullptr;
    for (bool end = variations.First(); !end; end = variations.Next()) {
        GameNode* v = *variations.Element();
        if (v->move && *v->move == m) {
            variations.Remove();
            next = v;
            return v;
        }
    }
    next = NewSuccessor(m);
    return next;
}

GameNode* GameNode::PlayMoveTruncate(const PlayedMove& m) {
    for (auto* node = variations.FirstNode(); node; node = node->next)
        delete node->element;
    variations.RemoveAll();
    // The destructor frees the whole main line after this node, not just one move.
    delete next;
    next = NewSuccessor(m);
    return next;
}

GameNode* GameNode::CopyOne(GameNode* parent) const {
    GameNode* node = new GameNode();
    if (move)
        node->move = new PlayedMove(*move);
    node->comment = comment;
    node->hasComment = hasComment;
    node->nag = nag;
    node->evaluation = evaluation;
    node->evalDepth = evalDepth;
    node->pv = pv;
    node->hasPV = hasPV;
    node->previous = parent;
    // The successor is not copied here; Copy links it in its loop.
    for (auto* v = variations.FirstNode(); v; v = v->next)
        node->variations.AddLast(v->element->Copy(node));
    return node;
}

GameNode* GameNode::Copy(GameNode* parent) const {
    GameNode* head = CopyOne(parent);
    GameNode* last = head;
    for (const GameNode* source = next; source; source = source->next) {
        // Each copy's previous is the copy before it, so back links stay inside the new tree.
        last->next = source->CopyOne(last);
        last = last->next;
    }
    return head;
}

bool GameNode::Repair(Game& game) {
    // Along the line iteratively; recursion only into variations.
    int played = 0;
    bool failed = false;
    for (GameNode* node = this; node; node = node->next) {
        // This node's own move is replayed too, so the game must stand at the position before it.
        // The first failure ends the line, and the method then answers true.
        if (!node->move || game.RepairMove(*node->move) || game.PlayMove(*node->move)) {
            failed = true;
            break;
        }
        ++played;
        // The variations are alternatives to the successor, so they start
        // from here. Playing moves the list's cursor: walk its chain.
        for (auto* v = node->variations.FirstNode(); v; v = v->next)
            v->element->Repair(game);
    }
    // Takes back exactly the moves that were played, which leaves the game as it was at the call.
    while (played-- > 0)
        game.TakebackMove();
    return failed;
}

GameNode*& GameNode::FreeLink(void* storage) {
    static const GameNode probe;
    // The offset of next is measured once on a static node, so free storage can keep the free-list
    // link at the same place.
    static const std::ptrdiff_t offset =
        reinterpret_cast<const char*>(&probe.next) - reinterpret_cast<const char*>(&probe);
    return *reinterpret_cast<GameNode**>(static_cast<char*>(storage) + offset);
}

void* GameNode::operator new(std::size_t size) {
    return poolTake(freeStore, memChunk, size, &FreeLink, "game nodes");
}

void GameNode::operator delete(void* p, std::size_t size) {
    poolGive(freeStore, p, size, &FreeLink);
}
