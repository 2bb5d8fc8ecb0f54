// The probe against tables solved by retrograde analysis, the value and score
// encodings, and the positions the probe must refuse before any index
// function sees them.
#include "probe_support.h"
#include "tb_generator.h"

#include "engine/board/board.h"
#include "engine/control/game.h"
#include "tablebase/cache.h"
#include "tablebase/descriptors.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"
#include "tests/tablebase/index/scheme_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

using namespace tbtest;

namespace {

const tbgen::Solved& solved(int piece)
{
    static const tbgen::Solved kqk = tbgen::solve("kqk", 5);
    static const tbgen::Solved krk = tbgen::solve("krk", 4);
    return piece == 5 ? kqk : krk;
}

// Every legal position of the table, with its own colours at ply 0 and with
// the colours exchanged (board turned, the other side to move) at ply 3.
void expect_every_position(const tbgen::Solved& s)
{
    ASSERT_EQ(s.error, "");
    const int32_t hits = tb_hits;
    int probed = 0;
    for (int code = 0; code < int(s.outcomes.size()); code++) {
        const tbgen::Outcome& o = s.outcomes[code];
        if (!o.legal)
            continue;
        const tbgen::Placement p = tbgen::Solved::placement(code);
        const int mover = p.side == 0 ? 1 : -1;
        int32_t score = 0;
        place({{6, p.wk}, {-6, p.bk}, {s.piece, p.piece}}, mover);
        ASSERT_EQ(probe_tablebase(&score), 1) << s.table << " position " << code;
        ASSERT_EQ(score, tbgen::expected_score(o, p.side, 0)) << s.table << " position " << code;

        place({{-6, p.wk ^ 56}, {6, p.bk ^ 56}, {-s.piece, p.piece ^ 56}}, -mover);
        ply = 3;
        ASSERT_EQ(probe_tablebase(&score), 1) << s.table << " exchanged " << code;
        ASSERT_EQ(score, tbgen::expected_score(o, p.side, 3)) << s.table << " exchanged " << code;
        probed += 2;
    }
    EXPECT_EQ(tb_hits - hits, probed);
}

class SolvedTables : public ::testing::Test {
protected:
    TempDir dir;
    void TearDown() override { stop_tables(); }
};

TEST_F(SolvedTables, GeneratorFindsTheKnownLongestMates)
{
    EXPECT_EQ(solved(5).error, "");
    EXPECT_EQ(solved(4).error, "");
    EXPECT_EQ(solved(5).longest_win, 10);
    EXPECT_EQ(solved(4).longest_win, 16);
}

TEST_F(SolvedTables, EveryPositionOfPlainFiles)
{
    for (int piece : {5, 4}) {
        const tbgen::Solved& s = solved(piece);
        write_bytes(dir.file(s.table + ".nbw"), s.file[0]);
        write_bytes(dir.file(s.table + ".nbb"), s.file[1]);
    }
    start_tables(dir.path);
    ASSERT_EQ(tb_max_men, 3);
    expect_every_position(solved(5));
    expect_every_position(solved(4));
}

TEST_F(SolvedTables, EveryPositionOfCompressedFiles)
{
    // Four of the compressed name forms at once.
    write_bytes(dir.file("kqk.nbw.emd"), write_emd(solved(5).file[0]));
    write_bytes(dir.file("kqk_nbb.emd"), write_emd(solved(5).file[1]));
    write_bytes(dir.file("krk_nbw_emd"), write_emd(solved(4).file[0]));
    write_bytes(dir.file("krknbb.emd"), write_emd(solved(4).file[1]));
    start_tables(dir.path);
    ASSERT_EQ(tb_max_men, 3);
    ASSERT_NE(tb_descriptors[5].compressed[1][0], nullptr);
    expect_every_position(solved(5));
    expect_every_position(solved(4));
}

// Entries that differ from their neighbours, so that a position read at the
// wrong index shows.
Bytes hashed_bytes(uint64_t size, uint64_t salt)
{
    Bytes b(size);
    for (uint64_t i = 0; i < size; i++)
        b[i] = (unsigned char)(1 + ((i + salt) * 2654435761u >> 11) % 125);
    return b;
}

// The same men with the colours exchanged and the board turned, the other
// side to move.
std::vector<BoardMan> turned(std::vector<BoardMan> men)
{
    for (BoardMan& m : men) {
        m.piece = -m.piece;
        m.sq ^= 56;
    }
    return men;
}

// With pawns a table is read upside down for the other colour: every kpk
// placement and its turned image find the same entry.
TEST_F(SolvedTables, PawnTableReadForTheOtherColourTurnsTheBoard)
{
    write_bytes(dir.file("kpk.nbw"), hashed_bytes(tb_descriptors[1].entries[0], 0));
    write_bytes(dir.file("kpk.nbb"), hashed_bytes(tb_descriptors[1].entries[1], 77));
    start_tables(dir.path);
    int hits = 0, differ = 0;
    for (int mover : {1, -1})
        for (int wk = 0; wk < 64; wk++)
            for (int bk = 0; bk < 64; bk++)
                for (int pawn = 8; pawn < 56; pawn++) {
                    if (wk == bk || pawn == wk || pawn == bk)
                        continue;
                    const std::vector<BoardMan> men = {{6, wk}, {-6, bk}, {1, pawn}};
                    int32_t score = 0, turned_score = 0;
                    place(men, mover);
                    const int found = probe_tablebase(&score);
                    place(turned(men), -mover);
                    const int turned_found = probe_tablebase(&turned_score);
                    hits += found;
                    differ += found != turned_found || score != turned_score;
                }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(hits, 300000); // the illegal placements give no value either way
}

// Chosen kqk positions (tablebase squares) whose entries the tests overwrite.
struct Entry {
    int side, wk, bk, queen;
};

uint64_t index_of(const Entry& e)
{
    uint32_t white[16] = {}, black[16] = {};
    white[15] = uint32_t(e.wk);
    white[12] = uint32_t(e.queen);
    black[15] = uint32_t(e.bk);
    return tb_descriptors[5].index_fn[e.side](white, black, 127, 0);
}

TEST_F(SolvedTables, StoredBytesBecomeScoresFromTheRoot)
{
    struct Case {
        Entry at;
        signed char byte;
        int ply;
        int found; // 0: no value
        int score;
    };
    // White king a1, Black king h8, the queen on different squares.
    const Case cases[] = {
        {{0, 0, 63, 17}, 126, 0, 1, 32766},       // mates in 1
        {{1, 0, 63, 19}, -126, 0, 1, -32767},    // checkmated now
        {{0, 0, 63, 20}, -128, 4, 1, 32514 - 4}, // mates in 127
        {{1, 0, 63, 25}, -127, 4, 1, -32515 + 4},
        {{0, 0, 63, 26}, 0, 7, 1, 0},
        {{0, 0, 63, 28}, 127, 0, 0, 0},
        {{0, 0, 63, 29}, 5, 2, 1, 2 * (5 + 32640) - 32766 - 2},
        {{1, 0, 63, 16}, -5, 2, 1, 2 * (-5 - 32640) + 32765 + 2},
    };
    std::vector<unsigned char> files[2] = {std::vector<unsigned char>(tb_descriptors[5].entries[0], 0),
                                           std::vector<unsigned char>(tb_descriptors[5].entries[1], 0)};
    init_engine_once();
    for (const Case& c : cases)
        files[c.at.side][index_of(c.at)] = (unsigned char)c.byte;
    write_bytes(dir.file("kqk.nbw"), files[0]);
    write_bytes(dir.file("kqk.nbb"), files[1]);
    start_tables(dir.path);
    for (const Case& c : cases) {
        place({{6, c.at.wk}, {-6, c.at.bk}, {5, c.at.queen}}, c.at.side == 0 ? 1 : -1);
        ply = c.ply;
        int32_t score = -1;
        EXPECT_EQ(probe_tablebase(&score), c.found) << int(c.byte);
        if (c.found) {
            EXPECT_EQ(score, c.score) << int(c.byte);
        } else {
            EXPECT_EQ(score, -1) << "nothing is written without a value";
        }
    }
}

TEST_F(SolvedTables, MenGateAndCounters)
{
    sized_file(dir.file("kqk.nbw"), tb_descriptors[5].entries[0]);
    sized_file(dir.file("kqk.nbb"), tb_descriptors[5].entries[1]);
    start_tables(dir.path);
    int32_t score;
    tb_probes = tb_hits = 0;
    place({{6, 0}, {-6, 63}, {5, 17}, {4, 20}}, 1); // four men, tables of three
    EXPECT_EQ(probe_tablebase(&score), 0);
    EXPECT_EQ(tb_probes, 0);
    place({{6, 0}, {-6, 63}}, 1); // no table for two kings
    EXPECT_EQ(probe_tablebase(&score), 0);
    place({{6, 0}, {-6, 63}, {4, 17}}, 1); // krk not registered
    EXPECT_EQ(probe_tablebase(&score), 0);
    place({{6, 0}, {-6, 63}, {5, 17}}, 1);
    EXPECT_EQ(probe_tablebase(&score), 1);
    EXPECT_EQ(tb_probes, 3);
    EXPECT_EQ(tb_hits, 1);
    // The console's quiescence score ("debq") starts the counts afresh.
    int32_t quiesce_result = 0;
    quiesce_score(quiesce_result);
    EXPECT_EQ(tb_probes, 0);
    EXPECT_EQ(tb_hits, 0);
}

TEST_F(SolvedTables, FailedReadDisablesTheExtent)
{
    // Every entry a draw: only whether a value comes back matters here.
    const Bytes kqk_w(tb_descriptors[5].entries[0], 0);
    write_bytes(dir.file("kqk.nbw"), kqk_w);
    sized_file(dir.file("kqk.nbb"), tb_descriptors[5].entries[1]);
    const Bytes krk_w = write_emd(Bytes(tb_descriptors[4].entries[0], 0));
    write_bytes(dir.file("krk.nbw.emd"), krk_w);
    sized_file(dir.file("krk.nbb"), tb_descriptors[4].entries[1]);
    start_tables(dir.path);
    // Files are opened on first use: these two are gone or cut by then.
    ASSERT_EQ(unlink(dir.file("kqk.nbw").c_str()), 0);
    ASSERT_EQ(truncate(dir.file("krk.nbw.emd").c_str(), off_t(get_be32(krk_w, 64))), 0); // blocks cut off

    int32_t score;
    for (int piece : {5, 4}) {
        place({{6, 0}, {-6, 63}, {piece, 17}}, 1);
        EXPECT_EQ(probe_tablebase(&score), 0) << piece;
        EXPECT_EQ(tb_descriptors[piece == 5 ? 5 : 4].file_name[0][0], nullptr) << piece;
        // The other side still answers.
        place({{6, 0}, {-6, 63}, {piece, 17}}, -1);
        EXPECT_EQ(probe_tablebase(&score), 1) << piece;
    }
    // The extent stays off even once the file is back.
    write_bytes(dir.file("kqk.nbw"), kqk_w);
    place({{6, 0}, {-6, 63}, {5, 17}}, 1);
    EXPECT_EQ(probe_tablebase(&score), 0);
}

TEST_F(SolvedTables, SymmetricTableReadsTheWhiteToMoveFile)
{
    const int knkn = table_id("knkn");
    const uint64_t entries = tb_descriptors[knkn].entries[0];
    std::vector<unsigned char> bytes(entries);
    for (uint64_t i = 0; i < entries; i++)
        bytes[i] = (unsigned char)(1 + i % 113);
    write_bytes(dir.file("knkn.nbw"), bytes); // there is no .nbb
    start_tables(dir.path);
    ASSERT_EQ(tb_max_men, 4);
    uint32_t white[16] = {}, black[16] = {};
    white[15] = 4;   // e1
    white[3] = 1;    // b1
    black[15] = 60;  // e8
    black[3] = 57;   // b8
    for (int side : {0, 1}) {
        place({{6, 4}, {2, 1}, {-6, 60}, {-2, 57}}, side == 0 ? 1 : -1);
        int32_t score;
        ASSERT_EQ(probe_tablebase(&score), 1) << side;
        const uint64_t index = tb_descriptors[knkn].index_fn[side](white, black, 127, 0);
        EXPECT_EQ(score, 2 * (bytes[index] + 32640) - 32766) << side;
    }
}

// Stands in for index functions: records what the probe passes, answers
// the index the test chooses.
struct Spy {
    int calls = 0;
    uint32_t first[16], second[16], ep;
    int32_t invert;
    uint64_t answer = 0;
};
Spy spies[2];

template <int side>
uint64_t spy_index(const uint32_t* first, const uint32_t* second, uint32_t ep, int32_t invert)
{
    Spy& s = spies[side];
    s.calls++;
    std::copy(first, first + 16, s.first);
    std::copy(second, second + 16, s.second);
    s.ep = ep;
    s.invert = invert;
    return s.answer;
}

class SpiedTables : public SolvedTables {
protected:
    std::vector<int> spied;
    TbIndexFunction saved[tb_table_count][2] = {};

