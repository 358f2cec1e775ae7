/*
 * Joins the arguments with blanks and walks the line run by run up to the k-th.
 */
#include "doscmd.h"

constexpr std::size_t param_max = 255;

static bool in_param(char ch) {
    // Where char is signed, codes 128 to 255 would otherwise compare as negative and split
    // parameters.
    return static_cast<unsigned char>(ch) > 32;
}

std::string dos_param(int argc, char* const* argv, int k) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    std::size_t p = 0;
    for (int n = 1;; ++n) {
        while (p < line.size() && !in_param(line[p]))
            ++p;
        if (p == line.size())
            return "";
        std::size_t q = p;
        while (q < line.size() && in_param(line[q]))
            ++q;
        // Arguments "a b" and "c" with k = 2 give "b".
        if (n == k)
            return line.substr(p, q - p < param_max ? q - p : param_max);
        p = q;
    }
}
