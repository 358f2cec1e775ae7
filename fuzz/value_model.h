#pragma once
// A plain model of how the checker reads one answer value from a file and
// skips the rest of its line.
#include "number_model.h"

#include <string>

struct model_result {
    int code = 0;  // 0, or 106 when the value's text is no number
    int32_t v = 0;
    std::string rest;  // what stays unread afterwards
};

// The file's bytes `t` read as the checker reads them: data up to the first
// byte 26; bytes of code 32 or less skipped; at most 32 bytes above 32 taken
// as the value's text; then, after a good value, the line skipped up to and
// including a carriage return and a line feed right after it.
inline model_result model_read(std::string t) {
    t = t.substr(0, t.find('\x1a'));
    model_result m;
    auto low = [&t](std::size_t k) { return static_cast<unsigned char>(t[k]) <= 32; };
    std::size_t i = 0;
    while (i < t.size() && low(i))
        ++i;
    std::size_t j = i;
    while (j < t.size() && j - i < 32 && !low(j))
        ++j;
    if (j > i && !model_number(std::string_view(t).substr(i, j - i), m.v)) {
        m.code = 106;
        m.v = 0;
        m.rest = t.substr(j);
        return m;
    }
    const std::size_t cr = t.find('\r', j);
    std::size_t k = cr == std::string::npos ? t.size() : cr + 1;
    if (k < t.size() && t[k] == '\n')
        ++k;
    m.rest = t.substr(k);
    return m;
}