    void spy_on(const char* table)
    {
        int id = table_id(table);
        spied.push_back(id);
        saved[id][0] = tb_descriptors[id].index_fn[0];
        saved[id][1] = tb_descriptors[id].index_fn[1];
        tb_descriptors[id].index_fn[0] = spy_index<0>;
        tb_descriptors[id].index_fn[1] = spy_index<1>;
    }
    void SetUp() override { spies[0] = spies[1] = Spy{}; }
    void TearDown() override
    {
        for (int id : spied) {
            tb_descriptors[id].index_fn[0] = saved[id][0];
            tb_descriptors[id].index_fn[1] = saved[id][1];
        }
        SolvedTables::TearDown();
    }
    int calls() const { return spies[0].calls + spies[1].calls; }
};

TEST_F(SpiedTables, PositionsNoTableHoldsNeverReachAnIndexFunction)
{
    for (const char* name : {"kqk", "kpk", "kpkp"}) {
        const int id = table_id(name);
        sized_file(dir.file(std::string(name) + ".nbw"), tb_descriptors[id].entries[0]);
        sized_file(dir.file(std::string(name) + ".nbb"), tb_descriptors[id].entries[1]);
        spy_on(name);
    }
    sized_file(dir.file("knkn.nbw"), tb_descriptors[table_id("knkn")].entries[0]);
    start_tables(dir.path);
    ASSERT_EQ(tb_max_men, 4);

    struct Case {
        const char* fen;
        int reaches;
    };
    const Case cases[] = {
        {"k7/8/8/8/8/8/8/K5Q1 w - - 0 1", 1},     // a real kqk position
        {"8/8/8/8/8/8/8/KkQ5 b - - 0 1", 0},      // kings side by side
        {"k7/8/8/8/8/8/8/K6Q w - - 0 1", 0},      // Black in check, White to move
        {"8/8/8/8/8/8/8/K1K1kQ2 w - - 0 1", 0},   // two White kings
        {"8/8/8/8/8/8/8/KQ6 w - - 0 1", 0},       // no Black king
        {"P7/8/8/8/8/8/8/K5k1 w - - 0 1", 0},     // pawn on the last rank
        {"K7/8/8/8/8/8/8/5k1p b - - 0 1", 0},     // Black pawn on the first rank
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 1},   // a real kpk position
    };
    for (const Case& c : cases) {
        set_fen(c.fen);
        const int before = calls();
        int32_t score;
        const int found = probe_tablebase(&score);
        EXPECT_EQ(calls() - before, c.reaches) << c.fen;
        EXPECT_EQ(found, c.reaches) << c.fen;
    }
}

