#pragma once
#include "box.h"
#include "checker_output.h"
#include "os.h"
#include "program.h"

#include <chrono>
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

// Whether the checker built with the kit can read each test's tesmara.ok
// as it does before it looks at any answer: false with *err naming the
// file and the test, the test set's fault.
bool keys_readable(const std::string& dir, const std::vector<test_case>& tests, std::string* err);

// The start of a small file as one line for people: at most `max` bytes, up
// to its first line end, other control bytes shown as \xNN.
std::string file_head(const std::string& path, std::size_t max);
// The first `max` bytes of a file, all of them when it is shorter; empty
// when it cannot be read.
std::string file_bytes(const std::string& path, std::size_t max);

// ---- one program over the tests

// One run of a test that was run again: its outcome, and for an answer
// the checker saw (in a folder of grade's, apart from the reports) what it
// said.
struct attempt {
    run_outcome run;
    checker_report check;
};

struct test_row {
    long number = 0;
    bool ran = false;      // the program's run is over
    bool held = false;     // and it is to be run again before it is checked
    bool checked = false;  // and the checker has seen its answer
    // Every run of a test that was run again, in order: `run` is the one
    // that stands. Empty for a test run once.
    std::vector<attempt> attempts;
    bool varies = false;  // its runs did not all get one verdict
    run_outcome run;
    checker_report check;
    std::string expected;        // the start of tesmara.ok
    std::string given;           // the start of the answer taken, if any
    bool compile_error = false;  // the program could not be compiled: never run
};

// What a failing submission's first failing test shrank to (explain.cpp).
struct explanation {
    bool tried = false;  // a test of a verdict explained failed
    bool made = false;   // and an image that fails the same way was found
    long test = 0;       // the test it was shrunk from
    long test_side = 0;
    std::string verdict;  // its verdict there, kept by every image: "wrong answer"
    std::string code;     // and its code: "WA"
    long side = 0;
    std::string folder;    // the test folder written: REPORTS/explain/NAME
    std::string expected;  // the solver's answer
    std::string given;     // the program's, or what happened instead
    long steps = 0;        // images kept
    long trials = 0;       // runs
    double seconds = 0;
    bool cut_short = false;  // the budget ended it
};

// A program (program.h: its path, language, sources, commands and how its
// compile went) with where grade found it and what it got.
struct submission : program_files {
    std::string name;     // as shown: "prog", or "accepted/prog"
    std::string folder;   // the verdict folder it came from; "" for one PROGRAM
    std::string reports;  // where its reports accumulate
    std::vector<test_row> rows;
    explanation explained;
};

// ---- verdicts (verdict.cpp)

// What happened on a test, in the order the table explains them.
enum verdict_kind {
    verdict_correct,
    verdict_wrong,
    verdict_no_number,
    verdict_no_output,
    verdict_cpu_limit,
    verdict_wall_limit,
    verdict_memory_limit,
    verdict_output_limit,
    verdict_runtime_error,
    verdict_compile_error,
    verdict_checker_stopped,
    verdict_not_run,
};

// A program that went past a limit, was ended by a signal, exited with a
// status other than 0 or was stopped has its answer withheld.
bool withheld(const run_outcome& o);

