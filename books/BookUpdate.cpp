// Bringing a position's records up to date from the games of both
// databases, and drawing a move by the records' weights.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "books/Book.h"
#include "chessdb/Game.h"
#include "chessdb/PlayedMove.h"
#include "chessdb/Position.h"
#include "chessdb/Tag.h"

bool Book::Scan(Database& db, bool own, const Position& position, uint64_t key, int32_t from, int maxGames,
                std::vector<BookPosition>& list, int32_t& scanned)
{
    const bool whiteToMove = position.White2Move();
    const int32_t nrGames = db.GetNrGames();
    scanned = from - 1;
    if (db.StartPositionSearch(position))
        return false;
    // A search that cannot be set to the game means no later game holds the
    // position.
    int read = 0;
    bool cut = false;
    for (int g = db.FindPositionSetGame(from) ? 0 : db.FindPositionNextGame(); g != 0;
         g = db.FindPositionNextGame()) {
        // Game numbers of own games are kept in three bytes.
        if (own && g > BookPosition::kMax24) {
            cut = true;
            break;
        }
        read++;
        int deleted = 0;
        Game* game = db.Get(g, deleted);
        if (!game) {
            std::fprintf(stderr, "Error (Book): Could not read game %d of the database %s\n", g, db.Name());
            return true;
        }
        if (deleted) {
            delete game;
            continue;
        }
        if (own) {
            const Tag* player = game->GetTag(whiteToMove ? kTagWhite : kTagBlack);
            if (!player || std::strcmp(player->TagStrValue(), "Computer") != 0) {
                delete game;
                continue;
            }
        }
        bool reached = game->GetPosition().Hash64() == key;
        while (!reached && !game->PlayMove())
            reached = game->GetPosition().Hash64() == key;
        if (!reached) {
            std::fputs("Error (Book): Inconsistency in database index found: Rebuild the database to correct it\n",
                       stderr);
            delete game;
            return true;
        }
        const PlayedMove* next = game->GetNextMove();
        if (next) {
            const Move played(next->From(), next->To(), next->Promotion());
            auto r = std::find_if(list.begin(), list.end(), [&](const BookPosition& b) { return b.move == played; });
            if (r == list.end()) {
                list.emplace_back();
                list.back().Init(position, played);
                r = list.end() - 1;
            }
            const Tag* result = game->GetTag(kTagResult);
            const int code = result ? result->TagIntValue() : 0;
            const bool won = (code == 1 && whiteToMove) || (code == 2 && !whiteToMove);
            const bool lost = (code == 2 && whiteToMove) || (code == 1 && !whiteToMove);
            if (own) {
                r->lastOwnGame = g;
                (won ? r->ownWins : lost ? r->ownLosses : r->ownDraws) += code >= 1 && code <= 3;
            } else {
                r->lastReferenceGame = g;
                (won ? r->refWins : lost ? r->refLosses : r->refDraws) += code >= 1 && code <= 3;
            }
        }
        delete game;
        scanned = g;
        if (read >= maxGames) {
            cut = true;
            break;
        }
    }
    if (!cut) {
        scanned = nrGames;
        if (!list.empty())
            (own ? list.front().lastOwnGame : list.front().lastReferenceGame) = nrGames;
    }
    return false;
}

void Book::SaveList(const std::vector<BookPosition>& list)
{
    for (const BookPosition& r : list) {
        bool added = false;
        if (!positionFile.Save(r, added) && added)
            description.AddRecord();
    }
    positionFile.Flush();
}

bool Book::Update(const Position& position, int maxGames)
{
    const uint64_t key = position.Hash64();
    if (positionFile.StartSearch(key)) {
        std::fputs("Error: could not initialize search in book\n", stderr);
        return true;
    }
    std::vector<BookPosition> list;
    int32_t maxRef = 0, maxOwn = 0;
    while (const BookPosition* r = positionFile.FindNext()) {
        maxRef = std::max(maxRef, r->lastReferenceGame);
        maxOwn = std::max(maxOwn, r->lastOwnGame);
        if (!r->IsPositionRecord())
            list.push_back(*r);
    }

    int32_t refScanned = maxRef, ownScanned = maxOwn;
    if (description.ReferenceDatabase() && referenceDatabase.isOpen() &&
        maxRef < referenceDatabase.GetNrGames()) {
        if (Scan(referenceDatabase, false, position, key, maxRef + 1, maxGames, list, refScanned))
            return true;
        SaveList(list);
    }
    if (description.GamesDatabase() && gamesDatabase.isOpen() && maxOwn < gamesDatabase.GetNrGames()) {
        if (Scan(gamesDatabase, true, position, key, maxOwn + 1, maxGames, list, ownScanned))
            return true;
        SaveList(list);
    }
    if (list.empty()) {
        // No move seen yet: the position record keeps how far the databases
        // were read, so that the next update does not read them again.
        BookPosition record;
        record.Init(position, Move(BookPosition::kPositionRecord));
        record.lastReferenceGame = refScanned;
        record.lastOwnGame = ownScanned;
        bool added = false;
        positionFile.Save(record, added);
        positionFile.Flush();
    }
    return false;
}

