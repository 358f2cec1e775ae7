// grade's box with honest programs: each needs something an ordinary system
// gives (a stack as deep as the memory limit, the runtimes' files of /etc,
// /tmp and /dev/shm, the user database) and must get every test right, in
// the box as root and as another user, whatever stack the grader's shell
// had, in every mode of box_modes. The programs are in
// tests/fixtures/honest/.
#include "box_mode.h"
#include "case_name.h"
#include "examples.h"
#include "files.h"
#include "run.h"
#include "text.h"
#include "tree.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

// A uniform 2 x 2 image (2 bits) and the 4 x 4 worked example (16).
const tree test_set = {
    {"1", "", kind::dir},
    {"1/tesmara.in", "2\r\n5 5\r\n5 5\r\n"},
    {"1/tesmara.ok", "2\r\n"},
    {"2", "", kind::dir},
    {"2/tesmara.in", worked_input()},
    {"2/tesmara.ok", worked_answer()},
};

struct honest {
    const char* name;
    const char* program;  // in HONEST_DIR; "" for the Java program
    std::vector<std::string> options;
    const char* verdict;  // grade's, for both tests
    // the options instead where the box has no cgroup (limits per process);
    // none: the same options
    std::vector<std::string> per_process_options = {};
};

void PrintTo(const honest& h, std::ostream* os) {
    *os << h.name;
}

const honest programs[] = {
    {"a C++ program recursing 40 MB deep", "deep_stack", {}, "correct"},
    // Its stack cut to the grader's: the recursion does need all of it.
    {"the same with an 8 MB stack",
     "deep_stack",
     {"--stack-limit", "8"},
     "runtime error (SIGSEGV)"},
    {"a Python 3 script", "side.py", {}, "correct"},
    {"a shell script of awk, sed and sort", "side.sh", {}, "correct"},
    {"a C program with tmpfile, shm_open, sem_open and getpwuid", "posix_places", {}, "correct"},
    // Its JVM, made small, fits 512 MB of address space, which is how
    // another user's box counts memory; its threads (compilers started as
    // it goes) are more than 16.
    {"a Java program",
     "",
     {"--memory-limit", "512", "--time-limit", "5", "--process-limit", "64"},
     "correct"},
    // The same source compiled by grade with its table of languages, whose
    // JVM gets its heap from the memory limit: 64 MB with a cgroup; without
    // one, memory is counted as data, every Java thread's 64 MB stack with
    // it, so 640 MB.
    {"Java compiled from source by grade",
     "java/Main.java",
     {"--memory-limit", "64", "--time-limit", "5", "--process-limit", "64"},
     "correct",
     {"--memory-limit", "640", "--time-limit", "5", "--process-limit", "64"}},
};

// The grader's shell at an 8 MB stack, as `ulimit -Ss 8192` leaves it, for
// grade and all it starts.
struct shell_stack {
    rlimit old = {};
    shell_stack() {
        getrlimit(RLIMIT_STACK, &old);
        rlimit small = old;
        small.rlim_cur = std::min<rlim_t>(8u << 20, old.rlim_max);
        setrlimit(RLIMIT_STACK, &small);
    }
    ~shell_stack() { setrlimit(RLIMIT_STACK, &old); }
    shell_stack(const shell_stack&) = delete;
    shell_stack& operator=(const shell_stack&) = delete;
};

bool is_java(const honest& h) {
    return *h.program == '\0' || std::string(h.program).ends_with(".java");
}

bool have_jdk() {
    return access("/usr/bin/javac", X_OK) == 0 && access("/usr/bin/java", X_OK) == 0;
}

