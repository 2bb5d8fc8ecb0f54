/*
 * Keeps one game as a tree of GameNodes plus a Position that is kept in step with the current
 * node. The start setters clear the game first and fall back to the standard start when the new
 * start is refused. The play methods move the position first and then record the PlayedMove in the
 * tree through PlayPlayed, and takebacks undo moves back along the previous links. The checksum is
 * cached until a move or start changes. Copies duplicate the tree and rewind their position to the
 * start.
 */
#include "chessdb/Game.h"

#include <string>

namespace {

const char* const standardStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// A record keeps a start as its FEN text and numbers the moves in that
// start's move list, so a start the text does not give back (one without
// kings, which only a text without its side field sets up) cannot be kept.
bool readsBackAsItself(const Position& start) {
    const std::string fen = start.GetFEN();
    Position again;
    // SetFEN answers false on success, so the start is kept only when its own FEN text parses into
    // an equal position.
    return !again.SetFEN(fen.c_str()) && again == start;
}

} // namespace

Game::Game()
    : first(nullptr), current(nullptr), startType(StandardStart), frcNumber(0), startBlack(0),
      hasComment(false), checksum(0), checksumValid(false) {
    tags.Reset();
}

Game::Game(const Game& other)
    : first(other.first ? other.first->Copy(nullptr) : nullptr), current(nullptr),
      tags(other.tags), position(other.position), startType(other.startType),
      frcNumber(other.frcNumber), startFEN(other.startFEN), startBlack(other.startBlack),
      comment(other.comment), hasComment(other.hasComment), checksum(other.checksum),
      checksumValid(other.checksumValid) {
    // The copy stands at its start, so its position must be the start too.
    for (const GameNode* n = other.current; n; n = n->previous)
        position.TakebackMove(*n->move);
}

Game& Game::operator=(const Game& other) {
    if (this == &other)
        return *this;
    // The self-assignment check matters here, since clearing first would otherwise free the very
    // tree about to be copied.
    ClearTree();
    first = other.first ? other.first->Copy(nullptr) : nullptr;
    tags = other.tags;
    position = other.position;
    for (const GameNode* n = other.current; n; n = n->previous)
        position.TakebackMove(*n->move);
    startType = other.startType;
    frcNumber = other.frcNumber;
    startFEN = other.startFEN;
    startBlack = other.startBlack;
    comment = other.comment;
    hasComment = other.hasComment;
    checksum = other.checksum;
    checksumValid = other.checksumValid;
    return *this;
}

Game::~Game() {
    ClearTree();
}

void Game::ClearTree() {
    delete first;
    // current points into the tree, so it is cleared with it.
    first = current = nullptr;
}

// The start fields and the position are left alone; each caller sets them afterwards.
void Game::ResetGame() {
    ClearTree();
    comment.clear();
    hasComment = false;
    tags.Reset();
    checksumValid = false;
}

bool Game::New() {
    ResetGame();
    startBlack = 0;
    startType = StandardStart;
    frcNumber = 0;
    startFEN.clear();
    // The result of SetFEN is returned, so false means the standard start was set.
    return position.SetFEN(standardStart);
}

bool Game::NewFEN(const char* fen) {
    ResetGame();
    // A refused text leaves the ordinary start rather than whatever the
    // position held before.
    if (position.SetFEN(fen) || !readsBackAsItself(position)) {
        New();
        return true;
    }
    startType = FENStart;
    frcNumber = 0;
    startFEN = fen;
    // Records which side moves first from a FEN start.
    startBlack = position.Black2Move() ? 1 : 0;
    return false;
}

bool Game::NewNr(int nr) {
    ResetGame();
    // Numbers outside 1 to 960 are refused before the position is touched.
    if (nr < 1 || nr > 960 || position.SetNr(nr)) {
        New();
        return true;
    }
    startBlack = 0;
    startType = NumberedStart;
    frcNumber = nr;
    startFEN.clear();
    return false;
}

bool Game::NewSFEN(const char* backRank) {
    ResetGame();
    if (position.SetSFEN(backRank)) {
        New();
        return true;
    }
    startBlack = 0;
    startType = FENStart;
    frcNumber = 0;
    startFEN = position.GetFEN();
    return false;
}

bool Game::SetStartingFEN(const char* fen) {
    Position start;
    if (start.SetFEN(fen) || !readsBackAsItself(start))
        return true;
    // The tree and tags are kept. current goes back to the start, but the moves in the tree are
    // neither replayed nor checked against the new start.
    position = start;
    current = nullptr;
    startType = FENStart;
    startFEN = fen;
    startBlack = position.Black2Move() ? 1 : 0;
    checksumValid = false;
    return false;
}

