// Every submission on every test, several boxes and checkers at once, the
// reports in test order.
#include "dosname.h"
#include "dostext.h"
#include "grade.h"
#include "io.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The answer of a test's run that is checked for the reports: its first
// run's, or the one that stands of its rechecked runs.
std::string answer_path(const grade_plan& plan, std::size_t sub, std::size_t test) {
    return plan.box->scratch + "/answer." + std::to_string(sub) + "." + std::to_string(test);
}

// The answer of a test's run `k` (0: its first).
std::string attempt_path(const grade_plan& plan, std::size_t sub, std::size_t test, std::size_t k) {
    return answer_path(plan, sub, test) + (k == 0 ? "" : "." + std::to_string(k));
}

std::string test_dir(const grade_plan& plan, const test_case& t) {
    return plan.tests_dir + "/" + t.folder;
}

// On a terminal, one line that is written over after each test; otherwise
// a line for each submission once all its tests are done. `row` is the test
// just done, if any; `finished` whether it was its submission's last.
void show_progress(const grade_plan& plan, const std::vector<submission>& subs, const submission& s,
                   const test_row* row, bool finished, std::size_t done) {
    static const auto t0 = std::chrono::steady_clock::now();
    static std::size_t failures = 0, subs_done = 0;
    failures += row != nullptr && verdict_of(*row) != verdict_correct;
    subs_done += finished;
    if (!plan.progress_line) {
        if (finished)
            std::fprintf(stderr, "grade: %s\n", done_text(s).c_str());
        return;
    }
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::size_t all = subs.size() * plan.tests.size();
    if (subs.size() == 1)
        std::fprintf(stderr, "\rgrade: %zu of %zu tests done, %.1f s, %zu not correct\x1b[K", done,
                     all, spent, failures);
    else
        std::fprintf(stderr,
                     "\rgrade: %zu of %zu runs done, %zu of %zu submissions, %.1f s, %zu not "
                     "correct\x1b[K",
                     done, all, subs_done, subs.size(), spent, failures);
    if (done == all)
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

// Where a submission's tests are checked. The checker appends its lines to
// the report files of the folder it runs in, so the first test is checked
// in the reports folder, as every test once was; after it, when appending a
// test's lines to those files is the same as what the checker would do
// there, each later test is checked in a folder of its own, several at
// once, and its lines are appended in test order.
enum class check_place {
    first,    // the first test still to be checked there
    reports,  // every test in the reports folder, one at a time
    own,      // each test in a folder of its own
};

// The report files the checker appends to, by their DOS names.
const char* const report_names[] = {"PUNCTAJ.TXT", "borderou.rez"};

struct report_file {
    std::string path;  // in the reports folder, by its name found DOS-style
    owned_fd fd;       // open for reading and writing
};

struct sub_checking {
    check_place place = check_place::first;
    std::size_t started = 0;  // its tests whose checker has been started
    report_file files[2];     // while `own`: as report_names
};

// A checker started on a test, whose lines are not yet taken.
struct check_job {
    std::size_t sub = 0, test = 0;
    std::string dir;         // where it runs
    bool own = false;        // a folder of its own in the scratch folder
    bool ended = false;      // and reaped: `run` says how
    off_t from[2] = {0, 0};  // in a folder of its own: where its lines begin in each report
    checker_call call;
    checker_started started;
    checker_run run;
};

// The checkers under way or ended, in the order they were started: each
// submission's in test order.
struct checking {
    std::vector<sub_checking> subs;
    std::vector<check_job> jobs;
    std::vector<std::string> spare;  // folders of their own that no checker uses now
    std::size_t folders = 0;         // folders of their own made
};

// Whether the folder `dir` holds an entry of `name`, whatever its letter case.
bool holds_dos_name(int dir, const char* name) {
    struct stat st;
    return fstatat(dir, dos_resolve_in(dir, name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether the checker, run in a folder of its own whose report files exist
// (empty, or holding earlier tests' lines, which end in no end-of-file
// mark), adds to them exactly the bytes that it would add to those
// of `reports`: both of those open for reading and writing, as regular files
// and two different ones, with no end-of-file mark among their last bytes
// (the checker would cut there), and no tesmara.out or tesmara.ok of another
// letter case left that it could read in place of grade's copies. When so,
// `cs` holds them open.
bool reports_take_appends(const std::string& reports, sub_checking& cs) {
    const owned_fd dir(
        retry_eintr([&] { return open(reports.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!dir.valid() || holds_dos_name(dir.get(), "tesmara.out") ||
        holds_dos_name(dir.get(), "tesmara.ok"))
        return false;
    struct stat st[2];
    for (int k = 0; k < 2; ++k) {
        report_file& f = cs.files[k];
        f.path = reports + "/" + dos_resolve_in(dir.get(), report_names[k]);
        f.fd.reset(retry_eintr([&] { return open(f.path.c_str(), O_RDWR | O_CLOEXEC); }));
        off_t mark = -1;
        if (!f.fd.valid() || fstat(f.fd.get(), &st[k]) != 0 || !S_ISREG(st[k].st_mode) ||
            !dos_tail_mark(f.fd.get(), mark) || mark >= 0)
            return false;
    }
    return st[0].st_dev != st[1].st_dev || st[0].st_ino != st[1].st_ino;
}

// Adds the bytes of the file `from`, from the offset `at` on, at the end of
// the report file `f`.
bool append_file(const std::string& from, off_t at, const report_file& f, std::string* err) {
    const owned_fd in(retry_eintr([&] { return open(from.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!in.valid() || lseek(in.get(), at, SEEK_SET) != at) {
        *err = errno_text("cannot read " + from);
        return false;
    }
    const copy_end e = copy_fd(in.get(), f.fd.get(), no_limit);
    if (e == copy_end::all)
        return true;
    *err =
        errno_text(e == copy_end::read_failed ? "cannot read " + from : "cannot write " + f.path);
    return false;
}

// Appends what the checker wrote to the report files of its own folder to
// the reports folder's, both or neither: a failure cuts back what was added.
bool take_lines(sub_checking& cs, const check_job& j, std::string* err) {
    off_t len[2];
    for (int k = 0; k < 2; ++k)
        if ((len[k] = lseek(cs.files[k].fd.get(), 0, SEEK_END)) < 0) {
            *err = errno_text("cannot write " + cs.files[k].path);
            return false;
        }
    for (int k = 0; k < 2; ++k)
        if (!append_file(j.dir + "/" + report_names[k], j.from[k], cs.files[k], err)) {
            for (int b = 0; b <= k; ++b)
                if (ftruncate(cs.files[b].fd.get(), len[b]) != 0) {
                    // what cannot be cut back stays; grade stops all the same
                }
            return false;
        }
    return true;
}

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

// The report file `path` of a folder of its own, made if missing, and its
// length in `len`.
bool report_length(const std::string& path, off_t& len, std::string* err) {
    const owned_fd fd(
        retry_eintr([&] { return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644); }));
    struct stat st;
    if (!fd.valid() || fstat(fd.get(), &st) != 0) {
        *err = errno_text("cannot create " + path);
        return false;
    }
    len = st.st_size;
    return true;
}

// The answer as the checker's tesmara.out in a folder of its own: moved
// there, since nothing reads it after the checker; for a withheld answer,
// none.
// The files of the test before are removed first, not written over: a file
// emptied or replaced by a rename has its pages written out to disk first
// on some file systems (ext4's), which would cost each check a disk write.
bool seed_answer(const std::string& answer, bool answered, const std::string& dir,
                 std::string* err) {
    unlink((dir + "/tesmara.ok").c_str());
    const std::string out = dir + "/tesmara.out";
    if ((unlink(out.c_str()) == 0 || errno == ENOENT) &&
        (!answered || rename(answer.c_str(), out.c_str()) == 0))
        return true;
    *err = errno_text(answered ? "cannot move " + answer + " to " + out : "cannot remove " + out);
    return false;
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
    j.own = cs.place == check_place::own;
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
        remove_dos_files(j.dir, "tesmara.out");
        remove_dos_files(j.dir, "tesmara.ok");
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
            remove_dos_files(j.dir, "tesmara.out");
            remove_dos_files(j.dir, "tesmara.ok");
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
        remove_dos_files(s.reports, "tesmara.out");
        remove_dos_files(s.reports, "tesmara.ok");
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
bool take_ended(const grade_plan& plan, std::vector<submission>& subs,
                std::vector<std::size_t>& next, std::size_t& done, checking& c, std::string* err) {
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
        // One checker at a time checks every test in the reports folder: the
        // measure of what checkers at once must add there.
        if (cs.place == check_place::first)
            cs.place = plan.jobs > 1 && reports_take_appends(subs[j.sub].reports, cs)
                           ? check_place::own
                           : check_place::reports;
        ++next[j.sub];
        if (cs.place != check_place::own || next[j.sub] == plan.tests.size())
            for (report_file& f : cs.files)
                f.fd.reset();
        ++done;
        show_progress(plan, subs, subs[j.sub], &subs[j.sub].rows[j.test],
                      next[j.sub] == plan.tests.size(), done);
        c.jobs.erase(c.jobs.begin() + static_cast<std::ptrdiff_t>(k));
        k = 0;
    }
    return true;
}

// Starts the checker on each test whose run is over, each submission's tests
// in order, up to `jobs` checkers at once; in the reports folder, only once
// every earlier test of that submission is taken.
bool start_ready(const grade_plan& plan, std::vector<submission>& subs,
                 const std::vector<std::size_t>& next, checking& c, std::string* err) {
    std::size_t running = 0;
    for (const check_job& j : c.jobs)
        running += !j.ended;
    for (std::size_t s = 0; s < subs.size() && stop_signal == 0; ++s) {
        sub_checking& cs = c.subs[s];
        while (running < static_cast<std::size_t>(plan.jobs) && cs.started < plan.tests.size() &&
               subs[s].rows[cs.started].ran && !subs[s].rows[cs.started].held &&
               subs[s].rows[cs.started].run.end != run_interrupted &&
               (cs.place == check_place::own || next[s] == cs.started) && stop_signal == 0) {
            if (!check_begin(plan, subs, c, s, cs.started, err))
                return false;
            ++running;
        }
    }
    return true;
}

// Moves the checkers along without waiting: takes the ended ones' lines in
// test order, and starts more.
bool check_ready(const grade_plan& plan, std::vector<submission>& subs,
                 std::vector<std::size_t>& next, std::size_t& done, checking& c, std::string* err) {
    collect_ended(c);
    return take_ended(plan, subs, next, done, c, err) && start_ready(plan, subs, next, c, err);
}

// What to wait on for the checkers still running. False when one of them
// cannot be waited on that way, and is then waited for here.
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

// The checkers still under way when grade fails are waited for; the lines
// of those not yet taken are dropped, and every folder of their own is
// removed.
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

// The runs at or near the time limit: run again once every first run has
// ended, with at most half the slots busy, until their verdict settles;
// their checker for the reports waits until then.
struct rechecking {
    std::vector<pool_task> queue;  // to be run again, in order
    std::size_t first_runs = 0;    // first runs under way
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
    if (!recheck_settled(row, plan.rechecks, stands)) {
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
// under way, among the first half of the slots.
bool may_recheck(const grade_plan& plan, const rechecking& rc, int slot) {
    return !rc.queue.empty() && rc.first_runs == 0 && slot < std::max(1, plan.jobs / 2);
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
            show_progress(plan, subs, s, nullptr, true, done);
        }
    }
    box_pool pool(*plan.box, plan.jobs, plan.cpus.slots);
    const std::size_t all = subs.size() * tests;
    checking c;
    c.subs.resize(subs.size());
    for (std::size_t k = 0; k < subs.size(); ++k)
        c.subs[k].started = next[k];
    rechecking rc;
    pool_calls calls;
    // Submission after submission, each test after test; then the runs
    // again.
    calls.next = [&](int slot, pool_task& r, std::string* e) {
        for (;;) {
            if (queued < all) {
                r = {queued / tests, queued % tests, false};
                ++queued;
                if (subs[r.group].compile_failed)
                    continue;
                ++rc.first_runs;
            } else if (may_recheck(plan, rc, slot)) {
                r = rc.queue.front();
                rc.queue.erase(rc.queue.begin());
            } else {
                return pool_step::none;
            }
            break;
        }
        const std::string answer = attempt_path(
            plan, r.group, r.item, r.again ? subs[r.group].rows[r.item].attempts.size() : 0);
        if (pool_start(pool, slot, plan.lim, subs[r.group].cmd,
                       test_dir(plan, plan.tests[r.item]) + "/tesmara.in", answer, e))
            return pool_step::go_on;
        *e = "cannot run " + subs[r.group].path + ": " + *e;
        return pool_step::failed;
    };
    calls.waiting = [&](std::vector<int>& wake, std::string* e) {
        // Once every box has been started, a free slot is let go at once
        // rather than with the pool; one past the runs again's half, once
        // every first run has been.
        for (int slot = 0; queued == all && slot < plan.jobs; ++slot)
            if (rc.held == 0 || (rc.first_runs == 0 && slot >= std::max(1, plan.jobs / 2)))
                pool_let_go(pool, slot);
        if (!check_ready(plan, subs, next, done, c, e))
            return pool_step::failed;
        if (!pool_busy(pool) && c.jobs.empty() && rc.queue.empty())
            return pool_step::done;
        // A checker that ends wakes the wait at once, as a box that ends does.
        if (!checker_wake(c, wake) || (!pool_busy(pool) && wake.empty()))
            return pool_step::again;
        return pool_step::go_on;
    };
    calls.finished = [&](int, const pool_task& r, run_outcome& o, bool ended, std::string* e) {
        test_row& row = subs[r.group].rows[r.item];
        if (!r.again)
            row.run = o;
        if (!ended) {
            // A program that cannot start cannot on any test.
            *e = "cannot run " + subs[r.group].path +
                 (o.not_startable ? "" : " on test " + std::to_string(row.number)) + ": " + *e;
            return false;
        }
        row.ran = true;
        return r.again ? after_recheck(plan, subs, r, o, rc, e)
                       : after_first_run(plan, subs, r, rc, e);
    };
    // Stopped, or failed: the boxes still running end with the pool, and are
    // not checked; the checkers still running are waited for.
    if (!pool_run(pool, calls, err)) {
        end_checking(c);
        return false;
    }
    // Stopped: a verdict under way is not cut short. The checkers still
    // running are waited for and what they said is taken, in test order as
    // far as it goes; no other checker is started.
    for (check_job& j : c.jobs)
        if (!j.ended) {
            j.run = checker_finish(j.started);
            j.ended = true;
        }
    const bool taken = take_ended(plan, subs, next, done, c, err);
    end_checking(c);
    return taken;
}
