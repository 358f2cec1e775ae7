#include "citeste.h"

static bool alb(int c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

// Value of `c` as a digit in `baza`, or -1 when it is none.
static int cifra(int c, uint32_t baza) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v >= 0 && static_cast<uint32_t>(v) < baza ? v : -1;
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
    if (cifra(c, 10) < 0)
        return false;
    uint32_t baza = 10;
    if (c == '0') {
        dos_skip(in);
        c = dos_peek(in);
        if (c == 'x' || c == 'X') {
            dos_skip(in);
            c = dos_peek(in);
            if (cifra(c, 16) < 0)
                return false;
            baza = 16;
        } else if (cifra(c, 8) >= 0) {
            baza = 8;
        } else {
            v = 0;  // a lone 0; what follows starts the next value
            return true;
        }
    }
    uint32_t n = 0;
    for (int d; (d = cifra(c, baza)) >= 0; c = dos_peek(in)) {
        n = n * baza + static_cast<uint32_t>(d);
        dos_skip(in);
    }
    v = minus ? 0u - n : n;
    return true;
}
