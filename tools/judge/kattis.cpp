// judge-kattis: the checker as an output validator of the Kattis problem
// tools and DOMjudge.
//   judge-kattis [options] input answer feedback_dir [flags] < output
// Exit 42 when the answer is accepted, 43 when it is wrong (an output over
// the limit too), 1 when the judge's own setup is broken. The checker's lines
// go to feedback_dir/judgemessage.txt (the reason, when the checker said
// nothing); the reason for a judge error also goes to standard error.
// Standard input is the judge's own channel: a file, a pipe or a device is
// read as it comes, up to the limit; a directory there is a judge error.
#include "adapter.h"
#include "io.h"

constexpr int exit_accepted = 42;
constexpr int exit_wrong = 43;
constexpr int exit_judge_error = 1;

static arg_rules rules() {
    arg_rules r;
    r.program = "judge-kattis";
    r.synopsis = "[options] input answer feedback_dir [flags] < output";
    r.about = "Judges the output on standard input with the task's checker, as an\n"
              "output validator of the Kattis problem tools and DOMjudge: the checker's\n"
              "lines go to feedback_dir/judgemessage.txt. The options come before\n"
              "input; the judge's flags after feedback_dir change nothing.\n";
    r.after = "exit status: 42 accepted, 43 wrong, 1 the judge's own setup is broken\n"
              "(a usage error included; the reason on standard error)\n";
    return r;
}

static int judge_error(const std::string& why) {
    write_all(2, "judge-kattis: " + why + "\n");
    return exit_judge_error;
}

constexpr tool_ends kattis_ends = {0, exit_judge_error, exit_judge_error};

int main(int argc, char** argv) {
    adapter_args a;
    std::string err;
    int status = 0;
    const command_line c = adapter_command(a, rules());
    if (!tool_opened(c, start_adapter(argc, argv, a, &err, rules()), err, kattis_ends, status))
        return status;
    if (a.rest.size() < 3)
        return usage_error(c, "expected input answer feedback_dir", kattis_ends);
    judge_job job;
    if (!job_of(a, job, &err))
        return judge_error(err);
    job.expected = a.rest[1];
    job.output_on_stdin = true;
    // A closed standard input: the contestant's program left no output.
    job.output_missing = a.stdin_closed;
    const grading g = judge_answer(job);

    const std::string message = g.lines.empty() ? g.why + "\n" : g.lines;
    if (!write_file(a.rest[2] + "/judgemessage.txt", message, &err))
        return judge_error(g.what == outcome::jury_fault ? g.why + "; " + err : err);
    switch (g.what) {
    case outcome::accepted:
        return exit_accepted;
    case outcome::wrong:
    case outcome::unreadable:
        return exit_wrong;
    case outcome::jury_fault:
        break;
    }
    return judge_error(g.why);
}
