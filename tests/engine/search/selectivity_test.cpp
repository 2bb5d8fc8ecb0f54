// The search's single rules, each worked out by hand from its written form:
// the bench node count notices that something changed, these say which rule
// and whether the change is right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "books/services.h"
#include "engine/board/board.h"
#include "engine/board/see.h"
#include "engine/eval/eval.h"
#include "engine/eval/values.h"
#include "engine/search/control_for_search.h"
#include "engine/search/search.h"
#include "engine/search/search_util.h"
#include "engine/search/time_control.h"
#include "engine/search/tt.h"
#include "search_support.h"

namespace {

class Rules : public ::testing::Test {
protected:
    void SetUp() override
    {
        quiet_search_setup();
        search_active = 0;
        clear_move_ordering();
    }
    void TearDown() override { clear_move_ordering(); }
};

EngineMove root_move(const char* text)
{
    const int i = find_root_move_text(text);
    EXPECT_GE(i, 0) << text;
    return i >= 0 ? move_stack[i].move : no_move;
}

int32_t ordering_score(const char* text)
{
    compute_enemy_pawn_attacks();
    MoveEntry entry{root_move(text), 0};
    score_move(&entry);
    return entry.score;
}

TEST_F(Rules, OrderingScale)
{
    // Captures: exchange value + 0x10000, + 0x6000000 when it loses at most
    // 20, + a quarter of the victim's value.
    set_position("4k3/8/2p5/3p1n2/4P3/8/8/3QK3 w - -");
    EXPECT_EQ(ordering_score("e4f5"), 0x6000000 + 0x10000 + 399 + 399 / 4);  // knight, undefended
    // A pawn guarded by a pawn: a bad capture, below the good ones.
    const EngineMove bad = root_move("d1d5");
    EXPECT_EQ(ordering_score("d1d5"), see_capture(move_from(bad), move_to(bad), 0) + 0x10000 + 100 / 4);
    EXPECT_LT(ordering_score("d1d5"), 0x10000);

    // Quiet moves by what the search learnt of them.
    set_position("4k3/8/8/8/8/8/8/R3K2R w KQ -");
    const EngineMove first = root_move("a1a5"), second = root_move("a1a6"), mate = root_move("h1h8");
    ply = 3;  // the killers of two plies up count from the third ply on
    killers[3][0] = first;
    killers[3][1] = second;
    mate_killer[3] = mate;
    killers[1][0] = root_move("h1h5");
    killers[1][1] = root_move("h1h6");
    struct Case {
        const char* move;
        int32_t score;
    };
    const Case cases[] = {
        {"h1h8", 0x6000000}, {"a1a5", 0x2000000}, {"a1a6", 0x1800000},
        {"h1h5", 0xFFFFF6},  {"h1h6", 0xFFFFEC},  {"e1g1", 0x800000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ordering_score(c.move), c.score) << c.move;
    ply = 0;

    // Any other quiet move: 0x10000, the history and twice the gain on the
    // piece-square table of the opponent's phase.
    const int from = move_from(root_move("a1b1")), to = move_to(root_move("a1b1"));
    white_history[from][to] = 1234;
    EXPECT_EQ(ordering_score("a1b1"),
              0x10000 + 1234 + 2 * (rook_pst[black_phase][to] - rook_pst[black_phase][from]));
    // A knight stepping where an enemy pawn takes it loses its value.
    set_position("4k3/8/3p4/8/8/5N2/8/4K3 w - -");
    const EngineMove hop = root_move("f3e5");
    EXPECT_EQ(ordering_score("f3e5"), 0x10000 - 399 + 2 * (knight_pst[black_phase][move_to(hop)] -
                                                           knight_pst[black_phase][move_from(hop)]));
}

TEST_F(Rules, HistoryAgeing)
{
    struct Case {
        int32_t before;
        int32_t depth;
        int32_t shift;
        int32_t after, other_after;
    };
    // Depth 8 plies adds 64; past 0xC0000 the whole table of the side shifts.
    const Case cases[] = {
        {0xC0000 - 64, 2048, 2, 0xC0000, 1000},              // reaches, does not pass
        {0xC0000 - 63, 2048, 2, (0xC0000 + 1) >> 2, 250},    // main search: a quarter
        {0xC0000 - 63, 2048, 1, (0xC0000 + 1) >> 1, 500},    // root: a half
        {10, 256, 2, 11, 1000},
    };
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    const EngineMove m = root_move("g1f3");
    for (const Case& c : cases) {
        clear_move_ordering();
        white_history[move_from(m)][move_to(m)] = c.before;
        white_history[12][20] = 1000;
        testing::internal::CaptureStdout();
        reward_history(m, c.depth, c.shift);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(white_history[move_from(m)][move_to(m)], c.after) << c.before << " " << c.shift;
        EXPECT_EQ(white_history[12][20], c.other_after) << c.before << " " << c.shift;
        EXPECT_EQ(black_history[12][20], 0);
    }
    // Captures earn no history.
    set_position("4k3/8/8/3p4/4P3/8/8/4K3 w - -");
    const EngineMove capture = root_move("e4d5");
    reward_history(capture, 4096, 2);
    EXPECT_EQ(white_history[move_from(capture)][move_to(capture)], 0);
}

TEST_F(Rules, ExtensionLimits)
{
    struct Case {
        int32_t a, b;
        bool beyond;
        int32_t a_after, b_after;
    };
    const Case cases[] = {
        {128, 256, false, 128, 128},  // B gets what A leaves of a ply
        {300, 100, false, 256, 0},    // A alone past a ply: A one ply, no B
        {0, 448, false, 0, 256},      // check and threat together: one ply
        {0, 256, true, 0, 128},       // beyond the ply limit B counts half
        {64, 192, true, 64, 96},
        {256, 0, true, 256, 0},       // A is never halved
    };
    for (const Case& c : cases) {
        int32_t a = c.a, b = c.b;
        limit_extensions(a, b, c.beyond);
        EXPECT_EQ(a, c.a_after) << c.a << "+" << c.b;
        EXPECT_EQ(b, c.b_after) << c.a << "+" << c.b;
    }
}

TEST_F(Rules, TranspositionPassShareOfAShallowerEntry)
{
    struct Case {
        int32_t entry_depth, deep_enough;
        bool exact;
        int32_t s, alpha, beta;
        int32_t share;
    };
    const Case cases[] = {
        {512, 1024, false, 50, 0, 40, 1 << 19},         // upper bound: depth share of 2^20
        {512, 1024, true, 10, 0, 40, (1 << 19) / 4},    // exact: a quarter of the way to beta
        {256, 768, true, 30, 0, 40, 10 * ((1 << 20) / 3) * 3 / 40},
        {0, 1024, true, 30, 0, 40, 0},
        {512, 1024, true, 100, 0, 1, 0x2800000},        // null window: held to the full bonus
    };
    for (const Case& c : cases)
        EXPECT_EQ(etc_shallow_share(c.entry_depth, c.deep_enough, c.exact, c.s, c.alpha, c.beta), c.share)
            << c.entry_depth << "/" << c.deep_enough << " s=" << c.s;
}

TEST_F(Rules, StandPat)
{
    // A queen up, nothing attacked: the stand-pat score decides.
    const char* fen = "4k3/8/8/8/8/8/8/Q3K3 w - -";
    set_position(fen);
    const int32_t stand = evaluate();
    ASSERT_GT(stand, 1000);
    struct Case {
        int32_t alpha, beta, result;
    };
    const Case cases[] = {
        {-20, 10, 10},                         // far above beta: beta, not the score
        {stand - 300, stand - 250, stand},     // at beta + 250: the score itself
        {stand - 100, stand - 50, stand},
        {stand + 10, stand + 20, stand},       // below alpha: the score, nothing to take
    };
    for (const Case& c : cases) {
        set_position(fen);
        qsearch_root_ply = ply;
        EXPECT_EQ(quiesce(c.alpha, c.beta), c.result) << c.alpha << ", " << c.beta;
    }
}

TEST_F(Rules, TimeCheckExtendsOnceAndOnlyForAMoveBeingResolved)
{
    struct Case {
        int32_t resolving, fail_low, extended_before;
        bool extends;
    };
    const Case cases[] = {
        {0, 0, 0, false},
        {1, 0, 0, true},
        {0, 1, 0, true},
        {1, 1, 1, false},  // one extension per search
    };
    const uint32_t p = 300;  // 300 s, no move count: sudden death
    for (const Case& c : cases) {
        time_set_control(p, p, p);
        time_left = 100000;
        start_time = now_ms();
        const int64_t due = start_time - 1;
        max_stop_time = due;
        root_resolving = c.resolving;
        root_fail_low = c.fail_low;
        first_root_move = 0;
        time_extended = c.extended_before;
        stop_search = 0;
        testing::internal::CaptureStdout();
        check_time();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(stop_search, c.extends ? 0 : 1) << c.resolving << c.fail_low << c.extended_before;
        // Sudden death: a fifth of the time left more, at most half of it in all.
        EXPECT_EQ(max_stop_time, c.extends ? due + 20000 : due) << c.resolving << c.fail_low;
        EXPECT_EQ(time_extended, c.extends ? 1 : c.extended_before);
    }
    root_resolving = root_fail_low = time_extended = 0;
    stop_search = 1;
}

TEST_F(Rules, AddedTimeWithAMoveCount)
{
    // 300 s for 40 moves, 10 to go, 100 s left: x = 100000 - 300*10*1000/40/2 =
    // 62500, at most half the time left (50000); while the first root move
    // is being judged, at most 300*1500/40 = 11250 past the old deadline.
    const uint32_t p = 300 | 40 << 16;
    for (int32_t first : {0, 1}) {
        time_set_control(p, p, p);
        moves_to_go = 10;
        time_left = 100000;
        start_time = 1000;
        max_stop_time = start_time + 5000;
        first_root_move = first;
        testing::internal::CaptureStdout();
        add_time();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(max_stop_time, start_time + (first ? 5000 + 11250 : 50000)) << first;
        EXPECT_EQ(time_extended, 1);
    }
    first_root_move = time_extended = 0;
}

}  // namespace

namespace {

// The search state a node below think expects.
void as_inside_a_search()
{
    root_hply = hply;
    iteration_depth = sel_depth = 1;
    extension_ply_limit = 64;
    null_count = 0;
    move_stage[ply] = 0;
    moves_scored[ply] = 0;
    first_child_pending = 0;
}

// A one-ply search (statistics cleared) of the position after the move, with
// the move's good-capture mark as given.
void search_one_ply_after(const char* fen, const char* move, int32_t good_capture)
{
    set_position(fen);
    ASSERT_TRUE(makemove(root_move(move))) << move;
    game_stack[hply - 1].good_capture = good_capture;
    ply = 0;
    gen_moves();
    as_inside_a_search();
    node_type[0] = 0;
    clear_search_statistics();
    search(-32000, 32000, 256, 0);
}

TEST_F(Rules, NextMoveGivesTheTableMoveFirstThenTheRestByScore)
{
    set_position("r3k3/8/8/3p4/4P3/1N6/8/4K3 w - -");
    as_inside_a_search();
    node_type[0] = 0;
    hash_move = root_move("e1f1");
    int legal = 0;
    for (int i = first_move[0]; i < first_move[1]; i++)
        if (makemove(move_stack[i].move)) {
            takeback();
            legal++;
        }
    int32_t score = 0, previous = 0;
    int returned = 0;
    EngineMove m;
    while ((m = next_move(&score, -50, 50, 256)) != no_move) {
        takeback();
        if (returned == 0) {
            EXPECT_STREQ(coord_move_text(m), "e1f1");
        } else if (returned == 1) {
            EXPECT_STREQ(coord_move_text(m), "e4d5");  // the only good capture
        } else {
            EXPECT_LE(score, previous) << coord_move_text(m);
        }
        previous = score;
        returned++;
    }
    EXPECT_EQ(returned, legal);
    EXPECT_EQ(hash_move, no_move);  // the list scored itself
}

TEST_F(Rules, InternalDeepeningRunsOnlyWhereItMayPay)
{
    struct Case {
        int32_t type;
        bool null_window;
        int32_t alpha_above_quick;  // alpha = quick evaluation + this
        bool runs;
    };
    const Case cases[] = {
        {0, false, -50, true},
        {1, false, -50, false},  // never at an all-node
        {2, true, 100, false},   // a null window 100 or more above the quick evaluation
        {2, true, 99, true},
        {2, false, 300, true},   // only null windows are skipped
    };
    for (const Case& c : cases) {
        set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
        as_inside_a_search();
        node_type[0] = c.type;
        hash_move = no_move;
        const int32_t alpha = eval_quick() * side + c.alpha_above_quick;
        const int32_t beta = c.null_window ? alpha + 1 : alpha + 100;
        nodes = 0;
        int32_t score = 0;
        const EngineMove m = next_move(&score, alpha, beta, iidmindepth);
        ASSERT_NE(m, no_move);
        takeback();
        EXPECT_EQ(nodes > 0, c.runs) << c.type << " " << c.alpha_above_quick;
    }
}

TEST_F(Rules, CheckEvasionsThatAreExtended)
{
    // Black checks along the first rank. Extended: the three king steps,
    // Nb3xa1 taking the checker on a square Black does not hold, and Qg4-d1,
    // a piece worth more than the checking rook put in its way; not extended:
    // Nb3-c1, a knight in the way. When the check was a good capture, every
    // evasion is extended.
    for (int32_t good_capture : {0, 1}) {
        search_one_ply_after("r3k3/8/8/8/6Q1/1N6/8/4K3 b - -", "a8a1", good_capture);
        EXPECT_EQ(check_exts, good_capture ? 6 : 5) << good_capture;
    }

    // The only reply, a knight in the way, earns none of the evasion
    // extensions above: it is extended as the only move and leaves its
    // record marked unextended, so the check Rh1xb1+ that answers it is
    // extended (+1), and so is Ka1xb1 after it, an evasion of a check that
    // was a good capture.
    search_one_ply_after("4k2r/8/8/8/8/N7/PP6/K7 b - -", "h8h1", 0);
    EXPECT_EQ(onereply_exts, 2);  // Nb1 and Kxb1
    EXPECT_EQ(check_exts, 3);
}

}  // namespace

namespace {

TEST_F(Rules, RootMoveScoresAndOrder)
{
    set_position("4k3/8/8/8/8/8/4P3/4K3 w - -");
    // Three root moves and what earlier iterations learnt of them.
    const EngineMove push = root_move("e2e4"), left = root_move("e1d1"), right = root_move("e1f2");
    move_stack[0] = {push, 100};
    move_stack[1] = {left, -50};
    move_stack[2] = {right, 0};
    first_move[1] = 3;
    root_info[0] = {10, 0, 0, 0};
    root_info[1] = {-20, 300, 0, 0};
    root_info[2] = {0, 100, 2, 0};
    white_history[move_from(left)][move_to(left)] = 40;
    white_history[move_from(right)][move_to(right)] = 10;
    pv[0][0].move = push;
    root_move_scores(4);
    // Score span 151, history span 41, most nodes 300 (also given to the
    // first move); 20 x pv depth / plies + a + b:
    //   e2e4: pv depth 4: 20 + (25*150/151 + 10) + (0 + 60*300/301 + 1 for a pawn) = 20 + 34 + 60
    //   e1d1: 0 + (0 - 20) + (15*40/41 + 60*300/301) = -20 + 14 + 59
    //   e1f2: 20*2/4 + (25*50/151 + 0) + (15*10/41 + 60*100/301) = 10 + 8 + 3 + 19
    EXPECT_EQ(move_stack[0].score, 114);
    EXPECT_EQ(move_stack[1].score, 53);
    EXPECT_EQ(move_stack[2].score, 40);
    EXPECT_EQ(root_info[0].nodes, 300);
    EXPECT_EQ(root_info[0].pv_depth, 4);

    // The table move first, the others by score; each keeps its own entry.
    hash_move = right;
    order_root_moves();
    EXPECT_EQ(move_stack[0].move, right);
    EXPECT_EQ(move_stack[1].move, push);
    EXPECT_EQ(move_stack[2].move, left);
    EXPECT_EQ(root_info[0].pv_depth, 2);
    EXPECT_EQ(root_info[2].bound, -20);

    // With no table move (a fresh position) every entry is sorted, the first
    // one too: the generator's first move has no claim to be searched first.
    move_stack[0].score = 5;
    move_stack[1].score = 70;
    move_stack[2].score = 70;
    hash_move = no_move;
    order_root_moves();
    EXPECT_EQ(move_stack[0].move, push);
    EXPECT_EQ(move_stack[1].move, left);
    EXPECT_EQ(move_stack[2].move, right);
    EXPECT_EQ(root_info[2].pv_depth, 2);
    pv[0][0].move = no_move;
}

TEST_F(Rules, QuiescenceUsesShallowEntriesExceptAfterANullMove)
{
    // Entries of depth t or more count: t is 0, and 1 right after a null move.
    const char* fen = "4k3/8/8/8/8/8/4P3/4K3 b - -";
    struct Case {
        bool after_null;
        int32_t entry_depth;
        bool used;
    };
    const Case cases[] = {{false, 0, true}, {true, 0, false}, {true, 1, true}};
    for (const Case& c : cases) {
        set_position(fen);
        as_inside_a_search();
        if (c.after_null)
            make_null_move();
        qsearch_root_ply = ply;
        store_hash(hash_key, 777, no_move, c.entry_depth, bound_exact, 0, 0);
        EXPECT_EQ(quiesce(-1000, 1000) == 777, c.used) << c.after_null << " " << c.entry_depth;
        if (c.after_null)
            takeback();
    }
}

}  // namespace

namespace {

TEST_F(Rules, NullMoveMarginAndVerificationDepth)
{
    struct Case {
        int32_t material, margin, reduction;
    };
    // Knight 399, bishop 402, queen 1255, two queens 2510.
    const Case cases[] = {
        {399, 50, 768},  {400, 0, 768},    {402, 0, 768},    {403, 0, 1024},
        {1255, 0, 1024}, {1256, 0, 1280}, {2510, 0, 1280}, {2511, 0, 1792},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(null_move_margin(c.material), c.margin) << c.material;
        EXPECT_EQ(null_verification_reduction(c.material), c.reduction) << c.material;
    }
}

TEST_F(Rules, KillersKeepTheTwoLatestCutoffMoves)
{
    set_position("4k3/8/8/8/8/8/8/R3K2R w KQ -");
    const EngineMove a = root_move("a1a5"), b = root_move("a1a6"), c = root_move("a1a7");
    remember_killer(5, a, 100);
    remember_killer(5, b, 100);
    EXPECT_EQ(killers[5][0], b);
    EXPECT_EQ(killers[5][1], a);
    remember_killer(5, b, 100);  // the first again: nothing moves down
    EXPECT_EQ(killers[5][1], a);
    remember_killer(5, c, 30001);  // a mate: the mate killer only
    EXPECT_EQ(mate_killer[5], c);
    EXPECT_EQ(killers[5][0], b);
    remember_killer(5, c, 30000);
    EXPECT_EQ(killers[5][0], c);
    EXPECT_EQ(killers[5][1], b);
    EXPECT_EQ(killers[4][0], no_move);
}

TEST_F(Rules, HangingQueenTakesTheFullWidthPathNearBeta)
{
    // The rook attacks the undefended queen. Stand pat at beta + 40 or more;
    // closer to beta every move is searched.
    const char* fen = "3r2k1/5ppp/8/8/3Q4/8/5PPP/6K1 w - -";
    for (int32_t above_beta : {39, 40}) {
        set_position(fen);
        as_inside_a_search();
        qsearch_root_ply = ply;
        const int32_t stand = evaluate();
        const int32_t beta = stand - above_beta;
        qnodes = 0;
        const int32_t s = quiesce(beta - 10, beta);
        EXPECT_EQ(qnodes > 0, above_beta < 40) << above_beta;
        if (above_beta >= 40) {
            EXPECT_EQ(s, stand);
        }
    }
}

}  // namespace

namespace {

TEST_F(Rules, RecaptureOfTheSameKindIsExtended)
{
    struct Case {
        const char* fen;
        const char* capture;  // Black's capture on d5, answered by e4xd5
        int64_t extended;
    };
    const Case cases[] = {
        {"4k3/5b2/8/3N4/4P3/8/8/4K3 b - -", "f7d5", 1},  // bishop for knight: alike
        {"3rk3/8/8/3N4/4P3/8/8/4K3 b - -", "d8d5", 0},   // rook for knight: not
    };
    for (const Case& c : cases) {
        search_one_ply_after(c.fen, c.capture, 0);
        EXPECT_EQ(recap_exts, c.extended) << c.capture;
    }
}

}  // namespace

namespace {

// Makes the move given in coordinates, generated at the current ply.
bool make_move_text(const char* text)
{
    gen_moves();
    for (int i = first_move[ply]; i < first_move[ply + 1]; i++)
        if (std::string(coord_move_text(move_stack[i].move)) == text)
            return makemove(move_stack[i].move);
    return false;
}

// The position after the moves, as a search inside a game meets it (ply 0,
// the moves on the game stack with no marks of an earlier search, the
// evaluation cache empty), the statistics cleared. A cached evaluation leaves
// the attack and hanging sets of the last one computed.
void play(const char* fen, std::initializer_list<const char*> moves)
{
    set_position(fen);
    for (const char* m : moves) {
        ASSERT_TRUE(make_move_text(m)) << m;
        GameStackEntry& record = game_stack[hply - 1];
        record.good_capture = record.check_unextended = record.forced = 0;
    }
    ply = 0;
    gen_moves();
    as_inside_a_search();
    clear_eval_cache();
    clear_search_statistics();
}

// Stores a score for the position after a pass of the side to move.
void store_after_null_move(int32_t score, int32_t depth, int32_t bound)
{
    make_null_move();
    store_hash(hash_key, score, no_move, depth, bound, 0, 0);
    takeback();
}

// Whether the node tries a null move: the position after the pass is stored
// as a mate for the opponent, which a null move tried finds as a threat.
bool tries_null_move(int32_t alpha, int32_t beta, int32_t depth, int32_t verify)
{
    store_after_null_move(31000, 256, bound_exact);
    clear_search_statistics();
    search(alpha, beta, depth, verify);
    return mate_exts == 1;
}

TEST_F(Rules, NullMoveIsTriedOnlyWhereItMayCut)
{
    // Rook and pawns each; White to move, not in check.
    const char* rooks = "r5k1/5ppp/8/8/8/8/5PPP/1R4K1 w - -";
    enum Tweak { none, in_verification, first_child, fifty_74, fifty_75, no_null_flag, upper_within_a_ply,
                 upper_below_a_ply };
    struct Case {
        const char* fen;
        Tweak tweak;
        int32_t beta, depth;
        bool tried;
    };
    const Case cases[] = {
        {rooks, none, 0, 512, true},
        {rooks, none, 0, 511, false},  // two plies at least
        {rooks, in_verification, 0, 512, false},
        {rooks, first_child, 0, 512, false},
        {rooks, none, 29999, 512, true},
        {rooks, none, 30000, 512, false},  // a mate-range beta
        {rooks, none, -29999, 512, true},
        {rooks, none, -30000, 512, false},
        {rooks, fifty_74, 0, 512, true},
        {rooks, fifty_75, 0, 512, false},
        // The flag of a table entry, however shallow.
        {rooks, no_null_flag, 0, 512, false},
        // An upper bound below beta from one ply less: a pass will not cut.
        {rooks, upper_within_a_ply, 0, 512, false},
        {rooks, upper_below_a_ply, 0, 512, true},
        {"6k1/5ppp/8/8/8/8/4RPPP/r5K1 w - -", none, 0, 512, false},  // in check
        {"r5k1/5ppp/8/8/8/8/5PPP/6K1 w - -", none, 0, 512, false},   // only pawns
        {"r5k1/5ppp/8/8/8/8/5PPP/1N4K1 w - -", none, 0, 512, true},  // a knight is enough
    };
    for (const Case& c : cases) {
        play(c.fen, {});
        switch (c.tweak) {
        case first_child: first_child_pending = 1; break;
        case fifty_74: fifty = 74; break;
        case fifty_75: fifty = 75; break;
        case no_null_flag: store_hash(hash_key, 0, no_move, 0, bound_upper, 1, 0); break;
        case upper_within_a_ply: store_hash(hash_key, -100, no_move, c.depth - 256, bound_upper, 0, 0); break;
        case upper_below_a_ply: store_hash(hash_key, -100, no_move, c.depth - 257, bound_upper, 0, 0); break;
        default: break;
        }
        EXPECT_EQ(tries_null_move(c.beta - 1, c.beta, c.depth, c.tweak == in_verification), c.tried)
            << c.fen << " tweak " << c.tweak << " beta " << c.beta << " depth " << c.depth;
    }

    // Never two passes in a row: the same node after a move and a pass, and
    // after two moves.
    for (bool after_pass : {true, false}) {
        play(rooks, {});
        ASSERT_TRUE(make_move_text("b1b2"));
        if (after_pass)
            make_null_move();
        else
            ASSERT_TRUE(make_move_text("a8a7"));
        ASSERT_EQ(ply, 2);
        EXPECT_EQ(tries_null_move(-1, 0, 512, 0), !after_pass) << after_pass;
    }
}

// The opponent's king went away and came back around our pass: from the
// third ply on, and only for a beta of 0 or below, the node returns beta at
// once (one node). At the second ply the pass would be the root's move.
TEST_F(Rules, TwoTempoRuleFromTheThirdPly)
{
    const char* fen = "4k3/8/8/8/8/8/8/R3K3 b - -";
    struct Case {
        int at_ply;
        int32_t beta;
        bool cut;
    };
    const Case cases[] = {{3, 0, true}, {3, 1, false}, {2, 0, false}};
    for (const Case& c : cases) {
        if (c.at_ply == 3) {
            play(fen, {});
            ASSERT_TRUE(make_move_text("e8d8"));
        } else {
            play(fen, {"e8d8"});
        }
        make_null_move();
        ASSERT_TRUE(make_move_text("d8e8"));
        ASSERT_EQ(ply, c.at_ply);
        clear_search_statistics();
        search(c.beta - 1, c.beta, 256, 0);
        EXPECT_EQ(nodes == 1, c.cut) << c.at_ply << " " << c.beta;
    }
}

// Once a move has raised alpha the later moves get a scout search, but only
// while the window is wider than the threshold (5). The table move Qg6
// stalemates (0), so alpha rises from -100 to 0 and the window to a beta of
// 5 is exactly the threshold. No null move: the node verifies one.
TEST_F(Rules, ScoutSearchOnlyInAWindowWiderThanTheThreshold)
{
    for (int32_t beta : {5, 6}) {
        play("7k/5K2/4Q3/8/8/8/8/8 w - -", {});
        store_hash(hash_key, 0, root_move("e6g6"), 0, bound_upper, 0, 0);
        node_type[0] = 0;
        search(-100, beta, 512, 1);
        EXPECT_EQ(scout_tries > 0, beta > 5) << beta;
    }
}

TEST_F(Rules, NullMoveCutoffIsVerified)
{
    // The node searches 6 plies with the window (399, 400). The pass is
    // searched 4 plies shallower, and a cutoff is verified by a search one
    // ply and then 4 more shallower with the rook (3 with a lone knight):
    // table entries of just those depths decide both searches, one step
    // shallower they do not. Real searches of these even positions stay far
    // below 400, so only a verified cutoff returns the pass's score.
    const int32_t depth = 1536;
    struct Case {
        const char* fen;
        int32_t pass_score, pass_depth;    // the opponent's score after the pass
        int32_t check_score, check_depth;  // the verification's entry
        int32_t check_bound;
        int32_t result;                    // 0: the moves were searched
        bool no_null_stored;
    };
    const char* rook = "r5k1/5ppp/8/8/8/8/5PPP/1R4K1 w - -";
    const char* knight = "n5k1/5ppp/8/8/8/8/5PPP/1N4K1 w - -";
    const Case cases[] = {
        {rook, -500, depth - 1024, 600, depth - 1280, bound_lower, 500, false},
        {rook, -500, depth - 1025, 600, depth - 1280, bound_lower, 0, false},  // the pass searched
        {rook, -500, depth - 1024, 600, depth - 1281, bound_lower, 0, true},   // verified by search
        {rook, -500, depth - 1024, 300, depth - 1280, bound_upper, 0, true},   // refuted
        // A lone knight must beat beta by 50; its verification is 3 plies shallower.
        {knight, -460, depth - 1024, 600, depth - 1024, bound_lower, 460, false},
        {knight, -440, depth - 1024, 600, depth - 1024, bound_lower, 0, false},
    };
    for (const Case& c : cases) {
        play(c.fen, {});
        node_type[0] = 1;
        store_after_null_move(c.pass_score, c.pass_depth, bound_exact);
        store_hash(hash_key, c.check_score, no_move, c.check_depth, c.check_bound, 0, 0);
        const int32_t s = search(399, 400, depth, 0);
        if (c.result != 0) {
            EXPECT_EQ(s, c.result) << c.fen << " " << c.pass_depth << " " << c.check_depth;
        } else {
            EXPECT_LT(s, 400) << c.fen << " " << c.pass_depth << " " << c.check_depth;
            const TtEntry* e = lookup_hash(hash_key);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ((e->flags & tt_no_null) != 0, c.no_null_stored) << c.pass_depth << " " << c.check_depth;
        }
    }
}

}  // namespace

namespace {

// Stores a score for the position after the move, from the view of the side
// to move there.
void store_after(const char* move, int32_t score, int32_t depth, int32_t bound)
{
    ASSERT_TRUE(make_move_text(move)) << move;
    store_hash(hash_key, score, no_move, depth, bound, 0, 0);
    takeback();
}

TEST_F(Rules, TranspositionCutoffFromTheEntryOfAMove)
{
    // King and pawn: no null move. exd3 scores highest and is left out of
    // the pass; an entry for the position after Kf1 that proves beta makes
    // Kf1 the move tried first, and its own entry then cuts: the node
    // returns its negated score at the first move.
    const char* fen = "4k3/8/8/8/8/3p4/4P3/4K3 w - -";
    const int32_t depth = 1024;  // the pass's least depth
    enum Tweak { none, all_node, pv_node, shallower_node, table_move };
    struct Case {
        int32_t score, entry_depth, bound;
        Tweak tweak;
        int64_t tries, hits;
    };
    const Case cases[] = {
        {-200, depth - 256, bound_exact, none, 1, 1},
        {-200, depth - 256, bound_upper, none, 1, 1},
        {-200, 0, bound_any_depth, none, 1, 1},
        {-200, depth - 256, bound_lower, none, 1, 0},   // a lower bound proves nothing
        {-200, depth - 257, bound_exact, none, 1, 0},   // shallower: ordering only
        {-50, depth - 256, bound_exact, none, 1, 0},    // above alpha, not beta
        {-200, depth - 256, bound_exact, all_node, 0, 0},
        {-200, depth - 256, bound_exact, pv_node, 0, 0},  // only cut nodes
        {-200, depth - 256, bound_exact, shallower_node, 0, 0},
        // The table's own move would cut already: no pass.
        {-200, depth - 256, bound_exact, table_move, 0, 0},
    };
    for (const Case& c : cases) {
        play(fen, {});
        store_after("e1f1", c.score, c.entry_depth, c.bound);
        if (c.tweak == table_move)
            store_hash(hash_key, 0, root_move("e1f1"), 0, bound_upper, 0, 0);
        node_type[0] = c.tweak == all_node ? 1 : c.tweak == pv_node ? 0 : 2;
        const int32_t s = search(99, 100, c.tweak == shallower_node ? depth - 1 : depth, 0);
        EXPECT_EQ(etc_tries, c.tries) << c.score << " " << c.entry_depth << " " << c.bound << " " << c.tweak;
        EXPECT_EQ(etc_hits, c.hits) << c.score << " " << c.entry_depth << " " << c.bound << " " << c.tweak;
        if (c.hits != 0 || c.tweak == table_move) {
            EXPECT_EQ(s, 200);
            EXPECT_EQ(order_first, 1);
        }
    }
}

TEST_F(Rules, LateMovesFailingAReducedSearchArePruned)
{
    // Queen and rooks each, White to move with 33 legal moves: 6 pawn, 1
    // king, 1 + 9 rook and 16 queen moves. The three captures (Qxd8, Rxa8,
    // Qxb3) come first. Far below alpha = 2000 every later move passes the
    // quiescence test and fails the search one ply shallower.
    const char* quiet = "r2q1rk1/5ppp/8/8/8/1p6/5PPP/R2Q1RK1 w - -";
    // Without f7, Qd5 gives check (and Qxb3 too, among the first three).
    const char* one_check = "r2q1rk1/6pp/8/8/8/1p6/5PPP/R2Q1RK1 w - -";
    // A lone queen is an ending for its side; White's queen and rook are not.
    const char* black_ending = "6k1/4qppp/8/8/8/1p6/5PPP/R2Q2K1 w - -";
    const char* white_ending = "r2q1rk1/5ppp/8/8/8/1p6/5PPP/3Q2K1 w - -";
    struct Case {
        const char* fen;
        int32_t moves, depth, width, pv_too;
        int64_t tried;
    };
    const Case cases[] = {
        {quiet, 3, 512, 1, 0, 30},  // from the fourth move on
        {quiet, 32, 512, 1, 0, 1},
        {quiet, 33, 512, 1, 0, 0},
        {quiet, 0, 512, 1, 0, 0},   // off
        {quiet, 3, 511, 1, 0, 0},   // two plies at least
        {quiet, 3, 512, 100, 0, 0}, // a wide window only with the setting
        {quiet, 3, 512, 100, 1, 30},
        {one_check, 3, 512, 1, 0, 29},
        {black_ending, 3, 512, 1, 0, 0},
        {white_ending, 3, 512, 1, 0, 0},
    };
    const int32_t saved_moves = lmrmoves, saved_pv = lmrpv;
    for (const Case& c : cases) {
        play(c.fen, {});
        int legal = 0;
        for (int i = first_move[0]; i < first_move[1]; i++)
            if (makemove(move_stack[i].move)) {
                takeback();
                legal++;
            }
        if (c.tried != 0) {
            EXPECT_EQ(legal, 33) << c.fen;
        }
        lmrmoves = c.moves;
        lmrpv = c.pv_too;
        node_type[0] = 1;
        search(2000, 2000 + c.width, c.depth, 0);
        EXPECT_EQ(lmr_tried, c.tried) << c.fen << " lmrmoves " << c.moves << " depth " << c.depth << " width "
                                      << c.width << " pv " << c.pv_too;
        EXPECT_EQ(lmr_done, c.tried);
    }
    lmrmoves = saved_moves;
    lmrpv = saved_pv;
}

TEST_F(Rules, EvasionInACornerAfterTwoChecksIsExtended)
{
    // White's king reaches h1, Black checks with Ra1 and only the knight can
    // step in (d1 or f1): cheaper than the rook, so no other evasion rule
    // extends it. When White was in check before Kh1 too (by Ne2), both
    // evasions are extended; after a quiet Nc2-e3 neither is. Nothing below
    // them extends further. Out of the corner, the same two checks extend
    // nothing.
    struct Case {
        const char* fen;
        const char* first;
        int64_t extended;
    };
    const Case cases[] = {
        {"r7/2k5/8/8/8/4N3/4nPPP/6K1 w - -", "g1h1", 2},
        {"r7/2k5/8/8/8/8/2N1nPPP/7K w - -", "c2e3", 0},
        // From h1 to g1 out of a check by Ng3: the king is off the corner.
        {"r7/2k5/8/8/8/4N1n1/5PPP/7K w - -", "h1g1", 0},
    };
    for (const Case& c : cases) {
        play(c.fen, {c.first, "a8a1"});
        ASSERT_TRUE(in_check) << c.fen;
        search(-32000, 32000, 256, 0);
        EXPECT_EQ(check_exts, c.extended) << c.fen;
        EXPECT_EQ(onereply_exts, 0);
    }
}

}  // namespace

namespace {

TEST_F(Rules, PawnEndingsPromotionsAndHangingMenTakeTheFullWidthPath)
{
    // No captures on the board, and stand pat at beta would end each node
    // at once: no moves made unless a rule finds standing pat unsafe, when
    // every move is searched.
    struct Case {
        const char* fen;
        int d;               // quiescence depth
        int32_t beta_above;  // beta less the stand-pat score
        bool full_width;
    };
    const Case cases[] = {
        // Pawn endings: a pawn the enemy king or pawns attack and nothing defends.
        {"8/8/8/8/8/3kP3/8/7K w - -", 0, 0, true},
        {"8/8/8/8/8/3kP3/8/7K w - -", 2, 0, true},
        {"8/8/8/8/8/3kP3/8/7K w - -", 3, 0, false},   // deep enough
        {"8/8/8/8/8/3kP3/5K2/8 w - -", 0, 0, false},  // the king defends it
        {"8/8/8/3p4/4P3/8/8/k6K w - -", 0, 0, true},
        {"8/8/8/3p4/4P3/5P2/8/k6K w - -", 0, 0, false},
        {"n7/8/8/8/8/3kP3/8/7K w - -", 0, 0, false},  // a knight: no pawn ending
        // A pawn that promotes to a queen nothing takes back.
        {"k7/7R/8/8/8/8/1p6/7K w - -", 0, 0, true},
        {"k7/7R/8/8/8/8/1p6/7K w - -", 1, 0, false},  // only at the first ply
        {"k7/7R/8/8/8/8/1p6/1N5K w - -", 0, 0, false}, // the square ahead is taken
        // The rook takes the queen: the promotion loses, however far beta is.
        {"k7/8/8/8/8/8/1p6/6RK w - -", 0, 0, false},
        {"k7/8/8/8/8/8/1p6/6RK w - -", 0, 240, false},
        // The queen attacks the rook and the knight, nothing defends them.
        {"7k/8/8/4q3/8/7K/4N3/R7 w - -", 0, 0, true},
        {"7k/8/8/4q3/8/7K/4N3/R7 w - -", 0, -200, true},
        // The rook and a pawn: only when standing pat is less than 40 above beta.
        {"7k/8/8/4q3/8/7K/4P3/R7 w - -", 0, -39, true},
        {"7k/8/8/4q3/8/7K/4P3/R7 w - -", 0, -40, false},
    };
    for (const Case& c : cases) {
        play(c.fen, {});
        qsearch_root_ply = ply - c.d;
        const int32_t stand = evaluate();
        qnodes = 0;
        const int32_t beta = stand + c.beta_above;
        const int32_t s = quiesce(std::min(stand, beta) - 10, beta);
        EXPECT_EQ(qnodes > 0, c.full_width) << c.fen << " d=" << c.d << " beta +" << c.beta_above;
        if (!c.full_width) {
            EXPECT_EQ(s, stand) << c.fen;
        }
    }
}

TEST_F(Rules, PassedPawnPushExtensionByRankAndTheOpponentsMaterial)
{
    // By the opponent's material class (0 most, 3 an ending) and the pawn's
    // distance from its last rank: {0,128,32}, {0,192,64}, {0,192,96,48},
    // {0,256,128,64}, then 0.
    struct Case {
        const char* fen;
        const char* move;
        int32_t extension;
    };
    const Case cases[] = {
        {"7k/8/P7/8/8/8/8/K7 w - -", "a6a7", 256},
        {"7k/8/8/P7/8/8/8/K7 w - -", "a5a6", 128},
        {"7k/8/8/8/P7/8/8/K7 w - -", "a4a5", 64},
        {"7k/8/8/8/8/P7/8/K7 w - -", "a3a4", 0},
        {"7k/P7/8/8/8/8/8/K7 w - -", "a7a8q", 0},
        {"3qr2k/8/8/P7/8/8/8/1K6 w - -", "a5a6", 96},    // queen and rook: 1890
        {"3qrrbk/8/8/P7/8/8/8/1K6 w - -", "a5a6", 64},   // and a rook and a bishop: 2927
        {"3qrrbk/6bn/8/P7/8/8/8/1K6 w - -", "a5a6", 32}, // 3728
        // Black's push is judged by White's material, not its own.
        {"7k/8/8/8/8/p7/6BN/3QRRBK b - -", "a3a2", 128},
        {"7k/1p6/8/P7/8/8/8/K7 w - -", "a5a6", -1},     // b7 still stops it
    };
    for (const Case& c : cases) {
        set_position(c.fen);
        const EngineMove m = root_move(c.move);
        ASSERT_TRUE(makemove(m)) << c.move;
        EXPECT_EQ(passed_push_extension(m), c.extension) << c.fen << " " << c.move;
        takeback();
    }
}

TEST_F(Rules, CaptureIntoAPawnEndingIsSearchedThreePliesDeeper)
{
    // Kxd2 takes the last piece: the even pawn ending is searched on three
    // plies deeper than its one-ply node (past ply 4), nothing else is.
    struct Case {
        const char* fen;
        bool deeper;
    };
    const Case cases[] = {
        {"4k3/p6p/8/8/8/8/P2n3P/4K3 w - -", true},
        {"4k3/p6p/8/8/8/8/P2n3P/B3K3 w - -", false},  // White keeps a bishop
        {"4k3/p6p/8/8/8/8/P3p2P/4K3 w - -", false},   // a pawn taken, not a piece
    };
    for (const Case& c : cases) {
        play(c.fen, {});
        search(-32000, 32000, 256, 0);
        if (c.deeper) {
            EXPECT_GE(sel_depth, 4) << c.fen;
        } else {
            EXPECT_EQ(sel_depth, 1) << c.fen;
        }
    }
}

}  // namespace
