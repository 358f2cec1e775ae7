#pragma once
#include "dosread.h"

#include <cstdint>

// Reads one value of the test input: an optional sign, then a decimal,
// octal (after a leading 0) or hexadecimal (after 0x) number, accumulated
// modulo 2^32 with the sign applied last. Stops at the first byte that cannot
// continue the number and leaves it unread. False on a failed read (no
// number here, or the data has ended); `v` is then unchanged.
//
// It is defined here, and always taken into its caller, so that the grid's
// reading loop pays no call per value; the position is kept in `p` and `end`
// (within the reader's buffer) through a value, in registers, and handed
// back to the reader at its end.
namespace citeste_parti {

using octet = const unsigned char*;

inline bool alb(int c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

inline int zecimala(int c) {
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

inline int octala(int c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

inline int hexa(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace citeste_parti

[[gnu::always_inline]] inline bool citeste(dos_reader& in, uint32_t& v) {
    using namespace citeste_parti;
    octet p = in.buf + in.pos;
    octet end = in.buf + in.len;
    // The byte at p (0 to 255), or dos_end; once the buffer is used up the
    // reader refills it, and p and end move to its new contents.
    const auto la = [&in, &p, &end]() {
        if (p != end)
            return static_cast<int>(*p);
        in.pos = in.len;
        const int c = dos_peek_slow(in);
        p = in.buf + in.pos;
        end = in.buf + in.len;
        return c;
    };
    // Accumulates the digits that `cifra` accepts, modulo 2^32.
    const auto cifre = [&la, &p](auto cifra, uint32_t baza) {
        uint32_t n = 0;
        for (int d; (d = cifra(la())) >= 0; ++p)
            n = n * baza + static_cast<uint32_t>(d);
        return n;
    };
    int c = la();
    while (alb(c)) {
        ++p;
        c = la();
    }
    const bool minus = c == '-';
    if (c == '+' || c == '-') {
        ++p;
        c = la();
    }
    bool citit = true;
    uint32_t n = 0;
    if (c >= '1' && c <= '9') {
        n = cifre(zecimala, 10);
    } else if (c != '0') {
        citit = false;
    } else {
        ++p;
        c = la();
        if (c != 'x' && c != 'X') {
            n = cifre(octala, 8);  // octal digits, or a lone 0
        } else {
            ++p;
            if (hexa(la()) >= 0)
                n = cifre(hexa, 16);
            else
                citit = false;  // 0x with no hex digit
        }
    }
    if (citit)
        v = minus ? 0u - n : n;
    in.pos = static_cast<std::size_t>(p - in.buf);
    return citit;
}
