/*
 * Turns what a program printed into pieces a test can compare or show. The functions keep no
 * state, and table_lines filters what lines returns, so it shares its rule for an unended last
 * line.
 */
#include "text.h"

#include <cstdio>
#include <regex>

std::string show_bytes(std::string_view bytes) {
    std::string s;
    for (const char ch : bytes) {
        // Where char is signed, a byte such as 0xff would otherwise reach snprintf as -1 and print
        // as ffffffff, not ff.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r')
            s += "\\r";
        else if (c == '\n')
            s += "\\n";
        else if (c < 32 || c >= 127) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            s += esc;
        } else
            s += static_cast<char>(c);
    }
    return s;
}

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    // Text after the last '\n' is dropped: "a\nb" gives just "a", and "a\n\n" gives "a" and "".
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        out.push_back(text.substr(at, nl - at));
    return out;
}

std::vector<std::string> columns(const std::string& line) {
    std::vector<std::string> cols;
    const std::regex gap("  +");
    // The -1 picks the text between gaps; a line that starts with a gap yields an empty first
    // piece, skipped below.
    for (std::sregex_token_iterator it(line.begin(), line.end(), gap, -1), end; it != end; ++it)
        if (!it->str().empty())
            cols.push_back(*it);
    return cols;
}

unsigned long long fnv1a(const std::string& bytes) {
    unsigned long long h = 14695981039346656037ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::vector<std::string> table_lines(const std::string& out) {
    std::vector<std::string> kept;
    for (const std::string& line : lines(out))
        if (line.rfind("       ", 0) != 0)
            kept.push_back(line);
    return kept;
}
