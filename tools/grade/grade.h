#pragma once
#include "box.h"
#include "checker_output.h"

#include <string>
#include <vector>

// Grading programs over a test directory: each test N/ is solved in a box
// (box.h), then checked by the checker in a reports directory that the
// program never sees.

// ---- test folders (tests.cpp)

struct test_case {
    long number = 0;
    std::string folder;  // its name on disk: "7", "07"
};

// The folders of `dir` named by decimal digits (leading zeros allowed), in
// numeric order; every other entry goes to `skipped`, sorted. False with
// *err when `dir` cannot be read, holds no test, two folders are one test,
// or a test lacks its "tesmara.in" or "tesmara.ok".
bool list_tests(const std::string& dir, std::vector<test_case>& tests,
                std::vector<std::string>& skipped, std::string* err);

// ---- the checker (checker.cpp)

// Runs the checker in `dir` with the test number `n` as its second
// argument and reads what it says (checker_output.h). False with *err when
// it cannot be started, or says neither a verdict nor a stop alone.
bool run_grade_checker(const std::string& checker, const std::string& dir, long n,
                       checker_report& r, std::string* err);

// ---- files (files.cpp)

// Removes every entry of `dir` named `name` ignoring letter case.
void remove_dos_files(const std::string& dir, const char* name);
// The start of a small file as one line for people: at most `max` bytes, up
// to its first line end, other control bytes shown as \xNN.
std::string file_head(const std::string& path, std::size_t max);

// ---- one program over the tests

struct test_row {
    long number = 0;
    bool ran = false;      // the program's run is over
    bool checked = false;  // and the checker has seen its answer
    run_outcome run;
    checker_report check;
    std::string expected;  // the start of tesmara.ok
    std::string given;     // the start of the answer taken, if any
};

struct submission {
    std::string name;     // as shown: "prog", or "accepted/prog"
    std::string folder;   // the verdict folder it came from; "" for one PROGRAM
    std::string path;     // the program as given
    std::string copy;     // the box's copy of it
    std::string reports;  // where its reports accumulate
    std::vector<test_row> rows;
};

// ---- verdicts (verdict.cpp)

// What happened on a test, in the order the table explains them.
enum verdict_kind {
    verdict_correct,
    verdict_wrong,
    verdict_no_output,
    verdict_cpu_limit,
    verdict_wall_limit,
    verdict_memory_limit,
    verdict_output_limit,
    verdict_runtime_error,
    verdict_checker_stopped,
    verdict_not_run,
};

verdict_kind verdict_of(const test_row& r);
const char* verdict_name(verdict_kind v);  // "wrong answer"
const char* verdict_code(verdict_kind v);  // "WA"
// The name with its detail: "runtime error (exit 3)", "runtime error (SIGSEGV)".
std::string verdict_text(const test_row& r);
// The verdict of the first test that is not correct; correct for none.
verdict_kind final_verdict(const std::vector<test_row>& rows);
// The folders of a package's submissions, and the final verdicts each allows.
bool is_verdict_folder(const std::string& folder);
bool folder_allows(const std::string& folder, verdict_kind v);

// ---- running everything (schedule.cpp)

struct grade_plan {
    const box_setup* box = nullptr;
    box_limits lim;
    int jobs = 1;           // boxes at once
    std::string tests_dir;  // absolute
    std::vector<test_case> tests;
    std::string checker;
    bool progress_line = false;  // one line that updates, on a terminal
};

// Runs every submission on every test, up to `jobs` boxes at once; the
// checker runs for each submission's tests in test order, as each answer is
// ready, so the reports are the same for any number of jobs. Stops early on
// grade's own signal (rows not run stay so). False with *err when a box, a
// program or the checker could not be used.
bool grade_all(const grade_plan& plan, std::vector<submission>& subs, std::string* err);

// Copies the answer (unless withheld) and the expected answer into the
// submission's reports folder and runs the checker there.
bool check_test(const grade_plan& plan, const test_case& t, const std::string& answer,
                submission& s, test_row& row, std::string* err);

// ---- numbers as grade writes them (format.cpp)

std::string seconds_text(long ms);         // "0.125 s"
std::string megabytes_text(long kb);       // "1.5 MB"
std::string points_text(long hundredths);  // "4.50"

// ---- what grade prints (table.cpp)

std::string progress_text(const submission& s, const test_row& row, bool several);
std::string table(const submission& s);
std::string matrix(const std::vector<submission>& subs, const std::vector<test_case>& tests);

// ---- reports for people and programs (report_json.cpp, report_html.cpp)

bool write_json(const std::string& path, const grade_plan& plan,
                const std::vector<submission>& subs, std::string* err);
// A page of its own in `dir` (index.html) with every test's picture drawn by
// `show` embedded.
bool write_html(const std::string& dir, const std::string& show, const grade_plan& plan,
                const std::vector<submission>& subs, std::string* err);

extern const char grade_usage[];
