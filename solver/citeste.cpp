/*
 * Reads one signed number from a dos_reader a byte at a time; the prefix chooses the digit test
 * and the base.
 */
#include "citeste.h"

static bool alb(int c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

static int zecimala(int c) {
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

static int octala(int c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

static int hexa(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accumulates the digits that `cifra` accepts, modulo 2^32.
template <int (*cifra)(int)>
static uint32_t cifre(dos_reader& in, uint32_t baza) {
    uint32_t n = 0;
    // The loop also stops at dos_end, since -1 lies in none of the digit ranges.
    for (int d; (d = cifra(dos_peek(in))) >= 0; dos_skip(in))
        n = n * baza + static_cast<uint32_t>(d);
    return n;
}

bool citeste(dos_reader& in, uint32_t& v) {
    int c = dos_peek(in);
    while (c != dos_end && alb(c)) {
        dos_skip(in);
        c = dos_peek(in);
    }
    bool minus = false;
    if (c == '+' || c == '-') {
        minus = c == '-';
        dos_skip(in);
        c = dos_peek(in);
    }
    uint32_t n = 0;
    if (c >= '1' && c <= '9') {
        n = cifre<zecimala>(in, 10);
    } else if (c == '0') {
        // Only the 0 is consumed here: 017 then gives 15, while 08 gives 0 and leaves the 8
        // unread.
        dos_skip(in);
        c = dos_peek(in);
        if (c == 'x' || c == 'X') {
            dos_skip(in);
            // Without this check a bare 0x would read as 0.
            if (hexa(dos_peek(in)) < 0)
                return false;
            n = cifre<hexa>(in, 16);
        } else {
            // Octal digits, or a lone 0 whose next byte starts the next value.
            n = cifre<octala>(in, 8);
        }
    } else {
        return false;
    }
    // The subtraction wraps, so -5 is stored as 4294967291.
    v = minus ? 0u - n : n;
    return true;
}
