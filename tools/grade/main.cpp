// grade: grades a program over a test directory with the task's checker.
#include "arg.h"
#include "grade.h"
#include "io.h"
#include "options.h"
#include "os.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int exit_all_correct = 0;
constexpr int exit_not_all = 1;
// A usage error, or a test set, program, table or folder that cannot be used.
constexpr int exit_usage = 2;
// A judge error: a step of the box or of grade's own files failed, or the
// checker stopped; never a verdict of the program.
constexpr int exit_judge_fault = 3;

struct grade_args {
    std::string program, submissions, tests, reports, checker, json, html, languages;
    std::string delegate, delegated;  // --delegate USER, --delegated NAME
    box_limits lim, compile_lim;
    std::vector<std::string> binds;
    long jobs = 0;  // 0: the CPUs grade may use
    long multiplier_milli = 2000;
    long rechecks = 1;
    bool contained = true, append = false, suggest = false, skip_unknown = false;
    bool verbose = false;
    bool stdio = false;  // --io stdio
    // --explain is on with --html unless --no-explain.
    bool explain = false, explain_asked = false, explain_refused = false;
    long explain_ms = 10000;
    bool undo = false;
};

// What a run names on standard error before it starts: the entries that are
// not tests, not verdict folders, or (with --skip-unknown) not programs and
// folders named near a verdict folder's name, which the summary lists too.
struct skipped_entries {
    std::vector<std::string> tests, folders;
    std::vector<std::string>
        unknown;  // "not a program: accepted/x (why)", "acepted/: did you mean accepted/?"
};

// Everything one run holds, and what every way out of it undoes: the box's
// scratch folder, and a reports folder grade made for a run that ends
// before it has reports to show.
struct grade_run {
    grade_args a;
    box_setup box;
    std::vector<language> langs;
    std::vector<submission> subs;
    grade_plan plan;
    picture_drawing pictures;  // the page's, drawn while the programs are graded
    skipped_entries skipped;
    std::string made_reports;  // removed on the way out, if still empty

    grade_run() = default;
    grade_run(const grade_run&) = delete;
    grade_run& operator=(const grade_run&) = delete;
    ~grade_run() {
        box_finish(box);
        if (!made_reports.empty())
            rmdir(made_reports.c_str());
    }
};

command_line grade_command(grade_args& a);
parse_end parse(int argc, char** argv, grade_args& a, std::string* err);
int usage(const std::string& what);
int refuse(const std::string& what);
int judge_fault(const std::string& what);
int delegate(const grade_args& a);
bool read_tests(grade_run& run, skipped_entries& skipped, std::string* err);
bool find_submissions(grade_run& run, skipped_entries& skipped, std::string* err);
bool check_setup(grade_run& run, std::string* err);
bool set_up_boxes(grade_run& run, std::string* err);
enum check_end { check_ok, check_refused, check_fault };
check_end check_runtimes(const grade_run& run, std::string* err);
void notes(const grade_run& run, const skipped_entries& skipped);
void plan_runs(grade_run& run);
bool pin_grade(const grade_plan& plan, std::string* err);
bool graded_something(const grade_run& run);
bool program_not_startable(const grade_run& run);
int finish(grade_run& run);

}  // namespace

int main(int argc, char** argv) {
    grade_run run;
    std::string err;
    const parse_end end = parse(argc, argv, run.a, &err);
    if (end == parse_help) {
        std::fputs(usage_text(grade_command(run.a)).c_str(), stdout);
        return exit_all_correct;
    }
    if (end == parse_error)
        return usage(err);
    if (!run.a.delegate.empty())
        return delegate(run.a);
    catch_stop_signals();
    skipped_entries& skipped = run.skipped;
    if (!read_tests(run, skipped, &err) || !find_submissions(run, skipped, &err) ||
        !check_setup(run, &err))
        return refuse(err);
    if (!set_up_boxes(run, &err))
        return judge_fault(err);
    if (const check_end c = check_runtimes(run, &err); c != check_ok)
        return c == check_refused ? refuse(err) : judge_fault(err);
    notes(run, skipped);
    plan_runs(run);
    // The pictures are drawn on every CPU, below the boxes' priority; grade
    // itself then keeps to the CPUs that the boxes leave.
    if (!run.a.html.empty()) {
        if (!pictures_start(run.plan, run.a.html, run.pictures, &err))
            return judge_fault(err);
        run.plan.pictures = &run.pictures;
    }
    if (!pin_grade(run.plan, &err))
        return judge_fault(err);
    if (!compile_all(run.plan, run.subs, &err))
        return judge_fault(err);
    if (!grade_all(run.plan, run.subs, &err) && stop_signal == 0) {
        // Only a run that graded nothing leaves no reports folder of its own.
        if (graded_something(run))
            run.made_reports.clear();
        return program_not_startable(run) ? refuse(err) : judge_fault(err);
    }
    // After every run: each failing submission's first failing test shrunk.
    if (run.a.explain && stop_signal == 0 &&
        !explain_all(run.plan, run.subs, run.a.explain_ms, run.a.reports, &err) &&
        stop_signal == 0) {
        run.made_reports.clear();
        return judge_fault(err);
    }
    return finish(run);
}

