// .ci/need.sh, which `make run`, `make test` and .ci/run call first: the
// packages of a list checked, and for those missing the one apt-get line
// that installs them. Every run here forbids installing (--no-install, or
// another user than root), so the test never installs anything.
#include "case_name.h"
#include "files.h"
#include "run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A list of four packages: two that every machine has, one whose file and
// one whose command is nowhere, the latter needed only by the ci group.
const std::string list = "# a comment, then a blank line\n"
                         "\n"
                         "coreutils      run   cmd sh\n"
                         "base-files     run   file /etc/*release\n"
                         "tesmara-nodev  run   file /no/such/tesmara/header.h\n"
                         "tesmara-tool   ci    cmd tesmara-no-such-command\n";

struct need_case {
    const char* name;
    std::vector<std::string> args;  // after --no-install --list LIST
    int status;
    std::string err;
};

void PrintTo(const need_case& c, std::ostream* os) {
    *os << c.name;
}

const need_case cases[] = {
    {"one missing of its group",
     {"run", "test"},
     1,
     "need.sh: not installed: tesmara-nodev; install them (as root) with:\n"
     "  apt-get install -y tesmara-nodev\n"},
    {"two missing of two groups",
     {"run", "ci"},
     1,
     "need.sh: not installed: tesmara-nodev tesmara-tool; install them (as root) with:\n"
     "  apt-get install -y tesmara-nodev tesmara-tool\n"},
    {"none missing of its group", {"test"}, 0, ""},
    {"no group",
     {},
     2,
     "need.sh: expected a GROUP (run, test or ci)\n(need.sh --help tells more)\n"},
    {"an unknown group",
     {"docs"},
     2,
     "need.sh: expected a GROUP (run, test or ci), found 'docs'\n(need.sh --help tells more)\n"},
};

class need : public testing::TestWithParam<need_case> {};

TEST_P(need, names_what_is_missing_and_how_to_install_it) {
    const need_case& c = GetParam();
    temp_dir dir;
    write_file(dir / "packages", list);
    std::vector<std::string> args = {NEED_SH, "--no-install", "--list", dir / "packages"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const run_result r = run_tool("/bin/bash", args, dir.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(need, need, testing::ValuesIn(cases), row_name());

// A line that is not of the list's form is named with its number.
TEST(need, refuses_a_line_of_another_form) {
    temp_dir dir;
    write_file(dir / "packages", "coreutils run cmd sh\nlibfoo-dev run header foo.h\n");
    const run_result r = run_tool(
        "/bin/bash", {NEED_SH, "--no-install", "--list", dir / "packages", "run"}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "need.sh: " + (dir / "packages") +
                         ":2: expected 'PACKAGE GROUP cmd NAME' or 'PACKAGE GROUP file PATH'\n");
}

// The project's own list is of the list's form, and what make test checked
// before building is here.
TEST(need, the_projects_list_is_met_for_the_tests) {
    temp_dir dir;
    const run_result r = run_tool("/bin/bash", {NEED_SH, "--no-install", "run", "test"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// Not root, the missing packages are named and never installed, without
// --no-install too.
TEST(need, as_another_user_only_names_the_missing) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the check as nobody";
    // A copy of the script, since the checkout may be one nobody cannot enter.
    const shared_dir dir;
    write_file(dir.dir / "packages", list);
    const std::string need = dir.copy(NEED_SH);
    run_options how;
    how.capture_err = true;
    how.uid = 65534;
    const run_result r =
        run_program("/bin/bash", {need, "--list", dir.dir / "packages", "run"}, dir.dir.path, how);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "need.sh: not installed: tesmara-nodev; install them (as root) with:\n"
                     "  apt-get install -y tesmara-nodev\n");
}

}  // namespace
