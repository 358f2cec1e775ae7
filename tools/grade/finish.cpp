// The end of a run: what grade prints (the table or matrix, the summary
// lines, the reports' place) and the exit status, and the two ways a run
// ends before it (a refusal, a judge error).
#include "run_steps.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

// What was given cannot be used: the message alone.
int refuse(const std::string& what) {
    std::fprintf(stderr, "grade: %s\n", what.c_str());
    return exit_usage;
}

// A fault of grade's own, or of the box, the checker or the machine: the
// step that failed and why.
int judge_fault(const std::string& what) {
    std::fprintf(stderr, "grade: judge error: %s\n", what.c_str());
    return exit_judge_fault;
}

namespace {

std::string box_line(const box_setup& s) {
    if (!s.contained)
        return "box: none (--no-sandbox): the programs were not contained";
    std::string line = "box: contained";
    line += s.user_ns ? ", in a user namespace" : ", as the box user";
    line += s.cgroup != 0 ? ", cgroup v" + std::to_string(s.cgroup) + " limits for the whole tree"
                          : ", limits per process";
    if (s.cgroup != 0 && !s.cgroup_where.empty())
        line += " (" + s.cgroup_where + ")";
    if (s.filter.empty())
        line += ", no system-call filter";
    return line;
}

// The slowest run of the accepted programs, and the limit it suggests.
void suggest_time_limit(const grade_run& run) {
    const grade_args& a = run.a;
    const test_row* slowest = nullptr;
    const submission* by = nullptr;
    for (const submission& s : run.subs)
        if (s.folder == "accepted" ||
            (s.folder.empty() && final_verdict(s.rows) == verdict_correct))
            for (const test_row& r : s.rows)
                if (r.checked && (slowest == nullptr || r.run.cpu_ms > slowest->run.cpu_ms)) {
                    slowest = &r;
                    by = &s;
                }
    if (slowest == nullptr) {
        std::printf("time limit: no accepted run to go by\n");
        return;
    }
    const long suggested =
        std::max(1L, (slowest->run.cpu_ms * a.multiplier_milli + 999999) / 1000000);
    std::printf("time limit: the slowest accepted run took %s of CPU (%s, test %ld); "
                "times %ld.%03ld, rounded up: %ld s\n",
                seconds_text(slowest->run.cpu_ms).c_str(), by->name.c_str(), slowest->number,
                a.multiplier_milli / 1000, a.multiplier_milli % 1000, suggested);
}

}  // namespace

// The end of every run that got as far as the tests: the table or matrix,
// the reports, the files asked for, and the status.
int finish_run(grade_run& run) {
    const grade_args& a = run.a;
    const std::vector<submission>& subs = run.subs;
    std::string err;
    if (!a.json.empty() && !write_json(a.json, run.plan, subs, &err))
        return judge_fault(err);
    if (!a.html.empty() && !write_html(a.html, run.plan, subs, &err))
        return judge_fault(err);
    box_finish(run.box);
    run.made_reports.clear();  // named below, even when empty
    if (a.submissions.empty())
        std::fputs(table(subs[0], run.plan.lim).c_str(), stdout);
    for (const submission& s : subs)
        if (a.verbose && !a.submissions.empty())
            std::printf("%s:\n%s", s.name.c_str(), table(s, run.plan.lim).c_str());
    if (!a.submissions.empty())
        std::fputs(matrix(subs, run.plan.tests, run.plan.lim).c_str(), stdout);
    std::fputs(explanation_lines(subs).c_str(), stdout);
    if (a.suggest)
        suggest_time_limit(run);
    for (const std::string& u : run.skipped.unknown)
        std::printf("skipped (--skip-unknown): %s\n", u.c_str());
    std::printf("reports: %s\n", a.reports.c_str());
    std::printf("%s; io %s\n", box_line(run.box).c_str(), io_text(run.plan).c_str());
    if (!a.submissions.empty())
        std::fputs(promise_line(subs).c_str(), stdout);
    const bool written = std::fflush(stdout) == 0;
    const int write_errno = errno;
    // A stop is told first: a closed output is what stops grade on SIGPIPE.
    if (stop_signal != 0) {
        std::fprintf(stderr, "grade: %s\n", stopped_text(stop_signal).c_str());
        return 128 + stop_signal;
    }
    if (!written)
        return judge_fault(std::string("cannot write the results to standard output: ") +
                           std::strerror(write_errno));
    long stopped = 0;
    std::vector<long> keys_at_fault;
    for (const submission& s : subs)
        for (const test_row& r : s.rows)
            if (verdict_of(r) == verdict_checker_stopped) {
                ++stopped;
                if (r.check.at_key && std::find(keys_at_fault.begin(), keys_at_fault.end(),
                                                r.number) == keys_at_fault.end())
                    keys_at_fault.push_back(r.number);
            }
    for (const long number : keys_at_fault)
        for (const test_case& t : run.plan.tests)
            if (t.number == number)
                std::fprintf(stderr,
                             "grade: the checker could not read %s/%s/tesmara.ok, the expected "
                             "answer of test %ld: the test is at fault, not a program\n",
                             a.tests.c_str(), t.folder.c_str(), number);
    if (stopped > 0) {
        std::fprintf(stderr,
                     "grade: the checker stopped on %ld run%s: a fault of the test set or the "
                     "checker, not of the program\n",
                     stopped, stopped == 1 ? "" : "s");
        return exit_judge_fault;
    }
    for (const submission& s : subs) {
        const verdict_kind v = final_verdict(s.rows);
        if (s.folder.empty() ? v != verdict_correct : !folder_allows(s.folder, v))
            return exit_not_all;
    }
    return exit_all_correct;
}
