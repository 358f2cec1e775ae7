// The solver on standard input and output, over the task's sample tests,
// whose answers are worked out by hand from the task's own figures.
#include "adapter_run.h"
#include "files.h"

#include <gtest/gtest.h>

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
        adapter_start how;
        how.stdin_file = examples + "/" + n + "/tesmara.in";
        temp_dir work;
        const adapter_result r = run_adapter(SOLVER_STDIO_EXE, {}, work.path, how);
        EXPECT_EQ(r.status, 0) << n;
        EXPECT_EQ(r.out, trimmed(read_file(examples + "/" + n + "/tesmara.ok")) + "\n") << n;
        EXPECT_EQ(list_dir(work.path), std::vector<std::string>{}) << "no file is written";
    }
    EXPECT_GT(seen, 0) << "no sample test found";
}

TEST(solver_stdio, worked_example_gives_16) {
    temp_dir work;
    write_file(work / "in", "4\r\n0 0 1 1\r\n0 0 1 1\r\n0 1 1 1\r\n1 1 1 1\r\n");
    adapter_start how;
    how.stdin_file = work / "in";
    const adapter_result r = run_adapter(SOLVER_STDIO_EXE, {}, work.path, how);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "16\n");
}

}  // namespace
