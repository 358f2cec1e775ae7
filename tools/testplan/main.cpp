// testplan: reads a test plan and lists its tests for testset.sh, which
// makes the test folder from the list: every line is read, and a line at
// fault named, before any test is made.
#include "io.h"
#include "opening.h"
#include "testplan.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int exit_ok = 0;
constexpr int exit_bad_plan = 1;
constexpr int exit_usage = 2;  // also a plan that cannot be read, or no standard output

// Filled while tool_opened takes the options; main puts the path here when it is still empty.
std::string plan_name;

const command_line testplan_command = {
    "testplan",
    "PLAN [--label NAME]",
    "Reads the test plan PLAN as testset.sh takes it (one test a line: gen's\n"
    "arguments, or file PATH; a # starts a comment, which after a test is its\n"
    "description; carriage returns are dropped; blank lines are skipped) and\n"
    "writes its tests to standard output, two lines a test: the plan's line\n"
    "number and the test's words, separated by single spaces, then its\n"
    "description (empty for none). A plan that breaks a rule (a zero byte, a\n"
    "file line without exactly one PATH, no test at all) is refused, naming\n"
    "the line: \"testplan: PLAN:LINE: what is wrong\".\n",
    {{"label", 0, "NAME", "the plan's name in messages (default: PLAN as given)",
      take_text(plan_name)}},
    "exit status: 0 listed, 1 the plan breaks a rule, 2 usage error, a plan\n"
    "that cannot be read or a listing that cannot be written\n"};

// Both failure statuses are exit_usage, which leaves 1 to mean only that the plan was read and
// breaks a rule.
const tool_ends testplan_ends = {exit_ok, exit_usage, exit_usage};

// The whole file at `path`; false with errno set.
bool read_all(const char* path, std::string& text) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file, a negative count a failed read. close may change errno, so
        // the read's own value is put back for the caller's message.
        if (n <= 0) {
            const int saved = errno;
            close(fd);
            errno = saved;
            return n == 0;
        }
        // A read may return less than the buffer holds, so pieces are appended until the end.
        // After a failure `text` keeps what was read so far.
        text.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before any open, which hands out the lowest free descriptor: the plan could otherwise
    // take the number of a closed standard stream.
    fill_std_fds();
    std::vector<const char*> operands;
    int status = exit_ok;
    if (!tool_opened(testplan_command, argc, argv, operands, testplan_ends, status))
        return status;
    if (operands.size() != 1)
        return usage_error(testplan_command,
                           operands.empty() ? "expected PLAN"
                                            : "expected one PLAN, found '" +
                                                  std::string(operands[1]) + "' as well",
                           testplan_ends);
    const char* path = operands[0];
    // Must follow the option parsing, or a label could not be told from none. A failed read still
    // names the real path, not the label.
    if (plan_name.empty())
        plan_name = path;
    std::string text;
    if (!read_all(path, text)) {
        std::fprintf(stderr, "testplan: cannot read %s: %s\n", path, std::strerror(errno));
        return exit_usage;
    }
    std::vector<plan_test> tests;
    long line = 0;
    std::string err;
    if (!read_plan(text, tests, line, &err)) {
        std::fprintf(stderr, "testplan: %s:%ld: %s\n", plan_name.c_str(), line, err.c_str());
        return exit_bad_plan;
    }
    // The listing is written only once the whole plan is accepted, so a refused plan leaves
    // standard output empty.
    if (!write_all(1, plan_listing(tests))) {
        std::fprintf(stderr, "testplan: cannot write standard output: %s\n", std::strerror(errno));
        return exit_usage;
    }
    return exit_ok;
}
