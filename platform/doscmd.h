#pragma once
#include <string>

// A DOS program gets its command line as one text; its parameters are the
// runs of characters with codes above 32, separated by runs of characters
// with codes 32 or less. Quotation marks mean nothing.
//
// Returns parameter `k` (1 for the first) of the command line made of
// argv[1] to argv[argc - 1] joined with blanks, at most 255 characters of it;
// empty when there are fewer than `k` parameters. So an argument holding a
// blank counts as two parameters and an empty argument as none.
std::string dos_param(int argc, char* const* argv, int k);
