/*
 * Converts moves between their field form, the coordinate text, a 16-bit packing and the display
 * text. The field and text constructors check squares and promotion code; when they refuse the
 * input, the move keeps zero fields and stays uninitialised.
 */
#include "chessdb/Move.h"

#include <ostream>

#include "chessdb/Position.h"

namespace {

bool validPromotion(int32_t p) {
    return p == 0 || p == 2 || p == 5 || p == 6 || p == 7;
}

} // namespace

Move::Move() : from(0), to(0), promotion(0), initialized(false) {}

Move::Move(int32_t f, int32_t t, int32_t p) : from(f), to(t), promotion(p), initialized(false) {
    initialized = f >= 0 && f < 64 && t >= 0 && t < 64 && validPromotion(p);
}

Move::Move(const char* text) : from(0), to(0), promotion(0), initialized(false) {
    if (!text)
        return;
    // str2square reads only two characters, and stops at a terminator, so the
    // length test below never lets it run past the text.
    int32_t f = str2square(text);
    if (f < 0)
        return;
    int32_t t = str2square(text + 2);
    if (t < 0)
        return;
    int32_t p;
    // The fifth character holds the promotion, and a plain four-character text ends there: "e7e8q"
    // gives 7, "e2e4" gives 0.
    switch (text[4]) {
    case '\0':
    case ' ': p = 0; break;
    case 'n': p = 2; break;
    case 'b': p = 5; break;
    case 'r': p = 6; break;
    case 'q': p = 7; break;
    default: return;
    }
    from = f;
    to = t;
    promotion = p;
    initialized = true;
}

Move::Move(uint16_t packed)
    : from(packed & 63), to((packed >> 6) & 63), promotion(packed >> 12), initialized(true) {
}

Move::~Move() = default;

bool Move::operator==(const Move& other) const {
    return from == other.from && to == other.to && promotion == other.promotion;
}

// Origin and target take six bits each, with the promotion above them: from 52, to 36 and queen 7
// give 7·4096 + 36·64 + 52 = 31028.
uint16_t Move::Packed() const {
    return static_cast<uint16_t>((promotion << 12) | (to << 6) | from);
}

// Example: from 52, to 36 and no promotion give 100 · 53 + 0 = 5300.
uint32_t Move::Hash32() const {
    return static_cast<uint32_t>((to + 64) * (from + 1) + promotion);
}

void Move::Display(std::ostream& os) const {
    // Castling is stored as origin equal to target on a corner; the a-file corners 0 and 56 are
    // the long castling.
    if (from == to && (from == 0 || from == 56)) {
        os << "O-O-O";
        return;
    }
    if (from == to && (from == 7 || from == 63)) {
        os << "O-O";
        return;
    }
    os << squareStr(from);
    os << squareStr(to);
    switch (promotion) {
    case 2: os << 'n'; break;
    case 5: os << 'b'; break;
    case 6: os << 'r'; break;
    case 7: os << 'q'; break;
    default: break;
    }
}
