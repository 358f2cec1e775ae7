#pragma once
#include <cstdint>
#include <random>

// Draws that give the same numbers on every machine and standard library:
// only the raw output of std::mt19937_64, which the language fixes bit for
// bit, is used, never a standard distribution.

// A number from 0 to n - 1, each equally likely (n >= 1). Raw outputs below
// 2^64 mod n are drawn again, so that every remainder covers as many
// outputs as every other.
uint64_t below(std::mt19937_64& g, uint64_t n);

// A number from lo to hi inclusive (lo <= hi).
long between(std::mt19937_64& g, long lo, long hi);
