#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The strict format of a test input: the side, a plain decimal integer from
// 1 to 239, then exactly side x side plain decimal integers (an optional
// minus sign, no plus sign, no leading zero, not -0), separated by blanks
// (space, tab) and line ends (LF or CR LF), and only white space after the
// last value. White space before the side is allowed.
//
// The input is read once, through the platform's fixed-size reader, and the
// reading stops at the first rule broken: memory does not grow with it.

struct validate_report {
    bool ok = false;
    int read_error = 0;                 // errno of a failed read; 0 when none
    std::string error;                  // the first rule broken, when !ok
    std::vector<std::string> warnings;  // at most one per colour
    long side = 0;
    long colours = 0;  // distinct values as the solver sees them
};

// Every message starts with "line L, column C: "; columns count bytes from 1.
// Reads the open descriptor `fd` to its end or to the first error.
validate_report validate_fd(int fd);

// The layout a judge's statement promises, exactly: the side (1 to 239)
// alone on the first line, then `side` lines of `side` values from 0 to 255,
// one space between values, each line ended by one LF, and nothing after
// the last. Values are plain digits without a leading zero. No warnings:
// distinct values in that range are distinct colours.
validate_report validate_strict_fd(int fd);

// How many bytes of one value are kept to quote it and to show how the
// solver reads it (the size of the reader's buffer).
constexpr std::size_t value_held = 4096;

// How the solver's own reader takes the text of one value, as a clause:
// "the solver would read it as 8", "... as 0 then 8", "... as 1, then fail",
// or "the solver's read fails on it". `cut` says the value went on past the
// bytes given.
std::string solver_reading(std::string_view token, bool cut = false);
