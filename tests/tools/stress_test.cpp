// stress: each planted fault is found and shrunk within the size worked out
// for it, and the shrunk test still fails when grade runs it through the
// real checker; a right program finds nothing; the answer is read as the
// checker reads it; the result repeats from the seed; usage errors.
#include "case_name.h"
#include "files.h"
#include "run.h"
#include "stress.h"
#include "text.h"
#include "tree.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sched.h>
#include <set>
#include <sstream>

namespace {

const std::string stress_exe = STRESS_EXE;
const std::string faulty = FAULTY_DIR;

// The shrunk test of a folder: its side and values.
struct test_image {
    long side = 0;
    std::vector<long> cells;
};

test_image read_image(const std::string& path) {
    std::istringstream in(read_file(path));
    test_image t;
    in >> t.side;
    for (long v = 0; in >> v;)
        t.cells.push_back(v);
    return t;
}

std::set<long> values_of(const test_image& t) {
    return {t.cells.begin(), t.cells.end()};
}

// The folder as a test set of one test, graded by grade with the checker:
// its exit status is 0 only when the program gets it right.
int grade_status(const std::string& program, const std::string& folder) {
    temp_dir tmp;
    lay_out(tmp.path, {{"tests", "", kind::dir},
                       {"tests/1", "", kind::dir},
                       {"tests/1/tesmara.in", read_file(folder + "/tesmara.in")},
                       {"tests/1/tesmara.ok", read_file(folder + "/tesmara.ok")}});
    const run_result r = run_tool(
        GRADE_EXE, {program, tmp / "tests", "--time-limit", "0.2", "--reports", tmp / "reports"},
        tmp.path);
    return r.status;
}

// ---- the planted faults

struct fault_case {
    const char* name;
    const char* program;  // in tests/fixtures/faulty
    std::vector<std::string> options;
    const char* failure;  // as stress names it
    long max_side;
    long max_values;
    long max_value;
};

void PrintTo(const fault_case& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::string> small_sides = {"--runs", "3000"};
const std::vector<std::string> large_sides = {"--runs", "3000", "--sides", "40-60"};

// Where each bound comes from, in the task's terms:
// - a 1 x 1 image is one uniform block for every program, 2 bits;
// - odd side: the smallest block with a last row and column left out of its
//   quarters is 3 x 3, and two values tell it apart (one cell differing);
// - the clamp makes every value from 127 up one colour: two cells must be
//   two such values, the least being 127 and 128, in a 2 x 2 image;
// - last column: a 2 x 2 image whose only different cell is in the last
//   column already fails, written with 0 and 1;
// - a side of 1 and a uniform image: the 1 x 1 image of value 0.
const fault_case faults[] = {
    {"odd side", "odd_side", small_sides, "wrong answer", 3, 2, 1},
    {"odd side from large sides", "odd_side", large_sides, "wrong answer", 3, 2, 1},
    {"value above 127", "signed_clamp", small_sides, "wrong answer", 2, 2, 128},
    {"value above 127 from large sides", "signed_clamp", large_sides, "wrong answer", 2, 2, 128},
    {"last column", "last_column", small_sides, "wrong answer", 2, 2, 1},
    {"last column from large sides", "last_column", large_sides, "wrong answer", 2, 2, 1},
    {"crash on a side of 1", "side_one", small_sides, "crash", 1, 1, 0},
    {"slow on a uniform image",
     "slow_uniform",
     {"--runs", "50", "--sides", "20-30"},
     "time limit",
     1,
     1,
     0},
};

class planted_fault : public testing::TestWithParam<fault_case> {};

TEST_P(planted_fault, is_found_and_shrunk_within_its_bound) {
    const fault_case& c = GetParam();
    temp_dir tmp;
    const std::string program = faulty + "/" + c.program;
    std::vector<std::string> args = {program,        "--seed", "7",     "-j",   "3",
                                     "--time-limit", "0.2",    "--out", "found"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const run_result r = run_tool(stress_exe, args, tmp.path);
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(first_line(r.out).find(c.failure), std::string::npos) << r.out;

    const std::string folder = tmp / "found";
    EXPECT_EQ(list_dir(folder),
              (std::vector<std::string>{"NAME", "tesmara.in", "tesmara.ok", "tesmara.png"}));
    const test_image t = read_image(folder + "/tesmara.in");
    ASSERT_EQ(static_cast<long>(t.cells.size()), t.side * t.side)
        << read_file(folder + "/tesmara.in");
    EXPECT_LE(t.side, c.max_side) << read_file(folder + "/tesmara.in");
    const std::set<long> vs = values_of(t);
    EXPECT_LE(static_cast<long>(vs.size()), c.max_values) << read_file(folder + "/tesmara.in");
    EXPECT_LE(*vs.rbegin(), c.max_value) << read_file(folder + "/tesmara.in");

    // The expected answer is the built solver's, and the program still
    // fails the test through grade and the checker.
    write_file(tmp / "tesmara.in", read_file(folder + "/tesmara.in"));
    run_program(SOLVER_EXE, {}, tmp.path);
    EXPECT_EQ(read_file(folder + "/tesmara.ok"), read_file(tmp / "tesmara.out") + "\r\n");
    EXPECT_EQ(grade_status(program, folder), 1);
    EXPECT_EQ(grade_status(SOLVER_EXE, folder), 0);
}

INSTANTIATE_TEST_SUITE_P(stress, planted_fault, testing::ValuesIn(faults), row_name());

// ---- sources, compiled once as grade compiles them

// The planted fault's own source, a folder of odd_side.c and faulty.h, is
// compiled by the table of languages and then found and shrunk as the
// built fixture is.
TEST(stress, compiles_a_source_and_shrinks_its_fault) {
    temp_dir tmp;
    const std::string sources = FAULTY_SOURCES;
    lay_out(tmp.path, {{"odd", "", kind::dir},
                       {"odd/odd_side.c", read_file(sources + "/odd_side.c")},
                       {"odd/faulty.h", read_file(sources + "/faulty.h")}});
    const run_result r =
        run_tool(stress_exe,
                 {"odd", "--seed", "7", "--runs", "3000", "--time-limit", "0.2", "--out", "found"},
                 tmp.path);
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(first_line(r.out).find("wrong answer"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(tmp / "found/tesmara.in"), "3\r\n0 0 0\r\n0 0 0\r\n0 0 1\r\n");
    EXPECT_NE(r.out.find("shrunk:   side 3, 2 values, expected 9, given 2"), std::string::npos)
        << r.out;
}

// A source that does not compile is named with how the compile ended and
// the compiler's first lines, as grade's table shows them, and nothing runs.
TEST(stress, names_a_source_that_does_not_compile) {
    temp_dir tmp;
    write_file(tmp / "broken.c", "int main(void) { return 0 }\n");
    const run_result r =
        run_tool(stress_exe, {"broken.c", "--runs", "5", "--out", "found"}, tmp.path);
    EXPECT_EQ(r.status, 2);
    const std::vector<std::string> err = lines(r.err);
    ASSERT_GE(err.size(), 2u) << r.err;
    EXPECT_EQ(err[0], "stress: broken.c: compile error (exit 1)");
    EXPECT_EQ(err[1], "    /box/broken.c: In function 'main':");
    EXPECT_NE(r.err.find("error: expected ';'"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(file_exists(tmp / "found"));
}

// ---- a right program

struct right_case {
    const char* name;
    std::string program;
};

void PrintTo(const right_case& c, std::ostream* os) {
    *os << c.name;
}

const right_case right_programs[] = {
    {"a right fixture", faulty + "/correct"},
    {"the solver", SOLVER_EXE},
};

class right_program : public testing::TestWithParam<right_case> {};

TEST_P(right_program, finds_nothing_and_writes_nothing) {
    temp_dir tmp;
    const run_result r =
        run_tool(stress_exe, {GetParam().program, "--runs", "400", "-j", "4"}, tmp.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "no failure in 400 tests\n");
    EXPECT_TRUE(list_dir(tmp.path).empty());
}

// Without -j, as many boxes as the CPUs stress may use (its affinity mask),
// as grade's -j: one on a single CPU, the whole mask otherwise.
TEST(stress_jobs, default_to_the_cpus_it_may_use) {
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    const std::vector<int> cpus = allowed_cpus();
    ASSERT_FALSE(cpus.empty());
    std::vector<std::string> args = {"stress", "p"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    stress_options o;
    std::string err;
    ASSERT_EQ(stress_parse(2, argv.data(), o, &err), parse_ok) << err;
    EXPECT_EQ(o.jobs, std::min<long>(64, static_cast<long>(cpus.size())));
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpus[0], &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const parse_end end = stress_parse(2, argv.data(), o, &err);
    sched_setaffinity(0, sizeof mine, &mine);
    ASSERT_EQ(end, parse_ok) << err;
    EXPECT_EQ(o.jobs, 1);
}

// One of a thing is said in the singular.
TEST(stress_words, one_is_singular) {
    temp_dir tmp;
    const run_result r = run_tool(stress_exe, {SOLVER_EXE, "--runs", "1"}, tmp.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "no failure in 1 test\n");
    EXPECT_EQ(r.err.rfind("stress: 1 test in ", 0), 0u) << r.err;
    EXPECT_EQ(counted(1, "step"), "1 step");
    EXPECT_EQ(counted(0, "run"), "0 runs");
    EXPECT_EQ(counted(12, "step"), "12 steps");
}

INSTANTIATE_TEST_SUITE_P(stress, right_program, testing::ValuesIn(right_programs), row_name());

// ---- one kind of failure is kept while shrinking

// Answers 1 (wrong: every image takes at least 2 bits) but writes no number
// from a side of 9 up. A test first fails with no number, so it must shrink
// to exactly side 9, not to the wrong answer of a side of 1.
TEST(stress, keeps_the_kind_of_failure_while_shrinking) {
    temp_dir tmp;
    const std::string program = write_script(tmp.path, "two_ways.sh",
                                             "#!/bin/sh\nread side < tesmara.in\nside=${side%?}\n"
                                             "if [ \"$side\" -ge 9 ]; then printf x > tesmara.out\n"
                                             "else printf 1 > tesmara.out; fi\n");
    const run_result r = run_tool(
        stress_exe, {program, "--sides", "12-20", "--runs", "20", "--out", "found"}, tmp.path);
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_NE(first_line(r.out).find("no number"), std::string::npos) << r.out;
    EXPECT_EQ(read_image(tmp / "found/tesmara.in").side, 9);
    EXPECT_NE(r.out.find("given 'x', no number"), std::string::npos) << r.out;
}

// ---- the same seed, the same test

TEST(stress, repeats_from_the_seed_whatever_the_boxes_at_once) {
    temp_dir tmp;
    const std::string program = faulty + "/odd_side";
    const char* jobs[] = {"1", "1", "4"};
    const char* out[] = {"a", "b", "c"};
    for (int k = 0; k < 3; ++k) {
        const run_result r = run_tool(stress_exe,
                                      {program, "--seed", "11", "--sides", "30-50", "--runs", "500",
                                       "-j", jobs[k], "--out", out[k]},
                                      tmp.path);
        ASSERT_EQ(r.status, 1) << r.err;
    }
    EXPECT_EQ(read_file(tmp / "a/NAME"), read_file(tmp / "b/NAME"));
    for (const char* f : {"/tesmara.in", "/tesmara.ok"}) {
        EXPECT_EQ(read_file(tmp / "a" + f), read_file(tmp / "b" + f));
        EXPECT_EQ(read_file(tmp / "a" + f), read_file(tmp / "c" + f));
    }
    // NAME says how the test was found: the seed, the gen arguments of the
    // original, its side and the steps.
    const std::string name = read_file(tmp / "a/NAME");
    EXPECT_EQ(name.rfind("stress --seed 11, test ", 0), 0u) << name;
    EXPECT_NE(name.find(": gen "), std::string::npos) << name;
    EXPECT_NE(name.find("steps"), std::string::npos) << name;
}

// Without --out the folder is a new one in the current directory, named on
// the last line; its picture is the one show draws of its test, byte for
// byte (the labelled picture: outlines by depth, hatching, legend).
TEST(stress, names_a_new_folder_and_draws_the_test) {
    temp_dir tmp;
    const run_result r = run_tool(stress_exe, {faulty + "/odd_side", "--runs", "100"}, tmp.path);
    ASSERT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> dirs = list_dir(tmp.path);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].rfind("stress-", 0), 0u);
    const std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 4u) << r.out;
    EXPECT_EQ(out[3], "folder:   " + dirs[0]);
    EXPECT_EQ(out[1].rfind("original: side 3, ", 0), 0u) << out[1];
    EXPECT_EQ(out[2].rfind("shrunk:   side 3, 2 values, expected 9, given 2 (", 0), 0u) << out[2];
    const std::string png = read_file(tmp / dirs[0] + "/tesmara.png");
    const run_result shown = run_tool(SHOW_EXE, {dirs[0] + "/tesmara.in", "shown.png"}, tmp.path);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out.rfind("shown.png: side 3, 9 bits, ", 0), 0u) << shown.out;
    EXPECT_TRUE(png == read_file(tmp / "shown.png")) << "stress's picture is not show's";
}

// ---- the answer, read as the checker reads it

struct answer_case {
    const char* name;
    run_outcome run;
    std::string answer;  // the bytes of tesmara.out
    failure kind;
    std::string given;
};

void PrintTo(const answer_case& c, std::ostream* os) {
    *os << c.name;
}

run_outcome exited(int status, answer_state a = answer_taken) {
    run_outcome o;
    o.status = status;
    o.answer = a;
    return o;
}

run_outcome ended(run_end e, int sig = 0) {
    run_outcome o;
    o.end = e;
    o.signal = sig;
    return o;
}

// The expected answer is 16 in every row.
const answer_case answers[] = {
    {"bare digits", exited(0), "16", fail_none, "16"},
    {"blanks and CR LF around", exited(0), " \t\r\n16\r\n", fail_none, "16"},
    {"a plus sign", exited(0), "+16", fail_none, "16"},
    {"hexadecimal after $", exited(0), "$10", fail_none, "16"},
    {"the rest of the line skipped", exited(0), "16 17 junk", fail_none, "16"},
    {"leading zeros are decimal", exited(0), "016", fail_none, "16"},
    {"byte 26 ends the file", exited(0),
     "\x1a"
     "16",
     fail_wrong, "0"},
    {"another number", exited(0), "17", fail_wrong, "17"},
    {"an empty file reads as 0", exited(0), "", fail_wrong, "0"},
    {"33 digits: the 32 first count", exited(0), std::string(31, '0') + "16", fail_wrong, "1"},
    {"letters after the digits", exited(0), "16abc", fail_no_number, "'16abc', no number"},
    {"past the 32-bit range", exited(0), "4294967312", fail_no_number, "'4294967312', no number"},
    {"no file", exited(0, answer_none), "", fail_no_output, "no tesmara.out"},
    {"an exit status", exited(3), "16", fail_runtime_error, "exit 3"},
    {"a signal", ended(run_signal, 11), "16", fail_runtime_error, "signal 11 (SIGSEGV)"},
    {"CPU time", ended(run_cpu_limit), "", fail_time_limit, "time limit (CPU)"},
    {"wall clock", ended(run_wall_limit), "", fail_time_limit, "time limit (wall clock)"},
    {"memory", ended(run_memory_limit), "", fail_memory_limit, "memory limit"},
    {"a file too large", ended(run_output_limit), "", fail_output_limit, "output limit"},
};

class answer_read : public testing::TestWithParam<answer_case> {};

TEST_P(answer_read, as_the_checker_does) {
    const answer_case& c = GetParam();
    temp_dir tmp;
    write_file(tmp / "answer", c.answer);
    trial t;
    judge_run(c.run, tmp / "answer", 16, t);
    EXPECT_EQ(t.kind, c.kind) << failure_name(t.kind);
    EXPECT_EQ(t.given, c.given);
}

INSTANTIATE_TEST_SUITE_P(stress, answer_read, testing::ValuesIn(answers), row_name());

// ---- usage

struct usage_case {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

void PrintTo(const usage_case& c, std::ostream* os) {
    *os << c.name;
}

const usage_case usages[] = {
    {"no program", {}, "expected PROGRAM"},
    {"two programs", {"a", "b"}, "expected one PROGRAM"},
    {"an unknown kind", {"p", "--kinds", "noise,spiral"}, "--kinds must be"},
    {"a side of 0", {"p", "--sides", "0-5"}, "--sides must be"},
    {"sides the wrong way round", {"p", "--sides", "9-3"}, "found '9-3'"},
    {"a side past the grid", {"p", "--sides", "240"}, "--sides must be"},
    {"257 colours", {"p", "--colours", "2,257"}, "--colours must be"},
    {"no runs", {"p", "--runs", "0"}, "--runs must be"},
    {"no boxes", {"p", "-j", "0"}, "--jobs must be"},
    {"a seed past 64 bits", {"p", "--seed", "18446744073709551616"}, "--seed must be"},
    {"a program that is not there", {"no_such_program", "--runs", "1"}, "cannot run"},
    {"a file that is no program",
     {"notes.txt", "--runs", "1"},
     "cannot run notes.txt: neither an executable nor a source of a known language"},
    {"a table of languages that is not there",
     {"p", "--languages", "none.yaml"},
     "stress: cannot read the table of languages none.yaml: No such file or directory"},
    {"a folder that holds something", {"p", "--out", "."}, "not an empty folder"},
};

class usage : public testing::TestWithParam<usage_case> {};

TEST_P(usage, is_refused_with_exit_2) {
    const usage_case& c = GetParam();
    temp_dir tmp;
    write_file(tmp / "p", "#!/bin/sh\n");
    write_file(tmp / "notes.txt", "not a program\n");
    const run_result r = run_tool(stress_exe, c.args, tmp.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(stress, usage, testing::ValuesIn(usages), row_name());

}  // namespace
