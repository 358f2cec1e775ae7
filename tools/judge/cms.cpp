// judge-cms: the checker as a checker of CMS.
//   judge-cms [options] input correct_output contestant_output
// Standard output: the score, 1.0 or 0.0. Standard error: translate:success or
// translate:wrong, then each of the checker's lines after ADMIN_MESSAGE:, for
// the admins. When the judge's own setup is broken: no score, the reason on
// standard error, exit 1. A contestant_output that is not a regular file
// counts as no output; one over the limit scores 0.0 without running the
// checker.
//
// CMS copies a checker alone into its sandbox, so this program carries the
// checker within itself: without --checker it starts itself again under the
// name below, and then acts as the checker alone.
#include "adapter.h"
#include "checker_main.h"
#include "io.h"
#include "shown.h"

#include <cstring>

constexpr int exit_scored = 0;
constexpr int exit_judge_error = 1;

// argv[0] of the checker within: no name a judge starts a program by.
constexpr const char* checker_within = "judge-cms (checker)";

// Each line of `lines` after the prefix that makes CMS show it to the admins.
static std::string for_admins(const std::string& lines) {
    std::string s;
    std::size_t from = 0;
    while (from < lines.size()) {
        std::size_t end = lines.find('\n', from);
        end = end == std::string::npos ? lines.size() : end + 1;
        s += "ADMIN_MESSAGE:" + lines.substr(from, end - from);
        from = end;
    }
    if (!s.empty() && s.back() != '\n')
        s += '\n';
    return s;
}

static arg_rules rules() {
    arg_rules r;
    r.program = "judge-cms";
    r.synopsis = "[options] input correct_output contestant_output";
    r.about = "Judges contestant_output with the task's checker, as a checker of CMS:\n"
              "the score (1.0 or 0.0) on standard output; translate:success or\n"
              "translate:wrong on standard error, then each of the checker's lines\n"
              "after ADMIN_MESSAGE:. Without --checker, it runs the checker it holds\n"
              "within itself. The options come before input.\n";
    r.after = "exit status: 0 scored, 1 the judge's own setup is broken (a usage error\n"
              "included; no score, the reason on standard error)\n";
    r.checker_within = true;
    return r;
}

static int judge_error(const std::string& why, const std::string& lines) {
    write_all(2, "judge-cms: " + why + "\n" + lines);
    return exit_judge_error;
}

constexpr tool_ends cms_ends = {exit_scored, exit_judge_error, exit_judge_error};

int main(int argc, char** argv) {
    if (argc > 0 && std::strcmp(argv[0], checker_within) == 0)
        return checker_main(argc, argv);
    adapter_args a;
    std::string err;
    int status = exit_scored;
    const command_line c = adapter_command(a, rules());
    if (!tool_opened(c, start_adapter(argc, argv, a, &err, rules()), err, cms_ends, status))
        return status;
    if (a.rest.size() < 3)
        return usage_error(c, "expected input correct_output contestant_output", cms_ends);
    if (a.rest.size() > 3)
        return usage_error(c,
                           "expected input correct_output contestant_output only, found '" +
                               printable(a.rest[3]) + "' after them",
                           cms_ends);
    const bool within = a.checker.empty();
    if (within && !own_program(argc > 0 ? argv[0] : nullptr, a.checker, &err))
        return judge_error(err, "");
    judge_job job;
    if (!job_of(a, job, &err))
        return judge_error(err, "");
    if (within)
        job.checker_name = checker_within;
    job.expected = a.rest[1];
    job.output = a.rest[2];
    const grading g = judge_answer(job);
    if (g.what == outcome::jury_fault)
        return judge_error(g.why, g.lines);

    const bool accepted = g.what == outcome::accepted;
    if (!write_all(1, accepted ? "1.0\n" : "0.0\n"))
        return judge_error("cannot write the score on standard output", g.lines);
    write_all(2, (accepted ? "translate:success\n" : "translate:wrong\n") + for_admins(g.lines));
    return exit_scored;
}
