// grade: grades a program over a test directory with the task's checker.
#include "arg.h"
#include "grade.h"
#include "io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

const char grade_usage[] =
    "usage: grade PROGRAM TESTDIR [options]\n"
    "       grade --submissions DIR TESTDIR [options]\n"
    "Grades PROGRAM over the tests of TESTDIR: the folders named by a number\n"
    "(leading zeros allowed) holding tesmara.in and tesmara.ok, in numeric\n"
    "order; anything else there is listed once as skipped. With --submissions,\n"
    "grades every program in DIR/accepted/, DIR/wrong_answer/,\n"
    "DIR/time_limit_exceeded/, DIR/run_time_error/ and\n"
    "DIR/memory_limit_exceeded/, and checks that each gets what its folder\n"
    "promises: the verdict of its first test that is not correct (or correct).\n"
    "\n"
    "Each run is in a box of its own: a view of the system's programs and\n"
    "libraries, read-only, and a working folder holding only a copy of\n"
    "tesmara.in; no network, no other process, none of the test set, the\n"
    "reports or the checker; the box user, no privileges, an environment of\n"
    "PATH and LANG. When it has ended, everything it started is ended too,\n"
    "and only then is its tesmara.out (a regular file; a link is none) copied\n"
    "into the reports folder with the test's tesmara.ok, where the checker runs\n"
    "with the test's number as its second argument: borderou.rez and\n"
    "PUNCTAJ.TXT accumulate one line per test where no program can touch them.\n"
    "A program that went past a limit, was ended by a signal or exited with a\n"
    "status other than 0 has its answer withheld: the checker then gives\n"
    "\"Fisier de iesire absent\".\n"
    "\n"
    "The checker records only the first digit of a test number: test 12 is\n"
    "written as test 1 in the reports (grade's own table, JSON and page show 12).\n"
    "\n"
    "  -j N, --jobs N        boxes at once (default: the machine's cores); the\n"
    "                        checker still runs in test order, so for any N\n"
    "                        the reports are the same where the verdicts are:\n"
    "                        a run near a limit can go either way with the\n"
    "                        machine's load\n"
    "  --time-limit SECONDS  CPU time of all the program's processes, up to\n"
    "                        three decimals (default 1): the box is ended once\n"
    "                        they have used more; the wall clock allows twice\n"
    "                        that plus one second\n"
    "  --memory-limit MB     memory of all its processes together, shared\n"
    "                        memory included, 0 for none (default 64)\n"
    "  --process-limit N     processes and threads at once, 1 to 1000 (default 16)\n"
    "  --stack-limit MB      the stack of each process, 0 for none (default: the\n"
    "                        memory limit, whatever this shell's own)\n"
    "  --bind PATH           PATH (absolute) read-only in the box at the same\n"
    "                        place, for a runtime installed elsewhere; repeatable\n"
    "  --reports DIR         where the reports go (made if missing); a folder\n"
    "                        that is not empty is refused unless --append is\n"
    "                        given; with --submissions each program has\n"
    "                        DIR/FOLDER/NAME/ (default: a new temporary folder,\n"
    "                        named at the end)\n"
    "  --append              add to the reports already in --reports DIR\n"
    "  --json FILE           every result, as JSON\n"
    "  --html DIR            a page of its own, DIR/index.html: the summary, a\n"
    "                        row per test and program, each test's picture\n"
    "  --suggest-time-limit  the slowest accepted run, and the time limit that\n"
    "                        --time-multiplier (default 2) gives, rounded up to\n"
    "                        whole seconds\n"
    "  --time-multiplier M   for --suggest-time-limit, 1 to 100, decimals allowed\n"
    "  --checker PATH        the checker (default: the one built with grade,\n"
    "                        else checker beside grade)\n"
    "  --no-sandbox          run programs as plain child processes, uncontained,\n"
    "                        where no box can be made (said on every run)\n"
    "  --help                this text\n"
    "Verdicts: correct, wrong answer, no output, CPU time limit, wall-time\n"
    "limit, memory limit, output limit (a file, standard output or standard\n"
    "error over 16 MB), runtime error (a signal, or an exit status other than\n"
    "0), checker stopped (a fault of the test set or the checker). Without a\n"
    "cgroup (grade not run as root, or none to be had), memory and processes\n"
    "are limited per process only, a failure near the address-space limit is\n"
    "\"memory limit (limited per process)\", and grade says so. SIGINT, SIGTERM\n"
    "and SIGHUP end the running boxes, print the table of the tests done and\n"
    "exit with 128 plus the signal.\n"
    "\n"
    "exit status: 0 every test correct (with --submissions: every program as\n"
    "its folder promises), 1 otherwise, 2 usage error, a test directory,\n"
    "program or checker that cannot be used, or no box to be had\n";

