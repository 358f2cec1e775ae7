// The checkers beside the boxes: each test's checker started once its run is
// over, up to `jobs` at once, and its lines taken into the reports in test
// order (schedule.h tells where a submission's tests are checked).
#include "io.h"
#include "schedule.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- where a submission's tests are checked (check_place): read and moved
// here only

// Whether the checker of its next test runs in a folder of its own.
bool checks_apart(const sub_checking& cs) {
    return cs.place == check_place::own;
}

// Whether its next test's checker may start now: in a folder of its own at
// any time, in the reports folder once every earlier test is taken.
bool may_check_next(const sub_checking& cs) {
    return cs.place == check_place::own || cs.taken == cs.started;
}

// A test's lines taken. One checker at a time checks every test in the
// reports folder up to the first, the measure of what checkers at once must
// add there; the report files are held open only while tests are checked in
// folders of their own.
void check_taken(const grade_plan& plan, const std::string& reports, sub_checking& cs) {
    if (cs.place == check_place::first)
        cs.place = plan.jobs > 1 && reports_take_appends(reports, cs) ? check_place::own
                                                                      : check_place::reports;
    ++cs.taken;
    if (cs.place != check_place::own || cs.taken == plan.tests.size())
        for (report_file& f : cs.files)
            f.fd.reset();
}

// ---- the checkers' runs

// A folder of its own for a checker in the scratch folder: one that an
// earlier checker has left (seed_answer removes its answers; its report
// files are kept), else a new one.
bool take_own_folder(const grade_plan& plan, checking& c, std::string& dir, std::string* err) {
    if (!c.spare.empty()) {
        dir = std::move(c.spare.back());
        c.spare.pop_back();
        return true;
    }
    dir = plan.box->scratch + "/check." + std::to_string(c.folders++);
    if (mkdir(dir.c_str(), 0700) != 0) {
        *err = errno_text("cannot make the folder " + dir);
        return false;
    }
    return true;
}

// Seeds the checker's folder with the answer (unless withheld) and the
// expected answer, and, in a folder of its own, its report files; then
// starts the checker there, with the test number as its second argument.
bool check_begin(const grade_plan& plan, std::vector<submission>& subs, checking& c,
                 std::size_t sub, std::size_t test, std::string* err) {
    submission& s = subs[sub];
    test_row& row = s.rows[test];
    sub_checking& cs = c.subs[sub];
    check_job j;
    j.sub = sub;
    j.test = test;
    j.own = checks_apart(cs);
    if (j.own) {
        if (!take_own_folder(plan, c, j.dir, err))
            return false;
    } else {
        j.dir = s.reports;
        std::error_code ec;
        std::filesystem::create_directories(j.dir, ec);
        if (ec) {
            *err = "cannot make the reports folder " + j.dir + ": " + ec.message();
            return false;
        }
        remove_check_files(j.dir);
    }
    const std::string ok = test_dir(plan, plan.tests[test]) + "/tesmara.ok";
    const std::string answer = answer_path(plan, sub, test);
    const bool answered = !withheld(row.run) && row.run.answer == answer_taken;
    row.expected = file_head(ok, 40);
    row.given = answered ? file_head(answer, 40) : "";
    bool seeded = j.own ? seed_answer(answer, answered, j.dir, err)
                        : !answered || copy_file(answer, j.dir + "/tesmara.out", err);
    seeded = seeded && copy_file(ok, j.dir + "/tesmara.ok", err);
    // The report files of a folder of its own are made once and kept: each
    // checker adds its lines after the earlier ones, and only those are
    // taken. Nothing is emptied or made anew for each test.
    for (int k = 0; seeded && j.own && k < 2; ++k)
        seeded = report_length(j.dir + "/" + report_names[k], j.from[k], err);
    if (!seeded) {
        if (j.own) {
            c.spare.push_back(j.dir);
        } else {
            remove_check_files(j.dir);
        }
        return false;
    }
    j.call.exe = plan.checker;
    j.call.dir = j.dir;
    j.call.test = std::to_string(plan.tests[test].number);
    // A Ctrl-C meant for grade must not cut a verdict short: grade stops once
    // the checker is done.
    j.call.own_group = true;
    j.call.keep_stderr = true;
    j.started = checker_start(j.call);
    ++cs.started;
    c.jobs.push_back(std::move(j));
    return true;
}

// Reaps the checkers that have ended, and reads what the others have said.
void collect_ended(checking& c) {
    for (check_job& j : c.jobs) {
        if (j.ended)
            continue;
        checker_read_ready(j.started);
        if (j.started.pid < 0 || checker_ended(j.started)) {
            j.run = checker_finish(j.started);
            j.ended = true;
        }
    }
}

