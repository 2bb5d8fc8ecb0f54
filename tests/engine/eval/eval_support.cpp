/*
 * Test helpers that set up a position from a FEN and evaluate it from cleared caches, so any term
 * read afterwards reflects only that position. set_position calls init_once before setboard: each
 * call installs a silent error hook, and the first call builds the tables and falls back to a
 * local 1024-entry pawn table if none exists. flip_fen mirrors a FEN for colour-symmetry checks.
 */
#include "eval_support.h"

#include <cctype>
#include <sstream>
#include <vector>

#include "engine/board/board.h"
#include "engine/eval/eval.h"

namespace {

void quiet_error(const char*, const char*) {}

PawnEntry test_pawn_table[1024];

void init_once()
{
    static bool done = false;
    board_print_error = quiet_error;
    if (done)
        return;
    done = true;
    init_hash_keys();
    init_bitboards();
    init_attack_tables();
    // The local table is used only when none was allocated; the mask stays one less than the entry
    // count.
    if (pawn_entries == 0) {
        pawn_table = test_pawn_table;
        pawn_entries = 1024;
        pawn_mask = 1023;
    }
}

}  // namespace

void set_position(const char* fen)
{
    init_once();
    setboard(fen);
}

int fresh_evaluate()
{
    clear_eval_cache();
    clear_pawn_table();
    return evaluate();
}

int fresh_full_evaluation()
{
    clear_eval_cache();
    clear_pawn_table();
    // Reset so pin data from an earlier position does not carry into eval_full.
    pinned = pinners = discoverers = 0;
    return eval_full(eval_quick());
}

int term_of(const char* fen, int32_t (*term)())
{
    set_position(fen);
    fresh_full_evaluation();
    return term();
}

int added_by(const char* fen, int32_t (*routine)(), int32_t& accumulator)
{
    set_position(fen);
    fresh_full_evaluation();
    // Zeroed after the full evaluation, so the result counts only what routine itself adds.
    accumulator = 0;
    routine();
    return accumulator;
}

// Missing castling or en-passant fields default to "-"; anything after them is copied unchanged.
std::string flip_fen(const std::string& fen)
{
    std::istringstream in(fen);
    std::string placement, stm, castle = "-", ep = "-", rest;
    in >> placement >> stm >> castle >> ep;
    std::getline(in, rest);
    std::vector<std::string> ranks;
    std::string cur;
    for (char c : placement) {
        if (c == '/') {
            ranks.push_back(cur);
            cur.clear();
        } else {
            cur += std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c))
                                                               : char(std::toupper(c));
        }
    }
    ranks.push_back(cur);
    std::string out;
    for (size_t i = ranks.size(); i-- > 0;) {
        out += ranks[i];
        if (i)
            out += '/';
    }
    out += stm == "w" ? " b " : " w ";
    std::string c2;
    for (char c : castle)
        c2 += c == '-' ? '-' : std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : char(std::toupper(c));
    // Keep the usual order: White's rights first.
    std::string ordered;
    for (char want : std::string("KQkq"))
        if (c2.find(want) != std::string::npos)
            ordered += want;
    out += ordered.empty() ? "-" : ordered;
    out += ' ';
    if (ep == "-")
        out += '-';
    else
        out += std::string(1, ep[0]) + char('1' + ('8' - ep[1]));
    return out + rest;
}
