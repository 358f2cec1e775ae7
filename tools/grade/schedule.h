#pragma once
// The parts of grade_all (schedule.cpp): the boxes' runs, and beside them
// the checkers (checking.cpp) in the reports folder or in folders of their
// own (check_files.cpp), and the progress shown as tests are done
// (progress.cpp).
#include "grade.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// ---- where each run's files lie (check_files.cpp)

// The answer of a test's run that is checked for the reports: its first
// run's, or the one that stands of its rechecked runs.
std::string answer_path(const grade_plan& plan, std::size_t sub, std::size_t test);
// The answer of a test's run `k` (0: its first).
std::string attempt_path(const grade_plan& plan, std::size_t sub, std::size_t test, std::size_t k);
std::string test_dir(const grade_plan& plan, const test_case& t);

// ---- the progress (progress.cpp)

struct progress {
    std::size_t done = 0;      // tests done, of every submission
    std::size_t failures = 0;  // of them not correct
    std::size_t finished = 0;  // submissions with every test done
};

// One test more done (`row`, none for every test of a submission that could
// not be compiled; `last` whether it was its submission's last), added to
// `p`, and shown: on a terminal, one line that is written over after each
// test, with the time since the plan was made; otherwise a line for each
// submission once all its tests are done.
void show_progress(const grade_plan& plan, const std::vector<submission>& subs, const submission& s,
                   const test_row* row, bool last, progress& p);

// ---- the checkers (checking.cpp)

// Where a submission's tests are checked. The checker appends its lines to
// the report files of the folder it runs in, so the first test is checked
// in the reports folder, as every test once was; after it, when appending a
// test's lines to those files is the same as what the checker would do
// there, each later test is checked in a folder of its own, several at
// once, and its lines are appended in test order. Only checking.cpp's
// block "where a submission's tests are checked" reads or moves it.
enum class check_place {
    first,    // the first test still to be checked there
    reports,  // every test in the reports folder, one at a time
    own,      // each test in a folder of its own
};

struct report_file {
    std::string path;  // in the reports folder, by its name found DOS-style
    owned_fd fd;       // open for reading and writing
};

struct sub_checking {
    check_place place = check_place::first;
    std::size_t started = 0;  // its tests whose checker has been started
    std::size_t taken = 0;    // its tests whose checker's lines are taken, in order
    report_file files[2];     // while `own`: as report_names
};

// A checker started on a test, whose lines are not yet taken.
struct check_job {
    std::size_t sub = 0, test = 0;
    std::string dir;         // where it runs
    bool own = false;        // a folder of its own in the scratch folder
    bool ended = false;      // and reaped: `run` says how
    off_t from[2] = {0, 0};  // in a folder of its own: where its lines begin in each report
    checker_call call;
    checker_started started;
    checker_run run;
};

// The checkers under way or ended, in the order they were started: each
// submission's in test order.
struct checking {
    std::vector<sub_checking> subs;
    std::vector<check_job> jobs;
    std::vector<std::string> spare;  // folders of their own that no checker uses now
    std::size_t folders = 0;         // folders of their own made
};

// Moves the checkers along without waiting: takes the ended ones' lines in
// test order, and starts more. False with *err when a checker could not be
// used or its lines cannot be added.
bool check_ready(const grade_plan& plan, std::vector<submission>& subs, checking& c, progress& p,
                 std::string* err);
// What to wait on for the checkers still running. False when one of them
// cannot be waited on that way, and is then waited for here.
bool checker_wake(checking& c, std::vector<int>& wake);
// Stopped: a verdict under way is not cut short. The checkers still running
// are waited for and what they said is taken, in test order as far as it
// goes; no other checker is started.
bool check_stopped(const grade_plan& plan, std::vector<submission>& subs, checking& c, progress& p,
                   std::string* err);
// The checkers still under way when grade fails are waited for; the lines
// of those not yet taken are dropped, and every folder of their own is
// removed.
void end_checking(checking& c);

// ---- the checker's files (check_files.cpp)

// The report files the checker appends to, by their DOS names.
extern const char* const report_names[2];

// Removes the checker's tesmara.out and tesmara.ok from `dir`, of any
// letter case.
void remove_check_files(const std::string& dir);
// Whether the checker, run in a folder of its own whose report files exist
// (empty, or holding earlier tests' lines, which end in no end-of-file
// mark), adds to them exactly the bytes that it would add to those
// of `reports`: both of those open for reading and writing, as regular files
// and two different ones, with no end-of-file mark among their last bytes
// (the checker would cut there), and no tesmara.out or tesmara.ok of another
// letter case left that it could read in place of grade's copies. When so,
// `cs` holds them open.
bool reports_take_appends(const std::string& reports, sub_checking& cs);
// Appends what the checker wrote to the report files of its own folder to
// the reports folder's, both or neither: a failure cuts back what was added.
bool take_lines(sub_checking& cs, const check_job& j, std::string* err);
// The report file `path` of a folder of its own, made if missing, and its
// length in `len`.
bool report_length(const std::string& path, off_t& len, std::string* err);
// The answer as the checker's tesmara.out in a folder of its own: moved
// there, since nothing reads it after the checker; for a withheld answer,
// none.
bool seed_answer(const std::string& answer, bool answered, const std::string& dir,
                 std::string* err);
