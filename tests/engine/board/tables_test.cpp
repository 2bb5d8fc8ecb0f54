// Bit helpers, start-up tables and position keys.
#include <gtest/gtest.h>

#include "board_support.h"

namespace {

uint64_t bits(std::initializer_list<const char*> names)
{
    uint64_t b = 0;
    for (const char* n : names)
        b |= square_bit(sq(n));
    return b;
}

TEST(Bits, ScansAgreeWithTheDeBruijnTableOnBothHalves)
{
    init_board_once();
    for (int k = 0; k < 64; k++) {
        const uint64_t b = square_bit(k) | square_bit(63);
        EXPECT_EQ(lsb_index(b), k);
        EXPECT_EQ(debruijn_index[((b & (0 - b)) * 0x07EDD5E59A4E28C2ull) >> 58], k);
        EXPECT_EQ(msb_index(square_bit(k) | 1), k);
    }
    EXPECT_EQ(bit_count(0xFFFFFFFF00000001ull), 33);
    EXPECT_EQ(bit_count(0), 0);
    uint64_t b = 0x8000000100000000ull;
    EXPECT_EQ(pop_lsb(b), 32);
    EXPECT_EQ(b, 0x8000000000000000ull);
    EXPECT_EQ(msb16[0x8001], 15);
}

TEST(Tables, LinesPawnSquaresAndDistances)
{
    init_board_once();
    // Rook on d4 with men on b4 and f4: bit f - 1 of the inner occupancy is file f.
    EXPECT_EQ(rank_attacks[sq("d4")][(1 << 0) | (1 << 4)], bits({"b4", "c4", "e4", "f4"}));
    EXPECT_EQ(between[sq("a1")][sq("h8")], bits({"b2", "c3", "d4", "e5", "f6", "g7"}));
    EXPECT_EQ(between[sq("a1")][sq("b3")], 0u);
    EXPECT_EQ(between[sq("e4")][sq("e5")], 0u);
    EXPECT_EQ(beyond[sq("d4")][sq("c3")], bits({"e5", "f6", "g7", "h8", "b2", "a1"}));
    EXPECT_EQ(beyond[sq("a8")][sq("b8")], bits({"c8", "d8", "e8", "f8", "g8", "h8"}));
    EXPECT_EQ(pawn_square_white[sq("e2")], pawn_square_white[sq("e3")]);
    EXPECT_EQ(pawn_square_white[sq("e3")], ranks_above[6]);
    EXPECT_EQ(knight_distance[sq("a1")][sq("h8")], 6);
    EXPECT_EQ(knight_distance[sq("a1")][sq("b2")], 4);
    EXPECT_EQ(front3_white[sq("a2")], bits({"a3", "b3"}));
    EXPECT_EQ(distance[sq("a1")][sq("h8")], 7);
    EXPECT_EQ(white_pawn_attacks[sq("a2")], bits({"b3"}));
    EXPECT_EQ(black_pawn_attacks[sq("h7")], bits({"g6"}));
    EXPECT_EQ(rook7_targets[sq("b2")], bits({"d2", "e2", "f2", "g2", "h2"}));
    EXPECT_EQ(rook7_blockers[sq("h7")], bits({"f7", "g7"}));
    EXPECT_EQ(king_zone_white[sq("g1")], bits({"f1", "g1", "h1", "f2", "g2", "h2", "f3", "g3", "h3"}));
}

// The turned layouts: each file or diagonal is a contiguous group of bits, and
// the lookups through them agree with a plain walk over the board.
TEST(Tables, TurnedLookupsMatchAWalk)
{
    init_board_once();
    EXPECT_EQ(a1h8_squares[0], sq("a8"));
    EXPECT_EQ(a1h8_squares[1], sq("a7"));
    EXPECT_EQ(a1h8_squares[2], sq("b8"));
    EXPECT_EQ(a1h8_squares[63], sq("h1"));
    EXPECT_EQ(a8h1_squares[0], sq("h8"));
    EXPECT_EQ(a8h1_squares[2], sq("h7"));
    EXPECT_EQ(a8h1_squares[63], sq("a1"));
    EXPECT_EQ(r90_map[sq("a1")], 0);
    EXPECT_EQ(r90_map[sq("h8")], 63);

    // Crowded boards too: on a short diagonal the lookup's index takes in bits
    // of the next diagonal, which must not count.
    static const char* const fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rn1qkb1r/pbpp1ppp/1p2pn2/8/2PP4/P1N1P3/1P3PPP/R1BQKBNR b KQkq -",
    };
    static const int steps[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (const char* fen : fens) {
        set_position(fen);
        for (int q = 0; q < 64; q++) {
            uint64_t walked = 0;
            for (auto [dr, df] : steps)
                for (int r = q / 8 + dr, f = q % 8 + df; r >= 0 && r < 8 && f >= 0 && f < 8;
                     r += dr, f += df) {
                    walked |= square_bit(8 * r + f);
                    if (board[8 * r + f])
                        break;
                }
            EXPECT_EQ(queen_attacks_of(q), walked) << fen << " " << q;
        }
    }
}

// The rays by direction agree with the line tables: from a through b the ray
// runs on past b, and the line through both is that ray and the one opposite.
TEST(Tables, RaysByDirectionMatchTheLines)
{
    init_board_once();
    EXPECT_EQ(line_direction[sq("d4")][sq("f6")], 2);
    EXPECT_EQ(ray_toward[sq("e4")][1], bits({"e5", "e6", "e7", "e8"}));
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++) {
            const int d = line_direction[a][b];
            if (!(queen_rays[a] & square_bit(b))) {
                EXPECT_EQ(d, -1) << a << " " << b;
                continue;
            }
            ASSERT_GE(d, 0) << a << " " << b;
            EXPECT_EQ(ray_toward[a][d], between[a][b] | square_bit(b) | ray_toward[b][d]) << a << " " << b;
            EXPECT_EQ(beyond[a][b], ray_toward[b][d] | ray_toward[a][7 - d]) << a << " " << b;
        }
}

