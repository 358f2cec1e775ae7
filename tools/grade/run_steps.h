#pragma once
#include "grade.h"
#include "options.h"

#include <string>
#include <vector>

// One run of grade, as its main takes it step by step: the command line
// (options.cpp), the tests and the programs found, classified and laid out
// in their boxes (submissions.cpp), the grading itself (gradelib), and the
// end of the run (finish.cpp): what is printed and the exit status.

constexpr int exit_all_correct = 0;
constexpr int exit_not_all = 1;
// A usage error, or a test set, program, table or folder that cannot be used.
constexpr int exit_usage = 2;
// A judge error: a step of the box or of grade's own files failed, or the
// checker stopped; never a verdict of the program.
constexpr int exit_judge_fault = 3;

struct grade_args {
    std::string program, submissions, tests, reports, checker, json, html, languages;
    std::string delegate, delegated;  // --delegate USER, --delegated NAME
    box_limits lim, compile_lim;
    std::vector<std::string> binds;
    long jobs = 0;  // 0: the CPUs grade may use
    long multiplier_milli = 2000;
    long rechecks = 1;
    bool contained = true, append = false, suggest = false, skip_unknown = false;
    bool verbose = false;
    bool stdio = false;  // --io stdio
    // --explain is on with --html unless --no-explain.
    bool explain = false, explain_asked = false, explain_refused = false;
    long explain_ms = 10000;
    bool undo = false;
};

// What a run names on standard error before it starts: the entries that are
// not tests, not verdict folders, or (with --skip-unknown) not programs and
// folders named near a verdict folder's name, which the summary lists too.
struct skipped_entries {
    std::vector<std::string> tests, folders;
    std::vector<std::string>
        unknown;  // "not a program: accepted/x (why)", "acepted/: did you mean accepted/?"
};

// Everything one run holds, and what every way out of it undoes: the box's
// scratch folder, and a reports folder grade made for a run that ends
// before it has reports to show.
struct grade_run {
    grade_args a;
    box_setup box;
    std::vector<language> langs;
    std::vector<submission> subs;
    grade_plan plan;
    picture_drawing pictures;  // the page's, drawn while the programs are graded
    skipped_entries skipped;
    std::string made_reports;  // removed on the way out, if still empty

    grade_run() = default;
    grade_run(const grade_run&) = delete;
    grade_run& operator=(const grade_run&) = delete;
    ~grade_run();
};

// ---- the command line (options.cpp)

// Reads the command line into `a`: parse_help for --help, parse_error with
// *err on a usage error.
parse_end grade_parse(int argc, char** argv, grade_args& a, std::string* err);
// The command line's table as --help and a usage error show it (its values
// go nowhere).
const command_line& grade_command_line();

// ---- the tests and the programs (submissions.cpp)

// The tests of TESTDIR, and the table of languages.
bool read_tests(grade_run& run, std::string* err);
// The programs to grade: those of --submissions DIR, classified by their
// verdict folders, or the one PROGRAM.
bool find_submissions(grade_run& run, std::string* err);
// What was given for the run: the checker, the reports folder, the paths
// to bind, each program's commands.
bool check_setup(grade_run& run, std::string* err);
// The reports folder, the box, and each program's files in it: every
// failure here is grade's own, or the machine's.
bool set_up_boxes(grade_run& run, std::string* err);
// Where memory is limited per process, each language in use whose runtime
// cannot start at the memory limit stops grade before the first test,
// saying at what limit it does start.
enum check_end { check_ok, check_refused, check_fault };
check_end check_runtimes(const grade_run& run, std::string* err);

// ---- the end of the run (finish.cpp)

// What was given cannot be used: the message alone; exit_usage.
int refuse(const std::string& what);
// A fault of grade's own, or of the box, the checker or the machine: the
// step that failed and why; exit_judge_fault.
int judge_fault(const std::string& what);
// The end of every run that got as far as the tests: the table or matrix,
// the reports, the files asked for, and the status.
int finish_run(grade_run& run);
