// judge-testlib: the checker as a checker of the testlib convention.
//   judge-testlib [--checker PATH] [--test N] [--output-limit MIB] input output answer
//                 [report]
// Exit 0 accepted, 1 wrong answer (also an output over the limit, without
// running the checker), 2 wrong output format (an answer the checker cannot
// read as a number), 3 failure of the judge's own setup. The message goes to
// standard error, and into the report file when one is named. An output that
// is not a regular file counts as no output.
#include "args.h"
#include "judge.h"
#include "runchecker.h"
#include "scratch.h"

constexpr int exit_ok = 0;
constexpr int exit_wrong_answer = 1;
constexpr int exit_presentation = 2;
constexpr int exit_fail = 3;

static int fail(const std::string& why) {
    write_all(2, "FAIL " + why + "\n");
    return exit_fail;
}

int main(int argc, char** argv) {
    fill_std_fds();
    clean_up_on_signals();
    adapter_args a;
    std::string err;
    if (!parse_args(argc, argv, a, &err))
        return fail(err);
    if (a.rest.size() != 3 && a.rest.size() != 4)
        return fail(std::string("usage: judge-testlib ") + adapter_options +
                    " input output answer [report]");
    judge_job job;
    job.checker = a.checker;
    job.test = a.test.empty() ? test_from_name(a.rest[0]) : a.test;
    job.output = a.rest[1];
    job.expected = a.rest[2];
    job.output_limit = a.output_limit;
    const grading g = grade(job);

    std::string message;
    int status = exit_fail;
    switch (g.what) {
    case outcome::accepted:
        message = "ok " + g.lines;
        status = exit_ok;
        break;
    case outcome::wrong:
        message = "wrong answer " + g.lines;
        status = exit_wrong_answer;
        break;
    case outcome::unreadable:
        message = "wrong output format " + g.lines;
        status = exit_presentation;
        break;
    case outcome::jury_fault:
        message = "FAIL " + g.why + "\n" + g.lines;
        break;
    }
    if (a.rest.size() == 4 && !write_whole_file(a.rest[3], message, &err)) {
        write_all(2, "FAIL " + err + "\n" + message);
        return exit_fail;
    }
    write_all(2, message);
    return status;
}
