#pragma once
#include "box.h"
#include "gen.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Stress testing: tests drawn from gen, small sides first, run through the
// program in the box and through the solver's own functions; the first
// failure is then shrunk to the smallest test that still fails the same way.

// ---- the run's settings (options.cpp)

struct stress_options {
    std::string program;
    std::vector<gen_kind> kinds;  // default: every kind
    long side_min = 1, side_max = 239;
    std::vector<long> colours;  // noise, quadtree, blocks; default 2, 3, 16, 256
    long runs = 0;              // tests to try at most; 0: no count
    long time_ms = 0;           // wall clock for the search; 0: none
    uint64_t seed = 1;
    long jobs = 1;
    std::string out;        // the folder to write; empty: a new one named here
    std::string languages;  // the table of languages; empty: the tools' own
    bool contained = true;
    box_limits lim;
};

// Reads the command line; false with a message in *err on a usage error.
parse_end stress_parse(int argc, char** argv, stress_options& o, std::string* err);

// The text of stress --help.
std::string stress_usage();

// ---- the tests tried, in order (plan.cpp)

// The gen arguments of test `n` (from 0) of a run: a sweep of the sides from
// the smallest up, every kind and colour count for each side, then the next
// sweep with new seeds.
gen_options planned_test(const stress_options& o, long n);

// "noise 37 1234 --colours 16": gen's own arguments for the same image.
std::string gen_args(const gen_options& g);
// "1 step", "3 steps": a count and its word, singular for one.
std::string counted(long n, const char* word);

// ---- one test: the image, the reference, the program's run (trial.cpp)

struct image {
    long side = 0;
    std::vector<int> cells;  // row after row
};

// The image of test `n` of a run (planned_test, drawn by gen).
image planned_image(const stress_options& o, long n);

enum failure {
    fail_none,        // the answer is right
    fail_wrong,       // a number other than the expected one
    fail_not_number,  // a text the checker refuses as a number
    fail_no_answer,   // ended well but left no tesmara.out
    fail_crash,       // a signal, or an exit status other than 0
    fail_time,        // the CPU or the wall-clock limit
    fail_memory,
    fail_output,  // a file past the size limit
};

// "wrong answer", "crash", "time limit", ...
const char* failure_name(failure f);

struct trial {
    failure kind = fail_none;
    int32_t expected = 0;
    std::string given;  // the answer as read, or what happened instead
    run_outcome run;
};

// The solver's answer for the test in the file `path`, by its own reading.
int32_t reference_answer(const std::string& path);

// Takes a run that is over: what the program's answer at `answer` (or its
// end) comes to against `expected`, by the checker's reading rules.
void judge_run(const run_outcome& o, const std::string& answer, int32_t expected, trial& t);

// Runs the program on the candidates make(0), make(1), ... (make returns
// false once there are no more), up to o.jobs at once, and stops at the
// first, in that order, whose trial `wanted` accepts: its index goes to
// *found (-1 when none did) and its trial to `t`. `runs` counts the runs.
// False with *err when a box or the program could not be started (the
// program itself: program_not_startable is then set), or the run was
// stopped by a signal.
bool first_failing(const stress_options& o, const box_setup& box,
                   const std::function<bool(long, image&)>& make,
                   const std::function<bool(const trial&)>& wanted, long* found, trial& t,
                   long& runs, std::string* err);
// Set when a run failed because the program could not be started at all:
// its own fault, not the box's.
extern bool program_not_startable;

// ---- shrinking (shrink.cpp)

struct shrink_result {
    image img;
    trial t;
    long steps = 0;  // candidates kept
    long runs = 0;   // candidates run
};

// From `start`, which fails as `t` says, keeps every smaller candidate that
// fails the same way until none does.
bool shrink(const stress_options& o, const box_setup& box, const image& start, const trial& t,
            shrink_result& r, std::string* err);

// The distinct values of an image.
long distinct_values(const image& img);

// ---- the folder of the result (output.cpp)

struct found_failure {
    gen_options origin;  // the test drawn
    long test = 0;       // its number in the run, from 1
    trial first;         // how it failed
    shrink_result small;
};

// False with *err when `dir` exists and is not an empty folder.
bool out_usable(const std::string& dir, std::string* err);

// Makes the folder `dir`, or when it is empty a new folder stress-XXXXXX in
// the current directory, whose name goes to `dir`.
bool make_out(std::string& dir, std::string* err);

// Writes tesmara.in, tesmara.ok, NAME and tesmara.png into `dir`. False with
// *err when a file cannot be written.
bool write_result(const std::string& dir, const stress_options& o, const found_failure& f,
                  std::string* err);
