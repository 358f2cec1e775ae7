// The runs at or near the time limit, run again once every other run of
// the contest is done: which are, how each run's answer is checked apart
// from the reports, and which run's verdict stands.
#include "grade.h"
#include "io.h"
#include "os.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

bool recheck_candidate(const run_outcome& o, const box_limits& lim) {
    if (o.end == run_cpu_limit || o.end == run_wall_limit)
        return true;
    return o.end == run_exited && o.status == 0 && o.answer == answer_taken &&
           o.cpu_ms <= lim.time_ms && o.cpu_ms * 10 >= lim.time_ms * 9;
}

verdict_kind attempt_verdict(const test_row& r, const attempt& a) {
    test_row t = r;
    t.ran = t.checked = true;
    t.run = a.run;
    t.check = a.check;
    return verdict_of(t);
}

bool check_apart(const grade_plan& plan, std::size_t test, const std::string& answer, attempt& a,
                 std::string* err) {
    a.check = checker_report();
    if (withheld(a.run) || a.run.answer != answer_taken)
        return true;
    const std::string dir = plan.box->scratch + "/apart";
    const test_case& t = plan.tests[test];
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (mkdir(dir.c_str(), 0700) != 0) {
        *err = errno_text("cannot make the folder " + dir);
        return false;
    }
    checker_call call;
    call.exe = plan.checker;
    call.dir = dir;
    call.test = std::to_string(t.number);
    call.own_group = true;
    bool ok = copy_file(answer, dir + "/tesmara.out", err) &&
              copy_file(plan.tests_dir + "/" + t.folder + "/tesmara.ok", dir + "/tesmara.ok", err);
    if (ok) {
        const checker_run run = run_checker(call);
        a.check = read_checker(run, call.test);
        ok = run.started &&
             (a.check.said == checker_said::verdict || a.check.said == checker_said::stop);
        if (!ok)
            *err = run.started ? "the checker " + plan.checker +
                                     " said neither a verdict nor a stop (" + a.check.why + ")"
                               : run.why;
    }
    std::filesystem::remove_all(dir, ec);
    return ok;
}

namespace {

bool at_time_limit(verdict_kind v) {
    return v == verdict_cpu_limit || v == verdict_wall_limit;
}

// Whether attempt `a` is better for the program than `b`.
bool better(const test_row& r, const attempt& a, const attempt& b) {
    const verdict_kind va = attempt_verdict(r, a), vb = attempt_verdict(r, b);
    if (a.check.points != b.check.points)
        return a.check.points > b.check.points;
    if ((va == verdict_correct) != (vb == verdict_correct))
        return va == verdict_correct;
    return at_time_limit(vb) && !at_time_limit(va);
}

}  // namespace

std::string attempts_text(const test_row& r) {
    if (r.attempts.empty())
        return "";
    std::string t = "run " + std::to_string(r.attempts.size()) + " times: ";
    for (std::size_t k = 0; k < r.attempts.size(); ++k) {
        const attempt& a = r.attempts[k];
        t += (k != 0 ? ", " : "") + std::string(verdict_name(attempt_verdict(r, a))) + " (" +
             seconds_text(a.run.cpu_ms) + " CPU, " + seconds_text(a.run.wall_ms) + " wall)";
    }
    return t + (r.varies ? "; the verdict varies with load: the better stands"
                         : "; the same verdict each time");
}

int recheck_width(int jobs, std::size_t k) {
    return k >= 31 ? 1 : std::max(1, jobs >> k);
}

bool recheck_settled(test_row& r, long rechecks, int jobs, std::size_t& stands) {
    const std::vector<attempt>& a = r.attempts;
    const std::size_t n = a.size();
    // Boxes that run at once slow one another through the memory and its
    // caches, whatever CPUs they have: a time limit that two runs agree on
    // is taken as the program's own once the later of them ran alone.
    const verdict_kind last = n >= 1 ? attempt_verdict(r, a[n - 1]) : verdict_correct;
    const bool agree = n >= 2 && last == attempt_verdict(r, a[n - 2]) &&
                       (!at_time_limit(last) || recheck_width(jobs, n - 1) == 1);
    if (!agree && n < static_cast<std::size_t>(rechecks) + 1)
        return false;
    stands = n - 1;
    if (!agree)
        for (std::size_t k = n - 1; k-- > 0;)
            if (better(r, a[k], a[stands]))
                stands = k;
    r.varies = false;
    for (const attempt& t : a)
        r.varies = r.varies || attempt_verdict(r, t) != attempt_verdict(r, a[stands]);
    return true;
}