namespace {

constexpr int exit_all_correct = 0;
constexpr int exit_not_all = 1;
constexpr int exit_usage = 2;

struct grade_args {
    std::string program, submissions, tests, reports, checker, json, html;
    box_limits lim;
    std::vector<std::string> binds;
    long jobs = 0;
    long multiplier_milli = 2000;
    bool contained = true, append = false, suggest = false;
};

// The state of a run, for every way it can end.
box_setup box;
std::vector<submission> subs;
std::string made_reports;  // a reports folder grade made for this run

int usage(const std::string& what) {
    box_finish(box);
    if (!made_reports.empty())
        rmdir(made_reports.c_str());
    std::fprintf(stderr, "grade: %s\n(grade --help tells more)\n", what.c_str());
    return exit_usage;
}

// A path made absolute, whether or not it exists yet.
std::string absolute(const std::string& p) {
    char buf[PATH_MAX];
    if (realpath(p.c_str(), buf) != nullptr)
        return buf;
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(p, ec);
    return ec ? p : whole.lexically_normal().string();
}

std::string self_dir() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return ".";
    self[n] = '\0';
    return std::filesystem::path(self).parent_path();
}

// The checker built with grade, else one beside grade itself.
std::string default_checker() {
#ifdef TESMARA_CHECKER
    if (access(TESMARA_CHECKER, X_OK) == 0)
        return TESMARA_CHECKER;
#endif
    return self_dir() + "/checker";
}

// Empty on success, else the usage error.
std::string parse(int argc, char** argv, grade_args& a) {
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt.size() < 2 || opt[0] != '-') {
            plain.push_back(opt);
            continue;
        }
        if (opt == "--no-sandbox" || opt == "--append" || opt == "--suggest-time-limit") {
            (opt == "--no-sandbox" ? a.contained
             : opt == "--append"   ? a.append
                                   : a.suggest) = opt != "--no-sandbox";
            continue;
        }
        if (i + 1 == argc)
            return opt + " needs a value";
        const char* v = argv[++i];
        if (opt == "--time-limit") {
            if (!arg_millis(v, 1, 3600 * 1000, a.lim.time_ms))
                return std::string("--time-limit must be seconds from 0.001 to 3600, found '") + v +
                       "'";
        } else if (opt == "--memory-limit") {
            if (!arg_int(v, 0, 1024 * 1024, a.lim.memory_mb))
                return std::string("--memory-limit must be megabytes from 0 to 1048576, found '") +
                       v + "'";
        } else if (opt == "--process-limit") {
            if (!arg_int(v, 1, 1000, a.lim.processes))
                return std::string("--process-limit must be a number from 1 to 1000, found '") + v +
                       "'";
        } else if (opt == "--stack-limit") {
            if (!arg_int(v, 0, 1024 * 1024, a.lim.stack_mb))
                return std::string("--stack-limit must be megabytes from 0 to 1048576, found '") +
                       v + "'";
        } else if (opt == "--bind") {
            a.binds.push_back(v);
        } else if (opt == "-j" || opt == "--jobs") {
            if (!arg_int(v, 1, 256, a.jobs))
                return opt + " must be a number from 1 to 256, found '" + v + "'";
        } else if (opt == "--time-multiplier") {
            if (!arg_millis(v, 1000, 100 * 1000, a.multiplier_milli))
                return std::string("--time-multiplier must be from 1 to 100, found '") + v + "'";
        } else if (opt == "--reports") {
            a.reports = v;
        } else if (opt == "--checker") {
            a.checker = v;
        } else if (opt == "--submissions") {
            a.submissions = v;
        } else if (opt == "--json") {
            a.json = v;
        } else if (opt == "--html") {
            a.html = v;
        } else {
            return "unknown option '" + opt + "'";
        }
    }
    if (plain.size() != (a.submissions.empty() ? 2u : 1u))
        return a.submissions.empty() ? "expected PROGRAM and TESTDIR"
                                     : "expected TESTDIR after --submissions DIR";
    if (a.submissions.empty())
        a.program = plain[0];
    a.tests = plain.back();
    a.lim.wall_ms = 2 * a.lim.time_ms + 1000;
    if (a.jobs == 0)
        a.jobs = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    return "";
}

