// Every submission on every test, several boxes and checkers at once, the
// reports in test order: the boxes' runs and the runs again, on one pool.
#include "schedule.h"
#include "io.h"

#include <cstdio>
#include <unistd.h>

namespace {

// The runs at or near the time limit: run again once every first run has
// ended, until their verdict settles; their checker for the reports waits
// until then. A test's first run again runs with at most half the slots
// busy, its second with a quarter, and so on down to one (recheck_width):
// runs that still disagree, or still end at the limit, are measured with
// fewer and fewer boxes beside them, down to none.
struct rechecking {
    std::vector<pool_task> queue;  // to be run again, in order
    std::size_t first_runs = 0;    // first runs under way
    std::size_t rechecks = 0;      // runs again under way
    std::size_t held = 0;          // rows waiting for a run again
};

// A first run over: a run at the time limit, or a correct one near it, is
// held to be run again.
bool after_first_run(const grade_plan& plan, std::vector<submission>& subs, const pool_task& r,
                     rechecking& rc, std::string* err) {
    test_row& row = subs[r.group].rows[r.item];
    --rc.first_runs;
    if (plan.rechecks == 0 || !recheck_candidate(row.run, plan.lim))
        return true;
    attempt a;
    a.run = row.run;
    if (!check_apart(plan, r.item, answer_path(plan, r.group, r.item), a, err))
        return false;
    const verdict_kind v = attempt_verdict(row, a);
    if (v != verdict_correct && v != verdict_cpu_limit && v != verdict_wall_limit)
        return true;
    row.attempts = {a};
    row.held = true;
    ++rc.held;
    rc.queue.push_back({r.group, r.item, true});
    return true;
}

// A run again over: the row runs once more, or its verdict stands and the
// answer of the run that stands is the one the reports' checker sees.
bool after_recheck(const grade_plan& plan, std::vector<submission>& subs, const pool_task& r,
                   const run_outcome& o, rechecking& rc, std::string* err) {
    test_row& row = subs[r.group].rows[r.item];
    attempt a;
    a.run = o;
    const std::size_t k = row.attempts.size();
    if (o.end == run_interrupted)
        return true;
    if (!check_apart(plan, r.item, attempt_path(plan, r.group, r.item, k), a, err))
        return false;
    row.attempts.push_back(a);
    std::size_t stands = 0;
    if (!recheck_settled(row, plan.rechecks, plan.jobs, stands)) {
        rc.queue.push_back(r);
        return true;
    }
    row.run = row.attempts[stands].run;
    const std::string answer = answer_path(plan, r.group, r.item);
    if (stands != 0 &&
        rename(attempt_path(plan, r.group, r.item, stands).c_str(), answer.c_str()) != 0) {
        *err = errno_text("cannot move " + attempt_path(plan, r.group, r.item, stands) + " to " +
                          answer);
        return false;
    }
    for (std::size_t t = 1; t < row.attempts.size(); ++t)
        unlink(attempt_path(plan, r.group, r.item, t).c_str());
    row.held = false;
    --rc.held;
    return true;
}

// Whether the free `slot` may take the next run again: once no first run is
// under way, among the first slots as many as its run's width, and while
// fewer runs again than that are under way.
bool may_recheck(const grade_plan& plan, const std::vector<submission>& subs, const rechecking& rc,
                 int slot) {
    if (rc.queue.empty() || rc.first_runs != 0)
        return false;
    const pool_task& next = rc.queue.front();
    const int width = recheck_width(plan.jobs, subs[next.group].rows[next.item].attempts.size());
    return slot < width && rc.rechecks < static_cast<std::size_t>(width);
}

// What grade_all keeps between the pool's calls.
struct grading {
    const grade_plan& plan;
    std::vector<submission>& subs;
    box_pool& pool;
    checking c;
    rechecking rc;
    progress shown;
    std::size_t queued = 0;  // first runs taken, of every submission's tests
};

// Every row not run yet; a program that could not be compiled has every
// test's verdict, and its tests are done.
void rows_begin(grading& g) {
    const std::size_t tests = g.plan.tests.size();
    g.c.subs.resize(g.subs.size());
    for (std::size_t k = 0; k < g.subs.size(); ++k) {
        submission& s = g.subs[k];
        s.rows.assign(tests, test_row());
        for (std::size_t t = 0; t < tests; ++t) {
            s.rows[t].number = g.plan.tests[t].number;
            s.rows[t].compile_error = s.rows[t].ran = s.rows[t].checked = s.compile_failed;
        }
        if (s.compile_failed) {
            g.c.subs[k].started = g.c.subs[k].taken = tests;
            show_progress(g.plan, g.subs, s, nullptr, true, g.shown);
        }
    }
}

// The next run in the free `slot`: submission after submission, each test
// after test; then the runs again.
pool_step start_run(grading& g, int slot, pool_task& r, std::string* err) {
    const std::size_t tests = g.plan.tests.size();
    for (;;) {
        if (g.queued < g.subs.size() * tests) {
            r = {g.queued / tests, g.queued % tests, false};
            ++g.queued;
            if (g.subs[r.group].compile_failed)
                continue;
            ++g.rc.first_runs;
        } else if (may_recheck(g.plan, g.subs, g.rc, slot)) {
            r = g.rc.queue.front();
            g.rc.queue.erase(g.rc.queue.begin());
            ++g.rc.rechecks;
        } else {
            return pool_step::none;
        }
        break;
    }
    const submission& s = g.subs[r.group];
    const std::string answer =
        attempt_path(g.plan, r.group, r.item, r.again ? s.rows[r.item].attempts.size() : 0);
    if (pool_start(g.pool, slot, g.plan.lim, s.cmd,
                   test_dir(g.plan, g.plan.tests[r.item]) + "/tesmara.in", answer, err))
        return pool_step::go_on;
    *err = "cannot run " + s.path + ": " + *err;
    return pool_step::failed;
}

// Between filling the slots and the wait: the slots no longer needed let
// go, the checkers moved along, and what they are waited on by.
pool_step before_wait(grading& g, std::vector<int>& wake, std::string* err) {
    // Once every box has been started, a free slot is let go at once
    // rather than with the pool; one past the runs again's half, once
    // every first run has been.
    const int jobs = g.plan.jobs;
    for (int slot = 0; g.queued == g.subs.size() * g.plan.tests.size() && slot < jobs; ++slot)
        if (g.rc.held == 0 || (g.rc.first_runs == 0 && slot >= std::max(1, jobs / 2)))
            pool_let_go(g.pool, slot);
    if (!check_ready(g.plan, g.subs, g.c, g.shown, err))
        return pool_step::failed;
    if (!pool_busy(g.pool) && g.c.jobs.empty() && g.rc.queue.empty())
        return pool_step::done;
    // A checker that ends wakes the wait at once, as a box that ends does.
    if (!checker_wake(g.c, wake) || (!pool_busy(g.pool) && wake.empty()))
        return pool_step::again;
    return pool_step::go_on;
}

// A run over: its row's first run, or one of its runs again.
bool run_over(grading& g, const pool_task& r, run_outcome& o, bool ended, std::string* err) {
    test_row& row = g.subs[r.group].rows[r.item];
    if (!r.again)
        row.run = o;
    else
        --g.rc.rechecks;
    if (!ended) {
        // A program that cannot start cannot on any test.
        *err = "cannot run " + g.subs[r.group].path +
               (o.not_startable ? "" : " on test " + std::to_string(row.number)) + ": " + *err;
        return false;
    }
    row.ran = true;
    return r.again ? after_recheck(g.plan, g.subs, r, o, g.rc, err)
                   : after_first_run(g.plan, g.subs, r, g.rc, err);
}

}  // namespace

