// Every submission on every test, several boxes at once, the checker in
// test order.
#include "dosname.h"
#include "grade.h"
#include "io.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a slot of the pool runs: a test of a submission.
struct running {
    std::size_t sub = 0, test = 0;
};

std::string answer_path(const grade_plan& plan, std::size_t sub, std::size_t test) {
    return plan.box->scratch + "/answer." + std::to_string(sub) + "." + std::to_string(test);
}

std::string test_dir(const grade_plan& plan, const test_case& t) {
    return plan.tests_dir + "/" + t.folder;
}

// A line per test; on a terminal, one line that is written over.
void show_progress(const grade_plan& plan, const submission& s, const test_row& row,
                   std::size_t done, std::size_t subs) {
    static const auto t0 = std::chrono::steady_clock::now();
    static std::size_t failures = 0;
    failures += verdict_of(row) != verdict_correct;
    if (!plan.progress_line) {
        std::fprintf(stderr, "grade: %s\n", progress_text(s, row, subs > 1).c_str());
        return;
    }
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::fprintf(stderr, "\rgrade: %zu of %zu tests done, %.1f s, %zu not correct\x1b[K", done,
                 subs * plan.tests.size(), spent, failures);
    if (done == subs * plan.tests.size())
        std::fputc('\n', stderr);
}

// The checker for each submission's tests whose runs are over, in order.
bool check_ready(const grade_plan& plan, std::vector<submission>& subs,
                 std::vector<std::size_t>& next, std::size_t& done, std::string* err) {
    for (std::size_t s = 0; s < subs.size(); ++s)
        for (; next[s] < plan.tests.size() && subs[s].rows[next[s]].ran; ++next[s]) {
            test_row& row = subs[s].rows[next[s]];
            if (row.run.end == run_interrupted)
                return true;
            const std::string answer = answer_path(plan, s, next[s]);
            if (!check_test(plan, plan.tests[next[s]], answer, subs[s], row, err))
                return false;
            unlink(answer.c_str());
            ++done;
            show_progress(plan, subs[s], row, done, subs.size());
        }
    return true;
}

// Removes every entry of `dir` named `name` ignoring letter case.
void remove_dos_files(const std::string& dir, const char* name) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    std::vector<std::string> names;
    while (const dirent* e = readdir(d))
        if (dos_same_name(e->d_name, name))
            names.push_back(dir + "/" + e->d_name);
    closedir(d);
    for (const std::string& p : names)
        unlink(p.c_str());
}

// Runs the checker in `dir` with the test number `n` as its second
// argument and reads what it says (checker_output.h). False with *err when
// it cannot be started, or says neither a verdict nor a stop alone.
bool check(const std::string& checker, const std::string& dir, long n, checker_report& r,
           std::string* err) {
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

}  // namespace

bool check_test(const grade_plan& plan, const test_case& t, const std::string& answer,
                submission& s, test_row& row, std::string* err) {
    const std::string& reports = s.reports;
    std::error_code ec;
    std::filesystem::create_directories(reports, ec);
    if (ec) {
        *err = "cannot make the reports folder " + reports + ": " + ec.message();
        return false;
    }
    remove_dos_files(reports, "tesmara.out");
    remove_dos_files(reports, "tesmara.ok");
    const std::string ok = test_dir(plan, t) + "/tesmara.ok";
    const bool answered = !withheld(row.run) && row.run.answer == answer_taken;
    row.expected = file_head(ok, 40);
    row.given = answered ? file_head(answer, 40) : "";
    const bool fine = (!answered || copy_file(answer, reports + "/tesmara.out", err)) &&
                      copy_file(ok, reports + "/tesmara.ok", err) &&
                      check(plan.checker, reports, t.number, row.check, err);
    remove_dos_files(reports, "tesmara.out");
    remove_dos_files(reports, "tesmara.ok");
    row.checked = fine;
    return fine;
}

bool compile_all(const grade_plan& plan, std::vector<submission>& subs, std::string* err) {
    box_pool pool(*plan.box, plan.jobs);
    std::vector<std::size_t> sub_of(static_cast<std::size_t>(plan.jobs));
    std::size_t next = 0;
    // Whatever still runs when this ends, by a stop or a failure, is ended
    // with the pool.
    while (box_stop_signal == 0) {
        for (int slot;
             next < subs.size() && (slot = pool_free_slot(pool)) >= 0 && box_stop_signal == 0;
             ++next) {
            if (subs[next].compile.argv.empty())
                continue;
            if (!pool_start(pool, slot, plan.compile_lim, subs[next].compile, "", "", err)) {
                *err = "cannot compile " + subs[next].path + ": " + *err;
                return false;
            }
            sub_of[static_cast<std::size_t>(slot)] = next;
        }
        const std::vector<int> over = pool_take_over(pool);
        if (over.empty())
            break;
        for (const int slot : over) {
            submission& s = subs[sub_of[static_cast<std::size_t>(slot)]];
            run_outcome o;
            if (!pool_end(pool, slot, o, err)) {
                *err = "cannot compile " + s.path + ": " + *err;
                return false;
            }
            s.compile_failed = withheld(o) && o.end != run_interrupted;
            s.compile_why = describe(o);
            s.compile_message = o.err_head;
        }
    }
    return true;
}

bool grade_all(const grade_plan& plan, std::vector<submission>& subs, std::string* err) {
    const std::size_t tests = plan.tests.size();
    std::vector<std::size_t> next(subs.size(), 0);
    std::size_t queued = 0, done = 0;
    for (std::size_t k = 0; k < subs.size(); ++k) {
        submission& s = subs[k];
        s.rows.assign(tests, test_row());
        for (std::size_t t = 0; t < tests; ++t) {
            s.rows[t].number = plan.tests[t].number;
            // A program that could not be compiled has every test's verdict.
            s.rows[t].compile_error = s.rows[t].ran = s.rows[t].checked = s.compile_failed;
        }
        if (s.compile_failed) {
            next[k] = tests;
            done += tests;
        }
    }
    box_pool pool(*plan.box, plan.jobs);
    std::vector<running> in_slot(static_cast<std::size_t>(plan.jobs));
    const std::size_t all = subs.size() * tests;
    // Stopped, or failed: the boxes still running end with the pool, and are
    // not checked.
    while (done < all && box_stop_signal == 0) {
        // Submission after submission, each test after test.
        for (int slot; queued < all && (slot = pool_free_slot(pool)) >= 0 && box_stop_signal == 0;
             ++queued) {
            if (subs[queued / tests].compile_failed)
                continue;
            running& r = in_slot[static_cast<std::size_t>(slot)];
            r.sub = queued / tests;
            r.test = queued % tests;
            if (!pool_start(pool, slot, plan.lim, subs[r.sub].cmd,
                            test_dir(plan, plan.tests[r.test]) + "/tesmara.in",
                            answer_path(plan, r.sub, r.test), err)) {
                *err = "cannot run " + subs[r.sub].path + ": " + *err;
                return false;
            }
        }
        const std::vector<int> over = pool_take_over(pool);
        if (over.empty())
            break;
        for (const int slot : over) {
            const running& r = in_slot[static_cast<std::size_t>(slot)];
            test_row& row = subs[r.sub].rows[r.test];
            if (!pool_end(pool, slot, row.run, err)) {
                *err = "cannot run " + subs[r.sub].path + ": " + *err;
                return false;
            }
            row.ran = true;
        }
        if (!check_ready(plan, subs, next, done, err))
            return false;
    }
    return true;
}
