// grade: grades a program over a test directory with the task's checker.
#include "arg.h"
#include "opening.h"
#include "run_steps.h"

#include <climits>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace {

int delegate(const grade_args& a);
void notes(const grade_run& run);
void plan_runs(grade_run& run);
bool pin_grade(const grade_plan& plan, std::string* err);
bool graded_something(const grade_run& run);
bool program_not_startable(const grade_run& run);

}  // namespace

int main(int argc, char** argv) {
    grade_run run;
    std::string err;
    int status = exit_all_correct;
    // The usage text unwritten is grade's own fault, as the results are.
    if (!tool_opened(grade_command_line(), grade_parse(argc, argv, run.a, &err), err,
                     {exit_all_correct, exit_judge_fault, exit_usage}, status))
        return status;
    if (!run.a.delegate.empty())
        return delegate(run.a);
    catch_stop_signals();
    if (!read_tests(run, &err) || !find_submissions(run, &err) || !check_setup(run, &err))
        return refuse(err);
    // The pictures are drawn on every CPU, below the boxes' priority, from
    // now on: the boxes' setup leaves all CPUs but one to them. grade
    // itself then keeps to the CPUs that the boxes leave.
    if (!run.a.html.empty()) {
        run.plan.jobs = static_cast<int>(run.a.jobs);
        if (!pictures_start(run.plan, run.a.html, run.pictures, &err))
            return judge_fault(err);
        run.plan.pictures = &run.pictures;
    }
    if (!set_up_boxes(run, &err))
        return judge_fault(err);
    if (const check_end c = check_runtimes(run, &err); c != check_ok)
        return c == check_refused ? refuse(err) : judge_fault(err);
    notes(run);
    plan_runs(run);
    if (!pin_grade(run.plan, &err))
        return judge_fault(err);
    if (!compile_all(run.plan, run.subs, &err))
        return judge_fault(err);
    if (!grade_all(run.plan, run.subs, &err) && stop_signal == 0) {
        // Only a run that graded nothing leaves no reports folder of its own.
        if (graded_something(run))
            run.made_reports.clear();
        return program_not_startable(run) ? refuse(err) : judge_fault(err);
    }
    // After every run: each failing submission's first failing test shrunk.
    if (run.a.explain && stop_signal == 0 &&
        !explain_all(run.plan, run.subs, run.a.explain_ms, run.a.reports, &err) &&
        stop_signal == 0) {
        run.made_reports.clear();
        return judge_fault(err);
    }
    return finish_run(run);
}

grade_run::~grade_run() {
    box_finish(box);
    if (!made_reports.empty())
        rmdir(made_reports.c_str());
}

namespace {

// --delegate USER [--undo]: the cgroup subtree made or removed, and each
// of its folders named.
int delegate(const grade_args& a) {
    passwd entry = {};
    passwd* pw = nullptr;
    char buf[4096];
    if (getpwnam_r(a.delegate.c_str(), &entry, buf, sizeof buf, &pw) != 0)
        pw = nullptr;
    long id = -1;
    if (pw == nullptr && !arg_int(a.delegate.c_str(), 0, INT_MAX, id))
        return refuse("--delegate: no user " + a.delegate);
    if (geteuid() != 0)
        return refuse("--delegate: only root can hand a cgroup subtree over");
    const auto uid = pw != nullptr ? pw->pw_uid : static_cast<unsigned>(id);
    const auto gid = pw != nullptr ? pw->pw_gid : static_cast<unsigned>(id);
    const std::string name = a.delegated.empty() ? delegated_name(uid) : a.delegated;
    std::vector<std::string> dirs;
    std::string err;
    if (!cgroup_delegate(name, uid, gid, a.undo, dirs, &err))
        return judge_fault(err);
    const std::string done = a.undo ? "removed" : "delegated to " + a.delegate + ":";
    for (const std::string& d : dirs)
        std::printf("%s %s\n", done.c_str(), d.c_str());
    return std::fflush(stdout) == 0 ? exit_all_correct : exit_usage;
}

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names)
        s += (s.empty() ? "" : ", ") + n;
    return s;
}

// What the run names before it starts: the box's note, what was skipped,
// and the test numbers the checker records by their first digit.
void notes(const grade_run& run) {
    const skipped_entries& skipped = run.skipped;
    const std::string note = box_note(run.box);
    if (!note.empty())
        std::fprintf(stderr, "grade: %s%s\n",
                     run.a.contained ? "note: " : "warning: ", note.c_str());
    if (!skipped.tests.empty())
        std::fprintf(stderr, "grade: note: not tests, skipped in %s: %s\n", run.a.tests.c_str(),
                     joined(skipped.tests).c_str());
    std::vector<std::string> long_numbers;
    for (const test_case& t : run.plan.tests)
        if (t.number >= 10)
            long_numbers.push_back(std::to_string(t.number) + " as " +
                                   std::to_string(t.number).substr(0, 1));
    if (!long_numbers.empty()) {
        const std::string which =
            long_numbers.size() <= 3
                ? "test " + joined(long_numbers)
                : "tests from " + long_numbers.front().substr(0, long_numbers.front().find(' ')) +
                      " on by their first digit (test " + long_numbers.front() + ", test " +
                      long_numbers.back() + ")";
        std::fprintf(stderr,
                     "grade: note: the checker records only the first digit of a test number, so "
                     "the reports name %s\n",
                     which.c_str());
    }
    if (!skipped.folders.empty())
        std::fprintf(stderr, "grade: note: not a verdict folder, skipped in %s: %s\n",
                     run.a.submissions.c_str(), joined(skipped.folders).c_str());
    for (const std::string& u : skipped.unknown)
        std::fprintf(stderr, "grade: note: skipped (--skip-unknown): %s\n", u.c_str());
}

void plan_runs(grade_run& run) {
    grade_plan& plan = run.plan;
    plan.box = &run.box;
    plan.lim = run.a.lim;
    plan.compile_lim = run.a.compile_lim;
    plan.jobs = static_cast<int>(run.a.jobs);
    plan.checker = run.a.checker;
    plan.rechecks = run.a.rechecks;
    plan.stdio = run.a.stdio;
    plan.progress_line = isatty(2) != 0;
    // Several grades on one machine (a test suite) start their slots at
    // different CPUs rather than all at the first.
    const std::vector<int> cpus = allowed_cpus();
    if (!cpus.empty())
        plan.cpus = plan_cpus(cpus, plan.jobs, static_cast<std::size_t>(getpid()) % cpus.size());
}

// grade's own processes (the keeper, the checkers, the slots' makers) on
// the CPUs that no slot has, when -j leaves any.
bool pin_grade(const grade_plan& plan, std::string* err) {
    return plan.cpus.rest.empty() || pin_to_cpus(plan.cpus.rest, err);
}

// True once a single answer has been through the checker. main asks this after grade_all failed,
// to decide whether the reports folder is worth keeping.
bool graded_something(const grade_run& run) {
    for (const submission& s : run.subs)
        for (const test_row& r : s.rows)
            if (r.checked)
                return true;
    return false;
}

// Whether grading stopped because a program could not be started at all:
// the program's fault, not the box's.
bool program_not_startable(const grade_run& run) {
    for (const submission& s : run.subs)
        for (const test_row& r : s.rows)
            if (r.run.not_startable)
                return true;
    return false;
}

}  // namespace
