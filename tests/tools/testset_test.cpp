// testset.sh: a plan of gen lines and hand-written files becomes a test
// directory whose answers come from the solver.
#include "case_name.h"
#include "expect_tree.h"
#include "files.h"
#include "run.h"
#include "text.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

run_result testset(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> all = {TESTSET_SH};
    all.insert(all.end(), args.begin(), args.end());
    return run_tool("/bin/sh", all, cwd);
}

// A checkerboard of side 4 codes in 37 bits; a uniform image, and any image
// of side 1, in 2. Comments may stand anywhere; one after a test is its
// description.
TEST(testset, makes_one_folder_per_plan_line) {
    temp_dir dir;
    lay_out(dir.path, {{"plan", "# two tests\r\n\nchecker 4 0   # the small board\r\n"
                                "   # an indented comment\nuniform 1 5489\nfile hand/one.in\n"},
                       {"hand", "", kind::dir},
                       {"hand/one.in", "1\r\n7\r\n"}});
    const run_result r = testset({"--build", BUILD_DIR, "set", "plan"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "test 1: gen checker 4 0: answer 37, valid\n"
                     "test 2: gen uniform 1 5489: answer 2, valid\n"
                     "test 3: file hand/one.in: answer 2, valid\n"
                     "testset.sh: 3 tests in set\n");
    EXPECT_EQ(list_dir(dir / "set"), (std::vector<std::string>{"1", "2", "3"}));
    expect_tree(dir / "set/1", {{"NAME", "the small board\n"},
                                {"tesmara.in", "4\r\n0 1 0 1\r\n1 0 1 0\r\n0 1 0 1\r\n1 0 1 0\r\n"},
                                {"tesmara.ok", "37\r\n"}});
    // 166 is the value that seed 5489 draws.
    expect_tree(
        dir / "set/2",
        {{"NAME", "uniform 1 5489\n"}, {"tesmara.in", "1\r\n166\r\n"}, {"tesmara.ok", "2\r\n"}});
    expect_tree(
        dir / "set/3",
        {{"NAME", "file hand/one.in\n"}, {"tesmara.in", "1\r\n7\r\n"}, {"tesmara.ok", "2\r\n"}});
}

// Given in the older form, the build folder first, as callers of before do.
TEST(testset, the_sample_plan_has_nine_tests) {
    temp_dir dir;
    const run_result r = testset({BUILD_DIR, "set"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(list_dir(dir / "set"),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // Test 3 is the 128 x 128 checkerboard: 38229 bits.
    EXPECT_EQ(read_file(dir / "set/3/tesmara.ok"), "38229\r\n");
    EXPECT_EQ(read_file(dir / "set/3/NAME"), "every block splits to single cells\n");
}

TEST(testset, refuses_a_folder_that_exists) {
    temp_dir dir;
    lay_out(dir.path, {{"set", "", kind::dir}, {"plan", "checker 4 0\n"}});
    const run_result r = testset({"--build", BUILD_DIR, "set", "plan"}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "testset.sh: set already exists; name a new folder\n");
    EXPECT_EQ(list_dir(dir / "set"), std::vector<std::string>{});
}

// A failed test leaves no folder at all, so the same command can run again
// once the plan is mended; the message names the plan's line.
struct bad_plan_case {
    const char* name;
    tree files;  // besides nothing else in the folder
    std::string err;
};

void PrintTo(const bad_plan_case& c, std::ostream* os) {
    *os << c.name;
}

const bad_plan_case bad_plan_cases[] = {
    {"gen refuses the line",
     {{"plan", "checker 4 0\nchecker 300 0 # too big\nchecker 2 0\n"}},
     "testset.sh: plan:2: gen checker 300 0: gen: SIDE must be a decimal integer from 1 to 239, "
     "found '300'\n"},
    {"a hand-written input fails validate",
     {{"plan", "checker 4 0\n\nfile bad.in\n"}, {"bad.in", "1\r\n010\r\n"}},
     "testset.sh: plan:3: file bad.in makes an invalid input: line 2, column 1: 010 has a leading "
     "zero; the solver would read it as octal 8\n"},
    {"a missing file",
     {{"plan", "file none.in\n"}},
     "testset.sh: plan:1: cannot copy none.in: cannot stat '" + std::string("@/none.in") +
         "': No such file or directory\n"},
    {"file with two paths, after a good line",
     {{"plan", "checker 4 0\nfile a b\n"}},
     "testset.sh: plan:2: expected 'file PATH', found 'file a b'\n"},
    {"a zero byte",
     {{"plan", std::string("checker 4 0\nchecker 2\0 0\n", 25)}},
     "testset.sh: plan:2: the line holds a zero byte; a plan is text\n"},
    {"a plan of comments only",
     {{"plan", "# nothing\n\n"}},
     "testset.sh: plan:3: the plan holds no test\n"},
};

class testset_bad_plan : public testing::TestWithParam<bad_plan_case> {};

TEST_P(testset_bad_plan, names_the_line_and_leaves_nothing) {
    const bad_plan_case& c = GetParam();
    temp_dir dir;
    lay_out(dir.path, c.files);
    const run_result r = testset({"--build", BUILD_DIR, "set", "plan"}, dir.path);
    EXPECT_EQ(r.status, 1);
    std::string err = c.err;
    if (const std::size_t at = err.find('@'); at != std::string::npos)
        err.replace(at, 1, dir.path);
    EXPECT_EQ(r.err, err);
    expect_tree(dir.path, c.files);
}

INSTANTIATE_TEST_SUITE_P(testset, testset_bad_plan, testing::ValuesIn(bad_plan_cases), row_name());

// The plan is read whole before any test is made: a line at fault after
// good ones stops the run with nothing made and nothing printed.
TEST(testset, reads_the_whole_plan_before_making_a_test) {
    temp_dir dir;
    lay_out(dir.path, {{"plan", "checker 4 0\nchecker 2 0\nfile\n"}});
    const run_result r = testset({"--build", BUILD_DIR, "set", "plan"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "testset.sh: plan:3: expected 'file PATH', found 'file'\n");
}

// Without --build, the build folder is build/ beside the script's own
// tools/ folder, as in a checkout.
TEST(testset, runs_the_build_of_its_own_checkout_by_default) {
    temp_dir dir;
    lay_out(dir.path, {{"tools", "", kind::dir},
                       {"tools/testset.sh", read_file(TESTSET_SH)},
                       {"plan", "checker 4 0\n"}});
    ASSERT_EQ(symlink(BUILD_DIR, (dir / "build").c_str()), 0);
    const run_result r = run_tool("/bin/sh", {"tools/testset.sh", "set", "plan"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "set/1/tesmara.ok"), "37\r\n");
}

TEST(testset, help_goes_to_standard_output) {
    temp_dir dir;
    const run_result r = testset({"--help"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(first_line(r.out), "usage: testset.sh OUT_DIR [PLAN] [options]");
}

}  // namespace
