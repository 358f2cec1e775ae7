#pragma once
#include "dosread.h"

#include <array>
#include <cstdint>

// Reads one value of the test input: an optional sign, then a decimal,
// octal (after a leading 0) or hexadecimal (after 0x) number, accumulated
// modulo 2^32 with the sign applied last. Stops at the first byte that cannot
// continue the number and leaves it unread. False on a failed read (no
// number here, or the data has ended); `v` is then unchanged, and the data
// ends there: once a read fails, every later read fails too.
//
// It is defined here, and always taken into its caller, so that the grid's
// reading loop pays no call per value. Through a value the place is kept in
// a `loc` (in registers), and the reader is called only when its buffer is
// used up: the 0 that always follows the buffer's data stops every loop.
namespace citeste_parti {

// What each byte is: its value as a digit (0-9, then a-f and A-F as 10-15),
// or one of the two kinds below. One table for every base: a byte is a
// digit of base b when its value is below b.
constexpr uint8_t alb = 32;      // white space: blank, tab, line feed, VT, FF, CR
constexpr uint8_t altceva = 33;  // anything else, the 0 after the data among them

constexpr std::array<uint8_t, 256> fel = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        uint8_t f = altceva;
        if (c >= '0' && c <= '9')
            f = static_cast<uint8_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            f = static_cast<uint8_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            f = static_cast<uint8_t>(c - 'A' + 10);
        else if (c == ' ' || (c >= 9 && c <= 13))
            f = alb;
        t[static_cast<std::size_t>(c)] = f;
    }
    return t;
}();

// The place in the reader's buffer, and the end of its data.
struct loc {
    dos_reader& in;
    const unsigned char* p;
    const unsigned char* end;
};

// At the end of the buffer: refills it. False when the data has ended.
inline bool reumple(loc& l) {
    l.in.pos = l.in.len;
    dos_peek_slow(l.in);
    l.p = l.in.buf + l.in.pos;
    l.end = l.in.buf + l.in.len;
    return l.p != l.end;
}

// The byte at the place (0 to 255), or dos_end.
inline int la(loc& l) {
    return l.p != l.end || reumple(l) ? *l.p : dos_end;
}

inline void sari_albe(loc& l) {
    do
        while (fel[*l.p] == alb)
            ++l.p;
    while (l.p == l.end && reumple(l));
}

// Goes on with the digits of base `baza` after those worth `n`, modulo 2^32.
inline uint32_t cifre(loc& l, uint32_t baza, uint32_t n) {
    do
        for (uint32_t d; (d = fel[*l.p]) < baza; ++l.p)
            n = n * baza + d;
    while (l.p == l.end && reumple(l));
    return n;
}

}  // namespace citeste_parti

// `citeste` through a place taken from the reader by `citeste_ia` (the
// grid's loop keeps one for the whole image); the reader's own position is
// stale until `citeste_preda` hands the place back.
[[gnu::always_inline]] inline bool citeste(citeste_parti::loc& l, uint32_t& v) {
    using namespace citeste_parti;
    sari_albe(l);
    // Past the white space the place is at the end only where the data has
    // ended, and the 0 there is no number: no refill is needed to look.
    int c = *l.p;
    const bool minus = c == '-';
    if (c == '+' || minus) {
        ++l.p;
        c = la(l);
    }
    bool citit = true;
    uint32_t n = 0;
    if (c >= '1' && c <= '9') {
        ++l.p;
        n = cifre(l, 10, static_cast<uint32_t>(c - '0'));
    } else if (c != '0') {
        citit = false;
    } else {
        ++l.p;
        c = la(l);
        if (c != 'x' && c != 'X') {
            n = cifre(l, 8, 0);  // octal digits, or a lone 0
        } else {
            ++l.p;
            c = la(l);
            if (c != dos_end && fel[static_cast<std::size_t>(c)] < 16)
                n = cifre(l, 16, 0);
            else
                citit = false;  // 0x with no hex digit
        }
    }
    if (citit) {
        v = minus ? 0u - n : n;
    } else {
        l.in.ended = true;
        l.p = l.end;
    }
    return citit;
}

inline citeste_parti::loc citeste_ia(dos_reader& in) {
    return {in, in.buf + in.pos, in.buf + in.len};
}

inline void citeste_preda(const citeste_parti::loc& l) {
    l.in.pos = static_cast<std::size_t>(l.p - l.in.buf);
}

// One value straight from the reader.
[[gnu::always_inline]] inline bool citeste(dos_reader& in, uint32_t& v) {
    citeste_parti::loc l = citeste_ia(in);
    const bool citit = citeste(l, v);
    citeste_preda(l);
    return citit;
}
