#pragma once
#include "box.h"

#include <string>
#include <vector>

// Grading a program over a test directory: each test N/ is solved in a box
// (box.h), then checked by the checker in a reports directory that the
// program never sees.

// ---- test folders (tests.cpp)

// The folders of `dir` whose names are decimal numbers without leading zeros,
// in numeric order. False with *err when `dir` cannot be read, holds no test,
// or a test lacks its "tesmara.in" or "tesmara.ok".
bool list_tests(const std::string& dir, std::vector<long>& numbers, std::string* err);

// ---- the checker (checker.cpp)

struct checker_result {
    bool verdict = false;  // a verdict line was printed
    std::string mesaj;     // "Corect", "Numar de biti incorect", "Fisier de iesire absent"
    long points = 0;       // in hundredths
    std::string line;      // the verdict or stop line, without its line end
    int status = -1;       // the checker's exit status, -1 for a signal
};

// Reads the checker's standard output: an optional "nr test" line, then a
// verdict line "Test N <mesaj> <points> puncte" or a stop line
// "Runtime error NNN at XXXX:XXXX.". False when it is neither.
bool parse_checker(const std::string& out, checker_result& r);

// Runs the checker in `dir` with the test number `n` as its second argument.
bool run_checker(const std::string& checker, const std::string& dir, long n, checker_result& r,
                 std::string* err);

// ---- files (files.cpp)

bool copy_file(const std::string& from, const std::string& to, std::string* err);
// Removes every entry of `dir` named `name` ignoring letter case.
void remove_dos_files(const std::string& dir, const char* name);

// ---- one test and the table (grade.cpp)

struct test_row {
    long number = 0;
    run_outcome run;
    checker_result check;
};

// Runs the program in a box on test `n` of `tests`; its answer, if any, is
// left in the box's scratch folder. False with *err when the box or the
// program could not be started.
bool run_test(const box_setup& box, const box_limits& lim, const std::string& tests, long n,
              test_row& row, std::string* err);

// Copies the answer (unless withheld) and the expected answer into
// `reports` and runs the checker there. False with *err when a file or the
// checker could not be used.
bool check_test(const std::string& tests, long n, const box_setup& box, const std::string& reports,
                const std::string& checker, test_row& row, std::string* err);

std::string progress_line(const test_row& row);
std::string table(const std::vector<test_row>& rows);

extern const char grade_usage[];
