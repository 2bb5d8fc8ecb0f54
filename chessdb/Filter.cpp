/*
 * Stores the conditions of a game search and tests games against them. The setters record each
 * condition, and a null text or an out-of-range rating leaves that condition off. Match checks the
 * conditions in a fixed order and answers false at the first one that fails: position, player
 * names, ratings, event and site, years, then result. The helpers read tag texts and ratings and,
 * when reversal is on, also try the other side's tag. Display prints only the conditions that are
 * set.
 */
#include "chessdb/Filter.h"

#include <ostream>

#include "chessdb/Game.h"
#include "chessdb/NamePrefix.h"
#include "chessdb/Position.h"
#include "chessdb/Tag.h"

namespace {

// A maximum of this value means no upper limit. It is also the top of the range that SetRating
// accepts.
constexpr int kNoMaxRating = 9999;

// The text of a tag, none when the game lacks it.
const char* tagText(Game& game, int key) {
    Tag* tag = game.GetTag(key);
    return tag ? tag->TagStrValue() : nullptr;
}

// A missing tag or an empty text never matches, so a name condition fails on a game without that
// tag unless the other tag matches.
bool textBegins(const char* text, const char* prefix) {
    return text && *text && beginsWithName(text, prefix);
}

// A prefix condition on one tag, or on the other one when reversal is
// allowed.
bool prefixHolds(Game& game, int key, int otherKey, const char* prefix, bool reversed) {
    if (textBegins(tagText(game, key), prefix))
        return true;
    return reversed && textBegins(tagText(game, otherKey), prefix);
}

// Event and site: a tag that is present but empty fails outright, before
// any reversal.
bool placeHolds(Game& game, int key, int otherKey, const char* prefix, bool reversed) {
    // Unlike prefixHolds, a missing tag can still pass through reversal, while an empty one stops
    // the check here.
    const char* text = tagText(game, key);
    if (text && !*text)
        return false;
    if (text && beginsWithName(text, prefix))
        return true;
    return reversed && textBegins(tagText(game, otherKey), prefix);
}

// A rating limit on one side's tag, or on the other side's when reversal is
// allowed.
bool ratingHolds(Game& game, int key, int otherKey, bool reversed, bool (*ok)(int, int), int limit) {
    Tag* tag = game.GetTag(key);
    // A missing rating tag fails that side, and each limit is tested on its own. Example: blackMin
    // 2000 with reversal on passes a game with BlackElo 1800 and WhiteElo 2100 through the white
    // tag.
    if (tag && ok(tag->TagIntValue(), limit))
        return true;
    if (!reversed)
        return false;
    tag = game.GetTag(otherKey);
    return tag && ok(tag->TagIntValue(), limit);
}

bool atLeast(int value, int limit) { return value >= limit; }
bool atMost(int value, int limit) { return value <= limit; }

const char* yesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

// A new filter accepts every result, like one after ResetFilter; the mask of
// just the four known bits is what shows as "All Game Results are included".
Filter::Filter() {
    ResetFilter();
    resultMask = kWhiteWins | kBlackWins | kDraw | kUnknown;
}

void Filter::ResetFilter() {
    usePosition = true;
    whitePlayer.clear();
    hasWhitePlayer = false;
    blackPlayer.clear();
    hasBlackPlayer = false;
    playersReversed = false;
    whiteMin = 0;
    whiteMax = kNoMaxRating;
    blackMin = 0;
    blackMax = kNoMaxRating;
    // Rating reversal starts on, while the player and place reversals start off.
    ratingReversed = true;
    event.clear();
    hasEvent = false;
    site.clear();
    hasSite = false;
    siteEventReversed = false;
    beginYear = 0;
    endYear = 0;
    resultMask = 0xFFFFFFFF;
}

void Filter::SetText(std::string& text, bool& has, const char* value) {
    // A non-null empty text still sets a condition; only nullptr removes it.
    has = value != nullptr;
    text = value ? value : "";
}

bool Filter::SetRating(int32_t& field, int r) {
    // 0 is refused, so the "no minimum" value of 0 comes back only through ResetFilter.
    if (r < 1 || r > kNoMaxRating)
        return true;
    field = r;
    return false;
}

void Filter::SetResult(uint32_t bit, bool on) {
    if (on)
        resultMask |= bit;
    else
        resultMask &= ~bit;
}

bool Filter::BeginDate(int year) {
    // Every year is taken and the call never reports a refusal.
    beginYear = year;
    return false;
}

bool Filter::EndDate(int year) {
    endYear = year;
    return false;
}

bool Filter::Match(Game& game, const Position& position) const {
    // The walk starts wherever the game stands, not at its start. If the main line ends before the
    // position appears, the game is left at its end and does not match.
    if (usePosition) {
        while (!(game.GetPosition() == position))
            if (game.PlayMove())
                return false;
    }
    if (hasWhitePlayer && !prefixHolds(game, kTagWhite, kTagBlack, whitePlayer.c_str(), playersReversed))
        return false;
    if (hasBlackPlayer && !prefixHolds(game, kTagBlack, kTagWhite, blackPlayer.c_str(), playersReversed))
        return false;

    // A minimum of 1 is treated like no minimum, so no rating tag is needed for it.
    if (whiteMin > 1 && !ratingHolds(game, kTagWhiteElo, kTagBlackElo, ratingReversed, atLeast, whiteMin))
        return false;
    if (whiteMax < kNoMaxRating &&
        !ratingHolds(game, kTagWhiteElo, kTagBlackElo, ratingReversed, atMost, whiteMax))
        return false;
    if (blackMin > 1 && !ratingHolds(game, kTagBlackElo, kTagWhiteElo, ratingReversed, atLeast, blackMin))
        return false;
    if (blackMax < kNoMaxRating &&
        !ratingHolds(game, kTagBlackElo, kTagWhiteElo, ratingReversed, atMost, blackMax))
        return false;

    if (hasEvent && !placeHolds(game, kTagEvent, kTagSite, event.c_str(), siteEventReversed))
        return false;
    if (hasSite && !placeHolds(game, kTagSite, kTagEvent, site.c_str(), siteEventReversed))
        return false;

    // Any year limit requires a date tag; a game without one fails.
    if (beginYear != 0 || endYear != 0) {
        Tag* tag = game.GetTag(kTagDate);
        const Date* date = tag ? tag->TagDateValue() : nullptr;
        if (!date)
            return false;
        if (beginYear != 0 && date->year < beginYear)
            return false;
        if (endYear != 0 && date->year > endYear)
            return false;
    }

    // A result that is not accepted must be ruled out by the tag, so without
    // one only a filter accepting every result passes.
    const uint32_t all = kWhiteWins | kBlackWins | kDraw | kUnknown;
    // Comparing only the four known bits lets the 0xFFFFFFFF mask from ResetFilter count as
    // accepting everything.
    if ((resultMask & all) != all) {
        Tag* tag = game.GetTag(kTagResult);
        if (!tag)
            return false;
        const int code = tag->TagIntValue();
        // Codes 1, 2 and 3 are white wins, black wins and draw, and any other code counts as
        // unknown. Example: a mask of kDraw alone passes code 3 and fails codes 1 and 0.
        if (!(resultMask & kWhiteWins) && code == 1)
            return false;
        if (!(resultMask & kBlackWins) && code == 2)
            return false;
        if (!(resultMask & kDraw) && code == 3)
            return false;
        if (!(resultMask & kUnknown) && (code < 1 || code > 3))
            return false;
    }
    return true;
}

void Filter::Display(std::ostream& os) const {
    os << "Filter Settings:" << std::endl;
    os << "\tUse Position Search:    " << yesNo(usePosition) << std::endl;
    if (hasWhitePlayer)
        os << "\tWhite Player:           " << whitePlayer << std::endl;
    if (hasBlackPlayer)
        os << "\tBlack Player:           " << blackPlayer << std::endl;
    if (hasWhitePlayer || hasBlackPlayer)
        os << "\tColors Reverse Allowed: " << yesNo(playersReversed) << std::endl << std::endl;
    os << "\tWhite Rating:           " << whiteMin << " - " << whiteMax << std::endl;
    os << "\tBlack Rating:           " << blackMin << " - " << blackMax << std::endl;
    // The rating reversal line shows only when the white and black limits differ.
    if (whiteMin != blackMin || whiteMax != blackMax)
        os << "\tColors Reverse Allowed: " << yesNo(ratingReversed) << std::endl;
    os << std::endl;
    if (hasEvent)
        os << "\tEvent:                  " << event << std::endl;
    if (hasSite)
        os << "\tSite:                   " << site << std::endl;
    if (hasEvent || hasSite)
        os << "\tReverse Event/Site:     " << yesNo(siteEventReversed) << std::endl << std::endl;
    if (beginYear != 0)
        os << "\tBegin Date              " << beginYear << std::endl;
    if (endYear != 0)
        os << "\tEnd Date                " << endYear << std::endl;
    // No line for a mask accepting nothing: claiming every result would
    // misdescribe a filter that passes no game.
    if (resultMask == 15) {
        os << "\tAll Game Results are included" << std::endl;
        return;
    }
    // Any other mask gets one line per accepted result, so 0xFFFFFFFF from ResetFilter lists all
    // four lines.
    if (resultMask & kWhiteWins)
        os << "\tInclude Games where White wins" << std::endl;
    if (resultMask & kBlackWins)
        os << "\tInclude Games where Black wins" << std::endl;
    if (resultMask & kDraw)
        os << "\tInclude Games that ended in a draw" << std::endl;
    if (resultMask & kUnknown)
        os << "\tInclude Games that have an unknown result" << std::endl;
}
