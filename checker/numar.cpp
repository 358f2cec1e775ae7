#include "numar.h"

// Value of `c` as a digit in `baza` (10 or 16), or -1 when it is none.
static int cifra(char c, uint32_t baza) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (baza == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (baza == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool numar(const char* p, const char* end, int32_t& v) {
    v = 0;
    bool minus = false;
    if (p != end && (*p == '+' || *p == '-')) {
        minus = *p == '-';
        ++p;
    }
    uint32_t baza = 10;
    if (p != end && *p == '$') {
        baza = 16;
        ++p;
    }
    // A decimal number may reach 2^31 (for -2147483648); a hexadecimal one
    // any 32-bit value.
    const uint64_t max = baza == 16 ? UINT32_MAX : (minus ? 0x80000000u : 0x7fffffffu);
    if (p == end)
        return false;
    uint64_t n = 0;
    for (; p != end; ++p) {
        const int d = cifra(*p, baza);
        if (d < 0)
            return false;
        n = n * baza + static_cast<uint64_t>(d);
        if (n > max)
            return false;
    }
    const uint32_t u = static_cast<uint32_t>(n);
    v = static_cast<int32_t>(minus ? 0u - u : u);
    return true;
}
