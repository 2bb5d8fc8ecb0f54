#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "books/services.h"
#include "engine/board/board.h"
#include "engine/search/control_for_search.h"
#include "engine/search/search.h"
#include "search_support.h"

// Every allocation of the program passes here while counting is on.
static std::atomic<bool> counting{false};
static std::atomic<long> allocations{0};

void* operator new(std::size_t size)
{
    if (counting)
        allocations++;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Kept out of line: inlined next to a new-expression the compiler would see
// a free() of memory that, as far as it knows, came from operator new.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

TEST(SearchAllocation, ThinkAllocatesNothing)
{
    use_book = 0;
    out_of_book = 100;
    post = 1;
    set_position("r1bq1rk1/1pp1bppp/p1p5/2n1P3/3N4/2N5/PPP2PPP/R1BQR1K1 b - -");
    testing::internal::CaptureStdout();
    counting = true;
    think_to_depth(5);
    counting = false;
    testing::internal::GetCapturedStdout();
    EXPECT_NE(best_move, no_move);
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
