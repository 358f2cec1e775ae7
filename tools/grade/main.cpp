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
    "             [--reports DIR] [--checker PATH]\n"
    "Grades PROGRAM over the tests of TESTDIR: the folders N/ (a number, no\n"
    "leading zero) holding tesmara.in and tesmara.ok, in numeric order. For\n"
    "each test, PROGRAM runs in a fresh scratch folder holding only a copy of\n"
    "tesmara.in, in a process group of its own, under the limits. Then its\n"
    "tesmara.out, if any, and the test's tesmara.ok are copied into the\n"
    "reports folder and the checker runs there with N as its second argument,\n"
    "so that borderou.rez and PUNCTAJ.TXT accumulate one line per test where\n"
    "the program cannot touch them. A program that went past a limit or was\n"
    "ended by a signal has its tesmara.out withheld: the checker then gives\n"
    "\"Fisier de iesire absent\". Prints a progress line per test on standard\n"
    "error, then a table on standard output.\n"
    "\n"
    "The checker records only the first digit of a test number: test 12 is\n"
    "written as test 1 in the reports (the table shows 12).\n"
    "\n"
    "  --time-limit SECONDS  CPU time, up to three decimals (default 1); the\n"
    "                        wall clock allows twice that plus one second\n"
    "  --memory-limit MB     address space, 0 for none (default 64); an\n"
    "                        allocation past it fails, and a program that\n"
    "                        dies of that shows the signal (SIGABRT, SIGSEGV)\n"
    "  --reports DIR         where the reports accumulate; made if missing\n"
    "                        (default: a new folder tesmara-reports.XXXXXX in\n"
    "                        the current directory)\n"
    "  --checker PATH        the checker (default: the one built with grade,\n"
    "                        else checker beside grade)\n"
    "  --help                this text\n"
    "Files the program writes are limited to 16 MB each.\n"
    "\n"
    "exit status: 0 every test correct, 1 some test not correct, 2 usage\n"
    "error or a test directory, program or checker that cannot be used\n";

namespace {

constexpr int exit_all_correct = 0;
constexpr int exit_not_all = 1;
constexpr int exit_usage = 2;

struct grade_args {
    std::string program, tests, reports, checker;
    grade_limits lim;
};

int usage(const std::string& what) {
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
    return "";
}

// The reports folder, made if missing; a new one when none is named.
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
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *err = "the reports folder " + dir + " is not a folder";
        return false;
    }
    dir = absolute(dir);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(grade_usage, stdout);
            return exit_all_correct;
        }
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
    for (const std::string& exe : {a.program, a.checker})
        if (access(exe.c_str(), X_OK) != 0)
            return usage("cannot run " + exe + ": " + std::strerror(errno));
    if (!reports_folder(a.reports, &err))
        return usage(err);
    const char* tmp = std::getenv("TMPDIR");
    std::string scratch =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tesmara-grade.XXXXXX";
    if (mkdtemp(scratch.data()) == nullptr)
        return usage("cannot make a scratch folder " + scratch + ": " + std::strerror(errno));

    std::fprintf(stderr, "grade: reports in %s\n", a.reports.c_str());
    for (const long n : numbers)
        if (n >= 10) {
            std::fprintf(stderr,
                         "grade: note: the checker records only the first digit of a test number, "
                         "so the reports name test %ld as test %c\n",
                         n, std::to_string(n)[0]);
        }
    std::vector<test_row> rows;
    for (const long n : numbers) {
        test_row row;
        if (!grade_test(a.program, a.tests, n, scratch, a.reports, a.checker, a.lim, row, &err)) {
            std::error_code ec;
            std::filesystem::remove_all(scratch, ec);
            std::fprintf(stderr, "grade: test %ld: %s\n", n, err.c_str());
            return exit_usage;
        }
        std::fprintf(stderr, "grade: %s\n", progress_line(row).c_str());
        rows.push_back(row);
    }
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    std::fputs(table(rows).c_str(), stdout);
    std::printf("reports: %s\n", a.reports.c_str());
    if (std::fflush(stdout) != 0)
        return exit_usage;
    for (const test_row& r : rows)
        if (!r.check.verdict || r.check.mesaj != "Corect")
            return exit_not_all;
    return exit_all_correct;
}
