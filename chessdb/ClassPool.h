// The work of the object pools: the class pools of Tag, GameNode and
// PlayedMove and the node pool of each List instance. Each pool keeps its own
// free-list head, refill size and the place of the link of a free object;
// these functions serve them all. Blocks are never handed back, and stay
// chained through a header word so that leak checkers see them as reachable.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

// Refilling is rare; kept apart so that taking a slot stays a few
// instructions wherever it is inlined.
template <class T>
void poolRefill(T*& freeStore, int chunk, T*& (*link)(void*), const char* what) {
    static void* blocks = nullptr;
    constexpr std::size_t offset = (sizeof(void*) + alignof(T) - 1) / alignof(T) * alignof(T);
    char* raw = static_cast<char*>(std::malloc(offset + chunk * sizeof(T)));
    if (!raw) {
        std::fprintf(stderr, "FATAL ERROR: out of memory for %s\n", what);
        std::exit(1);
    }
    *reinterpret_cast<void**>(raw) = blocks;
    blocks = raw;
    T* objects = reinterpret_cast<T*>(raw + offset);
    for (int i = 0; i < chunk; ++i)
        link(&objects[i]) = i + 1 < chunk ? &objects[i + 1] : nullptr;
    freeStore = objects;
}

template <class T>
inline void* poolTake(T*& freeStore, int chunk, std::size_t size, T*& (*link)(void*),
                      const char* what) {
    // A derived class of another size cannot share the pool's slots.
    if (size != sizeof(T))
        return ::operator new(size);
    if (!freeStore)
        poolRefill(freeStore, chunk, link, what);
    T* object = freeStore;
    freeStore = link(object);
    return object;
}

template <class T>
inline void poolGive(T*& freeStore, void* p, std::size_t size, T*& (*link)(void*)) {
    if (!p)
        return;
    if (size != sizeof(T)) {
        ::operator delete(p);
        return;
    }
    link(p) = freeStore;
    freeStore = static_cast<T*>(p);
}
