// testset.sh: a plan of gen lines becomes a test directory whose answers
// come from the solver.
#include "files.h"
#include "tool_run.h"
#include "tree.h"

#include <gtest/gtest.h>

namespace {

tool_result testset(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> all = {TESTSET_SH};
    all.insert(all.end(), args.begin(), args.end());
    return run_tool("/bin/sh", all, cwd);
}

// A checkerboard of side 4 codes in 37 bits; a uniform image, and any image
// of side 1, in 2.
TEST(testset, makes_one_folder_per_plan_line) {
    temp_dir dir;
    write_file(dir / "plan", "# two tests\r\n\nchecker 4 0\nuniform 1 5489\n");
    const tool_result r = testset({BUILD_DIR, "set", "plan"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "test 1: gen checker 4 0: answer 37\ntest 2: gen uniform 1 5489: answer 2\n");
    EXPECT_EQ(list_dir(dir / "set"), (std::vector<std::string>{"1", "2"}));
    expect_tree(dir / "set/1", {{"tesmara.in", "4\r\n0 1 0 1\r\n1 0 1 0\r\n0 1 0 1\r\n1 0 1 0\r\n"},
                                {"tesmara.ok", "37\r\n"}});
    // 166 is the value that seed 5489 draws.
    expect_tree(dir / "set/2", {{"tesmara.in", "1\r\n166\r\n"}, {"tesmara.ok", "2\r\n"}});
}

TEST(testset, the_sample_plan_has_nine_tests) {
    temp_dir dir;
    const tool_result r = testset({BUILD_DIR, "set"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(list_dir(dir / "set"),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // Test 3 is the 128 x 128 checkerboard: 38229 bits.
    EXPECT_EQ(read_file(dir / "set/3/tesmara.ok"), "38229\r\n");
}

TEST(testset, refuses_a_folder_that_exists) {
    temp_dir dir;
    lay_out(dir.path, {{"set", "", kind::dir}, {"plan", "checker 4 0\n"}});
    const tool_result r = testset({BUILD_DIR, "set", "plan"}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "testset.sh: set already exists; name a new folder\n");
    EXPECT_EQ(list_dir(dir / "set"), std::vector<std::string>{});
}

TEST(testset, stops_at_a_bad_plan_line) {
    temp_dir dir;
    write_file(dir / "plan", "checker 4 0\nchecker 300 0\nchecker 2 0\n");
    const tool_result r = testset({BUILD_DIR, "set", "plan"}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(first_line(r.err), "gen: SIDE must be a decimal integer from 1 to 239, found '300'");
    EXPECT_EQ(list_dir(dir / "set"), std::vector<std::string>{"1"});
}

}  // namespace