// The Java program: compiled here, outside the box, into `work`; a script
// that runs it from there, and the --bind that puts that folder in the box.
std::string java_program(const std::string& work, std::vector<std::string>& args) {
    const std::string classes = work + "/classes";
    const run_result r = run_tool(
        "/usr/bin/javac", {"-d", classes, std::string(HONEST_DIR) + "/java/Main.java"}, work);
    EXPECT_EQ(r.status, 0) << r.err;
    chmod(classes.c_str(), 0755);
    chmod((classes + "/Main.class").c_str(), 0644);
    args.insert(args.end(), {"--bind", classes});
    return write_script(work, "java_main",
                        "#!/bin/sh\n"
                        "MALLOC_ARENA_MAX=2 exec java -XX:+UseSerialGC -Xmx32m "
                        "-XX:CompressedClassSpaceSize=32m -XX:ReservedCodeCacheSize=16m "
                        "-XX:TieredStopAtLevel=1 -cp " +
                            classes + " Main\n");
}

// grade over the test set with the row's program, in the mode of `ms`,
// from copies that the mode's user can reach.
void grade_honest(const honest& h, const mode_setup& ms) {
    if (is_java(h) && !have_jdk())
        GTEST_SKIP() << "no JDK installed (/usr/bin/javac, /usr/bin/java)";
    const int uid = ms.mode.uid;
    temp_dir own;
    const std::string work = uid < 0 ? own.path : ms.shared->folder_for("work", uid);
    ASSERT_EQ(mkdir((work + "/tests").c_str(), 0755), 0);
    lay_out(work + "/tests", test_set);
    std::vector<std::string> args = {"tests", "--reports", "reports"};
    std::string program =
        *h.program == '\0' ? java_program(work, args) : std::string(HONEST_DIR) + "/" + h.program;
    if (uid >= 0) {
        program = ms.reachable(program);
        args.insert(args.end(), {"--checker", ms.reachable(CHECKER_EXE)});
    }
    args.insert(args.begin(), program);
    // Another user without a delegated cgroup, or a test run not as root,
    // has limits per process.
    const bool no_cgroup = uid >= 0 ? !ms.mode.delegated : geteuid() != 0;
    const bool per_process = no_cgroup && !h.per_process_options.empty();
    const std::vector<std::string>& options = per_process ? h.per_process_options : h.options;
    args.insert(args.end(), options.begin(), options.end());
    const std::vector<std::string> mode_options = ms.options();
    args.insert(args.end(), mode_options.begin(), mode_options.end());
    run_options how;
    how.capture_err = true;
    how.uid = uid;
    const shell_stack stack;
    const run_result r = run_program(ms.grade, args, work, how);
    const bool correct = std::string(h.verdict) == "correct";
    EXPECT_EQ(r.status, correct ? 0 : 1) << r.out << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 6u) << r.out << r.err;
    for (std::size_t k = 1; k <= 2; ++k) {
        const std::vector<std::string> cols = columns(out[k]);
        ASSERT_GE(cols.size(), 2u) << out[k];
        EXPECT_EQ(cols[1], h.verdict) << out[k] << "\n" << r.err;
    }
    EXPECT_EQ(out[5].substr(0, 14), "box: contained");
    EXPECT_NE(out[5].find(ms.box_line_part()), std::string::npos) << out[5];
}

using honest_in_mode = std::tuple<honest, box_mode>;

class grade_honest_program : public testing::TestWithParam<honest_in_mode> {};

TEST_P(grade_honest_program, is_graded_as_it_should) {
    const box_mode& m = std::get<1>(GetParam());
    const std::string why = mode_unavailable(m);
    if (!why.empty())
        GTEST_SKIP() << why;
    const mode_setup ms(m, GRADE_EXE);
    if (ms.cgroup) {
        ASSERT_NE(ms.cgroup->name, "") << ms.cgroup->err;
    }
    grade_honest(std::get<0>(GetParam()), ms);
}

