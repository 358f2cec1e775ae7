#include "validate.h"

#include "dosread.h"

#include <array>
#include <cstdint>

namespace {

constexpr long side_max = 239;

// The input as it is read. A column is worked out from offsets in the file
// when a message or a value needs it, not counted byte by byte.
struct scan {
    dos_reader in;
    long line = 1;
    long long base = 0;        // the file offset of in.buf[0]
    long long line_start = 0;  // the file offset of the current line's first byte
};

long long offset(const scan& s, const unsigned char* p) {
    return s.base + (p - s.in.buf);
}

long column(const scan& s) {
    return static_cast<long>(s.base + static_cast<long long>(s.in.pos) - s.line_start + 1);
}

// The next byte, refilling the reader's buffer once it is used up.
int peek(scan& s) {
    if (s.in.pos == s.in.len && !s.in.ended && !s.in.marked) {
        s.base += static_cast<long long>(s.in.len);
        s.in.pos = s.in.len;
    }
    return dos_peek(s.in);
}

// What each byte is to the format; the reader's 0 after its data counts as
// a control byte until the place is compared with the end.
enum : uint8_t { kind_blank, kind_lf, kind_cr, kind_control, kind_value };

constexpr std::array<uint8_t, 256> kinds = [] {
    std::array<uint8_t, 256> k{};
    for (int c = 0; c < 256; ++c)
        k[static_cast<std::size_t>(c)] = c == ' ' || c == '\t' ? kind_blank
                                         : c == '\n'           ? kind_lf
                                         : c == '\r'           ? kind_cr
                                         : c < 32 || c == 127  ? kind_control
                                                               : kind_value;
    return k;
}();

constexpr uint64_t fnv_offset = 1469598103934665603ull;
constexpr uint64_t fnv_prime = 1099511628211ull;

// One value: its first bytes, and what the strict rules need of the whole.
struct token {
    unsigned char held[value_held];
    std::size_t size = 0;
    long line = 0;
    long column = 0;
    unsigned char sign = 0;      // '-' or '+' when the value starts with one
    std::size_t digits = 0;      // digits after the sign, up to the first other byte
    unsigned char stop = 0;      // that other byte, when digits end before the value
    unsigned low_bits = 0;       // the digits modulo 256
    uint64_t hash = fnv_offset;  // FNV-1a of every byte
};

std::string_view text(const token& t) {
    return {reinterpret_cast<const char*>(t.held), t.size < value_held ? t.size : value_held};
}

bool cut(const token& t) {
    return t.size > value_held;
}

std::string where(long line, long column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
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

// At the end of the data: false with *err when it is no true end but byte
// 26 (the reader stops there) or a failed read.
bool true_end(scan& s, validate_report& rep) {
    if (s.in.err != 0) {
        rep.read_error = s.in.err;
        return false;
    }
    if (s.in.marked) {
        rep.error = where(s.line, column(s)) +
                    "byte 26, the DOS end-of-file mark; the solver stops reading there, and a test "
                    "holds nothing but values and white space";
        return false;
    }
    return true;
}

// Skips the blanks and line feeds within the buffer; returns the byte it
// stopped at (the 0 after the data at the buffer's end).
[[gnu::always_inline]] inline unsigned char skip_blanks(scan& s) {
    const unsigned char* p = s.in.buf + s.in.pos;
    for (uint8_t k; (k = kinds[*p]) <= kind_lf; ++p)
        if (k == kind_lf) {
            ++s.line;
            s.line_start = offset(s, p + 1);
        }
    s.in.pos = static_cast<std::size_t>(p - s.in.buf);
    return *p;
}

// Skips blanks and line ends. False with the error at a byte that is neither
// white space nor part of a value, or at a false end.
[[gnu::noinline]] bool skip_space_rest(scan& s, validate_report& rep) {
    for (;;) {
        skip_blanks(s);
        const int c = peek(s);
        if (c == ' ' || c == '\t' || c == '\n') {
            continue;  // the buffer was refilled
        } else if (c == '\r') {
            const long at = column(s);
            dos_skip(s.in);
            if (peek(s) != '\n') {
                if (!true_end(s, rep))
                    return false;
                rep.error = where(s.line, at) +
                            "a carriage return without a line feed after it; the solver drops "
                            "carriage returns, so the text on either side of it would run together";
                return false;
            }
        } else if (c == dos_end) {
            return true_end(s, rep);
        } else if (c < 32 || c == 127) {
            rep.error = where(s.line, column(s)) + "control byte " + std::to_string(c) +
                        "; only blanks, tabs and line ends (LF or CR LF) may separate values";
            return false;
        } else {
            return true;
        }
    }
}

// The same, with the common case in line: blanks and line feeds within the
// buffer, then the first byte of a value.
[[gnu::always_inline]] inline bool skip_space(scan& s, validate_report& rep) {
    return kinds[skip_blanks(s)] == kind_value || skip_space_rest(s, rep);
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Gathers the strict facts of the bytes [p, q) of one value, in locals
// through the loop.
[[gnu::always_inline]] inline void take(token& t, const unsigned char* p, const unsigned char* q) {
    if (t.size == 0 && p != q && (*p == '-' || *p == '+')) {
        t.sign = *p;
        t.held[0] = *p;
        t.hash = (t.hash ^ *p) * fnv_prime;
        t.size = 1;
        ++p;
    }
    std::size_t size = t.size;
    std::size_t digits = t.digits;
    unsigned char stop = t.stop;
    unsigned low_bits = t.low_bits;
    uint64_t hash = t.hash;
    for (; p != q; ++p) {
        const unsigned c = *p;
        if (size < value_held)
            t.held[size] = static_cast<unsigned char>(c);
        ++size;
        hash = (hash ^ c) * fnv_prime;
        if (stop != 0)
            continue;
        if (!is_digit(static_cast<int>(c))) {
            stop = static_cast<unsigned char>(c);
            continue;
        }
        ++digits;
        low_bits = (low_bits * 10 + (c - '0')) & 255;
    }
    t.size = size;
    t.digits = digits;
    t.stop = stop;
    t.low_bits = low_bits;
    t.hash = hash;
}

// The run of value bytes at the current place (after skip_space), taken a
// buffer's worth at a time.
[[gnu::always_inline]] inline void next_token(scan& s, token& t) {
    t.size = 0;
    t.sign = 0;
    t.line = s.line;
    t.column = column(s);
    t.digits = 0;
    t.stop = 0;
    t.low_bits = 0;
    t.hash = fnv_offset;
    for (;;) {
        const unsigned char* p = s.in.buf + s.in.pos;
        const unsigned char* q = p;
        while (kinds[*q] == kind_value)
            ++q;
        take(t, p, q);
        s.in.pos = static_cast<std::size_t>(q - s.in.buf);
        if (s.in.pos != s.in.len)
            return;
        const int c = peek(s);
        if (c == dos_end || kinds[static_cast<std::size_t>(c)] != kind_value)
            return;
    }
}

// True when `t` is a plain decimal integer: an optional minus sign, digits
// without a leading zero, and not -0. The common case, told without
// building a message.
bool plain(const token& t) {
    const std::size_t sign = t.sign != 0 ? 1 : 0;
    return t.sign != '+' && t.digits > 0 && sign + t.digits == t.size &&
           (t.held[sign] != '0' || (t.digits == 1 && sign == 0));
}

// Empty when `t` is a plain decimal integer, else the rule it breaks.
std::string plain_decimal(const token& t) {
    const std::string_view v = text(t);
    const std::size_t sign = v[0] == '-' || v[0] == '+' ? 1 : 0;
    const bool leading_zero = t.digits > 0 && v[sign] == '0' && (t.digits > 1 || sign == 1);
    if (v[0] != '+' && t.digits > 0 && sign + t.digits == t.size && !leading_zero)
        return "";
    const std::string q = quoted(v);
    const auto reads = [&v, &t]() { return "; " + solver_reading(v, cut(t)); };
    const std::size_t n = sign + t.digits;  // where the digits end
    if (v[0] == '+')
        return q + " has a plus sign, and only a minus sign may come before the digits" + reads();
    if (t.size == sign)
        return q + " is a sign without digits" + reads();
    if (t.digits == 0)
        return q + " is not a decimal integer" + reads();
    if (v[sign] == '0' && t.digits == 1 && (t.stop == 'x' || t.stop == 'X'))
        return q + " is hexadecimal" + reads();
    if (n < t.size)
        return q + " is not a decimal integer: '" +
               quoted(std::string(1, static_cast<char>(t.stop))) + "' at its byte " +
               std::to_string(n + 1) + " cannot be part of one" + reads();
    if (v[sign] == '0' && t.digits > 1) {
        // A leading 0 makes the solver read octal: 010 is one value, 8;
        // 08 is two values, 0 and 8.
        std::string clause = solver_reading(v, cut(t));
        const std::string as = "read it as ";
        const std::size_t at = clause.find(as);
        if (at != std::string::npos && clause.find(" then ") == std::string::npos)
            clause.insert(at + as.size(), "octal ");
        return q + " has a leading zero; " + clause;
    }
    if (v[sign] == '0' && sign == 1)
        return q + " is zero with a minus sign; write 0";
    return "";
}

// The value's low 8 bits, as the solver keeps them: the number modulo 256.
int colour(const token& t) {
    return static_cast<int>(t.sign == '-' ? (256 - t.low_bits) & 255 : t.low_bits);
}

// The value of a plain decimal's digits, or side_max + 1 once above it.
long capped(const token& t) {
    long n = 0;
    const std::size_t sign = t.held[0] == '-' ? 1 : 0;
    for (std::size_t i = sign; i < sign + t.digits && n <= side_max; ++i)
        n = n * 10 + (t.held[i] - '0');
    return n > side_max ? side_max + 1 : n;
}

bool read_side(scan& s, token& t, validate_report& rep) {
    if (!skip_space(s, rep))
        return false;
    next_token(s, t);
    if (t.size == 0) {
        rep.error = where(t.line, t.column) +
                    "the data ends where the side was expected, a decimal integer from 1 to 239";
        return false;
    }
    const std::string bad = plain_decimal(t);
    const std::string q = quoted(text(t));
    if (!bad.empty())
        rep.error = where(t.line, t.column) + "the side " + bad;
    else if (t.held[0] == '-' || capped(t) == 0)
        rep.error = where(t.line, t.column) + "the side " + q + " is below 1";
    else if (capped(t) > side_max)
        rep.error = where(t.line, t.column) + "the side " + q +
                    " is above 239, the largest the solver's grid holds";
    else
        rep.side = capped(t);
    return bad.empty() && rep.side > 0;
}

// The first value met of one colour: enough to tell another text from it
// and to name it.
struct first_of_colour {
    bool seen = false;
    bool warned = false;
    std::size_t size = 0;
    uint64_t hash = 0;
    std::string shown;
    long line = 0;
    long column = 0;
};

// The first value of a colour, or the first other text of it: kept, or
// warned about.
[[gnu::noinline]] void note_new_colour(const token& t, first_of_colour& f, validate_report& rep) {
    if (!f.seen) {
        f = {true, false, t.size, t.hash, quoted(text(t)), t.line, t.column};
        ++rep.colours;
    } else {
        f.warned = true;
        rep.warnings.push_back(where(t.line, t.column) + "warning: " + quoted(text(t)) + " and " +
                               f.shown + " (line " + std::to_string(f.line) + ", column " +
                               std::to_string(f.column) +
                               ") have the same low 8 bits; the solver takes them as one colour");
    }
}

// One warning per colour, at the first text that differs from the first.
void note_colour(const token& t, first_of_colour (&first)[256], validate_report& rep) {
    first_of_colour& f = first[colour(t)];
    const bool same_text = f.size == t.size && f.hash == t.hash;  // the common case
    if (!same_text && (!f.seen || !f.warned))
        note_new_colour(t, f, rep);
}

}  // namespace

validate_report validate_fd(int fd) {
    validate_report rep;
    static scan s;  // the reader's buffer and the held value: kept off the stack
    static token t;
    s = scan{};
    s.in.fd = fd;
    if (!read_side(s, t, rep))
        return rep;
    const long cells = rep.side * rep.side;
    const std::string needs = std::to_string(cells) + (cells == 1 ? " value" : " values") +
                              " a side of " + std::to_string(rep.side);
    first_of_colour first[256];
    for (long k = 0; k < cells; ++k) {
        if (!skip_space(s, rep))
            return rep;
        next_token(s, t);
        if (t.size == 0) {
            rep.error = where(t.line, t.column) + "the data ends after " + std::to_string(k) +
                        " of the " + needs + " takes";
            return rep;
        }
        if (!plain(t)) {
            rep.error = where(t.line, t.column) + plain_decimal(t);
            return rep;
        }
        note_colour(t, first, rep);
    }
    if (!skip_space(s, rep))
        return rep;
    next_token(s, t);
    if (t.size != 0) {
        rep.error = where(t.line, t.column) + quoted(text(t)) + " comes after the " + needs +
                    " takes; only white space may follow the last value";
        return rep;
    }
    rep.ok = true;
    return rep;
}
