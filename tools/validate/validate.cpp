#include "validate.h"

#include <map>
#include <set>

const char validate_usage[] =
    "usage: validate [FILE]\n"
    "Checks that a test input (FILE, or standard input when none is named)\n"
    "respects the task's format strictly: the side, a plain decimal integer\n"
    "from 1 to 239, then exactly side x side plain decimal integers (an\n"
    "optional minus sign; no plus sign, leading zero, -0 or hexadecimal),\n"
    "separated by blanks, tabs and line ends (LF or CR LF), and nothing after\n"
    "the last value but white space. A rejection names the line, the column\n"
    "and the rule broken. Values outside 0 to 255 are allowed, but two\n"
    "different values with the same low 8 bits get a warning: the solver\n"
    "takes them as one colour.\n"
    "\n"
    "exit status: 0 valid (warnings or not), 1 invalid, 2 usage error or an\n"
    "unreadable file\n";

namespace {

struct scan {
    std::string_view data;
    std::size_t pos = 0;
    long line = 1;
    long column = 1;
};

struct token {
    std::string_view text;
    long line = 0;
    long column = 0;
};

std::string where(long line, long column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A value's text as it can be shown in a message: printable, and short.
std::string quoted(std::string_view t) {
    static const char hex[] = "0123456789ABCDEF";
    std::string q;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i == 24) {
            q += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(t[i]);
        if (c >= 33 && c < 127) {
            q += static_cast<char>(c);
        } else {
            q += "\\x";
            q += hex[c >> 4];
            q += hex[c & 15];
        }
    }
    return q;
}

// Skips blanks and line ends. False with *err at a byte that is neither
// white space nor part of a value.
bool skip_space(scan& s, std::string* err) {
    while (s.pos < s.data.size()) {
        const auto c = static_cast<unsigned char>(s.data[s.pos]);
        if (c == ' ' || c == '\t') {
            ++s.pos;
            ++s.column;
        } else if (c == '\n' ||
                   (c == '\r' && s.pos + 1 < s.data.size() && s.data[s.pos + 1] == '\n')) {
            s.pos += c == '\r' ? 2 : 1;
            ++s.line;
            s.column = 1;
        } else if (c == '\r') {
            *err = where(s.line, s.column) +
                   "a carriage return without a line feed after it; the solver drops carriage "
                   "returns, so the text on either side of it would run together";
            return false;
        } else if (c == 26) {
            *err = where(s.line, s.column) +
                   "byte 26, the DOS end-of-file mark; the solver stops reading there, and a test "
                   "holds nothing but values and white space";
            return false;
        } else if (c < 32 || c == 127) {
            *err = where(s.line, s.column) + "control byte " + std::to_string(c) +
                   "; only blanks, tabs and line ends (LF or CR LF) may separate values";
            return false;
        } else {
            return true;
        }
    }
    return true;
}

// The run of value bytes at the current place (after skip_space).
token next_token(scan& s) {
    token t;
    t.line = s.line;
    t.column = s.column;
    const std::size_t start = s.pos;
    while (s.pos < s.data.size()) {
        const auto c = static_cast<unsigned char>(s.data[s.pos]);
        if (c <= 32 || c == 127)
            break;
        ++s.pos;
        ++s.column;
    }
    t.text = s.data.substr(start, s.pos - start);
    return t;
}

// Empty when `t` is a plain decimal integer, else the rule it breaks.
std::string plain_decimal(std::string_view t) {
    const std::string q = quoted(t);
    const std::string reads = "; " + solver_reading(t);
    if (t[0] == '+')
        return q + " has a plus sign, and only a minus sign may come before the digits" + reads;
    const std::size_t digits = t[0] == '-' ? 1 : 0;
    if (digits == t.size())
        return q + " is a sign without digits" + reads;
    std::size_t n = digits;
    while (n < t.size() && is_digit(t[n]))
        ++n;
    if (n == digits)
        return q + " is not a decimal integer" + reads;
    if (t[digits] == '0' && n == digits + 1 && n < t.size() && (t[n] == 'x' || t[n] == 'X'))
        return q + " is hexadecimal" + reads;
    if (n < t.size())
        return q + " is not a decimal integer: '" + quoted(t.substr(n, 1)) + "' at its byte " +
               std::to_string(n + 1) + " cannot be part of one" + reads;
    if (t[digits] == '0' && n > digits + 1) {
        // A leading 0 makes the solver read octal: 010 is one value, 8;
        // 08 is two values, 0 and 8.
        std::string clause = solver_reading(t);
        const std::string as = "read it as ";
        const std::size_t at = clause.find(as);
        if (at != std::string::npos && clause.find(" then ") == std::string::npos)
            clause.insert(at + as.size(), "octal ");
        return q + " has a leading zero; " + clause;
    }
    if (t[digits] == '0' && digits == 1)
        return q + " is zero with a minus sign; write 0";
    return "";
}

// The value's low 8 bits, as the solver keeps them: the number modulo 256.
int low_bits(std::string_view t) {
    const bool minus = t[0] == '-';
    int r = 0;
    for (std::size_t i = minus ? 1 : 0; i < t.size(); ++i)
        r = (r * 10 + (t[i] - '0')) % 256;
    return minus ? (256 - r) % 256 : r;
}

bool read_side(scan& s, validate_report& rep) {
    if (!skip_space(s, &rep.error))
        return false;
    const token t = next_token(s);
    if (t.text.empty()) {
        rep.error = where(t.line, t.column) +
                    "the data ends where the side was expected, a decimal integer from 1 to 239";
        return false;
    }
    const std::string bad = plain_decimal(t.text);
    if (!bad.empty()) {
        rep.error = where(t.line, t.column) + "the side " + bad;
        return false;
    }
    if (t.text[0] == '-' || t.text == "0") {
        rep.error = where(t.line, t.column) + "the side " + quoted(t.text) + " is below 1";
        return false;
    }
    long side = 0;
    for (const char c : t.text)
        side = side > 239 ? side : side * 10 + (c - '0');
    if (side > 239) {
        rep.error = where(t.line, t.column) + "the side " + quoted(t.text) +
                    " is above 239, the largest the solver's grid holds";
        return false;
    }
    rep.side = side;
    return true;
}

}  // namespace

