#pragma once

#include <cstdint>

// The library's random numbers. The MT19937 stream is seeded with a fixed
// key, so the hash keys drawn from it are the same in every run and build;
// Random uses the C library generator, seeded from the clock.
void InitRandom();
uint64_t Rand64(); // first output in the low half
int Random(int n); // 0 .. n-1, n up to 65536

// Internal to the key tables; not part of the library's interface.
uint32_t Rand32();
void SeedRandom(uint32_t seed);
void SeedRandomArray(const uint32_t key[4]);
