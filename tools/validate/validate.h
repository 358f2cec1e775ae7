#pragma once
#include <string>
#include <string_view>
#include <vector>

// The strict format of a test input: the side, a plain decimal integer from
// 1 to 239, then exactly side x side plain decimal integers (an optional
// minus sign, no plus sign, no leading zero, not -0), separated by blanks
// (space, tab) and line ends (LF or CR LF), and only white space after the
// last value. White space before the side is allowed.

struct validate_report {
    bool ok = false;
    std::string error;                  // the first rule broken, when !ok
    std::vector<std::string> warnings;  // values the solver takes as one colour
    long side = 0;
    long colours = 0;  // distinct values as the solver sees them
};

// Every message starts with "line L, column C: "; columns count bytes from 1.
validate_report validate_text(std::string_view data);

// How the solver's own reader takes the text of one value, as a clause:
// "the solver would read it as 8", "... as 0 then 8", "... as 1, then fail",
// or "the solver's read fails on it".
std::string solver_reading(std::string_view token);

extern const char validate_usage[];
