// The conditions of a filter search: a position the main line must reach,
// player name prefixes, rating limits, event and site prefixes, a span of
// years and the results accepted. Texts are owned copies; none (nullptr)
// means no condition.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "chessdb/Exported.h"

class Game;
class Position;

class Filter {
public:
    // Result mask bits.
    static constexpr uint32_t kWhiteWins = 1;
    static constexpr uint32_t kBlackWins = 2;
    static constexpr uint32_t kDraw = 4;
    static constexpr uint32_t kUnknown = 8;

    // A new filter accepts every game but for its position condition, every
    // result included.
    Filter();
    Filter(const Filter&) = default;
    Filter& operator=(const Filter&) = default;
    ~Filter() = default;

    void ResetFilter();

    CHESSDB_EXPORTED void UsePosition(bool on) { usePosition = on; }
    CHESSDB_EXPORTED bool UsePosition() const { return usePosition; }
    CHESSDB_EXPORTED void WhitePlayer(const char* name) { SetText(whitePlayer, hasWhitePlayer, name); }
    CHESSDB_EXPORTED const char* WhitePlayer() const { return hasWhitePlayer ? whitePlayer.c_str() : nullptr; }
    CHESSDB_EXPORTED void BlackPlayer(const char* name) { SetText(blackPlayer, hasBlackPlayer, name); }
    CHESSDB_EXPORTED const char* BlackPlayer() const { return hasBlackPlayer ? blackPlayer.c_str() : nullptr; }
    CHESSDB_EXPORTED void PlayersReversed(bool on) { playersReversed = on; }
    CHESSDB_EXPORTED bool PlayersReversed() const { return playersReversed; }

    // Ratings outside 1 to 9999 are refused (true, unchanged).
    CHESSDB_EXPORTED bool WhiteMinRating(int r) { return SetRating(whiteMin, r); }
    CHESSDB_EXPORTED int WhiteMinRating() const { return whiteMin; }
    CHESSDB_EXPORTED bool WhiteMaxRating(int r) { return SetRating(whiteMax, r); }
    CHESSDB_EXPORTED int WhiteMaxRating() const { return whiteMax; }
    CHESSDB_EXPORTED bool BlackMinRating(int r) { return SetRating(blackMin, r); }
    CHESSDB_EXPORTED int BlackMinRating() const { return blackMin; }
    CHESSDB_EXPORTED bool BlackMaxRating(int r) { return SetRating(blackMax, r); }
    CHESSDB_EXPORTED int BlackMaxRating() const { return blackMax; }
    CHESSDB_EXPORTED void RatingReversed(bool on) { ratingReversed = on; }
    CHESSDB_EXPORTED bool RatingReversed() const { return ratingReversed; }

    CHESSDB_EXPORTED void EventName(const char* text) { SetText(event, hasEvent, text); }
    CHESSDB_EXPORTED const char* EventName() const { return hasEvent ? event.c_str() : nullptr; }
    CHESSDB_EXPORTED void SiteName(const char* text) { SetText(site, hasSite, text); }
    CHESSDB_EXPORTED const char* SiteName() const { return hasSite ? site.c_str() : nullptr; }
    CHESSDB_EXPORTED void SiteEventReversed(bool on) { siteEventReversed = on; }
    CHESSDB_EXPORTED bool SiteEventReversed() const { return siteEventReversed; }

    // 0 for no limit.
    bool BeginDate(int year);
    CHESSDB_EXPORTED int BeginDate() const { return beginYear; }
    bool EndDate(int year);
    CHESSDB_EXPORTED int EndDate() const { return endYear; }

    CHESSDB_EXPORTED void ResultWhiteWins(bool on) { SetResult(kWhiteWins, on); }
    CHESSDB_EXPORTED bool ResultWhiteWins() { return (resultMask & kWhiteWins) != 0; }
    CHESSDB_EXPORTED void ResultBlackWins(bool on) { SetResult(kBlackWins, on); }
    CHESSDB_EXPORTED bool ResultBlackWins() { return (resultMask & kBlackWins) != 0; }
    CHESSDB_EXPORTED void ResultDraw(bool on) { SetResult(kDraw, on); }
    CHESSDB_EXPORTED bool ResultDraw() { return (resultMask & kDraw) != 0; }
    CHESSDB_EXPORTED void ResultUnknown(bool on) { SetResult(kUnknown, on); }
    CHESSDB_EXPORTED bool ResultUnknown() { return (resultMask & kUnknown) != 0; }
    CHESSDB_EXPORTED uint32_t ResultMask() const { return resultMask; }

    // True when the game passes. With the position condition the game walks
    // its main line from where it stands to the first position equal to
    // position, and is left there.
    bool Match(Game& game, const Position& position) const;

    void Display(std::ostream& os) const;

private:
    static void SetText(std::string& text, bool& has, const char* value);
    static bool SetRating(int32_t& field, int r);
    void SetResult(uint32_t bit, bool on);

    bool usePosition;
    std::string whitePlayer;
    bool hasWhitePlayer;
    std::string blackPlayer;
    bool hasBlackPlayer;
    bool playersReversed;
    int32_t whiteMin;
    int32_t whiteMax;
    int32_t blackMin;
    int32_t blackMax;
    bool ratingReversed;
    std::string event;
    bool hasEvent;
    std::string site;
    bool hasSite;
    bool siteEventReversed;
    int32_t beginYear;
    int32_t endYear;
    uint32_t resultMask;
};
