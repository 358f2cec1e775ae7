#include "grade.h"

bool run_grade_checker(const std::string& checker, const std::string& dir, long n,
                       checker_report& r, std::string* err) {
    checker_call call;
    call.exe = checker;
    call.dir = dir;
    call.test = std::to_string(n);
    // A Ctrl-C meant for grade must not cut a verdict short: grade stops once
    // the checker is done.
    call.own_group = true;
    call.keep_stderr = true;
    const checker_run run = run_checker(call);
    if (!run.started) {
        *err = run.why;
        return false;
    }
    r = read_checker(run, call.test);
    if (r.said == checker_said::verdict || r.said == checker_said::stop)
        return true;
    *err = "the checker " + checker + " said neither a verdict nor a stop (" + r.why + "): '" +
           run.out + "' (status " + std::to_string(run.status) + ")";
    return false;
}