bool Game::PlayPlayed(PlayedMove& pm, Mode mode) {
    checksumValid = false;
    // The position has already played pm. At the start, a first move equal to pm is only stepped
    // onto, unless the mode is Truncate. Any other case, except Variation, drops the whole tree:
    // with a tree starting e4, playing d4 in Normal mode leaves d4 as the only move.
    if (!current && first) {
        if (mode != Mode::Truncate && first->move && *first->move == pm) {
            current = first;
            return false;
        }
        // The first move has no alternatives: a variation cannot be held,
        // and the position must not run ahead of the tree.
        if (mode == Mode::Variation) {
            position.TakebackMove(pm);
            return true;
        }
        ClearTree();
    }
    if (!first) {
        first = new GameNode(pm);
        current = first;
        return false;
    }
    switch (mode) {
    case Mode::Main: current = current->PlayMoveMain(pm); break;
    case Mode::Variation: current = current->PlayMoveVariation(pm); break;
    case Mode::Truncate: current = current->PlayMoveTruncate(pm); break;
    default: current = current->PlayMove(pm); break;
    }
    return false;
}

bool Game::PlayChecked(const Move& move, Mode mode) {
    PlayedMove pm;
    // Unlike most methods here, the position's PlayMove gives a nonzero result when the move was
    // played.
    if (!move.Initialized() || !position.PlayMove(move, pm))
        return true;
    return PlayPlayed(pm, mode);
}

bool Game::PlayText(const char* text, Mode mode) {
    if (!text)
        return true;
    const Move coordinates(text);
    PlayedMove pm;
    const int played =
        coordinates.Initialized() ? position.PlayMove(coordinates, pm) : position.PlayMove(text, pm);
    if (!played)
        return true;
    return PlayPlayed(pm, mode);
}

bool Game::PlayMove(const Move& move) {
    return PlayChecked(move, Mode::Normal);
}

bool Game::PlayMove(const char* text) {
    return PlayText(text, Mode::Normal);
}

bool Game::PlayMoveMain(const char* text) {
    return PlayText(text, Mode::Main);
}

bool Game::PlayMoveVariation(const char* text) {
    return PlayText(text, Mode::Variation);
}

bool Game::PlayMoveTruncate(const Move& move) {
    return PlayChecked(move, Mode::Truncate);
}

bool Game::PlayMoveTruncate(const char* text) {
    return PlayText(text, Mode::Truncate);
}

bool Game::PlayMove(const PlayedMove& pm) {
    // The tree is consulted before the position moves, so that a refusal
    // leaves both where they were.
    if (pm.Index() == 0)
        return true;
    if (!current) {
        if (!first || !first->move || !(*first->move == pm))
            return true;
        position.PlayMove(pm);
        current = first;
        return false;
    }
    position.PlayMove(pm);
    current = current->PlayMove(pm);
    return false;
}

bool Game::PlayMove() {
    GameNode* n = current ? current->next : first;
    // A node whose move has index 0 ends the main line, just as a missing node does.
    if (!n || !n->move || n->move->Index() == 0)
        return true;
    position.PlayMove(*n->move);
    current = n;
    return false;
}

bool Game::TakebackMove() {
    if (!current)
        return true;
    position.TakebackMove(*current->move);
    current = current->previous;
    return false;
}

bool Game::TakebackAll() {
    // Always answers false; the loop ends once the game stands at its start.
    while (!TakebackMove()) {
    }
    return false;
}

const PlayedMove* Game::GetNextMove() const {
    const GameNode* n = current ? current->next : first;
    return n ? n->move : nullptr;
}

int Game::NrMoves() const {
    return first ? first->RemainingNrMainMoves() : 0;
}

bool Game::AddComment(const char* text) {
    // At the start the text becomes the game comment, and a null text clears it.
    if (current)
        return current->Comment(text);
    hasComment = text != nullptr;
    comment = text ? text : "";
    return false;
}

bool Game::AddNag(int nag) {
    if (!current)
        return true;
    return current->NAG(nag);
}

bool Game::CalculateChecksum() {
    // Hashes of the start and of each main-line position are XORed together. With start hash h0
    // and hashes h1 and h2 after two moves, the checksum is h0^h1^h2.
    TakebackAll();
    checksum = position.Hash32();
    while (!PlayMove())
        checksum ^= position.Hash32();
    checksumValid = true;
    return false;
}

uint32_t Game::Checksum() const {
    // A stale checksum is worked out on a copy, since the calculation moves the game; the result
    // is not cached, so each such call computes it again.
    if (checksumValid)
        return checksum;
    Game copy(*this);
    copy.CalculateChecksum();
    return copy.checksum;
}

bool Game::operator==(const Game& other) const {
    if (Checksum() != other.Checksum())
        return false;
    // Both copies stand at their start and step along their main lines together. The games match
    // only when both lines end together and every position's FEN agrees.
    Game a(*this), b(other);
    for (;;) {
        if (a.PlayMove())
            return b.GetNextMove() == nullptr;
        if (b.PlayMove())
            return false;
        const std::string fen = a.PosFEN(); // a static text: copy before the next call
        if (fen != b.PosFEN())
            return false;
    }
}

bool Game::Repair() {
    TakebackAll();
    // The game is rewound first so that the node repair works from the start position.
    position.PositionVersion(1);
    if (first)
        first->Repair(*this);
    return false;
}
