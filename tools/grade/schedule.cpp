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

// The checker under way, one at a time: the test it checks and its run.
// It runs while the boxes go on, each submission's tests in order.
struct checking {
    bool busy = false;
    std::size_t sub = 0, test = 0;
    checker_call call;
    checker_started started;
};

// Copies the answer (unless withheld) and the expected answer into the
// submission's reports folder and starts the checker there, with the test
// number as its second argument.
bool check_begin(const grade_plan& plan, std::vector<submission>& subs, checking& c,
                 std::string* err) {
    submission& s = subs[c.sub];
    test_row& row = s.rows[c.test];
    const std::string& reports = s.reports;
    std::error_code ec;
    std::filesystem::create_directories(reports, ec);
    if (ec) {
        *err = "cannot make the reports folder " + reports + ": " + ec.message();
        return false;
    }
    remove_dos_files(reports, "tesmara.out");
    remove_dos_files(reports, "tesmara.ok");
    const std::string ok = test_dir(plan, plan.tests[c.test]) + "/tesmara.ok";
    const std::string answer = answer_path(plan, c.sub, c.test);
    const bool answered = !withheld(row.run) && row.run.answer == answer_taken;
    row.expected = file_head(ok, 40);
    row.given = answered ? file_head(answer, 40) : "";
    if ((answered && !copy_file(answer, reports + "/tesmara.out", err)) ||
        !copy_file(ok, reports + "/tesmara.ok", err)) {
        remove_dos_files(reports, "tesmara.out");
        remove_dos_files(reports, "tesmara.ok");
        return false;
    }
    c.call = checker_call();
    c.call.exe = plan.checker;
    c.call.dir = reports;
    c.call.test = std::to_string(plan.tests[c.test].number);
    // A Ctrl-C meant for grade must not cut a verdict short: grade stops once
    // the checker is done.
    c.call.own_group = true;
    c.call.keep_stderr = true;
    c.started = checker_start(c.call);
    c.busy = true;
    return true;
}

// Waits for the checker under way and reads what it says
// (checker_output.h). False with *err when it could not be started, or says
// neither a verdict nor a stop alone.
bool check_end(const grade_plan& plan, std::vector<submission>& subs, checking& c,
               std::string* err) {
    c.busy = false;
    submission& s = subs[c.sub];
    test_row& row = s.rows[c.test];
    const checker_run run = checker_finish(c.started, c.call);
    remove_dos_files(s.reports, "tesmara.out");
    remove_dos_files(s.reports, "tesmara.ok");
    if (!run.started) {
        *err = run.why;
        return false;
    }
    row.check = read_checker(run, c.call.test);
    if (row.check.said != checker_said::verdict && row.check.said != checker_said::stop) {
        *err = "the checker " + plan.checker + " said neither a verdict nor a stop (" +
               row.check.why + "): '" + run.out + "' (status " + std::to_string(run.status) + ")";
        return false;
    }
    row.checked = true;
    unlink(answer_path(plan, c.sub, c.test).c_str());
    return true;
}

// Moves the checker along: ends the one under way once it has ended (or
// waits for it when `wait`), and starts it on the next test whose run is
// over, each submission's tests in order; with `wait`, until none is left.
bool check_ready(const grade_plan& plan, std::vector<submission>& subs,
                 std::vector<std::size_t>& next, std::size_t& done, checking& c, bool wait,
                 std::string* err) {
    for (;;) {
        if (c.busy) {
            if (!wait && !checker_ended(c.started))
                return true;
            if (!check_end(plan, subs, c, err))
                return false;
            ++next[c.sub];
            ++done;
            show_progress(plan, subs[c.sub], subs[c.sub].rows[c.test], done, subs.size());
        }
        std::size_t s = 0;
        while (s < subs.size() && !(next[s] < plan.tests.size() && subs[s].rows[next[s]].ran))
            ++s;
        if (s == subs.size() || subs[s].rows[next[s]].run.end == run_interrupted ||
            box_stop_signal != 0)
            return true;
        c.sub = s;
        c.test = next[s];
        if (!check_begin(plan, subs, c, err))
            return false;
    }
}

// A checker still under way when grade stops or fails is waited for.
void end_checking(checking& c) {
    if (c.busy)
        checker_finish(c.started, c.call);
    c.busy = false;
}

}  // namespace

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
    checking c;
    // Stopped, or failed: the boxes still running end with the pool, and are
    // not checked.
    while (box_stop_signal == 0) {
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
                end_checking(c);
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
                end_checking(c);
                return false;
            }
            row.ran = true;
        }
        if (!check_ready(plan, subs, next, done, c, false, err)) {
            end_checking(c);
            return false;
        }
    }
    const bool fine = box_stop_signal != 0 || check_ready(plan, subs, next, done, c, true, err);
    end_checking(c);
    return fine;
}
