/*
 * Bounded draws by rejection: between shifts what below returns.
 */
#include "rng.h"

uint64_t below(std::mt19937_64& g, uint64_t n) {
    // For n = 10 this is 6, so outputs 0 to 5 are redrawn.
    const uint64_t skip = (0 - n) % n;  // 2^64 mod n
    uint64_t r = g();
    while (r < skip)
        r = g();
    return r % n;
}

long between(std::mt19937_64& g, long lo, long hi) {
    return lo + static_cast<long>(below(g, static_cast<uint64_t>(hi - lo) + 1));
}