bool compile_all(const grade_plan& plan, std::vector<submission>& subs, std::string* err) {
    box_pool pool(*plan.box, plan.jobs, plan.cpus.slots);
    std::size_t next = 0;
    pool_calls calls;
    calls.next = [&](int slot, pool_task& t, std::string* e) {
        for (; next < subs.size(); ++next) {
            if (subs[next].compile.argv.empty())
                continue;
            t.group = next++;
            if (pool_start(pool, slot, plan.compile_lim, subs[t.group].compile, "", "", e))
                return pool_step::go_on;
            *e = "cannot compile " + subs[t.group].path + ": " + *e;
            return pool_step::failed;
        }
        return pool_step::none;
    };
    calls.finished = [&](int, const pool_task& t, run_outcome& o, bool ended, std::string* e) {
        submission& s = subs[t.group];
        if (!ended) {
            *e = "cannot compile " + s.path + ": " + *e;
            return false;
        }
        take_compile(o, s);
        return true;
    };
    // Whatever still runs when this ends, by a stop or a failure, is ended
    // with the pool.
    return pool_run(pool, calls, err);
}

bool grade_all(const grade_plan& plan, std::vector<submission>& subs, std::string* err) {
    box_pool pool(*plan.box, plan.jobs, plan.cpus.slots);
    grading g{plan, subs, pool, {}, {}, {}, 0};
    rows_begin(g);
    pool_calls calls;
    calls.next = [&](int slot, pool_task& r, std::string* e) { return start_run(g, slot, r, e); };
    calls.waiting = [&](std::vector<int>& wake, std::string* e) { return before_wait(g, wake, e); };
    calls.finished = [&](int, const pool_task& r, run_outcome& o, bool ended, std::string* e) {
        return run_over(g, r, o, ended, e);
    };
    // Stopped, or failed: the boxes still running end with the pool, and are
    // not checked; the checkers still running are waited for.
    if (!pool_run(pool, calls, err)) {
        end_checking(g.c);
        return false;
    }
    const bool taken = check_stopped(plan, subs, g.c, g.shown, err);
    end_checking(g.c);
    return taken;
}
