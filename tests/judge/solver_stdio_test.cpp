// The solver on standard input and output, over the task's sample tests,
// whose answers are worked out by hand from the task's own figures.
#include "chroot_run.h"
#include "examples.h"
#include "files.h"
#include "run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

TEST(solver_stdio, answers_each_sample_on_one_line) {
    const std::string examples = SOURCE_DIR "/examples";
    int seen = 0;
    for (const std::string& n : list_dir(examples)) {
        if (!file_exists(examples + "/" + n + "/tesmara.in"))
            continue;
        ++seen;
        run_options how;
        how.capture_err = true;
        how.stdin_file = examples + "/" + n + "/tesmara.in";
        temp_dir work;
        const run_result r = run_program(SOLVER_STDIO_EXE, {}, work.path, how);
        EXPECT_EQ(r.status, 0) << n;
        EXPECT_EQ(r.out, trimmed(read_file(examples + "/" + n + "/tesmara.ok")) + "\n") << n;
        EXPECT_EQ(list_dir(work.path), std::vector<std::string>{}) << "no file is written";
    }
    EXPECT_GT(seen, 0) << "no sample test found";
}

// As DOMjudge (at a023fd3ec375f6baec9a1293dfd2ba12c76a51b2, its chroot and
// run scripts) runs a submission: in a chroot with a /proc and a /dev that
// holds only null, random and urandom, so no /dev/stdin, from the folder
// "/", the input on standard input. The worked example is no uniform image: read wrong (or not
// at all), it would not give 16.
TEST(solver_stdio, answers_in_a_chroot_without_dev_stdin) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a chroot needs root";
    temp_dir work;
    ASSERT_EQ(mkdir((work / "root").c_str(), 0755), 0);
    write_file(work / "root/program", read_file(SOLVER_STDIO_EXE));
    ASSERT_EQ(chmod((work / "root/program").c_str(), 0755), 0);
    write_file(work / "in", worked_input());
    chroot_job job;
    job.root = work / "root";
    job.program = "/program";
    job.stdin_file = work / "in";
    job.stdout_file = work / "out";
    job.stderr_file = work / "err";
    job.proc = true;
    const chroot_result r = run_in_chroot(job);
    ASSERT_TRUE(r.ran) << r.why;
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(work / "out"), "16\n");
    EXPECT_EQ(read_file(work / "err"), "");
    EXPECT_FALSE(file_exists(work / "root/dev/stdin"));
    EXPECT_EQ(list_dir(work / "root/usr"), std::vector<std::string>{}) << "/usr is still bound";
    EXPECT_EQ(list_dir(work / "root/proc"), std::vector<std::string>{}) << "/proc is still mounted";
}

}  // namespace
