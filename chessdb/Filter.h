// The conditions of a filter search: a position the main line must reach,
// player name prefixes, rating limits, event and site prefixes, a span of
// years and the results accepted. Texts are owned copies; none (nullptr)
// means no condition.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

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

    void UsePosition(bool on) { usePosition = on; }
    bool UsePosition() const { return usePosition; }
    void WhitePlayer(const char* name) { SetText(whitePlayer, hasWhitePlayer, name); }
    const char* WhitePlayer() const { return hasWhitePlayer ? whitePlayer.c_str() : nullptr; }
    void BlackPlayer(const char* name) { SetText(blackPlayer, hasBlackPlayer, name); }
    const char* BlackPlayer() const { return hasBlackPlayer ? blackPlayer.c_str() : nullptr; }
    void PlayersReversed(bool on) { playersReversed = on; }
    bool PlayersReversed() const { return playersReversed; }

    // Ratings outside 1 to 9999 are refused (true, unchanged).
    bool WhiteMinRating(int r) { return SetRating(whiteMin, r); }
    int WhiteMinRating() const { return whiteMin; }
    bool WhiteMaxRating(int r) { return SetRating(whiteMax, r); }
    int WhiteMaxRating() const { return whiteMax; }
    bool BlackMinRating(int r) { return SetRating(blackMin, r); }
    int BlackMinRating() const { return blackMin; }
    bool BlackMaxRating(int r) { return SetRating(blackMax, r); }
    int BlackMaxRating() const { return blackMax; }
    void RatingReversed(bool on) { ratingReversed = on; }
    bool RatingReversed() const { return ratingReversed; }

    void EventName(const char* text) { SetText(event, hasEvent, text); }
    const char* EventName() const { return hasEvent ? event.c_str() : nullptr; }
    void SiteName(const char* text) { SetText(site, hasSite, text); }
    const char* SiteName() const { return hasSite ? site.c_str() : nullptr; }
    void SiteEventReversed(bool on) { siteEventReversed = on; }
    bool SiteEventReversed() const { return siteEventReversed; }

    // 0 for no limit.
    bool BeginDate(int year);
    int BeginDate() const { return beginYear; }
    bool EndDate(int year);
    int EndDate() const { return endYear; }

    void ResultWhiteWins(bool on) { SetResult(kWhiteWins, on); }
    bool ResultWhiteWins() { return (resultMask & kWhiteWins) != 0; }
    void ResultBlackWins(bool on) { SetResult(kBlackWins, on); }
    bool ResultBlackWins() { return (resultMask & kBlackWins) != 0; }
    void ResultDraw(bool on) { SetResult(kDraw, on); }
    bool ResultDraw() { return (resultMask & kDraw) != 0; }
    void ResultUnknown(bool on) { SetResult(kUnknown, on); }
    bool ResultUnknown() { return (resultMask & kUnknown) != 0; }
    uint32_t ResultMask() const { return resultMask; }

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
