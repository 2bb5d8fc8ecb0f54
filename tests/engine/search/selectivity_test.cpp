// The search's single rules, each worked out by hand from its written form:
// the bench node count notices that something changed, these say which rule
// and whether the change is right.
#include <gtest/gtest.h>

#include <cstdint>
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
    // Black checks along the first rank. Extended: the three king steps
    // (rule 3), Nb3xa1 taking the checker on a safe square (rule 2) and
    // Qg4-d1, a queen in the way of a rook (rule 4); not extended: Nb3-c1,
    // a knight in the way. After a good capture every evasion is (rule 1).
    for (int32_t good_capture : {0, 1}) {
        search_one_ply_after("r3k3/8/8/8/6Q1/1N6/8/4K3 b - -", "a8a1", good_capture);
        EXPECT_EQ(check_exts, good_capture ? 6 : 5) << good_capture;
    }

    // The only reply, a knight in the way, is extended as the only move
    // (rule 5) and leaves its record marked unextended: the check Rh1xb1+
    // that answers it is extended (+1), and so is Ka1xb1 after it (rule 1,
    // the rook having made a good capture).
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
    hash_move = no_move;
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
