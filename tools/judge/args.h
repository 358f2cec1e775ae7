#pragma once
#include <string>
#include <vector>

// The command line shared by the adapters:
//   ADAPTER [--checker PATH] [--test N] [--] ARG...
// Options come before the judge's own arguments; "--" ends them.
struct adapter_args {
    std::string checker;  // --checker, else the "checker" beside this program
    std::string test;     // --test, else empty
    std::vector<std::string> rest;  // the judge's arguments, in order
};

// False on a usage error, with *err saying what is wrong.
bool parse_args(int argc, char** argv, adapter_args& a, std::string* err);

// The test number taken from a file's name: the first run of decimal digits
// in its last component, without leading zeros; "0" when there is none.
std::string test_from_name(const std::string& path);

// The path of "checker" in the directory of the running program.
bool checker_beside_self(std::string& path, std::string* err);