bool empty_dir(const std::string& dir) {
    std::error_code ec;
    return std::filesystem::is_empty(dir, ec) && !ec;
}

// The reports folder: one that exists must be a folder, and empty unless
// --append; without --reports, a new temporary one.
bool reports_folder(grade_args& a, std::string* err) {
    if (a.reports.empty()) {
        std::string name = temp_root() + "/tesmara-reports.XXXXXX";
        if (!make_fresh_folder(name)) {
            *err = "cannot make a reports folder " + name + ": " + std::strerror(errno);
            return false;
        }
        a.reports = made_reports = name;
        return true;
    }
    struct stat st;
    if (stat(a.reports.c_str(), &st) != 0)
        return true;
    if (!S_ISDIR(st.st_mode)) {
        *err = "the reports folder " + a.reports + " is not a folder";
        return false;
    }
    if (!a.append && !empty_dir(a.reports)) {
        *err = "the reports folder " + a.reports +
               " is not empty (--append adds to the reports in it)";
        return false;
    }
    return true;
}

bool executable_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> sorted_entries(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The programs of DIR/<verdict folder>/; everything else is skipped.
bool list_submissions(const grade_args& a, std::vector<std::string>& skipped, std::string* err) {
    struct stat st;
    if (stat(a.submissions.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *err = "cannot read the submissions folder " + a.submissions;
        return false;
    }
    for (const std::string& folder : sorted_entries(a.submissions)) {
        const std::string dir = a.submissions + "/" + folder;
        if (!is_verdict_folder(folder) || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            skipped.push_back(folder);
            continue;
        }
        for (const std::string& name : sorted_entries(dir)) {
            if (!executable_file(dir + "/" + name)) {
                skipped.push_back(folder + "/" + name);
                continue;
            }
            submission s;
            s.name = folder + "/" + name;
            s.folder = folder;
            s.path = absolute(dir + "/" + name);
            subs.push_back(s);
        }
    }
    if (subs.empty()) {
        *err = a.submissions + " holds no program in accepted/, wrong_answer/, "
                               "time_limit_exceeded/, run_time_error/ or memory_limit_exceeded/";
        return false;
    }
    return true;
}

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names)
        s += (s.empty() ? "" : ", ") + n;
    return s;
}

void notes(const std::vector<test_case>& tests, const std::vector<std::string>& skipped,
           const std::string& where) {
    if (!skipped.empty())
        std::fprintf(stderr, "grade: note: not tests, skipped in %s: %s\n", where.c_str(),
                     joined(skipped).c_str());
    std::vector<std::string> long_numbers;
    for (const test_case& t : tests)
        if (t.number >= 10)
            long_numbers.push_back(std::to_string(t.number) + " as " +
                                   std::to_string(t.number).substr(0, 1));
    if (long_numbers.empty())
        return;
    const std::string which =
        long_numbers.size() <= 3
            ? "test " + joined(long_numbers)
            : "tests from " + long_numbers.front().substr(0, long_numbers.front().find(' ')) +
                  " on by their first digit (test " + long_numbers.front() + ", test " +
                  long_numbers.back() + ")";
    std::fprintf(stderr,
                 "grade: note: the checker records only the first digit of a test number, so the "
                 "reports name %s\n",
                 which.c_str());
}

std::string box_line(const box_setup& s) {
    if (!s.contained)
        return "box: none (--no-sandbox): the programs were not contained";
    std::string line = "box: contained";
    line += s.user_ns ? ", in a user namespace" : ", as the box user";
    line += s.cgroup != 0 ? ", cgroup v" + std::to_string(s.cgroup) + " limits for the whole tree"
                          : ", limits per process";
    return line;
}