// Takes the lines of an ended checker into the reports and reads what it
// says (checker_output.h). False with *err when it could not be started,
// says neither a verdict nor a stop alone, or its lines cannot be added.
bool check_end(const grade_plan& plan, std::vector<submission>& subs, checking& c,
               const check_job& j, std::string* err) {
    submission& s = subs[j.sub];
    test_row& row = s.rows[j.test];
    if (j.own) {
        const bool taken = !j.run.started || take_lines(c.subs[j.sub], j, err);
        c.spare.push_back(j.dir);
        if (!taken)
            return false;
    } else {
        remove_check_files(s.reports);
    }
    if (!j.run.started) {
        *err = j.run.why;
        return false;
    }
    row.check = read_checker(j.run, j.call.test);
    if (row.check.said != checker_said::verdict && row.check.said != checker_said::stop) {
        *err = "the checker " + plan.checker + " said neither a verdict nor a stop (" +
               row.check.why + "): '" + j.run.out + "' (status " + std::to_string(j.run.status) +
               ")";
        return false;
    }
    row.checked = true;
    unlink(answer_path(plan, j.sub, j.test).c_str());
    return true;
}

// Takes, for each submission in turn, the ended checkers of its next tests,
// in test order.
bool take_ended(const grade_plan& plan, std::vector<submission>& subs, checking& c, progress& p,
                std::string* err) {
    for (std::size_t k = 0; k < c.jobs.size();) {
        const check_job& j = c.jobs[k];
        // Each submission's first job in the list is the one of its next test.
        bool first_of_sub = true;
        for (std::size_t e = 0; e < k && first_of_sub; ++e)
            first_of_sub = c.jobs[e].sub != j.sub;
        if (!first_of_sub || !j.ended) {
            ++k;
            continue;
        }
        if (!check_end(plan, subs, c, j, err))
            return false;
        sub_checking& cs = c.subs[j.sub];
        check_taken(plan, subs[j.sub].reports, cs);
        show_progress(plan, subs, subs[j.sub], &subs[j.sub].rows[j.test],
                      cs.taken == plan.tests.size(), p);
        c.jobs.erase(c.jobs.begin() + static_cast<std::ptrdiff_t>(k));
        k = 0;
    }
    return true;
}

// Starts the checker on each test whose run is over, each submission's tests
// in order, up to `jobs` checkers at once, where may_check_next allows.
bool start_ready(const grade_plan& plan, std::vector<submission>& subs, checking& c,
                 std::string* err) {
    std::size_t running = 0;
    for (const check_job& j : c.jobs)
        running += !j.ended;
    for (std::size_t s = 0; s < subs.size() && stop_signal == 0; ++s) {
        sub_checking& cs = c.subs[s];
        while (running < static_cast<std::size_t>(plan.jobs) && cs.started < plan.tests.size() &&
               subs[s].rows[cs.started].ran && !subs[s].rows[cs.started].held &&
               subs[s].rows[cs.started].run.end != run_interrupted && may_check_next(cs) &&
               stop_signal == 0) {
            if (!check_begin(plan, subs, c, s, cs.started, err))
                return false;
            ++running;
        }
    }
    return true;
}

}  // namespace

bool check_ready(const grade_plan& plan, std::vector<submission>& subs, checking& c, progress& p,
                 std::string* err) {
    collect_ended(c);
    return take_ended(plan, subs, c, p, err) && start_ready(plan, subs, c, err);
}

bool checker_wake(checking& c, std::vector<int>& wake) {
    for (check_job& j : c.jobs) {
        if (j.ended)
            continue;
        if (!j.started.ended.valid()) {
            j.run = checker_finish(j.started);
            j.ended = true;
            return false;
        }
        checker_wake_fds(j.started, wake);
    }
    return true;
}

bool check_stopped(const grade_plan& plan, std::vector<submission>& subs, checking& c, progress& p,
                   std::string* err) {
    for (check_job& j : c.jobs)
        if (!j.ended) {
            j.run = checker_finish(j.started);
            j.ended = true;
        }
    return take_ended(plan, subs, c, p, err);
}

void end_checking(checking& c) {
    for (check_job& j : c.jobs) {
        if (!j.ended)
            checker_finish(j.started);
        if (j.own)
            c.spare.push_back(j.dir);
    }
    c.jobs.clear();
    for (const std::string& dir : c.spare) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    c.spare.clear();
}
