#pragma once
#include "checker_run.h"

#include <string>

// What the checker's standard output and its end come to, for grade and the
// judge adapters alike.
//
// The checker prints one verdict line and exits with 0, or stops at a checked
// step: a stop line with the error code as its exit status, after the
// verdict line when the stop came while the report files were written. The
// kit always hands it a test number of decimal digits, so every line that
// names the test carries its first digit, and "nr test" (printed only for a
// test number the checker cannot use) means the checker did not get what
// it was given.

enum class checker_said {
    verdict,    // "Test T MESSAGE POINTS puncte", exit status 0
    stop,       // "Runtime error CCC at SSSS:OOOO.", exit status CCC
    late_stop,  // a verdict line, then a stop line
    neither,    // anything else; `why` says what
};

// The checker's three verdicts.
enum class checker_verdict { none, correct, wrong_number, no_output };

struct checker_report {
    checker_said said = checker_said::neither;
    checker_verdict verdict = checker_verdict::none;
    long points = 0;         // the verdict's points, in hundredths
    int code = 0;            // a stop's error code
    std::string at;          // a stop's location, "0001:0040"
    bool at_answer = false;  // a stop alone with 106 at reading "tesmara.out": the
                             // contestant's answer is no number
    bool at_key = false;     // a stop alone at opening or reading "tesmara.ok": the
                             // test's expected answer is at fault
    std::string line;        // the verdict or stop line, without its line end
    std::string lines;       // every line printed, each ended by '\n' alone; the output
                             // as printed when it is not lines ended by CR LF
    std::string why;         // for `neither`: what is wrong, one line, no line end
};

// `test` is the test number the checker was given.
checker_report read_checker(const checker_run& run, const std::string& test);