// The slowest run of the accepted programs, and the limit it suggests.
void suggest_time_limit(const grade_args& a) {
    const test_row* slowest = nullptr;
    const submission* by = nullptr;
    for (const submission& s : subs)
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
    std::printf("time limit: the slowest accepted run took %ld.%03ld s of CPU (%s, test %ld); "
                "times %ld.%03ld, rounded up: %ld s\n",
                slowest->run.cpu_ms / 1000, slowest->run.cpu_ms % 1000, by->name.c_str(),
                slowest->number, a.multiplier_milli / 1000, a.multiplier_milli % 1000, suggested);
}

// The end of every run that got as far as the tests: the table or matrix,
// the reports, the files asked for, and the status.
int finish(const grade_args& a, const grade_plan& plan) {
    std::string err;
    if (!a.json.empty() && !write_json(a.json, plan, subs, &err))
        return usage(err);
    if (!a.html.empty() && !write_html(a.html, self_dir() + "/show", plan, subs, &err))
        return usage(err);
    box_finish(box);
    if (a.submissions.empty())
        std::fputs(table(subs[0]).c_str(), stdout);
    else
        std::fputs(matrix(subs, plan.tests).c_str(), stdout);
    if (a.suggest)
        suggest_time_limit(a);
    std::printf("reports: %s\n", a.reports.c_str());
    std::printf("%s\n", box_line(box).c_str());
    if (std::fflush(stdout) != 0)
        return exit_usage;
    if (box_stop_signal != 0) {
        std::fprintf(stderr, "grade: stopped by signal %d (SIG%s)\n", box_stop_signal,
                     sigabbrev_np(box_stop_signal));
        return 128 + box_stop_signal;
    }
    for (const submission& s : subs) {
        const verdict_kind v = final_verdict(s.rows);
        if (s.folder.empty() ? v != verdict_correct : !folder_allows(s.folder, v))
            return exit_not_all;
    }
    return exit_all_correct;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(grade_usage, stdout);
            return exit_all_correct;
        }
    box_catch_signals();
    grade_args a;
    const std::string bad = parse(argc, argv, a);
    if (!bad.empty())
        return usage(bad);
    if (a.checker.empty())
        a.checker = default_checker();
    a.checker = absolute(a.checker);
    std::string err;
    grade_plan plan;
    std::vector<std::string> skipped, skipped_subs;
    if (!list_tests(a.tests, plan.tests, skipped, &err))
        return usage(err);
    plan.tests_dir = absolute(a.tests);
    if (!a.submissions.empty() && !list_submissions(a, skipped_subs, &err))
        return usage(err);
    if (a.submissions.empty()) {
        submission s;
        s.name = a.program;
        s.path = absolute(a.program);
        subs.push_back(s);
    }
    if (access(a.checker.c_str(), X_OK) != 0)
        return usage("cannot run " + a.checker + ": " + std::strerror(errno));
    box.binds = a.binds;
    if (!reports_folder(a, &err) || !box_prepare(a.contained, subs[0].path, box, &err))
        return usage(err);
    a.reports = absolute(a.reports);
    for (std::size_t k = 0; k < subs.size(); ++k) {
        subs[k].copy = box.scratch + "/program";
        if (k > 0 && !box_add_program(box, subs[k].path, static_cast<int>(k), subs[k].copy, &err))
            return usage(err);
        subs[k].reports = a.submissions.empty() ? a.reports : a.reports + "/" + subs[k].name;
    }
    const std::string note = box_note(box);
    if (!note.empty())
        std::fprintf(stderr, "grade: %s%s\n", a.contained ? "note: " : "warning: ", note.c_str());
    notes(plan.tests, skipped, a.tests);
    if (!skipped_subs.empty())
        std::fprintf(stderr, "grade: note: not programs, skipped in %s: %s\n",
                     a.submissions.c_str(), joined(skipped_subs).c_str());

    plan.box = &box;
    plan.lim = a.lim;
    plan.jobs = static_cast<int>(a.jobs);
    plan.checker = a.checker;
    plan.progress_line = isatty(2) != 0;
    if (!grade_all(plan, subs, &err) && box_stop_signal == 0) {
        // A run that graded nothing leaves no reports folder of its own.
        for (const submission& s : subs)
            for (const test_row& r : s.rows)
                if (r.checked)
                    made_reports.clear();
        return usage(err);
    }
    return finish(a, plan);
}
