#pragma once
#include "checker_output.h"

#include <cstdint>
#include <string>

// Grading one answer with the real checker, for the judge adapters.
//
// The checker works on fixed names in its current directory. `judge_answer` makes a
// fresh scratch directory, copies the expected answer there as "tesmara.ok"
// and the contestant's output as "tesmara.out", runs the checker there with
// the test number as its second argument, reads what it printed and how it
// ended, removes the directory, and says what that comes to. An output over
// the limit is a wrong answer without running the checker.

// The limit on the contestant's output, in whole mebibytes.
constexpr std::uint64_t output_limit_default = 64;
constexpr std::uint64_t output_limit_max = 4096;

// What a graded answer comes to, in terms every judge convention can express.
enum class outcome {
    accepted,    // the verdict "Corect"
    wrong,       // the verdict "Numar de biti incorect" or "Fisier de iesire absent",
                 // or an output over the limit
    unreadable,  // the checker stopped with 106 at reading "tesmara.out"
    jury_fault,  // anything else: the judge's own setup is broken
};

struct grading {
    outcome what = outcome::jury_fault;
    std::string lines;  // the checker's output, each line ended by '\n' alone (or the line
                        // saying that the output is over the limit)
    std::string why;    // for a jury fault: what went wrong, one line, no line end
    // The contestant's output is missing, or holds nothing but spaces, tabs,
    // CRs and LFs (none at all included).
    bool output_blank = false;
    // The output is not one decimal integer between white space: checked
    // only when asked (judge_job::check_form), before the checker runs.
    bool badly_formed = false;
};

struct judge_job {
    std::string checker;           // the checker program to run ...
    std::string checker_name;      // ... under this name (argv[0]); empty: its path
    std::string test;              // decimal digits, the test number handed to the checker
    std::string expected;          // path of the expected answer
    std::string output;            // path of the contestant's output (a regular file) ...
    bool output_on_stdin = false;  // ... or standard input instead
    bool output_missing = false;   // ... or none at all (a closed standard input)
    std::uint64_t output_limit = output_limit_default;  // MiB
    bool check_form = false;  // a wrong answer unless the output's form is right
};

grading judge_answer(const judge_job& job);

// What the checker's report comes to for a judge: its three verdicts, the
// one stop that is the contestant's (106 at reading "tesmara.out"), and
// everything else a jury fault.
grading outcome_of(const checker_report& r);

// What the form of a contestant's output (in the scratch directory) is.
struct form_check {
    bool read = false;    // false: the file could not be read, and `why` says so
    std::string problem;  // empty when the form is right; else where it goes wrong
    std::string why;
};

// White space, one decimal integer (an optional minus sign, then digits),
// white space, and nothing else.
form_check output_form(const std::string& path);
