#include "engine/board/table_memory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void table_advise(void* table, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(table) + large_page - 1) & ~(large_page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(table) + bytes) & ~(large_page - 1);
    // Only advice: a system without large pages keeps the ordinary ones.
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)table;
    (void)bytes;
#endif
}

void* table_alloc(std::size_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX - large_page)
        return nullptr;
    // A small table is reached through few pages anyway; a large page would
    // only make it cost more memory.
    if (bytes < large_page / 2)
        return std::aligned_alloc(64, (bytes + 63) & ~std::size_t(63));
    const std::size_t rounded = (bytes + large_page - 1) & ~(large_page - 1);
    void* table = std::aligned_alloc(large_page, rounded);
    if (table != nullptr)
        table_advise(table, rounded);
    return table;
}

void table_free(void* table) { std::free(table); }
