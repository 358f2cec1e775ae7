#pragma once
#include <string>
#include <vector>

// Grading a program over a test directory: each test N/ is solved in a fresh
// scratch directory under limits, then checked by the checker in a reports
// directory that the program never sees.

struct grade_limits {
    long time_ms = 1000;  // CPU time
    long memory_mb = 64;  // address space; 0 for none
    long wall_ms() const { return 2 * time_ms + 1000; }
};

// The file size limit of a graded program: a test's answer is a few bytes.
constexpr long grade_file_limit_mb = 16;

// ---- test folders (tests.cpp)

// The folders of `dir` whose names are decimal numbers without leading zeros,
// in numeric order. False with *err when `dir` cannot be read, holds no test,
// or a test lacks its "tesmara.in" or "tesmara.ok".
bool list_tests(const std::string& dir, std::vector<long>& numbers, std::string* err);

// ---- running under limits (sandbox.cpp)

enum run_end { run_exited, run_signal, run_cpu_limit, run_wall_limit };

struct run_outcome {
    run_end end = run_exited;
    int status = 0;   // exit status, for run_exited
    int signal = 0;   // for run_signal
    long cpu_ms = 0;  // user + system time
    long wall_ms = 0;
    long memory_kb = 0;  // peak resident memory
};

// Runs `exe` with no arguments in `cwd`, standard input from /dev/null and
// output to /dev/null, in a process group of its own, under the limits; the
// whole group is killed when the wall clock runs out, and once the program
// has ended. False with *err when it cannot be started.
bool run_limited(const std::string& exe, const std::string& cwd, const grade_limits& lim,
                 run_outcome& o, std::string* err);

// A program that went past a limit or was ended by a signal: its answer is
// not passed to the checker.
bool withheld(const run_outcome& o);

// "exit 0", "signal 11 (SIGSEGV)", "time limit (CPU)", "time limit (wall clock)".
std::string describe(const run_outcome& o);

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
// The entry of `dir` named `name` ignoring letter case, as the DOS programs
// find it; empty when there is none that is a regular file.
std::string find_dos_file(const std::string& dir, const char* name);
// Removes every entry of `dir` named `name` ignoring letter case.
void remove_dos_files(const std::string& dir, const char* name);

// ---- one test and the table (grade.cpp)

struct test_row {
    long number = 0;
    run_outcome run;
    checker_result check;
};

// Grades test `n` of `tests`: scratch folder under `scratch`, program run,
// answer and expected answer copied to `reports`, checker run there.
bool grade_test(const std::string& program, const std::string& tests, long n,
                const std::string& scratch, const std::string& reports, const std::string& checker,
                const grade_limits& lim, test_row& row, std::string* err);

std::string progress_line(const test_row& row);
std::string table(const std::vector<test_row>& rows);

extern const char grade_usage[];
