#pragma once
#include "box.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The shrinker: a failing test made as small as it goes while the program
// still fails it the same way. stress shrinks the first failure of its
// search; grade shrinks each failing submission's first failing test
// (--explain). Both call the same code with the same order of candidates.
//
// Theory of operation. An image is a side and its cells. A program's run on
// an image is a trial (trial.cpp): the image is written as gen writes a test
// into the keeper's scratch folder, the solver's own citire_din and
// dimensiune give the expected answer in this process, the program runs in
// the box on it, and its tesmara.out is read by the checker's own
// citeste_valoare, so a trial fails as the checker would have it: a wrong
// number, no number, no output, a runtime error, or a limit.
//  - A search (search.cpp) is one program's candidates, tried in order,
//    whose outcome is the first, in that order, that fails as wanted.
//    run_searches runs any number of searches on one pool of boxes
//    (box.h): each free slot takes the next candidate of the first search,
//    in their order, that still has one to start, so the oldest search
//    gets the most boxes and the others fill what it leaves. A search
//    starts no candidate after one has failed, and the earlier ones still
//    running decide which is first: what a search finds is the same for
//    any number of boxes. Its budget (wall clock from its first run) ends
//    the starting of candidates, never a run under way.
//  - A shrink (shrink.cpp) is a series of searches: first, unless its
//    start is known to fail, its starts (the images it may begin from)
//    until one fails as wanted; then round after round the candidates of
//    the image so far (smaller sides, fewer values, simpler regions,
//    smaller numbers; each smaller by a measure that falls with every kept
//    one, so shrinking ends), keeping the first that fails the same way,
//    until a round keeps none or the budget ends it, which keeps the
//    smallest image found so far.
//  - The folder of a result (folder.cpp) is a test: tesmara.in as gen
//    writes it, tesmara.ok from the solver, a NAME, and for stress the
//    picture show draws.
// Who owns what: the caller owns the box setup (its scratch folder holds
// the slots' files shrink.in.N and shrink.out.N, made and overwritten by
// run_searches), the searches and the shrink jobs; run_searches owns its
// pool, whose boxes end with it on every way out.

// ---- an image

struct image {
    long side = 0;
    std::vector<int> cells;  // row after row
};

// The distinct values of an image.
long distinct_values(const image& img);

// ---- one run of a program on an image (trial.cpp)

enum failure {
    fail_none,           // the answer is right
    fail_wrong,          // a number other than the expected one
    fail_no_number,      // a text the checker refuses as a number
    fail_no_output,      // ended well but left no tesmara.out
    fail_runtime_error,  // a signal, or an exit status other than 0
    fail_time_limit,     // the CPU or the wall-clock limit
    fail_memory_limit,
    fail_output_limit,  // a file past the size limit
};

// How stress names it in what it prints and in the NAME of the folder it
// writes, its words since it was first written: "wrong answer", "crash",
// "time limit", ...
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

// ---- candidates tried in order, several searches on one pool (search.cpp)

// Where the programs run: the box, the limits of each run, boxes at once,
// and each slot's CPUs (plan_cpus; none: where the keeper may run).
struct run_place {
    const box_setup* box = nullptr;
    box_limits lim;
    int jobs = 1;
    std::vector<std::vector<int>> cpus;
};

struct candidate_search {
    const box_command* program = nullptr;
    // Candidate n (from 0) in `img`; false once there are no more.
    std::function<bool(long n, image& img)> make;
    // Whether a trial fails as the search wants.
    std::function<bool(const trial& t)> wanted;
    long budget_ms = 0;  // wall clock from its first run; 0: none
    // What came of it.
    long found = -1;         // the first candidate, in order, that failed as wanted
    trial t;                 // its trial
    long runs = 0;           // candidates run, over every round (next_round keeps it)
    bool cut_short = false;  // the budget ended it with candidates left
    bool started = false;    // it has run a candidate; since `first_run`
    std::chrono::steady_clock::time_point first_run;
    // Under way.
    long next = 0;     // candidates made
    bool more = true;  // make may give another
    int running = 0;   // in the pool now
};

// Sets a search that is over up for another round of candidates (a new
// `make`, and `wanted` if it changes), keeping its runs and its budget's
// clock.
void next_round(candidate_search& s);

// Runs the searches on `at.jobs` boxes at once until each is over: `over(k)`
// is called once search k has found its candidate or has no more to start,
// and none of its runs is under way; it may set it up again with next_round
// and return true for another round, or return false when it is done.
// False with *err when a box or the program could not be started, or the
// keeper was stopped by a signal.
bool run_searches(const run_place& at, std::vector<candidate_search>& ss,
                  const std::function<bool(std::size_t k)>& over, std::string* err);

// Set when a run failed because the program could not be started at all
// (run_searches returned false): its own fault, not the box's.
extern bool program_not_startable;

// One search: the first of make(0), make(1), ... whose trial `wanted`
// accepts goes to *found (-1 when none did) and its trial to `t`; `runs`
// counts the runs.
bool first_failing(const run_place& at, const box_command& program,
                   const std::function<bool(long, image&)>& make,
                   const std::function<bool(const trial&)>& wanted, long* found, trial& t,
                   long& runs, std::string* err);

// ---- shrinking (shrink.cpp)

struct shrink_job {
    const box_command* program = nullptr;
    // The images it may begin from, in order: start n (from 0) in `img`;
    // false once there are no more.
    std::function<bool(long n, image& img)> start;
    failure kind = fail_wrong;  // how the start must fail, and every image kept
    bool known = false;         // start 0 fails so, as `t` says: it is not run again
    long budget_ms = 0;         // 0: none
    // What came of it.
    long started_from = -1;  // the start that failed as `kind`; -1: none did
    image img;               // the smallest image that fails as `kind`
    trial t;                 // how it failed
    long steps = 0;          // candidates kept
    long runs = 0;           // runs, the starts' included
    double seconds = 0;      // from its first run to its end
    bool cut_short = false;  // the budget ended it
};

// Shrinks every job on one pool of boxes (run_searches): each keeps, round
// after round, the first of its image's candidates that fails as `kind`,
// until none does or its budget ends.
bool shrink_all(const run_place& at, std::vector<shrink_job>& jobs, std::string* err);

// ---- the folder of a result (folder.cpp)

// Writes `img` into the folder `dir` (which must exist) as a test:
// tesmara.in as gen writes it, tesmara.ok (the solver's answer and CR LF),
// NAME holding `name`, and with `picture` tesmara.png, the picture show
// draws (show_draw at its own scale). False with *err when a file cannot be
// written.
bool write_test_folder(const std::string& dir, const image& img, const std::string& name,
                       bool picture, std::string* err);
