// judge-cms: the checker as a checker of CMS.
//   judge-cms [--checker PATH] [--test N] [--output-limit MIB] input correct_output
//             contestant_output
// Standard output: the score, 1.0 or 0.0. Standard error: translate:success or
// translate:wrong, then the checker's lines for the admins. When the judge's
// own setup is broken: no score, the reason on standard error, exit 1. A
// contestant_output that is not a regular file counts as no output; one over
// the limit scores 0.0 without running the checker.
#include "args.h"
#include "judge.h"
#include "runchecker.h"
#include "scratch.h"

constexpr int exit_scored = 0;
constexpr int exit_judge_error = 1;

static int judge_error(const std::string& why, const std::string& lines) {
    write_all(2, "judge-cms: " + why + "\n" + lines);
    return exit_judge_error;
}

int main(int argc, char** argv) {
    fill_std_fds();
    clean_up_on_signals();
    adapter_args a;
    std::string err;
    if (!parse_args(argc, argv, a, &err))
        return judge_error(err, "");
    if (a.rest.size() != 3)
        return judge_error(std::string("usage: judge-cms ") + adapter_options +
                               " input correct_output contestant_output",
                           "");
    judge_job job;
    job.checker = a.checker;
    job.test = a.test.empty() ? test_from_name(a.rest[0]) : a.test;
    job.expected = a.rest[1];
    job.output = a.rest[2];
    job.output_limit = a.output_limit;
    const grading g = grade(job);
    if (g.what == outcome::jury_fault)
        return judge_error(g.why, g.lines);

    const bool accepted = g.what == outcome::accepted;
    if (!write_all(1, accepted ? "1.0\n" : "0.0\n"))
        return judge_error("cannot write the score on standard output", g.lines);
    write_all(2, (accepted ? "translate:success\n" : "translate:wrong\n") + g.lines);
    return exit_scored;
}