verdict_kind verdict_of(const test_row& r);
const char* verdict_name(verdict_kind v);  // "wrong answer"
const char* verdict_code(verdict_kind v);  // "WA", two letters
char verdict_mark(verdict_kind v);         // 'W', one character
// The name with its detail: "runtime error (exit 3)", "runtime error (SIGSEGV)".
std::string verdict_text(const test_row& r);
// The verdict of the first test that is not correct; correct for none.
verdict_kind final_verdict(const std::vector<test_row>& rows);
// The folders of a package's submissions, and the final verdicts each allows.
bool is_verdict_folder(const std::string& folder);
// Their names, in the table's order.
std::vector<std::string> verdict_folders();
// Their names as prose, in the table's order: each after `before` and with
// its '/', joined by ", " and by `last` before the last one
// ("DIR/accepted/, ... and DIR/compile_error/" for "DIR/" and " and ").
std::string verdict_folders_text(const std::string& before, const std::string& last);
bool folder_allows(const std::string& folder, verdict_kind v);
// Whether a submission got what its folder promises (one PROGRAM promises
// nothing, and keeps that); not yet known while its final verdict is a run
// that never happened.
enum promise_kind { promise_kept, promise_broken, promise_unknown };
promise_kind promise_of(const submission& s);
// "near the limit (CPU 0.950 s of 1.000 s)" for a run that stayed within a
// limit by less than a tenth of it, which the machine's load could change;
// empty for any other.
std::string near_limit(const test_row& r, const box_limits& lim);
// The reason shown under a run that is not correct: its standard error, and
// for no output what it wrote to standard output instead. Lines, each ended
// by '\n'; empty for a correct run.
std::string why_lines(const test_row& r);
// For no output, what the program wrote instead: to standard output where
// the answer is tesmara.out, or to tesmara.out where it is standard output;
// empty for any other run.
std::string output_note(const test_row& r);

// ---- running everything (schedule.cpp)

struct picture_drawing;

