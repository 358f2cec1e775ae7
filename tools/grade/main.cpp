// grade: grades a program over a test directory with the task's checker.
#include "arg.h"
#include "grade.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

const char grade_usage[] =
    "usage: grade PROGRAM TESTDIR [--time-limit SECONDS] [--memory-limit MB]\n"
    "             [--process-limit N] [--reports DIR] [--checker PATH] [--no-sandbox]\n"
    "Grades PROGRAM over the tests of TESTDIR: the folders N/ (a number, no\n"
    "leading zero) holding tesmara.in and tesmara.ok, in numeric order. For\n"
    "each test, PROGRAM runs in a box of its own under the limits: a view of\n"
    "the system's programs and libraries, read-only, and a working folder\n"
    "holding only a copy of tesmara.in; no network, no other process, none of\n"
    "the test set, the reports or the checker; the box user, no privileges,\n"
    "an environment of PATH and LANG. When it has ended, everything it started\n"
    "is ended too, and only then is its tesmara.out (a regular file; a link is\n"
    "none) copied into the reports folder with the test's tesmara.ok. There\n"
    "the checker runs with N as its second argument, so that borderou.rez and\n"
    "PUNCTAJ.TXT accumulate one line per test where the program cannot touch\n"
    "them. A program that went past a limit or was ended by a signal has its\n"
    "answer withheld: the checker then gives \"Fisier de iesire absent\".\n"
    "Prints a progress line per test on standard error, then a table on\n"
    "standard output.\n"
    "\n"
    "The checker records only the first digit of a test number: test 12 is\n"
    "written as test 1 in the reports (the table shows 12).\n"
    "\n"
    "  --time-limit SECONDS  CPU time of all the program's processes, up to\n"
    "                        three decimals (default 1); the wall clock allows\n"
    "                        twice that plus one second\n"
    "  --memory-limit MB     memory of all its processes together, shared\n"
    "                        memory included, 0 for none (default 64); past it\n"
    "                        the run shows \"memory limit\"\n"
    "  --process-limit N     processes and threads at once, 1 to 1000 (default 16)\n"
    "  --reports DIR         where the reports accumulate; made if missing\n"
    "                        (default: a new folder tesmara-reports.XXXXXX in\n"
    "                        the current directory)\n"
    "  --checker PATH        the checker (default: the one built with grade,\n"
    "                        else checker beside grade)\n"
    "  --no-sandbox          run PROGRAM as a plain child process, uncontained,\n"
    "                        where no box can be made (said on every run)\n"
    "  --help                this text\n"
    "Files the program writes are limited to 16 MB each (past it: \"output\n"
    "limit\"). Without a cgroup (grade not run as root, or none to be had),\n"
    "memory, CPU time and processes are limited per process only, and grade\n"
    "says so. SIGINT, SIGTERM and SIGHUP end the running test, print the table\n"
    "of the tests done and exit with 128 plus the signal's number.\n"
    "\n"
    "exit status: 0 every test correct, 1 some test not correct, 2 usage\n"
    "error, a test directory, program or checker that cannot be used, or no\n"
    "box to be had\n";

namespace {

constexpr int exit_all_correct = 0;
constexpr int exit_not_all = 1;
constexpr int exit_usage = 2;

struct grade_args {
    std::string program, tests, reports, checker;
    box_limits lim;
    bool contained = true;
};

// The state of a run, for every way it can end.
box_setup box;
std::vector<test_row> rows;

int usage(const std::string& what) {
    box_finish(box);
    std::fprintf(stderr, "grade: %s\n(grade --help tells more)\n", what.c_str());
    return exit_usage;
}

std::string absolute(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) != nullptr ? std::string(buf) : p;
}

// The checker built with grade, else one beside grade itself.
std::string default_checker() {
#ifdef TESMARA_CHECKER
    if (access(TESMARA_CHECKER, X_OK) == 0)
        return TESMARA_CHECKER;
#endif
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "checker";
    self[n] = '\0';
    return std::filesystem::path(self).parent_path() / "checker";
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
        if (opt == "--no-sandbox") {
            a.contained = false;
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
        } else if (opt == "--reports") {
            a.reports = v;
        } else if (opt == "--checker") {
            a.checker = v;
        } else {
            return "unknown option '" + opt + "'";
        }
    }
    if (plain.size() != 2)
        return "expected PROGRAM and TESTDIR";
    a.program = plain[0];
    a.tests = plain[1];
    a.lim.wall_ms = 2 * a.lim.time_ms + 1000;
    return "";
}

