#include "engine/board/table_memory.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace {

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Large tables start on a large-page boundary, small ones on a cache line, and
// every byte asked for can be written.
TEST(TableMemory, PlacesLargeTablesOnPageBoundariesAndSmallOnesOnCacheLines)
{
    const struct {
        std::size_t bytes;
        std::uintptr_t alignment;
    } cases[] = {
        {24, 64},
        {200 * 1024, 64},
        {(std::size_t(3) << 20) / 2, std::uintptr_t(2) << 20},  // the smallest transposition table
        {(std::size_t(5) << 20) / 2 + 1, std::uintptr_t(2) << 20},
    };
    for (const auto& c : cases) {
        void* table = table_alloc(c.bytes);
        ASSERT_NE(table, nullptr) << c.bytes;
        EXPECT_EQ(address(table) % c.alignment, 0u) << c.bytes;
        std::memset(table, 0xA5, c.bytes);
        EXPECT_EQ(static_cast<unsigned char*>(table)[c.bytes - 1], 0xA5) << c.bytes;
        table_free(table);
    }
}

TEST(TableMemory, RefusesSizesItCannotHold)
{
    EXPECT_EQ(table_alloc(0), nullptr);
    EXPECT_EQ(table_alloc(SIZE_MAX), nullptr);
    EXPECT_EQ(table_alloc(SIZE_MAX - 1024), nullptr);
}

}  // namespace
