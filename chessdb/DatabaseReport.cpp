#include <iomanip>
#include <iostream>
#include <ostream>
#include <string>

#include "chessdb/Database.h"
#include "chessdb/DatabaseMessages.h"
#include "chessdb/File.h"
#include "chessdb/Tag.h"
#include "chessdb/Taglist.h"

// Readable reports of a database, its games' heads and the statistics of the
// last search.

namespace {

void statsLine(std::ostream& os, const NodeStatistics& s) {
    os << std::setw(7) << s.NrGames() << "  " << std::setw(5) << s.Result() << "%  " << std::setw(5)
       << s.WhiteResult() << "%  " << std::setw(5) << s.DrawResult() << "%  " << std::setw(5)
       << s.BlackResult() << "%  " << std::setw(5) << s.UnknownResult() << "%" << std::endl;
}

// Steps over the start part of a record by its layout (a standard start, a
// Chess960 number or a FEN up to its end byte), so that a Chess960 start
// numbered 254, 510 or 766 (a byte 254 inside the number) is read correctly;
// the message of the failure, or 0.
int skipRecordStart(File& f) {
    int kind, number;
    if (f.Read8(kind))
        return 21;
    switch (kind & 0xFF) {
    case 250:
        return 0;
    case 249:
        return f.Read16(number) ? 21 : 0;
    case 248:
        for (int c = 0; (c & 0xFF) != 247;)
            if (f.Read8(c))
                return 21;
        return 0;
    default:
        return 25;
    }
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


// Only the head of the record is read: a game whose moves are damaged still
// shows its head, and a long game costs no more than a short one.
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
    if (const int message = skipRecordStart(games))
        return error(message, true);
    if (games.Read8(marker))
        return error(21, true);
    // A fresh list: the stored roster tags must all be there.
    Taglist tags;
    if ((marker & 0xFF) != Taglist::kRecordBegin || tags.DBRead(games))
        return error(25, true);
    auto text = [&tags](int key) -> std::string {
        Tag* tag = tags.GetTag(key);
        return tag ? tag->TagStrValue() : "";
    };
    if (tags.GetTag(kTagWhiteTitle))
        os << text(kTagWhiteTitle) << ' ';
    os << text(kTagWhite);
    if (tags.GetTag(kTagWhiteElo))
        os << " (" << tags.GetTag(kTagWhiteElo)->TagIntValue() << ')';
    os << " - ";
    if (tags.GetTag(kTagBlackTitle))
        os << text(kTagBlackTitle) << ' ';
    os << text(kTagBlack);
    if (tags.GetTag(kTagBlackElo))
        os << " (" << tags.GetTag(kTagBlackElo)->TagIntValue() << ')';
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