// A reports folder named on the command line must be a folder if it exists.
bool reports_usable(const std::string& dir, std::string* err) {
    struct stat st;
    if (dir.empty() || stat(dir.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return true;
    *err = "the reports folder " + dir + " is not a folder";
    return false;
}

// The reports folder, made if missing; a new one when none is named. It is
// made once the program has run, so a program that cannot start leaves none.
bool reports_folder(std::string& dir, std::string* err) {
    if (dir.empty()) {
        char name[] = "tesmara-reports.XXXXXX";
        if (mkdtemp(name) == nullptr) {
            *err = std::string("cannot make a reports folder here: ") + std::strerror(errno);
            return false;
        }
        dir = name;
    } else if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        *err = "cannot make the reports folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    if (!reports_usable(dir, err))
        return false;
    dir = absolute(dir);
    std::fprintf(stderr, "grade: reports in %s\n", dir.c_str());
    return true;
}

void on_signal(int sig) {
    box_stop_signal = sig;
}

// Without SA_RESTART: a signal cuts short whatever grade waits for.
void catch_signals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

void note_first_digits(const std::vector<long>& numbers) {
    for (const long n : numbers)
        if (n >= 10) {
            std::fprintf(stderr,
                         "grade: note: the checker records only the first digit of a test number, "
                         "so the reports name test %ld as test %c\n",
                         n, std::to_string(n)[0]);
        }
}

std::string box_line(const box_setup& s) {
    if (!s.contained)
        return "box: none (--no-sandbox): the program was not contained";
    std::string line = "box: contained";
    line += s.user_ns ? ", in a user namespace" : ", as the box user";
    line += s.cgroup != 0 ? ", cgroup v" + std::to_string(s.cgroup) + " limits for the whole tree"
                          : ", limits per process";
    return line;
}

// The end of every run that got as far as the tests: the table of the
// tests done, the reports, and the status.
int finish(const grade_args& a) {
    box_finish(box);
    std::fputs(table(rows).c_str(), stdout);
    if (!a.reports.empty())
        std::printf("reports: %s\n", a.reports.c_str());
    std::printf("%s\n", box_line(box).c_str());
    if (std::fflush(stdout) != 0)
        return exit_usage;
    if (box_stop_signal != 0) {
        std::fprintf(stderr, "grade: stopped by signal %d (SIG%s)\n", box_stop_signal,
                     sigabbrev_np(box_stop_signal));
        return 128 + box_stop_signal;
    }
    for (const test_row& r : rows)
        if (!r.check.verdict || r.check.mesaj != "Corect")
            return exit_not_all;
    return exit_all_correct;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(grade_usage, stdout);
            return exit_all_correct;
        }
    catch_signals();
    grade_args a;
    const std::string bad = parse(argc, argv, a);
    if (!bad.empty())
        return usage(bad);
    if (a.checker.empty())
        a.checker = default_checker();
    a.program = absolute(a.program);
    a.checker = absolute(a.checker);
    std::string err;
    std::vector<long> numbers;
    if (!list_tests(a.tests, numbers, &err))
        return usage(err);
    a.tests = absolute(a.tests);
    if (access(a.checker.c_str(), X_OK) != 0)
        return usage("cannot run " + a.checker + ": " + std::strerror(errno));
    if (!reports_usable(a.reports, &err) || !box_prepare(a.contained, a.program, box, &err))
        return usage(err);
    const std::string note = box_note(box);
    if (!note.empty())
        std::fprintf(stderr, "grade: %s%s\n", a.contained ? "note: " : "warning: ", note.c_str());
    note_first_digits(numbers);

    for (const long n : numbers) {
        if (box_stop_signal != 0)
            break;
        test_row row;
        if (!run_test(box, a.lim, a.tests, n, row, &err)) {
            if (box_stop_signal != 0)
                break;
            return rows.empty() ? usage("cannot run " + a.program + ": " + err)
                                : usage("test " + std::to_string(n) + ": " + err);
        }
        if (row.run.end == run_interrupted)
            break;
        if (rows.empty() && !reports_folder(a.reports, &err))
            return usage(err);
        if (!check_test(a.tests, n, box, a.reports, a.checker, row, &err)) {
            if (box_stop_signal != 0)
                break;
            return usage("test " + std::to_string(n) + ": " + err);
        }
        std::fprintf(stderr, "grade: %s\n", progress_line(row).c_str());
        rows.push_back(row);
    }
    return finish(a);
}
