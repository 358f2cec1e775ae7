#pragma once
#include "judge.h"
#include "options.h"

#include <cstdint>
#include <string>
#include <vector>

// The command line shared by the adapters, read by the tools' option parser:
//   ADAPTER [--checker PATH] [--test N] [--output-limit MIB] [--strict-output]
//           [--tests FILE] [--] ARG...
// Options come before the judge's own arguments; the first argument that is
// no option, or "--", ends them.
struct adapter_args {
    std::string checker;  // --checker, else the "checker" beside this program
    std::string test;     // --test, else empty
    std::uint64_t output_limit = output_limit_default;  // --output-limit, in MiB
    bool strict_output = false;     // --strict-output: the output's form is checked first
    std::string tests;              // --tests: the table of test numbers by input digest
    std::vector<std::string> rest;  // the judge's arguments, in order
    bool stdin_closed = false;      // standard input was closed when the adapter started
};

// An option a judge passes with a value before the arguments, which changes
// nothing here: taken and dropped, as often as it is given.
struct judge_option {
    const char* name;   // "testset", given as --testset
    const char* value;  // the value's name in the usage text
};

// What one adapter's command line takes beyond the shared options, and its
// usage text.
struct arg_rules {
    const char* program = "judge";  // "judge-kattis"
    const char* synopsis = "";      // what follows the name on the usage line
    const char* about = "";         // the text between the usage line and the options
    const char* after = "";         // the text after the options: exit status
    std::vector<judge_option> ignored;
    // Without --checker, a.checker is left empty: the adapter holds the
    // checker within itself.
    bool checker_within = false;
};

// The option table of the adapter that `rules` describe, its values going
// to `a`.
command_line adapter_command(adapter_args& a, const arg_rules& rules);

// Reads the command line into `a`, and finds the checker (a relative
// --checker made absolute, since the checker is started in its scratch
// directory). parse_error with *err on a usage error, or when the checker
// beside this program cannot be found.
parse_end parse_args(int argc, char** argv, adapter_args& a, std::string* err,
                     const arg_rules& rules = {});

// The test number taken from a file's name: the first run of decimal digits
// in its last component, without leading zeros; "0" when there is none.
std::string test_from_name(const std::string& path);

// The line that starts a table of test numbers carried at the end of an
// adapter's own executable (a lone manager, as CMS runs it, has nothing
// beside it). Each line after it, as in a --tests file, is the SHA-256 of a
// test's input in hex, a blank and the test's number.
constexpr const char* tests_table_mark = "\n#tesmara tests by sha256\n";

// The test number to give the checker for `input`: --test; else the number
// the table (--tests, else the one carried by this program) gives the
// input's digest; else the first digits of its name. False with *err when
// the --tests file cannot be read.
bool test_number(const adapter_args& a, const std::string& input, std::string& number,
                 std::string* err);

// The path of "checker" in the directory of the running program, as the
// system names it (/proc/self/exe), or else as `argv0` names it, relative
// to the current directory `cwd` when it is relative.
bool checker_beside_self(const char* argv0, std::string& path, std::string* err);

// The running program itself, to start again: /proc/self/exe, or without
// /proc `argv0` made absolute against the current directory.
bool own_program(const char* argv0, std::string& path, std::string* err);
std::string checker_beside(const std::string& program, const std::string& cwd);
