// A side's file ends at the last index of a legal position, and that index
// belongs to the last king pair of its enumeration. For the first table of
// every scheme, both sides to move: over every legal position with the kings
// on the last pair, the largest index plus one is the entry count, and no
// index reaches it. The six-man sides take minutes: run with
// --gtest_also_run_disabled_tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tablebase/descriptors.h"
#include "tablebase/index/enumeration.h"
#include "scheme_info.h"
#include "tb_positions.h"

namespace {

struct Result {
    std::string table;
    int side = 0;
    uint64_t positions = 0, beyond = 0, max_index = 0, entries = 0;
};

Result check(const std::string& table, int side)
{
    Result r;
    r.table = table;
    r.side = side;
    auto kinds = tbtest::table_men(table);
    bool pawns = std::any_of(kinds.begin(), kinds.end(), [](const tbtest::Man& m) { return m.type == 0; });
    // The last pair with the mover's king first: d4/h8 without pawns; with
    // pawns d8/h8, or d1/h1 where the pair is taken in the turned frame.
    using tbtest::square;
    std::vector<tbtest::KingPair> pairs;
    if (pawns) pairs = {{square("d8"), square("h8")}, {square("d1"), square("h1")}};
    else pairs = {{square("d4"), square("h8")}};
    TbIndexFunction fn = tbtest::index_fn(table, side);
    r.entries = tb_descriptors[tbtest::table_id(table)].entries[side];
    tbtest::for_each_legal(
        kinds, side,
        [&](const tbtest::Position& p) {
            ++r.positions;
            uint64_t index = tbtest::index_of(fn, kinds, p);
            if (index >= r.entries) ++r.beyond;
            else r.max_index = std::max(r.max_index, index);
        },
        pairs);
    return r;
}

void check_schemes(int min_men, int max_men)
{
    init_enumerations();
    std::vector<std::pair<std::string, int>> jobs;
    std::set<std::string> seen;
    for (int id = 1; id < tb_table_count; ++id)
        if (tb_men(id) >= min_men && tb_men(id) <= max_men && seen.insert(tb_schemes[id].scheme).second)
            for (int side = 0; side < 2; ++side) jobs.emplace_back(tb_descriptors[id].name, side);
    std::vector<Result> results(jobs.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        workers.emplace_back([&] {
            for (size_t j; (j = next++) < jobs.size();) results[j] = check(jobs[j].first, jobs[j].second);
        });
    for (auto& w : workers) w.join();
    for (const Result& r : results) {
        SCOPED_TRACE(r.table + (r.side ? " b" : " w"));
        EXPECT_GT(r.positions, 0u);
        EXPECT_EQ(r.beyond, 0u);
        EXPECT_EQ(r.max_index + 1, r.entries);
    }
}

TEST(IndexLastPair, UpToFiveMen) { check_schemes(3, 5); }

TEST(IndexLastPair, DISABLED_SixMen) { check_schemes(6, 6); }

} // namespace
