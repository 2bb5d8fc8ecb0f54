#include <iomanip>
#include <iostream>
#include <ostream>
#include <string>

#include "chessdb/Database.h"
#include "chessdb/DatabaseMessages.h"
#include "chessdb/Game.h"
#include "chessdb/Tag.h"

// Readable reports of a database, its games' heads and the statistics of the
// last search.

namespace {

void statsLine(std::ostream& os, const NodeStatistics& s) {
    os << std::setw(7) << s.NrGames() << "  " << std::setw(5) << s.Result() << "%  " << std::setw(5)
       << s.WhiteResult() << "%  " << std::setw(5) << s.DrawResult() << "%  " << std::setw(5)
       << s.BlackResult() << "%  " << std::setw(5) << s.UnknownResult() << "%" << std::endl;
}

}  // namespace

void Database::Display(std::ostream& os) {
    if (!open) {
        os << dbMessage(26) << std::endl;
        return;
    }
    os << dbMessage(28) << " \"" << name << "\":" << std::endl;
    os << '\t' << nrGames << ' ' << dbMessage(17) << std::endl;
    os << '\t' << nrDeleted << ' ' << dbMessage(27) << std::endl;
    if (posState == kIndexPresent)
        os << '\t' << nrPositions << " positions" << std::endl;
    if (playerState == kIndexPresent)
        os << '\t' << nrPlayers << " players" << std::endl;
    for (int n = 1; n <= 5 && static_cast<uint32_t>(n) <= nrGames; n++)
        DisplayHeader(os, n, true);
    os << std::endl;
}

// The head comes from the stored record itself; the start part is stepped
// over by its layout, so that a Chess960 start numbered 254, 510 or 766 (a
// byte 254 inside the number) is read correctly.
void Database::DisplayHeader(std::ostream& os, int n, bool showDeleted) {
    if (!ValidNumber(n))
        return;
    auto error = [](int message, bool newline) {
        if (newline)
            std::cerr << std::endl;
        std::cerr << dbMessage(3) << ": " << dbMessage(message) << std::endl;
    };
    int marker;
    if (SeekGame(n) || games.Read8(marker) || marker != 255) {
        error(20, false);
        return;
    }
    int deleted, checksum;
    if (games.Read8(deleted))
        return error(21, true);
    if (deleted && !showDeleted)
        return;
    os << n << (deleted ? ".D" : ". ");
    if (games.Read32(checksum))
        return error(21, true);
    // Reading the whole record checks the start part and the tags the same
    // way a fetch does.
    if (SeekGame(n))
        return error(21, true);
    Game game;
    int flags = 0;
    if (game.DBRead(games, flags, gamesVersion))
        return error(25, true);
    auto text = [&game](int key) -> std::string {
        Tag* tag = game.GetTag(key);
        return tag ? tag->TagStrValue() : "";
    };
    if (game.GetTag(kTagWhiteTitle))
        os << text(kTagWhiteTitle) << ' ';
    os << text(kTagWhite);
    if (game.GetTag(kTagWhiteElo))
        os << " (" << game.GetTag(kTagWhiteElo)->TagIntValue() << ')';
    os << " - ";
    if (game.GetTag(kTagBlackTitle))
        os << text(kTagBlackTitle) << ' ';
    os << text(kTagBlack);
    if (game.GetTag(kTagBlackElo))
        os << " (" << game.GetTag(kTagBlackElo)->TagIntValue() << ')';
    os << ' ' << text(kTagResult) << ". " << std::endl;
    os << "   Event: " << text(kTagEvent) << ". " << "Site: " << text(kTagSite) << ". "
       << "Date: " << text(kTagDate) << ", " << "Round " << text(kTagRound) << ". " << std::endl;
}

void Database::DisplayStats(std::ostream& os) const {
    os << "        NrGames   Total    White    Draw   Black  Unknown" << std::endl;
    if (!stats)
        return;
    os << "total:  ";
    statsLine(os, *stats);
    if (!moveStats)
        return;
    for (bool end = moveStats->First(); !end; end = moveStats->Next()) {
        const MoveStatistics* entry = moveStats->Element();
        entry->GetMove().Display(os);
        os << ":   ";
        statsLine(os, *entry);
    }
}