TEST_F(SpiedTables, EnPassantAndColourExchangeArguments)
{
    const int kpkp = table_id("kpkp"), knkp = table_id("knkp");
    sized_file(dir.file("kpkp.nbw"), tb_descriptors[kpkp].entries[0]);
    sized_file(dir.file("kpkp.nbb"), tb_descriptors[kpkp].entries[1]);
    sized_file(dir.file("knkp.nbb"), tb_descriptors[knkp].entries[1]); // White to move is missing
    spy_on("kpkp");
    spy_on("knkp");
    start_tables(dir.path);

    struct Case {
        const char* fen;
        int side_called; // -1: none
        uint32_t ep;
        int32_t invert;
    };
    // kpkp is entered with its colours exchanged too, and that entry wins.
    const Case cases[] = {
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", 1, 44, 1},  // a real capture: e6
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", 0, 20, 1},  // e3 passed as 20
        {"4k3/4p3/8/3P4/8/8/8/4K3 w - e6 0 1", 1, 127, 1}, // the reader drops e6
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - - 0 1", 1, 127, 1},
        // King and pawn against king and knight: knkp read exchanged, and
        // White to move reads the Black-to-move file.
        {"1n2k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 1, 127, 1},
        {"1n2k3/8/8/8/8/8/4P3/4K3 b - - 0 1", -1, 0, 0},
    };
    for (const Case& c : cases) {
        spies[0] = spies[1] = Spy{};
        set_fen(c.fen);
        int32_t score;
        probe_tablebase(&score);
        EXPECT_EQ(calls(), c.side_called < 0 ? 0 : 1) << c.fen;
        if (c.side_called < 0 || spies[c.side_called].calls != 1)
            continue;
        const Spy& s = spies[c.side_called];
        EXPECT_EQ(s.ep, c.ep) << c.fen;
        EXPECT_EQ(s.invert, c.invert) << c.fen;
        // The first array is the colour the table calls White: here Black.
        EXPECT_EQ(s.first[15], uint32_t(black_king_sq ^ 56)) << c.fen;
        EXPECT_EQ(s.second[15], uint32_t(white_king_sq ^ 56)) << c.fen;
    }
    // A board whose en-passant square no double step explains (the reader
    // of FENs already refuses one): White Ke1 Pd5, Black Ke8 Pe7, e6.
    spies[1] = Spy{};
    place({{6, 4}, {1, 35}, {-6, 60}, {-1, 52}}, 1, 20);
    int32_t unused;
    probe_tablebase(&unused);
    EXPECT_EQ(spies[1].calls, 1);
    EXPECT_EQ(spies[1].ep, 127u);

    set_fen("1n2k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    spies[1] = Spy{};
    int32_t score;
    probe_tablebase(&score);
    EXPECT_EQ(spies[1].first[3], uint32_t(57));  // the knight on b8
    EXPECT_EQ(spies[1].second[0], uint32_t(12)); // the pawn on e2
}

TEST_F(SpiedTables, TwoByteValuesAndIndicesPastTheTable)
{
    const int krnknn = table_id("krnknn");
    const uint64_t entries = tb_descriptors[krnknn].entries[0];
    const int16_t values[] = {32766, -32766, -32767, -32768, 100, -100, 0, 16384};
    std::vector<unsigned char> bytes;
    for (int16_t v : values) {
        bytes.push_back((unsigned char)(v & 255));
        bytes.push_back((unsigned char)((uint16_t)v >> 8));
    }
    write_bytes(dir.file("krnknn.nbw"), bytes);
    // Two-byte files are not size-checked: this one runs on past the table.
    ASSERT_EQ(truncate(dir.file("krnknn.nbw").c_str(), off_t(2 * entries + 65536)), 0);
    spy_on("krnknn");
    start_tables(dir.path);
    ASSERT_EQ(tb_max_men, 6);

    set_fen("1n2k1n1/8/8/8/8/8/8/R3K1N1 w - - 0 1");
    struct Case {
        uint64_t index;
        int found;
        int score;
    };
    const Case cases[] = {
        {0, 1, 32766}, {1, 1, -32767}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 1, 0},
        {7, 1, 2 * 16384 - 32766}, {entries, 0, 0}, {entries + 1000, 0, 0}, {uint64_t(1) << 40, 0, 0},
    };
    for (const Case& c : cases) {
        spies[0].answer = c.index;
        int32_t score = 99;
        EXPECT_EQ(probe_tablebase(&score), c.found) << c.index;
        if (c.found) {
            EXPECT_EQ(score, c.score) << c.index;
        }
    }
    EXPECT_NE(tb_descriptors[krnknn].file_name[0][0], nullptr);

    // Six men that no table has: the fourth knight lands in a bishop's slot
    // and the material is not found.
    set_fen("4k3/8/8/8/8/8/8/NNNNK3 w - - 0 1");
    const int before = calls();
    int32_t score;
    EXPECT_EQ(probe_tablebase(&score), 0);
    EXPECT_EQ(calls(), before);
}

TEST_F(SpiedTables, SplitSideProbedThroughItsRemainingExtent)
{
    const int krbkbn = table_id("krbkbn");
    ASSERT_EQ(tb_extent_count(tb_descriptors[krbkbn], 0), 3);
    std::vector<unsigned char> block(8192);
    for (int i = 0; i < 8192; i++)
        block[i] = (unsigned char)(1 + i % 100);
    write_bytes(dir.file("krbkbn.0.nbw"), block);
    write_bytes(dir.file("krbkbn.1.nbw"), block);
    spy_on("krbkbn");
    start_tables(dir.path);
    ASSERT_EQ(unlink(dir.file("krbkbn.0.nbw").c_str()), 0);

    set_fen("1n2k3/8/8/8/1b6/8/8/R1B1K3 w - - 0 1");
    int32_t score;
    spies[0].answer = 5;
    EXPECT_EQ(probe_tablebase(&score), 0);
    EXPECT_EQ(tb_descriptors[krbkbn].file_name[0][0], nullptr);
    spies[0].answer = (uint64_t(1) << 31) + 5;
    ASSERT_EQ(probe_tablebase(&score), 1);
    EXPECT_EQ(score, 2 * (6 + 32640) - 32766);
}

TEST_F(SpiedTables, KppkpLongLossesNeedNoRead)
{
    const int kppkp = table_id("kppkp");
    ASSERT_EQ(kppkp, 36);
    sized_file(dir.file("kppkp.nbb"), tb_descriptors[kppkp].entries[1]);
    spy_on("kppkp");
    start_tables(dir.path);
    for (uint64_t index : {0x362BC7Cull, 0x362DE44ull, 0x3637648ull, 0x3639810ull, 0x38D4F29ull, 0x40A2CABull,
                           0x43C778Cull})
        EXPECT_EQ(tb_value(kppkp, 1, index), -32639) << index;
    EXPECT_EQ(tb_value(kppkp, 1, 0x362BC7D), 0);

    set_fen("4k3/8/8/3p4/8/8/PP6/4K3 b - - 0 1");
    ply = 2;
    spies[1].answer = 0x40A2CAB;
    int32_t score;
    ASSERT_EQ(probe_tablebase(&score), 1);
    EXPECT_EQ(score, -32513 + 2);
}

// Records the index the real function of a table gives.
TbIndexFunction real_index[2];
uint64_t recorded[2];
template <int side>
uint64_t recording_index(const uint32_t* first, const uint32_t* second, uint32_t ep, int32_t invert)
{
    return recorded[side] = real_index[side](first, second, ep, invert);
}

// kppkp with the colours exchanged is read through the same function as the
// position turned back: the en-passant square must be turned with it.
TEST_F(SpiedTables, EnPassantPositionsReadForTheOtherColour)
{
    const int kppkp = table_id("kppkp");
    sized_file(dir.file("kppkp.nbw"), tb_descriptors[kppkp].entries[0]);
    sized_file(dir.file("kppkp.nbb"), tb_descriptors[kppkp].entries[1]);
    start_tables(dir.path);
    spy_on("kppkp");
    real_index[0] = saved[kppkp][0];
    real_index[1] = saved[kppkp][1];
    tb_descriptors[kppkp].index_fn[0] = recording_index<0>;
    tb_descriptors[kppkp].index_fn[1] = recording_index<1>;

    uint64_t x = 0x9E3779B97F4A7C15ull;
    auto next = [&x](int n) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return int(x % uint64_t(n));
    };
    int probed = 0, with_ep = 0, differ = 0;
    for (int i = 0; i < 40000; i++) {
        const int mover = next(2) ? 1 : -1, file = next(8), beside = file + (next(2) ? 1 : -1);
        if (beside < 0 || beside > 7)
            continue;
        // The pawn that just made its double step, the one beside it that
        // may take it, and the squares it passed.
        const int moved = mover > 0 ? 32 + file : 24 + file;
        const int taker = mover > 0 ? 32 + beside : 24 + beside;
        const int target = mover > 0 ? 40 + file : 16 + file;
        const int origin = mover > 0 ? 48 + file : 8 + file;
        const int wk = next(64), bk = next(64), extra = 8 + next(48);
        std::vector<int> squares = {wk, bk, extra, moved, taker, target, origin};
        std::sort(squares.begin(), squares.end());
        if (std::adjacent_find(squares.begin(), squares.end()) != squares.end())
            continue;
        // White has two pawns, Black one.
        std::vector<BoardMan> men = {{6, wk}, {-6, bk}, {1, extra}, {mover > 0 ? -1 : 1, moved},
                                     {mover > 0 ? 1 : -1, taker}};
        const int ep = target ^ 56;
        int32_t score, turned_score;
        recorded[0] = recorded[1] = ~0ull;
        place(men, mover, ep);
        const int found = probe_tablebase(&score);
        const uint64_t index[2] = {recorded[0], recorded[1]};
        recorded[0] = recorded[1] = ~0ull;
        place(turned(men), -mover, ep ^ 56);
        const int turned_found = probe_tablebase(&turned_score);
        probed += found;
        with_ep += found && index[mover > 0 ? 0 : 1] >= tb_schemes[kppkp].ep_start[mover > 0 ? 0 : 1]();
        differ += found != turned_found || index[0] != recorded[0] || index[1] != recorded[1];
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(probed, 1000);
    EXPECT_GT(with_ep, 1000);
}

TEST_F(SolvedTables, NoCacheMeansNoValue)
{
    sized_file(dir.file("kqk.nbw"), tb_descriptors[5].entries[0]);
    start_tables(dir.path, 8283);
    EXPECT_EQ(tb_max_men, 3);
    EXPECT_EQ(tb_cache_count, 0);
    place({{6, 0}, {-6, 63}, {5, 17}}, 1);
    int32_t score;
    EXPECT_EQ(probe_tablebase(&score), 0);
}

} // namespace