INSTANTIATE_TEST_SUITE_P(grade, grade_honest_program,
                         testing::Combine(testing::ValuesIn(programs),
                                          testing::ValuesIn(box_modes)),
                         [](const testing::TestParamInfo<honest_in_mode>& info) {
                             return case_name(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Without a cgroup, a runtime that cannot start at the memory limit stops
// grade before the first test, naming the language, the limit and the
// least limit it starts at; the same source at that limit is graded.
TEST(grade_honest, a_runtime_that_cannot_start_at_the_limit_is_refused_first) {
    const std::string why = no_other_user();
    if (!why.empty())
        GTEST_SKIP() << why;
    if (!have_jdk())
        GTEST_SKIP() << "no JDK installed (/usr/bin/javac, /usr/bin/java)";
    const shared_dir shared;
    const std::string work = shared.folder_for("work", nobody_uid);
    ASSERT_EQ(mkdir((work + "/tests").c_str(), 0755), 0);
    lay_out(work + "/tests", test_set);
    const std::vector<std::string> args = {shared.copy(std::string(HONEST_DIR) + "/java/Main.java"),
                                           "tests",
                                           "--checker",
                                           shared.copy(CHECKER_EXE),
                                           "--process-limit",
                                           "64",
                                           "--time-limit",
                                           "5"};
    run_options how;
    how.capture_err = true;
    how.uid = nobody_uid;
    const std::string grade = shared.copy_grade(GRADE_EXE);
    std::vector<std::string> at_64 = args;
    at_64.insert(at_64.end(), {"--reports", "reports", "--memory-limit", "64"});
    const run_result r = run_program(grade, at_64, work, how);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    std::smatch m;
    const std::string first = first_line(r.err);
    ASSERT_TRUE(std::regex_match(
        first, m,
        std::regex("grade: Java cannot start at --memory-limit 64 here: without a cgroup memory "
                   "is limited per process as data, which counts all its runtime sets aside; it "
                   "starts at --memory-limit ([0-9]+): give that, or run grade with a cgroup "
                   "\\(docs/box.md\\)")))
        << r.err;
    EXPECT_FALSE(file_exists(work + "/reports")) << "no test was run";
    std::vector<std::string> at_least = args;
    at_least.insert(at_least.end(), {"--reports", "reports", "--memory-limit", m[1].str()});
    const run_result again = run_program(grade, at_least, work, how);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
}

// Whether this process may raise a hard resource limit (CAP_SYS_RESOURCE,
// which a container's root may lack).
bool may_raise_limits() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> 24 & 1) != 0;
    return false;
}

// The grader's shell after `ulimit -s 8192`, which lowers the hard limit
// too: root raises its own for the boxes, where it may; another user, or
// root without CAP_SYS_RESOURCE, is told why not and what to do.
TEST(grade_honest_program, gets_its_stack_under_a_lower_hard_limit) {
    const honest& deep = programs[0];
    for (const box_mode& m : box_modes) {
        SCOPED_TRACE(m.name);
        if (m.delegated || !mode_unavailable(m).empty())
            continue;
        const mode_setup ms(m, GRADE_EXE);
        temp_dir own;
        const std::string work = m.uid < 0 ? own.path : ms.shared->folder_for("work", m.uid);
        ASSERT_EQ(mkdir((work + "/tests").c_str(), 0755), 0);
        lay_out(work + "/tests", test_set);
        run_options how;
        how.capture_err = true;
        how.uid = m.uid;
        const std::string program = ms.reachable(std::string(HONEST_DIR) + "/" + deep.program);
        const run_result r =
            run_program("/usr/bin/prlimit",
                        {"--stack=8388608:8388608", ms.grade, program, "tests", "--reports",
                         "reports", "--checker", ms.reachable(CHECKER_EXE), "-j", "1"},
                        work, how);
        if (m.uid < 0 && may_raise_limits()) {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        const std::string why =
            m.uid < 0 ? "(above the hard limit here, which root may raise only with "
                        "CAP_SYS_RESOURCE, not had here; --stack-limit sets a lower one)"
                      : "(above the hard limit here? --stack-limit sets a lower one)";
        // On the first test (-j 1), after the note that another user's box
        // has no cgroup here.
        const std::vector<std::string> said = lines(r.err);
        const std::string line = "grade: judge error: cannot run " + program +
                                 " on test 1: cannot set the stack limit " + why +
                                 ": Operation not permitted";
        EXPECT_NE(std::find(said.begin(), said.end(), line), said.end()) << r.err;
    }
}

}  // namespace