namespace {

// ---- the command line

// Megabytes from `lo` to `hi`.
option_take take_megabytes(long lo, long hi, long& mb) {
    return [lo, hi, &mb](const char* value, std::string* why) {
        *why = "megabytes from " + std::to_string(lo) + " to " + std::to_string(hi);
        return arg_int(value, lo, hi, mb);
    };
}

command_line grade_command(grade_args& a) {
    return {
        "grade",
        "PROGRAM TESTDIR [options]\n"
        "       grade --submissions DIR TESTDIR [options]\n"
        "       grade --delegate USER [--undo] [--delegated NAME]",
        "Grades PROGRAM over the tests of TESTDIR: the folders named by a number\n"
        "(leading zeros allowed) holding tesmara.in and tesmara.ok, in numeric\n"
        "order; anything else there is listed once as skipped. With --submissions,\n"
        "grades every program in DIR/accepted/, DIR/wrong_answer/,\n"
        "DIR/time_limit_exceeded/, DIR/run_time_error/, DIR/memory_limit_exceeded/\n"
        "and DIR/compile_error/, and checks that each gets what its folder\n"
        "promises: the verdict of its first test that is not correct (or correct;\n"
        "for compile_error/, a compile error). An entry there that is no program,\n"
        "or a folder of DIR named near one of these (acepted/), stops grade,\n"
        "unless --skip-unknown, whose skipped entries the summary lists.\n"
        "\n"
        "A program is an executable, a source file, or a folder of one program's\n"
        "sources; its language is the one of the table of languages (the problem\n"
        "format's languages.yaml) that claims most of its files. Sources are\n"
        "compiled in a box of their own, which sees none of the test set; a\n"
        "compile error is the verdict of every test, with the compiler's first\n"
        "lines.\n"
        "\n"
        "Each run is in a box of its own: a view of the system's programs and\n"
        "libraries, read-only, and a working folder holding only a copy of\n"
        "tesmara.in; no network, no other process, none of the test set, the\n"
        "reports or the checker; the box user, no privileges, an environment of\n"
        "PATH and LANG. When it has ended, everything it started is ended too,\n"
        "and only then is its tesmara.out (a regular file; a link is none) copied\n"
        "with the test's tesmara.ok to where the checker runs with the test's\n"
        "number as its second argument (the reports folder, or after each\n"
        "program's first test a folder of grade's own): the reports folder's\n"
        "borderou.rez and PUNCTAJ.TXT accumulate one line per test in test order,\n"
        "where no program can touch them.\n"
        "A program that went past a limit, was ended by a signal or exited with a\n"
        "status other than 0 has its answer withheld: the checker then gives\n"
        "\"Fisier de iesire absent\".\n"
        "\n"
        "The checker records only the first digit of a test number: test 12 is\n"
        "written as test 1 in the reports (grade's own table, JSON and page show 12).\n",
        {
            {"submissions", 0, "DIR",
             "grade every program of DIR's verdict folders, as\nabove, instead of one PROGRAM",
             take_text(a.submissions)},
            {"io", 0, "files|stdio",
             "files: the programs read tesmara.in and write\ntesmara.out in their working folder, "
             "the task's\nown convention (the default); stdio: tesmara.in\non standard input, "
             "the answer from standard\noutput (no tesmara.out), as DOMjudge and the\nKattis "
             "problem tools run them",
             take_checked("files or stdio",
                          [&a](const char* v) {
                              a.stdio = std::string_view(v) == "stdio";
                              return a.stdio || std::string_view(v) == "files";
                          })},
            {"jobs", 'j', "N",
             "boxes at once, and as many checkers, 1 to 256\n(default: the CPUs grade may use), "
             "each "
             "box on\nCPUs of its own, grade on the rest; the reports\ntake each program's "
             "lines in test order, so for\nany N they are the same where the verdicts are: a\n"
             "run at or near the time limit runs again\n(--recheck)",
             take_int(1, 256, a.jobs)},
            {"time-limit", 0, "SECONDS",
             "CPU time of all the program's processes, up to\nthree decimals (default 1): the "
             "box is ended once\nthey have used more; the wall clock allows twice\nthat plus "
             "one second",
             take_seconds(1, 3600 * 1000, a.lim.time_ms)},
            {"memory-limit", 0, "MB",
             "memory of all its processes together, shared\nmemory included, 0 for none "
             "(default 64)",
             take_megabytes(0, 1024 * 1024, a.lim.memory_mb)},
            {"process-limit", 0, "N", "processes and threads at once, 1 to 1000\n(default 16)",
             take_int(1, 1000, a.lim.processes)},
            {"stack-limit", 0, "MB",
             "the stack of each process, 0 for none (default:\nthe memory limit, whatever "
             "this shell's own)",
             take_megabytes(0, 1024 * 1024, a.lim.stack_mb)},
            {"bind", 0, "PATH",
             "PATH (absolute) read-only in the box at the same\nplace, for a runtime "
             "installed\nelsewhere",
             take_each(a.binds), true},
            {"reports", 0, "DIR",
             "where the reports go (made if missing); a folder\nthat is not empty is refused "
             "unless --append is\ngiven; with --submissions each program has\nDIR/FOLDER/NAME/ "
             "(default: a new temporary folder,\nnamed at the end)",
             take_text(a.reports)},
            {"append", 0, nullptr, "add to the reports already in --reports DIR",
             take_flag(a.append)},
            {"json", 0, "FILE", "every result, as JSON", take_text(a.json)},
            {"verbose", 0, nullptr,
             "with --submissions, each submission's table of\ntests too, with why each run "
             "failed",
             take_flag(a.verbose)},
            {"html", 0, "DIR",
             "a page of its own, DIR/index.html: a summary and a\nmatrix of submissions and "
             "tests whose cells\nopen each run's details; the tests' pictures in\n"
             "DIR/pictures/, kept for the next run",
             take_text(a.html)},
            {"suggest-time-limit", 0, nullptr,
             "the slowest accepted run, and the time limit that\n--time-multiplier (default 2) "
             "gives, rounded up to\nwhole seconds",
             take_flag(a.suggest)},
            {"time-multiplier", 0, "M", "for --suggest-time-limit, 1 to 100, decimals allowed",
             take_checked("from 1 to 100, at most three decimals",
                          [&a](const char* v) {
                              return arg_millis(v, 1000, 100 * 1000, a.multiplier_milli);
                          })},
            {"languages", 0, "FILE",
             "the table of languages (default: grade's own,\ntools/grade/languages.yaml)",
             take_text(a.languages)},
            {"skip-unknown", 0, nullptr,
             "skip, naming them, the entries of --submissions\nthat are no program instead of "
             "stopping",
             take_flag(a.skip_unknown)},
            {"compile-time-limit", 0, "SECONDS", "the compiler's CPU time (default 30)",
             take_seconds(1, 3600 * 1000, a.compile_lim.time_ms)},
            {"compile-memory-limit", 0, "MB", "the compiler's memory, 0 for none (default 1024)",
             take_megabytes(0, 1024 * 1024, a.compile_lim.memory_mb)},
            {"compile-output-limit", 0, "MB",
             "each file it writes, and all of them together,\n1 to 4096 (default 64)",
             take_megabytes(1, 4096, a.compile_lim.box_mb)},
            {"explain", 0, nullptr,
             "after grading, shrink each failing submission's\nfirst test of a wrong answer, no "
             "output or runtime\nerror to the smallest image it fails the same way,\ninto "
             "REPORTS/explain/NAME/ (default with --html)",
             take_flag(a.explain_asked)},
            {"no-explain", 0, nullptr, "no explaining, not even with --html",
             take_flag(a.explain_refused)},
            {"explain-time", 0, "SECONDS",
             "wall clock for each submission's explaining\n(default 10); one that runs out keeps "
             "the smallest\nimage found so far",
             take_seconds(1, 3600 * 1000, a.explain_ms)},
            {"checker", 0, "PATH",
             "the checker (default: the one built with grade,\nelse checker beside grade)",
             take_text(a.checker)},
            {"recheck", 0, "N",
             "runs again, at most N more times (0 to 10,\ndefault 1), each test that ended at "
             "the time\nlimit or was correct within a tenth of it, once\nevery other run is "
             "done, half the slots at most\nbusy: the run again's verdict stands where they\n"
             "agree, else the better, marked as varying",
             take_int(0, 10, a.rechecks)},
            {"delegate", 0, "USER",
             "(as root) hand a cgroup subtree over to USER, for\nthe limits of USER's boxes "
             "(docs/box.md), and end",
             take_text(a.delegate)},
            {"undo", 0, nullptr, "with --delegate, remove that subtree instead", take_flag(a.undo)},
            {"delegated", 0, "NAME",
             "the delegated subtree's name (default: tesmara.USER,\nUSER the one grade runs "
             "as, or --delegate's)",
             take_checked("a name of letters, digits, '.', '-' and '_'",
                          [&a](const char* v) {
                              a.delegated = v;
                              return delegated_name_ok(a.delegated);
                          })},
            {"no-sandbox", 0, nullptr,
             "run programs as plain child processes,\nuncontained, where no box can be made "
             "(said on\nevery run)",
             take_flag_off(a.contained)},
        },
        "Verdicts: correct, wrong answer, wrong answer (no number), no output, CPU\n"
        "time limit, wall-time limit, memory limit, output limit (a file, standard\n"
        "output or standard error over 16 MB), runtime error (a signal, or an exit\n"
        "status other than 0), compile error, checker stopped (a fault of the test\n"
        "set or the checker). A run within a tenth of a limit is marked \"near the\n"
        "limit\"; each run that is not correct shows its standard error. Without a\n"
        "cgroup (another user with none delegated to it, or none to be had),\n"
        "memory and processes are limited per process only, a failure near the\n"
        "memory limit (as data) is \"memory limit (limited per process)\", and\n"
        "grade says so. SIGINT, SIGTERM\n"
        "and SIGHUP end the running boxes, print the table of the tests done and\n"
        "exit with 128 plus the signal.\n"
        "\n"
        "exit status: 0 every test correct (with --submissions: every program as\n"
        "its folder promises), 1 otherwise, 2 usage error, or a test directory,\n"
        "program, table of languages or checker that cannot be used, 3 judge\n"
        "error: no box to be had, a step of a box or of grade's own files that\n"
        "failed, or a run on which the checker stopped (never the program's)\n"};
}

parse_end parse(int argc, char** argv, grade_args& a, std::string* err) {
    // A compiler gets more than a graded run: its limits are options too.
    a.compile_lim = default_compile_limits();
    std::vector<const char*> plain;
    const parse_end end = parse_command_line(grade_command(a), argc, argv, plain, err);
    if (end != parse_ok)
        return end;
    if (!a.delegate.empty() || a.undo) {
        *err = a.delegate.empty() ? "--undo goes with --delegate USER"
               : plain.empty()    ? ""
                                  : "--delegate USER takes no PROGRAM or TESTDIR";
        return err->empty() ? parse_ok : parse_error;
    }
    if (plain.size() != (a.submissions.empty() ? 2u : 1u)) {
        *err = a.submissions.empty() ? "expected PROGRAM and TESTDIR"
                                     : "expected TESTDIR after --submissions DIR";
        return parse_error;
    }
    if (a.submissions.empty())
        a.program = plain[0];
    a.tests = plain.back();
    a.compile_lim.file_mb = a.compile_lim.box_mb;
    a.lim.wall_ms = 2 * a.lim.time_ms + 1000;
    a.compile_lim.wall_ms = 2 * a.compile_lim.time_ms + 1000;
    if (a.jobs == 0)
        a.jobs = default_jobs(256);
    if (a.explain_asked && a.explain_refused) {
        *err = "--explain and --no-explain together";
        return parse_error;
    }
    a.explain = a.explain_asked || (!a.html.empty() && !a.explain_refused);
    return parse_ok;
}

// Grade's own usage error: the message, and the hint to --help. The run's
// state is undone on the way out of main.
int usage(const std::string& what) {
    grade_args a;
    std::fputs(usage_error_text(grade_command(a), what).c_str(), stderr);
    return exit_usage;
}

// What was given cannot be used: the message alone.
int refuse(const std::string& what) {
    std::fprintf(stderr, "grade: %s\n", what.c_str());
    return exit_usage;
}

// A fault of grade's own, or of the box, the checker or the machine: the
// step that failed and why.
int judge_fault(const std::string& what) {
    std::fprintf(stderr, "grade: judge error: %s\n", what.c_str());
    return exit_judge_fault;
}

// --delegate USER [--undo]: the cgroup subtree made or removed, and each
// of its folders named.
int delegate(const grade_args& a) {
    passwd entry = {};
    passwd* pw = nullptr;
    char buf[4096];
    if (getpwnam_r(a.delegate.c_str(), &entry, buf, sizeof buf, &pw) != 0)
        pw = nullptr;
    long id = -1;
    if (pw == nullptr && !arg_int(a.delegate.c_str(), 0, INT_MAX, id))
        return refuse("--delegate: no user " + a.delegate);
    if (geteuid() != 0)
        return refuse("--delegate: only root can hand a cgroup subtree over");
    const auto uid = pw != nullptr ? pw->pw_uid : static_cast<unsigned>(id);
    const auto gid = pw != nullptr ? pw->pw_gid : static_cast<unsigned>(id);
    const std::string name = a.delegated.empty() ? delegated_name(uid) : a.delegated;
    std::vector<std::string> dirs;
    std::string err;
    if (!cgroup_delegate(name, uid, gid, a.undo, dirs, &err))
        return judge_fault(err);
    const std::string done = a.undo ? "removed" : "delegated to " + a.delegate + ":";
    for (const std::string& d : dirs)
        std::printf("%s %s\n", done.c_str(), d.c_str());
    return std::fflush(stdout) == 0 ? exit_all_correct : exit_usage;
}

// ---- the tests, the programs and their boxes

// The checker built with grade, else one beside grade itself.
std::string default_checker() {
#ifdef TESMARA_CHECKER
    if (access(TESMARA_CHECKER, X_OK) == 0)
        return TESMARA_CHECKER;
#endif
    return self_dir() + "/checker";
}

bool empty_dir(const std::string& dir) {
    std::error_code ec;
    return std::filesystem::is_empty(dir, ec) && !ec;
}

// Without --reports, a new temporary folder for the reports.
bool temporary_reports(grade_run& run, std::string* err) {
    grade_args& a = run.a;
    if (!a.reports.empty())
        return true;
    std::string name = temp_root() + "/tesmara-reports.XXXXXX";
    if (!make_fresh_folder(name)) {
        *err = "cannot make a reports folder " + name + ": " + std::strerror(errno);
        return false;
    }
    a.reports = run.made_reports = name;
    return true;
}

// The reports folder of --reports: one that exists must be a folder, and
// empty unless --append.
bool reports_folder(const grade_run& run, std::string* err) {
    const grade_args& a = run.a;
    if (a.reports.empty())
        return true;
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

// The programs of DIR/<verdict folder>/, added to `subs`. An entry that is
// none stops grade unless --skip-unknown; other folders are named once.
bool list_submissions(const grade_args& a, const std::vector<language>& langs,
                      std::vector<submission>& subs, skipped_entries& skipped, std::string* err) {
    std::vector<std::string>& unknown = skipped.unknown;
    if (!is_folder(a.submissions)) {
        *err = "cannot read the submissions folder " + a.submissions;
        return false;
    }
    for (const std::string& folder : sorted_entries(a.submissions)) {
        const std::string dir = a.submissions + "/" + folder;
        if (!is_verdict_folder(folder) || !is_folder(dir)) {
            // A folder named near a verdict folder's name is meant as one.
            const std::string near = is_folder(dir) ? nearest_name(folder, verdict_folders()) : "";
            if (near.empty())
                skipped.folders.push_back(folder);
            else
                unknown.push_back(folder + "/: did you mean " + near + "/?");
            continue;
        }
        for (const std::string& name : sorted_entries(dir)) {
            submission s;
            std::string why;
            if (!find_program(langs, dir + "/" + name, s, &why)) {
                unknown.push_back("not a program: " + folder + "/" + name + " (" + why + ")");
                continue;
            }
            s.name = folder + "/" + name;
            s.folder = folder;
            subs.push_back(s);
        }
    }
    if (!unknown.empty() && !a.skip_unknown) {
        *err = "in " + a.submissions + ", " + unknown.front() +
               (unknown.size() > 1 ? " and " + std::to_string(unknown.size() - 1) + " more" : "") +
               " (--skip-unknown grades the others)";
        for (std::size_t k = 1; k < unknown.size(); ++k)
            *err += "\ngrade: " + unknown[k];
        return false;
    }
    if (subs.empty()) {
        std::vector<std::string> folders = verdict_folders();
        *err = a.submissions + " holds no program in " + folders.front() + "/";
        for (std::size_t k = 1; k < folders.size(); ++k)
            *err += (k + 1 == folders.size() ? " or " : ", ") + folders[k] + "/";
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

void notes(const grade_run& run, const skipped_entries& skipped) {
    const std::string note = box_note(run.box);
    if (!note.empty())
        std::fprintf(stderr, "grade: %s%s\n",
                     run.a.contained ? "note: " : "warning: ", note.c_str());
    if (!skipped.tests.empty())
        std::fprintf(stderr, "grade: note: not tests, skipped in %s: %s\n", run.a.tests.c_str(),
                     joined(skipped.tests).c_str());
    std::vector<std::string> long_numbers;
    for (const test_case& t : run.plan.tests)
        if (t.number >= 10)
            long_numbers.push_back(std::to_string(t.number) + " as " +
                                   std::to_string(t.number).substr(0, 1));
    if (!long_numbers.empty()) {
        const std::string which =
            long_numbers.size() <= 3
                ? "test " + joined(long_numbers)
                : "tests from " + long_numbers.front().substr(0, long_numbers.front().find(' ')) +
                      " on by their first digit (test " + long_numbers.front() + ", test " +
                      long_numbers.back() + ")";
        std::fprintf(stderr,
                     "grade: note: the checker records only the first digit of a test number, so "
                     "the reports name %s\n",
                     which.c_str());
    }
    if (!skipped.folders.empty())
        std::fprintf(stderr, "grade: note: not a verdict folder, skipped in %s: %s\n",
                     run.a.submissions.c_str(), joined(skipped.folders).c_str());
    for (const std::string& u : skipped.unknown)
        std::fprintf(stderr, "grade: note: skipped (--skip-unknown): %s\n", u.c_str());
}

std::string box_line(const box_setup& s) {
    if (!s.contained)
        return "box: none (--no-sandbox): the programs were not contained";
    std::string line = "box: contained";
    line += s.user_ns ? ", in a user namespace" : ", as the box user";
    line += s.cgroup != 0 ? ", cgroup v" + std::to_string(s.cgroup) + " limits for the whole tree"
                          : ", limits per process";
    if (s.cgroup != 0 && !s.cgroup_where.empty())
        line += " (" + s.cgroup_where + ")";
    if (s.filter.empty())
        line += ", no system-call filter";
    return line;
}

// The slowest run of the accepted programs, and the limit it suggests.
void suggest_time_limit(const grade_run& run) {
    const grade_args& a = run.a;
    const test_row* slowest = nullptr;
    const submission* by = nullptr;
    for (const submission& s : run.subs)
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

// The tests of TESTDIR, and the table of languages.
bool read_tests(grade_run& run, skipped_entries& skipped, std::string* err) {
    if (!list_tests(run.a.tests, run.plan.tests, skipped.tests, err))
        return false;
    // The checker built with grade reads tesmara.ok as the kit does: a test
    // it cannot read is told before any program runs. Another checker's
    // reading is its own, told when it stops.
    if (run.a.checker.empty() && !keys_readable(run.a.tests, run.plan.tests, err))
        return false;
    run.plan.tests_dir = absolute(run.a.tests);
    return read_languages(run.a.languages.empty() ? default_languages() : run.a.languages,
                          run.langs, err);
}

// The programs to grade: those of --submissions DIR, or the one PROGRAM.
bool find_submissions(grade_run& run, skipped_entries& skipped, std::string* err) {
    const grade_args& a = run.a;
    if (!a.submissions.empty())
        return list_submissions(a, run.langs, run.subs, skipped, err);
    submission s;
    std::string why;
    if (access(a.program.c_str(), F_OK) != 0) {
        *err = errno_text("cannot read " + a.program);
        return false;
    }
    if (!find_program(run.langs, a.program, s, &why)) {
        *err = "cannot grade " + a.program + ": " + why;
        return false;
    }
    // Named by its folder and name, never by a whole path.
    const std::filesystem::path p(s.path);
    s.name = p.parent_path().filename().string() + "/" + p.filename().string();
    run.subs.push_back(s);
    return true;
}

// The checker, the reports folder, the box, and each program's files in it.
// A language's memory limit for {memlim}: the run's, or 1024 MB without one.
long memlim_of(const grade_args& a) {
    return a.lim.memory_mb != 0 ? a.lim.memory_mb : 1024;
}

// What was given for the run: the checker, the reports folder, the paths
// to bind, each program's commands.
bool check_setup(grade_run& run, std::string* err) {
    grade_args& a = run.a;
    a.checker = absolute(a.checker.empty() ? default_checker() : a.checker);
    if (access(a.checker.c_str(), X_OK) != 0) {
        *err = "cannot run " + a.checker + ": " + std::strerror(errno);
        return false;
    }
    for (std::string& b : a.binds)
        if (!box_check_bind(b, err))
            return false;
    if (!reports_folder(run, err))
        return false;
    for (submission& s : run.subs)
        if (!program_commands(s.name, memlim_of(a), s, err)) {
            if (!a.submissions.empty() || s.lang != nullptr)
                *err = "cannot grade " + s.name + ": " + *err;
            return false;
        }
    return true;
}

// The reports folder, the box, and each program's files in it: every
// failure here is grade's own, or the machine's.
bool set_up_boxes(grade_run& run, std::string* err) {
    grade_args& a = run.a;
    run.box.binds = a.binds;
    run.box.delegated = a.delegated;
    if (!temporary_reports(run, err) || !box_prepare(a.contained, "", run.box, err))
        return false;
    a.reports = absolute(a.reports);
    for (std::size_t k = 0; k < run.subs.size(); ++k) {
        submission& s = run.subs[k];
        if (!lay_out_program(run.box, s.name, memlim_of(a), static_cast<int>(k), s, err)) {
            *err = "cannot grade " + s.name + ": " + *err;
            return false;
        }
        s.cmd.stdio = a.stdio;
        s.reports = a.submissions.empty() ? a.reports : a.reports + "/" + s.name;
    }
    return true;
}

// Where memory is limited per process, each language in use whose runtime
// cannot start at the memory limit stops grade before the first test,
// saying at what limit it does start.
check_end check_runtimes(const grade_run& run, std::string* err) {
    std::vector<const language*> seen;
    for (const submission& s : run.subs) {
        if (s.lang == nullptr || std::find(seen.begin(), seen.end(), s.lang) != seen.end())
            continue;
        seen.push_back(s.lang);
        long least = 0;
        if (!runtime_starts(run.box, run.a.lim, *s.lang, &least, err))
            return check_fault;
        if (least == 0)
            continue;
        *err = s.lang->name + " cannot start at --memory-limit " +
               std::to_string(run.a.lim.memory_mb) +
               " here: without a cgroup memory is limited per process as data, which counts all "
               "its runtime sets aside; " +
               (least > 0 ? "it starts at --memory-limit " + std::to_string(least) + ": give that"
                          : "it starts at none up to 16384") +
               ", or run grade with a cgroup (docs/box.md)";
        return check_refused;
    }
    return check_ok;
}

void plan_runs(grade_run& run) {
    grade_plan& plan = run.plan;
    plan.box = &run.box;
    plan.lim = run.a.lim;
    plan.compile_lim = run.a.compile_lim;
    plan.jobs = static_cast<int>(run.a.jobs);
    plan.checker = run.a.checker;
    plan.rechecks = run.a.rechecks;
    plan.stdio = run.a.stdio;
    plan.progress_line = isatty(2) != 0;
    // Several grades on one machine (a test suite) start their slots at
    // different CPUs rather than all at the first.
    const std::vector<int> cpus = allowed_cpus();
    if (!cpus.empty())
        plan.cpus = plan_cpus(cpus, plan.jobs, static_cast<std::size_t>(getpid()) % cpus.size());
}

// grade's own processes (the keeper, the checkers, the slots' makers) on
// the CPUs that no slot has, when -j leaves any.
bool pin_grade(const grade_plan& plan, std::string* err) {
    return plan.cpus.rest.empty() || pin_to_cpus(plan.cpus.rest, err);
}

bool graded_something(const grade_run& run) {
    for (const submission& s : run.subs)
        for (const test_row& r : s.rows)
            if (r.checked)
                return true;
    return false;
}

// Whether grading stopped because a program could not be started at all:
// the program's fault, not the box's.
bool program_not_startable(const grade_run& run) {
    for (const submission& s : run.subs)
        for (const test_row& r : s.rows)
            if (r.run.not_startable)
                return true;
    return false;
}

// ---- the end

// The end of every run that got as far as the tests: the table or matrix,
// the reports, the files asked for, and the status.
int finish(grade_run& run) {
    const grade_args& a = run.a;
    const std::vector<submission>& subs = run.subs;
    std::string err;
    if (!a.json.empty() && !write_json(a.json, run.plan, subs, &err))
        return judge_fault(err);
    if (!a.html.empty() && !write_html(a.html, run.plan, subs, &err))
        return judge_fault(err);
    box_finish(run.box);
    run.made_reports.clear();  // named below, even when empty
    if (a.submissions.empty())
        std::fputs(table(subs[0], run.plan.lim).c_str(), stdout);
    for (const submission& s : subs)
        if (a.verbose && !a.submissions.empty())
            std::printf("%s:\n%s", s.name.c_str(), table(s, run.plan.lim).c_str());
    if (!a.submissions.empty())
        std::fputs(matrix(subs, run.plan.tests, run.plan.lim).c_str(), stdout);
    std::fputs(explanation_lines(subs).c_str(), stdout);
    if (a.suggest)
        suggest_time_limit(run);
    for (const std::string& u : run.skipped.unknown)
        std::printf("skipped (--skip-unknown): %s\n", u.c_str());
    std::printf("reports: %s\n", a.reports.c_str());
    std::printf("%s; io %s\n", box_line(run.box).c_str(), io_text(run.plan).c_str());
    if (!a.submissions.empty())
        std::fputs(promise_line(subs).c_str(), stdout);
    const bool written = std::fflush(stdout) == 0;
    const int write_errno = errno;
    // A stop is told first: a closed output is what stops grade on SIGPIPE.
    if (stop_signal != 0) {
        std::fprintf(stderr, "grade: stopped by signal %d (SIG%s)\n", stop_signal,
                     sigabbrev_np(stop_signal));
        return 128 + stop_signal;
    }
    if (!written)
        return judge_fault(std::string("cannot write the results to standard output: ") +
                           std::strerror(write_errno));
    long stopped = 0;
    std::vector<long> keys_at_fault;
    for (const submission& s : subs)
        for (const test_row& r : s.rows)
            if (verdict_of(r) == verdict_checker_stopped) {
                ++stopped;
                if (r.check.at_key && std::find(keys_at_fault.begin(), keys_at_fault.end(),
                                                r.number) == keys_at_fault.end())
                    keys_at_fault.push_back(r.number);
            }
    for (const long number : keys_at_fault)
        for (const test_case& t : run.plan.tests)
            if (t.number == number)
                std::fprintf(stderr,
                             "grade: the checker could not read %s/%s/tesmara.ok, the expected "
                             "answer of test %ld: the test is at fault, not a program\n",
                             a.tests.c_str(), t.folder.c_str(), number);
    if (stopped > 0) {
        std::fprintf(stderr,
                     "grade: the checker stopped on %ld run%s: a fault of the test set or the "
                     "checker, not of the program\n",
                     stopped, stopped == 1 ? "" : "s");
        return exit_judge_fault;
    }
    for (const submission& s : subs) {
        const verdict_kind v = final_verdict(s.rows);
        if (s.folder.empty() ? v != verdict_correct : !folder_allows(s.folder, v))
            return exit_not_all;
    }
    return exit_all_correct;
}

}  // namespace
