// Every legal position of a table, both sides to move: its index lies below
// the side's entry count, the largest index is the last entry, and two
// positions share an index only when one is a symmetric image of the other.
// Three-man tables run by default; four-man tables take minutes and run
// with --gtest_also_run_disabled_tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tablebase/descriptors.h"
#include "tablebase/index/enumeration.h"
#include "tb_positions.h"

namespace {

// Tallies for one table and side. beyond counts indices at or past the entry count, and shared
// counts positions that reach an index already held by a position that is not an image of them.
// example keeps the first such case for the failure trace.
struct Result {
    std::string table;
    int side = 0;
    uint64_t positions = 0, beyond = 0, shared = 0, max_index = 0;
    uint64_t entries = 0;
    std::string example;
};

// Each man prints as its type letter and square: the file comes from the low three bits, the rank
// from the rest, so square 12 prints as e2. An en-passant square other than 127 is printed as its
// raw number.
std::string describe(const std::vector<tbtest::Man>& kinds, const tbtest::Position& p)
{
    std::ostringstream out;
    for (size_t i = 0; i < kinds.size(); ++i)
        out << "PNBRQK"[kinds[i].type] << char('a' + (p.sq[i] & 7)) << char('1' + (p.sq[i] >> 3)) << ' ';
    if (p.ep != 127) out << "ep " << p.ep;
    return out.str();
}

Result check_side(const std::string& table, int side)
{
    Result r;
    r.table = table;
    r.side = side;
    auto kinds = tbtest::table_men(table);
    TbIndexFunction fn = tbtest::index_fn(table, side);
    r.entries = tb_descriptors[tbtest::table_id(table)].entries[side];
    if (!fn) {
        r.example = "no index function";
        return r;
    }
    // all-ones marks an index no position has reached yet; a canonical key is compared against it.
    const uint64_t empty = ~uint64_t(0);
    // One key per entry, which needs 8 × entries bytes for the side.
    std::vector<uint64_t> first(r.entries, empty);
    tbtest::for_each_legal(kinds, side, [&](const tbtest::Position& p) {
        ++r.positions;
        uint64_t index = tbtest::index_of(fn, kinds, p);
        if (index >= r.entries) {
            // The post-increment is zero only on the first out-of-range position, so example keeps
            // the first failure and later ones are only counted.
            if (!r.beyond++) r.example = "beyond: " + describe(kinds, p);
            return;
        }
        r.max_index = std::max(r.max_index, index);
        // Images of one position under the board's symmetries share a canonical key, so a
        // different key at an index that is already taken is a real collision.
        uint64_t key = tbtest::canonical(kinds, p);
        if (first[index] == empty) first[index] = key;
        else if (first[index] != key && !r.shared++)
            r.example = "shared: " + describe(kinds, p) + "/ " +
                        describe(kinds, tbtest::from_key(kinds, first[index], side));
    });
    return r;
}

void expect_sound(const Result& r)
{
    SCOPED_TRACE(r.table + (r.side ? " b" : " w") + " " + r.example);
    EXPECT_GT(r.positions, 0u);
    EXPECT_EQ(r.beyond, 0u);
    EXPECT_EQ(r.shared, 0u);
    // The largest index reached plus one must equal the count, so the side's file ends at a legal
    // position.
    EXPECT_EQ(r.max_index + 1, r.entries);
}

std::vector<Result> check_all(int men)
{
    init_enumerations();
    std::vector<std::pair<std::string, int>> jobs;
    for (int id = 1; id < tb_table_count; ++id)
        if (tb_men(id) == men)
            for (int side = 0; side < 2; ++side) jobs.emplace_back(tb_descriptors[id].name, side);
    std::vector<Result> results(jobs.size());
    // Workers take job numbers from this shared counter. Each result slot is written by one worker
    // only, so results needs no lock, and join is called before it is read.
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    // hardware_concurrency may return 0, so at least one worker is started.
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < n; ++t)
        workers.emplace_back([&] {
            for (size_t j; (j = next++) < jobs.size();) results[j] = check_side(jobs[j].first, jobs[j].second);
        });
    for (auto& w : workers) w.join();
    return results;
}

TEST(IndexExhaustive, ThreeMen)
{
    auto results = check_all(3);
    // Ten results, that is five three-man tables with two sides each.
    EXPECT_EQ(results.size(), 10u);
    for (const Result& r : results) expect_sound(r);
}

TEST(IndexExhaustive, DISABLED_FourMen)
{
    auto results = check_all(4);
    EXPECT_EQ(results.size(), 60u);
    for (const Result& r : results) expect_sound(r);
}

} // namespace
