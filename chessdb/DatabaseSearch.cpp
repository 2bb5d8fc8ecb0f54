#include <iostream>
#include <string>

#include "chessdb/Database.h"
#include "chessdb/Filter.h"
#include "chessdb/Game.h"
#include "chessdb/NamePrefix.h"
#include "chessdb/Position.h"
#include "chessdb/Tag.h"

// Player, position and filter searches. Every candidate, from an index or a
// scan, is read and checked, so an index only narrows the candidates.

namespace {

int resultCode(Game& game) {
    Tag* tag = game.GetTag(kTagResult);
    return tag ? tag->TagIntValue() : 0;
}

// Walks the main line from where the game stands to the first position equal
// to position; false when the line ends first.
bool reaches(Game& game, const Position& position) {
    while (!(game.GetPosition() == position))
        if (game.PlayMove())
            return false;
    return true;
}

}  // namespace

void Database::NewStatistics(bool perMove) {
    stats = std::make_shared<NodeStatistics>();
    if (perMove)
        moveStats = std::make_shared<List<MoveStatistics>>();
    else
        moveStats.reset();
    lastCandidate = 0;
}

// An index that fails in the middle of a search cannot say which games it
// would still have listed; they all come after the last one it listed
// (entries are in the order stored), so the search goes on by a scan from
// there, and the damage is reported.
void Database::ScanInstead(IndexFile& index, int& nextScan, int from) {
    std::cerr << "ERROR: Database " << name << ": " << index.Name()
              << " cannot be read; the search goes on through the games" << std::endl;
    if (&index == &playerIndex)
        playerByIndex = false;
    else
        positionByIndex = filterUsesIndex = false;
    nextScan = from;
}

int Database::NextCandidate(IndexFile* index, int& nextScan) {
    for (;;) {
        int c;
        if (index) {
            c = index->FindNext();
            if (c == 0 && index->SearchFailed()) {
                ScanInstead(*index, nextScan, lastCandidate + 1);
                index = nullptr;
                continue;
            }
            // Entries come in the order stored, so the game numbers ascend;
            // one already handed out is listed again by its other entries.
            if (c > 0 && c <= lastCandidate)
                continue;
        } else {
            c = nextScan++;
        }
        if (c < 1 || static_cast<uint32_t>(c) > nrGames)
            return 0;
        lastCandidate = c;
        return c;
    }
}

bool Database::SetCandidate(IndexFile* index, int& nextScan, int n) {
    if (!ValidNumber(n))
        return true;
    lastCandidate = n - 1;
    if (!index) {
        nextScan = n;
        return false;
    }
    const bool ended = index->FindSet(n);
    if (ended && index->SearchFailed()) {
        ScanInstead(*index, nextScan, n);
        return false;
    }
    return ended;
}

int Database::NextMatch(IndexFile* index, int& nextScan, const std::function<bool(Game&)>& matches) {
    for (;;) {
        const int c = NextCandidate(index, nextScan);
        if (c == 0)
            return 0;
        int deleted = 0;
        Game* game = Get(c, deleted);
        // A damaged record hides no game after it: its error is reported
        // where it was read, and the search goes on.
        if (!game)
            continue;
        const bool found = !deleted && matches(*game);
        if (found)
            stats->Count(resultCode(*game));
        delete game;
        if (found)
            return c;
    }
}

bool Database::StartPlayerSearch(const char* player, int side) {
    if (!player)
        return true;
    NewStatistics(false);
    searchName = std::string(player).substr(0, kMaxPlayerName);
    const uint32_t key = playerKey(player, side);
    uint32_t mask = 0;
    for (int i = 0; i < 6 && player[i]; i++)
        mask |= 31u << (5 * i);
    // The index walks the one bucket the key's low bits choose; when the mask
    // leaves some of those bits open, names in other buckets would be missed,
    // so such a short name is searched by a scan.
    const uint32_t bucketBits = playerIndex.IsOpen() ? static_cast<uint32_t>(playerIndex.Buckets() - 1) : 0;
    playerByIndex = playerState == kIndexPresent && playerIndex.IsOpen() && (mask & bucketBits) == bucketBits;
    nextPlayerGame = 1;
    if (playerByIndex && playerIndex.StartSearch(key, mask))
        ScanInstead(playerIndex, nextPlayerGame, 1);
    return false;
}

int Database::FindPlayerNextGame(int side) {
    if (!open || !stats)
        return 0;
    return NextMatch(playerByIndex ? &playerIndex : nullptr, nextPlayerGame, [&](Game& game) {
        Tag* tag = game.GetTag(side == 0 ? kTagWhite : kTagBlack);
        const std::string text = tag ? tag->TagStrValue() : "";
        return beginsWithName(text.c_str(), searchName.c_str());
    });
}

bool Database::FindPlayerSetGame(int n) {
    return SetCandidate(playerByIndex ? &playerIndex : nullptr, nextPlayerGame, n);
}

bool Database::StartPositionSearch(const Position& position) {
    NewStatistics(true);
    searchPosition = &position;
    positionByIndex = posState == kIndexPresent && posIndex.IsOpen();
    nextPositionGame = 1;
    if (positionByIndex && posIndex.StartSearch(position.Hash32(), 0xFFFFFFFF))
        ScanInstead(posIndex, nextPositionGame, 1);
    return false;
}

int Database::FindPositionNextGame() {
    if (!open || !stats || !moveStats || !searchPosition)
        return 0;
    return NextMatch(positionByIndex ? &posIndex : nullptr, nextPositionGame, [&](Game& game) {
        if (!reaches(game, *searchPosition))
            return false;
        if (const PlayedMove* next = game.GetNextMove()) {
            MoveStatistics* entry = nullptr;
            for (bool end = moveStats->First(); !end; end = moveStats->Next())
                if (moveStats->Element()->GetMove() == *next) {
                    entry = moveStats->Element();
                    break;
                }
            if (!entry) {
                moveStats->AddLast(MoveStatistics(Move(next->From(), next->To(), next->Promotion())));
                moveStats->Last();
                entry = moveStats->Element();
            }
            entry->Count(resultCode(game));
        }
        return true;
    });
}

bool Database::FindPositionSetGame(int n) {
    return SetCandidate(positionByIndex ? &posIndex : nullptr, nextPositionGame, n);
}

bool Database::StartFilterSearch(const Position& position, const Filter& filter) {
    NewStatistics(true);
    searchPosition = &position;
    searchFilter = &filter;
    filterUsesIndex = posState == kIndexPresent && posIndex.IsOpen() && filter.UsePosition();
    nextFilterGame = 1;
    if (filterUsesIndex && posIndex.StartSearch(position.Hash32(), 0xFFFFFFFF))
        ScanInstead(posIndex, nextFilterGame, 1);
    return false;
}

int Database::FindFilterNextGame() {
    if (!open || !stats || !searchFilter || !searchPosition)
        return 0;
    return NextMatch(filterUsesIndex ? &posIndex : nullptr, nextFilterGame,
                     [&](Game& game) { return searchFilter->Match(game, *searchPosition); });
}

bool Database::FindFilterSetGame(int n) {
    return SetCandidate(filterUsesIndex ? &posIndex : nullptr, nextFilterGame, n);
}
