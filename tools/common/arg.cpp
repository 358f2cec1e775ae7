/*
 * Turns command-line text into numbers, refusing anything but a complete match. Each parser
 * rejects empty or signed text, checks that from_chars stopped exactly at the expected end, and
 * writes its result only on success, so a caller's default survives a false return.
 */
#include "arg.h"

#include <charconv>
#include <cstring>

bool arg_int(const char* text, long lo, long hi, long& v) {
    const char* end = text + std::strlen(text);
    if (text == end || *text == '-' || *text == '+')
        return false;
    long n = 0;
    const auto r = std::from_chars(text, end, n);
    if (r.ec != std::errc() || r.ptr != end || n < lo || n > hi)
        return false;
    v = n;
    return true;
}

bool arg_u64(const char* text, uint64_t& v) {
    const char* end = text + std::strlen(text);
    if (text == end || *text == '-' || *text == '+')
        return false;
    uint64_t n = 0;
    const auto r = std::from_chars(text, end, n);
    if (r.ec != std::errc() || r.ptr != end)
        return false;
    v = n;
    return true;
}

bool arg_millis(const char* text, long lo, long hi, long& ms) {
    const char* end = text + std::strlen(text);
    const char* dot =
        static_cast<const char*>(std::memchr(text, '.', static_cast<std::size_t>(end - text)));
    const char* whole_end = dot != nullptr ? dot : end;
    long whole = 0;
    if (text == whole_end || *text == '-' || *text == '+')
        return false;
    const auto r = std::from_chars(text, whole_end, whole);
    // Bounding the whole seconds first keeps the multiplication by 1000 from overflowing. With hi
    // = 2500, "3" is refused here, while "2.6" passes and fails the final range check as 2600.
    if (r.ec != std::errc() || r.ptr != whole_end || whole > hi / 1000)
        return false;
    long frac = 0;
    if (dot != nullptr) {
        const char* p = dot + 1;
        if (p == end || end - p > 3)
            return false;
        // Each digit weighs a tenth of the one before: "0.05" gives 0 * 100 + 5 * 10 = 50.
        for (long scale = 100; p != end; ++p, scale /= 10) {
            if (*p < '0' || *p > '9')
                return false;
            frac += (*p - '0') * scale;
        }
    }
    const long n = whole * 1000 + frac;
    if (n < lo || n > hi)
        return false;
    ms = n;
    return true;
}