validate_report validate_text(std::string_view data) {
    validate_report rep;
    scan s;
    s.data = data;
    if (!read_side(s, rep))
        return rep;
    const long cells = rep.side * rep.side;
    const std::string needs = std::to_string(cells) + (cells == 1 ? " value" : " values") +
                              " a side of " + std::to_string(rep.side);
    // For each colour the solver sees: the texts met, the first with its place.
    std::map<int, token> first;
    std::map<int, std::set<std::string_view>> texts;
    for (long k = 0; k < cells; ++k) {
        if (!skip_space(s, &rep.error))
            return rep;
        const token t = next_token(s);
        if (t.text.empty()) {
            rep.error = where(t.line, t.column) + "the data ends after " + std::to_string(k) +
                        " of the " + needs + " takes";
            return rep;
        }
        const std::string bad = plain_decimal(t.text);
        if (!bad.empty()) {
            rep.error = where(t.line, t.column) + bad;
            return rep;
        }
        const int c = low_bits(t.text);
        if (first.count(c) == 0)
            first[c] = t;
        if (texts[c].insert(t.text).second && texts[c].size() > 1) {
            const token& f = first[c];
            rep.warnings.push_back(
                where(t.line, t.column) + "warning: " + std::string(t.text) + " and " +
                std::string(f.text) + " (line " + std::to_string(f.line) + ", column " +
                std::to_string(f.column) +
                ") have the same low 8 bits; the solver takes them as one colour");
        }
    }
    if (!skip_space(s, &rep.error))
        return rep;
    const token extra = next_token(s);
    if (!extra.text.empty()) {
        rep.error = where(extra.line, extra.column) + quoted(extra.text) + " comes after the " +
                    needs + " takes; only white space may follow the last value";
        return rep;
    }
    rep.colours = static_cast<long>(first.size());
    rep.ok = true;
    return rep;
}