struct grade_plan {
    const box_setup* box = nullptr;
    box_limits lim;
    box_limits compile_lim;
    int jobs = 1;  // boxes at once
    // Each slot's CPUs, and those left to grade itself (its keeper and
    // checkers), where -j leaves any (plan_cpus).
    cpu_plan cpus;
    std::string tests_dir;  // absolute
    std::vector<test_case> tests;
    std::string checker;
    bool stdio = false;          // --io stdio: the answer is standard output
    long rechecks = 1;           // --recheck: more runs at most of a test at or near the time limit
    bool progress_line = false;  // one line that updates, on a terminal
    picture_drawing* pictures = nullptr;  // the page's pictures, drawn meanwhile
    // When grade started, as its plan is made first thing: the progress
    // line's clock.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// ---- the runs at or near the time limit run again (recheck.cpp)

// Whether a first run is run again: it ended at the CPU or wall-time
// limit, or exited with 0 and an answer within a tenth of the time limit
// (the answer is then checked first: only a correct one is run again).
bool recheck_candidate(const run_outcome& o, const box_limits& lim);
// The verdict of the row's attempt `a`.
verdict_kind attempt_verdict(const test_row& r, const attempt& a);
// Checks the answer of an attempt, if it has one fit to check, in a folder
// of grade's that the reports never see. False with *err when the checker
// cannot be used.
bool check_apart(const grade_plan& plan, std::size_t test, const std::string& answer, attempt& a,
                 std::string* err);
// How many of `jobs` slots at most are busy while a test runs again for
// the k-th time (k from 1): half of them, then a quarter, and so on down
// to one, which is a run alone.
int recheck_width(int jobs, std::size_t k);
// Whether a row run again needs no more runs: its last two agree (on a
// time limit, only once the last of them ran alone), or it has had
// `rechecks` more. When so, `stands` is the attempt whose verdict stands:
// the last when the last two agree, else the best (most points, then
// correct, then not at a time limit, then the later), and `r.varies` says
// whether its runs disagreed.
bool recheck_settled(test_row& r, long rechecks, int jobs, std::size_t& stands);
// "run 2 times: CPU time limit (0.512 s CPU, 0.530 s wall), correct (0.951
// s CPU, 0.958 s wall); the verdict varies with load: the better stands",
// for a row run again; empty for one run once.
std::string attempts_text(const test_row& r);

// Runs every submission on every test, up to `jobs` boxes at once, and the
// checker on each answer as it is ready, up to `jobs` checkers at once
// beside them; each submission's lines reach its report files in test
// order, so the reports are the same for any number of jobs. Stops early on
// grade's own signal (rows not run stay so). False with *err when a box, a
// program or the checker could not be used; when a program could not be
// started at all, the row of that run has run.not_startable.
bool grade_all(const grade_plan& plan, std::vector<submission>& subs, std::string* err);
// Compiles every submission that has sources to compile, up to `jobs` boxes
// at once; one that fails is marked compile_failed with the compiler's
// messages. False with *err when a box could not be used.
bool compile_all(const grade_plan& plan, std::vector<submission>& subs, std::string* err);

// How the run's programs read and answer, as the table and the page say it:
// "files (...)" or "stdio (...)".
std::string io_text(const grade_plan& plan);

// ---- failing tests explained (explain.cpp)

// Explains every submission whose verdict on some test is a wrong answer (a
// number or not), no output or a runtime error: from its first such test
// (or the next of the same verdict, when an image written as gen writes it
// does not fail so), the shrinker (shrink.h) keeps the smallest image on
// which it still fails with that verdict, running it in the same box and
// limits, every submission on the plan's boxes at once, each for at most
// `budget_ms` of wall clock. Each image is written as a test folder
// REPORTS/explain/NAME (tesmara.in, tesmara.ok, NAME). False with *err when
// a box could not be used, a folder written, or grade was stopped.
bool explain_all(const grade_plan& plan, std::vector<submission>& subs, long budget_ms,
                 const std::string& reports, std::string* err);
// A line for each submission explained, or tried and not explained.
std::string explanation_lines(const std::vector<submission>& subs);

// ---- numbers as grade writes them (numbers.cpp)

std::string seconds_text(long ms);         // "0.125 s": to the millisecond, with its unit
std::string megabytes_text(long kb);       // "1.5 MB"
std::string points_text(long hundredths);  // "4.50"

// ---- what grade prints (table.cpp)

// A submission once all its tests are done, for the progress: "accepted/a.c:
// correct, 45.00 points, 10 of 10 tests correct, as promised".
std::string done_text(const submission& s);
std::string table(const submission& s, const box_limits& lim);
// The compiler's first lines, as the table and the matrix show them.
std::string compile_lines(const submission& s);
long points_total(const submission& s);
// A line per submission (its name, final verdict, points, a character per
// test, whether it is as its folder promises and how many of its runs were
// near a limit), under the tests' numbers; then why each that broke its
// promise did.
std::string matrix(const std::vector<submission>& subs, const std::vector<test_case>& tests,
                   const box_limits& lim);
// The last line: how many submissions are as their folders promise, and
// which are not.
std::string promise_line(const std::vector<submission>& subs);

// ---- the tests' pictures for the page (pictures.cpp)

// A test's picture, drawn as show draws it (full size) and as a thumbnail
// of about 240 pixels a side, in the page's folder under the name of a hash
// of its tesmara.in; the figures of the drawing.
struct test_picture {
    std::string full, small;  // relative to the page's folder; empty when not drawn
    int side = 0;             // the side the solver reads; 0 when there is none to draw
    long bits = 0;            // the solver's answer
    std::size_t blocks = 0;   // the blocks it decides about
};

std::string picture_full(const std::string& hash);   // "pictures/HASH.svg"
std::string picture_small(const std::string& hash);  // "pictures/HASH.small.png"

// The drawing under way: processes of its own, ended with it if still running.
struct picture_drawing {
    // The first drawing process: it starts the others, which end with it.
    std::vector<pid_t> workers;
    owned_fd results;  // a line a test from the workers
    std::string page_dir;
    std::size_t count = 0;

    picture_drawing() = default;
    picture_drawing(const picture_drawing&) = delete;
    picture_drawing& operator=(const picture_drawing&) = delete;
    ~picture_drawing();
};

// Starts drawing every test's picture into PAGE_DIR/pictures/, up to `jobs`
// at once, beside whatever grade does meanwhile; a picture already there
// (the same tesmara.in) is taken as it is. False with *err when the folder
// cannot be made or nothing can be started.
bool pictures_start(const grade_plan& plan, const std::string& page_dir, picture_drawing& d,
                    std::string* err);
// Waits for the drawing to end: a picture for each test, in test order.
std::vector<test_picture> pictures_finish(picture_drawing& d);

// ---- reports for people and programs (report_json.cpp, report_html.cpp)

bool write_json(const std::string& path, const grade_plan& plan,
                const std::vector<submission>& subs, std::string* err);
// A page of its own in `dir` (index.html): the matrix of tests and
// submissions, every run's details, every test's picture embedded.
bool write_html(const std::string& dir, const grade_plan& plan, const std::vector<submission>& subs,
                std::string* err);