TEST(Keys, FixedGeneratorAndKnownKeys)
{
    init_board_once();
    // The generator's first three numbers: seed words 54+23, 53+22, 52+21.
    EXPECT_EQ(zobrist[0][0], 0x039B11BF4890D6A4ull);
    EXPECT_EQ(zobrist[0][1] >> 32, 0x37539B8Aull);
    // The stored book and learning files hold keys like these.
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(hash_key, 0x5DACDD57630CE39Cull);
    EXPECT_EQ(pawn_key, 0x9B0854602DD5846Cull);
    const uint64_t start = hash_key;

    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
    EXPECT_EQ(hash_key, start) << "the side to move is not in the key";
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -");
    EXPECT_EQ(hash_key ^ start, uint64_t(15) << 32);
}

TEST(Keys, MovesBackToAPositionGiveItsKey)
{
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    const uint64_t start = hash_key, start_pawns = pawn_key;
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"})
        ASSERT_TRUE(play(m)) << m;
    EXPECT_EQ(hash_key, start);
    EXPECT_EQ(pawn_key, start_pawns);

    // A double step without a pawn beside it leaves no en-passant term.
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    ASSERT_EQ(makemove(root_move("e2e4")), 1);
    EXPECT_EQ(ep_square, -1);
    EXPECT_EQ(hash_key, 0xD746535570A747F7ull);
    const uint64_t played = hash_key;
    set_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(ep_square, -1);
    EXPECT_EQ(hash_key, played);

    // With a black pawn on d4 the square e3 enters the low half of the key.
    set_position("rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq -");
    ASSERT_EQ(makemove(root_move("e2e4")), 1);
    EXPECT_EQ(ep_square, sq("e3"));
    const uint64_t with_ep = hash_key;
    set_position("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq -");
    EXPECT_EQ(with_ep ^ hash_key, uint64_t(sq("e3")));
}

// Captures of rooks in their corners and king moves take the rights out of
// both keys exactly as a set-up without them computes.
TEST(Keys, LostCastlingRightsLeaveBothKeys)
{
    struct Case {
        const char* fen;
        const char* move;
        const char* after;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "h1h8", "r3k2R/8/8/8/8/8/8/R3K3 b Qq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1f1", "r3k2r/8/8/8/8/8/8/R4K1R b kq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "a8a1", "4k2r/8/8/8/8/8/8/r3K2R w Kk -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", "2kr3r/8/8/8/8/8/8/R3K2R w KQ -"},
    };
    for (const Case& c : cases) {
        set_position(c.fen);
        ASSERT_EQ(makemove(root_move(c.move)), 1) << c.move;
        const uint64_t hash = hash_key, pawns = pawn_key;
        set_position(c.after);
        EXPECT_EQ(hash, hash_key) << c.move;
        EXPECT_EQ(pawns, pawn_key) << c.move;
    }
}

}  // namespace
