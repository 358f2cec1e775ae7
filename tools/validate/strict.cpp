// The layout the package's statement promises, byte for byte: no other
// spelling of the same values is let through.
#include "validate.h"

#include "dosread.h"

#include <algorithm>
#include <string>

namespace {

constexpr long side_min = 1;
constexpr long side_max = 239;
constexpr long value_min = 0;
constexpr long value_max = 255;
constexpr std::size_t digits_shown = 24;  // a longer number is quoted cut

struct strict_scan {
    dos_reader in;
    long line = 1;
    long column = 1;
};

std::string where(long line, long column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// The byte at the current place as a message names it.
std::string shown(const strict_scan& s, int c) {
    if (c == dos_end)
        return s.in.marked ? "byte 26 (the DOS end-of-file mark)" : "the end of the data";
    if (c == ' ')
        return "a space";
    if (c == '\t')
        return "a tab";
    if (c == '\n')
        return "a line feed";
    if (c == '\r')
        return "a carriage return (byte 13; line ends are LF alone)";
    if (c < 32 || c >= 127)
        return "byte " + std::to_string(c);
    return std::string("'") + static_cast<char>(c) + "'";
}

// Always false: the byte `c` at the current place is not what was expected.
// A failed read is no byte at all, and is reported as such.
bool found(const strict_scan& s, int c, const std::string& expected, validate_report& rep) {
    if (c == dos_end && s.in.err != 0)
        rep.read_error = s.in.err;
    else
        rep.error = where(s.line, s.column) + "found " + shown(s, c) + ", expected " + expected;
    return false;
}

// Consumes the byte `want` (a space or a line feed), or fails.
bool expect(strict_scan& s, int want, const char* expected, validate_report& rep) {
    const int c = dos_peek(s.in);
    if (c != want)
        return found(s, c, expected, rep);
    dos_skip(s.in);
    if (c == '\n') {
        ++s.line;
        s.column = 1;
    } else {
        ++s.column;
    }
    return true;
}

// A plain decimal number from `low` to `high`: digits only, no leading zero.
// The message's words are put together only for a number refused.
bool number(strict_scan& s, long low, long high, const char* what, long& value,
            validate_report& rep) {
    const long line = s.line;
    const long column = s.column;
    const auto expected = [&] {
        return std::string(what) + ", a decimal integer from " + std::to_string(low) + " to " +
               std::to_string(high);
    };
    int c = dos_peek(s.in);
    if (!is_digit(c))
        return found(s, c, expected(), rep);
    char digits[digits_shown];  // the first digits, to quote the number
    std::size_t count = 0;
    value = 0;
    for (; is_digit(c); c = dos_peek(s.in)) {
        if (count < digits_shown)
            digits[count] = static_cast<char>(c);
        ++count;
        value = value > high ? value : value * 10 + (c - '0');
        dos_skip(s.in);
        ++s.column;
    }
    const char* bad = nullptr;
    if (count > 1 && digits[0] == '0')
        bad = " (a leading zero)";
    else if (value < low || value > high)
        bad = " (out of range)";
    if (bad == nullptr)
        return true;
    rep.error = where(line, column) + "found " +
                std::string(digits, std::min(count, digits_shown)) +
                (count > digits_shown ? "..." : "") + bad + ", expected " + expected();
    return false;
}

}  // namespace

validate_report validate_strict_fd(int fd) {
    validate_report rep;
    static strict_scan s;  // the reader's buffer: kept off the stack
    s = strict_scan{};
    dos_open_fd(s.in, fd);
    long side = 0;
    if (!number(s, side_min, side_max, "the side", side, rep) ||
        !expect(s, '\n', "a line feed ending the side's line", rep))
        return rep;
    rep.side = side;
    bool seen[value_max + 1] = {};
    for (long row = 1; row <= side; ++row) {
        for (long col = 1; col <= side; ++col) {
            long v = 0;
            if (!number(s, value_min, value_max, "a pixel value", v, rep))
                return rep;
            if (!seen[v])
                ++rep.colours;
            seen[v] = true;
            const bool last = col == side;
            if (!expect(s, last ? '\n' : ' ',
                        last ? "a line feed ending the row"
                             : "a single space before the next value",
                        rep))
                return rep;
        }
    }
    const int c = dos_peek(s.in);
    if (c != dos_end || s.in.marked || s.in.err != 0) {
        found(s, c, "the end of the data after the last row", rep);
        return rep;
    }
    rep.ok = true;
    return rep;
}