int32_t book_move_weight(const BookPosition& r, int32_t referenceWeight, int32_t learnWeight, int32_t minGames,
                         int32_t ownGamesFull, int32_t drawValue, int32_t totalPercent, int32_t total)
{
    const int64_t refN = int64_t{r.refWins} + r.refDraws + r.refLosses;
    const int64_t ownN = int64_t{r.ownWins} + r.ownDraws + r.ownLosses;
    int64_t refShare = referenceWeight;
    int64_t ownShare = 100 - int64_t{referenceWeight};
    // Own games weigh in full only from ownGamesFull games on; the rest of
    // their share goes to the reference games.
    if (ownN < ownGamesFull) {
        const int64_t q = ownN * ownShare / ownGamesFull;
        refShare += ownShare - q;
        ownShare = q;
    }
    const double ownScore =
        ownN == 0 ? 0.0 : 100.0 * r.ownWins / double(ownN) + double(drawValue) * r.ownDraws / double(ownN);
    const int64_t divisor = std::max({refN, int64_t{minGames}, int64_t{totalPercent} * total / 100});
    // A move seen in few reference games scores as if its missing games had
    // been lost; with no games at all and no minimum it scores nothing.
    const double refScore =
        divisor <= 0 ? 0.0 : 100.0 * r.refWins / double(divisor) + double(drawValue) * r.refDraws / double(divisor);
    const int32_t base = static_cast<int32_t>((refScore * double(refShare) + ownScore * double(ownShare)) / 100.0);
    const int32_t bonus = static_cast<int32_t>(int64_t{r.learn} * learnWeight / 100);
    if (bonus >= 50)
        return base / 4 + bonus;
    int32_t weight = base + bonus;
    if (weight >= 50)
        weight = (weight - 50) / 4 + 50;
    return weight;
}

const Move* Book::SelectMove(const Position& position)
{
    if (!isOpen) {
        std::fputs("Error (Book): Database not open\n", stderr);
        return nullptr;
    }
    const uint64_t key = position.Hash64();
    if (positionFile.StartSearch(key)) {
        std::fputs("Error: could not initialize search in book\n", stderr);
        return nullptr;
    }
    // The shared record buffer is overwritten by every read, so the records
    // are copied out once and weighed from the copies.
    std::vector<BookPosition> moves;
    int64_t total = 0;
    while (const BookPosition* r = next_book_move(positionFile)) {
        moves.push_back(*r);
        total += int64_t{r->refWins} + r->refDraws + r->refLosses;
    }
    if (moves.empty())
        return nullptr;
    const int32_t total32 = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));

    const BookDescription& d = description;
    std::vector<int64_t> w(moves.size());
    int64_t best = 0;
    for (std::size_t i = 0; i < moves.size(); i++) {
        w[i] = book_move_weight(moves[i], d.ReferenceWeight(), d.LearnWeight(), d.MinGames(), d.OwnGamesFull(),
                                d.DrawValue(), d.TotalPercent(), total32);
        if (d.PreferLearned() && moves[i].learn > 0)
            w[i] += 1000;
        best = std::max(best, w[i]);
    }
    const int64_t threshold =
        std::max(best - d.WeightWindow(), int64_t{position.White2Move() ? d.WhiteMinWeight() : d.BlackMinWeight()});
    int64_t sum = 0;
    for (int64_t& x : w) {
        if (x < threshold)
            x = 0;
        if (x >= 1000)
            x -= 1000;
        // A weight below zero can only take the draw out of its range.
        x = std::max<int64_t>(x, 0);
        sum += x;
    }
    if (sum <= 0)
        return nullptr;
    // Scaled by the generator's own range: with a wider range than 15 bits
    // a fixed divisor would push the draw past the sum, onto the last move.
    int64_t r = static_cast<int64_t>(double(std::rand()) / (double(RAND_MAX) + 1.0) * double(sum));
    r = std::clamp<int64_t>(r, 0, sum - 1);
    std::size_t k = moves.size() - 1;
    int64_t running = 0;
    for (std::size_t i = 0; i < w.size(); i++) {
        running += w[i];
        if (running > r) {
            k = i;
            break;
        }
    }
    selected = moves[k].move;
    return &selected;
}
