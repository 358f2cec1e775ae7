#pragma once
// A plain model of the checker's number rules, written apart from the
// checker: decimal texts go through std::from_chars, the "$" form through a
// count of significant digits and std::from_chars in base 16.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

// True and the value when `t` is a number by the rules; false otherwise.
inline bool model_number(std::string_view t, int32_t& v) {
    v = 0;
    bool neg = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    if (!t.empty() && t[0] == '$') {
        t.remove_prefix(1);
        if (t.empty())
            return false;
        for (const char c : t)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
                return false;
        const std::size_t lead = t.find_first_not_of('0');
        const std::string_view sig = lead == std::string_view::npos ? "0" : t.substr(lead);
        if (sig.size() > 8)
            return false;
        uint32_t u = 0;
        std::from_chars(sig.data(), sig.data() + sig.size(), u, 16);
        v = static_cast<int32_t>(neg ? 0u - u : u);
        return true;
    }
    if (t.empty() || t[0] < '0' || t[0] > '9')
        return false;
    // from_chars takes a minus sign itself, so the text is given back its own.
    std::string_view s = t;
    std::string buf;
    if (neg) {
        buf = "-";
        buf += t;
        s = buf;
    }
    int32_t r = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), r, 10);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return false;
    v = r;
    return true;
}
