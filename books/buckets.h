// The hash buckets of the learning table and of the position book hold plain
// malloc'd arrays that grow four slots at a time, so a crowded bucket costs
// little memory and an empty one none.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Makes room for one more item when the bucket is full. False when no memory
// was left; the bucket is then as it was.
template <class T>
bool make_room(T*& items, int32_t count, int32_t& capacity)
{
    if (count != capacity)
        return true;
    auto* grown = static_cast<T*>(std::malloc(sizeof(T) * size_t(capacity + 4)));
    if (grown == nullptr)
        return false;
    if (count > 0)
        std::memcpy(grown, items, sizeof(T) * size_t(count));
    std::free(items);
    items = grown;
    capacity += 4;
    return true;
}
