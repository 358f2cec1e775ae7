#pragma once
#include "box.h"
#include "gen.h"
#include "shrink.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Stress testing: tests drawn from gen, small sides first, run through the
// program in the box and through the solver's own functions; the first
// failure is then shrunk to the smallest test that still fails the same way
// by the shrinker that grade's --explain uses too (tools/shrink/shrink.h).
// What is stress's own is here: its options, its plan of tests, its folder.

// ---- the run's settings (options.cpp)

struct stress_options {
    std::string program;
    std::vector<gen_kind> kinds;  // default: every kind
    long side_min = 1, side_max = 239;
    std::vector<long> colours;  // noise, quadtree, blocks; default 2, 3, 16, 256
    long runs = 0;              // tests to try at most; 0: no count
    long time_ms = 0;           // wall clock for the search; 0: none
    uint64_t seed = 1;
    long jobs = 0;          // 0 until read: default_jobs
    std::string out;        // the folder to write; empty: a new one named here
    std::string languages;  // the table of languages; empty: the tools' own
    bool contained = true;
    box_limits lim;
};

// Reads the command line; false with a message in *err on a usage error.
parse_end stress_parse(int argc, char** argv, stress_options& o, std::string* err);

// The command line's table as --help and a usage error show it (its values
// go nowhere).
const command_line& stress_command_line();

// ---- the tests tried, in order (plan.cpp)

// The gen arguments of test `n` (from 0) of a run: a sweep of the sides from
// the smallest up, every kind and colour count for each side, then the next
// sweep with new seeds.
gen_options planned_test(const stress_options& o, long n);

// "noise 37 1234 --colours 16": gen's own arguments for the same image.
std::string gen_args(const gen_options& g);
// "1 step", "3 steps": a count and its word, singular for one.
std::string counted(long n, const char* word);

// The image of test `n` of a run (planned_test, drawn by gen).
image planned_image(const stress_options& o, long n);

// Where the run's programs run: its box, limits and boxes at once.
run_place place_of(const stress_options& o, const box_setup& box);

// ---- the folder of the result (output.cpp)

struct found_failure {
    gen_options origin;  // the test drawn
    long test = 0;       // its number in the run, from 1
    trial first;         // how it failed
    shrink_job small;    // what it shrank to (shrink.h)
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
