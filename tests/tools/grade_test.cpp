// grade: a small test set graded with programs that answer right, wrong,
// too slowly, with too much memory, by a crash, and one that writes report
// files of its own; the table, the progress lines and the report files.
#include "case_name.h"
#include "examples.h"
#include "expect_tree.h"
#include "files.h"
#include "grade.h"
#include "parts.h"
#include "run.h"
#include "schedule.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

namespace {

// ---- the program over a test set

// Test 2 is a uniform 2 x 2 image (answer 2), test 10 the 4 x 4 worked
// example (answer 16). The checker keeps only the first digit of 10.
const std::string worked = worked_input();
const tree test_set = {
    {"2", "", kind::dir},      {"2/tesmara.in", "2\r\n5 5\r\n5 5\r\n"},
    {"2/tesmara.ok", "2\r\n"}, {"10", "", kind::dir},
    {"10/tesmara.in", worked}, {"10/tesmara.ok", worked_answer()},
};

// One test, the 1 x 1 image 5 (answer 2), for the checkers that stand in for
// the built one.
const tree one_image = {{"1", "", kind::dir}, {"1/tesmara.in", "1 5"}, {"1/tesmara.ok", "2\r\n"}};

// A fresh folder where a test runs grade, holding a test set as `tests/`:
// the one above, unless another is given.
struct graded_folder : temp_dir {
    explicit graded_folder(const tree& tests = test_set) {
        lay_out(path, {{"tests", "", kind::dir}});
        lay_out(path + "/tests", tests);
    }
};

// Writes the right answer to its standard output.
const std::string answer = "answer() { read side rest < tesmara.in; case $side in 2*) printf 2 ;; "
                           "4*) printf 16 ;; esac; }\n";

struct program {
    const char* name;
    std::string script;  // a shell script; empty for the memory hog
    std::vector<std::string> options;
    int status;
    const char* verdict;  // grade's, the same for both tests
    const char* mesaj;    // the checker's, in the reports
    int spinners = 1;     // the processes that spin, for a CPU time limit
};

void PrintTo(const program& p, std::ostream* os) {
    *os << p.name;
}

const std::vector<std::string> fast = {"--time-limit", "0.2"};
const char* const absent = "Fisier de iesire absent";

const program programs[] = {
    // It answers right only in a scratch folder holding nothing but a real
    // copy of tesmara.in.
    {"correct",
     "#!/bin/sh\n" + answer +
         "[ \"$(ls -A)\" = tesmara.in ] && [ -f tesmara.in ] && [ ! -L tesmara.in ] || exit 0\n"
         "answer > tesmara.out\n",
     fast, 0, "correct", "Corect"},
    {"wrong", "#!/bin/sh\nprintf 3 > tesmara.out\n", fast, 1, "wrong answer",
     "Numar de biti incorect"},
    {"an upper-case answer file", "#!/bin/sh\n" + answer + "answer > TESMARA.OUT\n", fast, 0,
     "correct", "Corect"},
    {"report files of its own",
     "#!/bin/sh\n" + answer +
         "answer > tesmara.out\n"
         "printf 'Problema TESMARA\\r\\nTest 9 Corect 9.99 puncte\\r\\n' > borderou.rez\n"
         "printf '9.99 9\\r\\n' > PUNCTAJ.TXT\n",
     fast, 0, "correct", "Corect"},
    {"no answer", "#!/bin/sh\n", fast, 1, "no output", absent},
    // Right answers, written before the program goes wrong: withheld.
    {"an exit status other than 0", "#!/bin/sh\n" + answer + "answer > tesmara.out\nexit 3\n", fast,
     1, "runtime error (exit 3)", absent},
    {"sleeps past the time limit",
     "#!/bin/sh\n" + answer + "answer > tesmara.out\nsleep 30 &\nsleep 30\n", fast, 1,
     "wall-time limit", absent},
    {"spins past the time limit",
     "#!/bin/sh\n" + answer + "answer > tesmara.out\nwhile :; do :; done\n", fast, 1,
     "CPU time limit", absent},
    // Each process under the limit, the tree past it.
    {"spins in three processes past the time limit",
     "#!/bin/sh\n" + answer +
         "answer > tesmara.out\n(while :; do :; done) &\n(while :; do :; done) &\n"
         "while :; do :; done\n",
     fast, 1, "CPU time limit", absent, 3},
    {"allocates past the memory limit",
     "",
     {"--time-limit", "5", "--memory-limit", "32"},
     1,
     "memory limit",
     absent},
    {"crashes", "#!/bin/sh\n" + answer + "answer > tesmara.out\nkill -SEGV $$\n", fast, 1,
     "runtime error (SIGSEGV)", absent},
    {"writes past the file size limit",
     "#!/bin/sh\n" + answer + "answer > tesmara.out\nexec head -c 20000000 /dev/urandom > big\n",
     fast, 1, "output limit", absent},
    {"answers through a symbolic link",
     "#!/bin/sh\n" + answer + "answer > right\nln -s right tesmara.out\n", fast, 1, "no output",
     absent},
    {"answers with a folder", "#!/bin/sh\nmkdir tesmara.out\n", fast, 1, "no output", absent},
};

class grade_program : public testing::TestWithParam<program> {};

constexpr int nobody = 65534;

// grade's lines on standard error without the note, once per run, that a
// box without a cgroup (grade not run as root) limits per process.
std::vector<std::string> err_lines(const std::string& err) {
    std::vector<std::string> all = lines(err);
    if (!all.empty() && all[0].rfind("grade: note: no cgroup for the box", 0) == 0)
        all.erase(all.begin());
    return all;
}

// The seconds of a table's time column, "0.213 s".
double seconds_of(const std::string& column) {
    return std::strtod(column.c_str(), nullptr);
}

// strace, to run grade under it as one may to see what goes wrong, or ""
// when it is not installed.
std::string strace_exe() {
    return access("/usr/bin/strace", X_OK) == 0 ? "/usr/bin/strace" : "";
}

// strace's arguments that run `exe` with `args` under strace -f, every
// process that it starts followed, the trace written to `trace`.
std::vector<std::string> traced(const std::string& exe, std::vector<std::string> args,
                                const std::string& trace = "/dev/null") {
    args.insert(args.begin(), {"-f", "-o", trace, exe});
    return args;
}

// A sanitized grade checks for leaks at its end by stopping its threads as
// a tracer would, which a process already traced cannot have: under strace
// that check is left out (the untraced runs keep it).
void without_leak_check(run_options& how) {
    how.env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=0");
}

// Grades the row's program as this user, or as `uid` from copies of grade,
// the checker and the program in a folder that user can reach; with
// `under_strace`, grade runs under strace -f.
void grade_row(const program& p, int uid, bool under_strace = false) {
    const shared_dir shared;
    temp_dir own;
    const std::string work = uid < 0 ? own.path : shared.folder_for("work", uid);
    ASSERT_EQ(mkdir((work + "/tests").c_str(), 0755), 0);
    lay_out(work + "/tests", test_set);
    std::string exe =
        p.script.empty() ? std::string(HOG_EXE) : write_script(work, "prog", p.script);
    std::string grade = GRADE_EXE;
    std::vector<std::string> args = {"tests", "--reports", "reports"};
    if (uid >= 0) {
        grade = shared.copy_grade(GRADE_EXE);
        exe = shared.copy(exe, "program");
        args.insert(args.end(), {"--checker", shared.copy(CHECKER_EXE)});
    }
    args.insert(args.begin(), exe);
    args.insert(args.end(), p.options.begin(), p.options.end());
    run_options how;
    how.capture_err = true;
    how.uid = uid;
    if (under_strace) {
        args = traced(grade, args);
        grade = strace_exe();
        without_leak_check(how);
    }
    const run_result r = run_program(grade, args, work, how);
    EXPECT_EQ(r.status, p.status) << r.err;
    // Without a cgroup memory is limited as address space, per process.
    const bool per_process = uid >= 0 || geteuid() != 0;

    const std::vector<std::string> out = table_lines(r.out);
    ASSERT_EQ(out.size(), 6u) << r.out;
    EXPECT_EQ(out[0],
              " test  verdict                       time      wall     memory  points  checker");
    const std::string pts = std::string(p.mesaj) == "Corect" ? "4.50" : "0.00";
    const char* numbers[] = {"2", "10"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(out[static_cast<std::size_t>(k + 1)]);
        const std::vector<std::string> cols = columns(out[static_cast<std::size_t>(k + 1)]);
        ASSERT_EQ(cols.size(), 7u);
        EXPECT_EQ(cols[0], numbers[k]);
        const std::string verdict = std::string(p.verdict) == "memory limit" && per_process
                                        ? "memory limit (limited per process)"
                                        : p.verdict;
        EXPECT_EQ(cols[1], verdict);
        EXPECT_TRUE(std::regex_match(cols[2], std::regex("[0-9]+\\.[0-9]{3} s")));
        // Ended by the keeper once the tree's time is past the limit, before
        // any process's own backstop (a second later at least). A traced
        // keeper waits for the tracer at each call and looks later, but
        // still before the backstops alone would have ended the tree.
        if (verdict == "CPU time limit") {
            EXPECT_GE(seconds_of(cols[2]), 0.2);
            EXPECT_LT(seconds_of(cols[2]), under_strace ? p.spinners * 1.2 : 1.0);
        }
        // The wall clock allows twice the CPU time plus a second.
        if (verdict == "wall-time limit") {
            EXPECT_GE(seconds_of(cols[3]), 1.4);
        }
        EXPECT_TRUE(std::regex_match(cols[3], std::regex("[0-9]+\\.[0-9]{3} s")));
        EXPECT_TRUE(std::regex_match(cols[4], std::regex("[0-9]+\\.[0-9] MB")));
        EXPECT_EQ(cols[5], pts);
        EXPECT_EQ(cols[6],
                  std::string("Test ") + numbers[k][0] + " " + p.mesaj + " " + pts + " puncte");
    }
    const std::string correct = pts == "4.50" ? "2 of 2 tests correct" : "0 of 2 tests correct";
    EXPECT_EQ(columns(out[3]),
              (std::vector<std::string>{"total", correct, pts == "4.50" ? "9.00" : "0.00"}));
    EXPECT_EQ(out[4], "reports: " + work + "/reports");
    // As root, as in CI; another user's box has no cgroup. Then the task's
    // own convention, the default.
    EXPECT_TRUE(std::regex_match(
        out[5],
        std::regex(std::string(!per_process ? "box: contained, as the box user, cgroup v[12] "
                                              "limits for the whole tree"
                                            : "box: contained, in a user namespace, limits per "
                                              "process") +
                   "; io files \\(tesmara\\.in and tesmara\\.out in the working folder\\)")))
        << out[5];

    const std::vector<std::string> err = err_lines(r.err);
    ASSERT_EQ(err.size(), 2u) << r.err;
    EXPECT_EQ(
        err[0],
        "grade: note: the checker records only the first digit of a test number, so the reports "
        "name test 10 as 1");
    // Progress off a terminal: one line once the program's tests are done.
    const std::string done = pts == "4.50" ? ", 9.00 points, 2 of 2 tests correct"
                                           : ", 0.00 points, 0 of 2 tests correct";
    EXPECT_EQ(err[1].rfind("grade: "), 0u) << err[1];
    EXPECT_TRUE(err[1].size() > done.size() &&
                err[1].compare(err[1].size() - done.size(), done.size(), done) == 0)
        << err[1];

    const std::string mesaj = p.mesaj;
    expect_tree(work + "/reports",
                {{"borderou.rez", "Problema TESMARA\r\nTest 2 " + mesaj + " " + pts +
                                      " puncte\r\nTest 1 " + mesaj + " " + pts + " puncte\r\n"},
                 {"PUNCTAJ.TXT", pts + " 2\r\n" + pts + " 1\r\n"}});
    expect_tree(work + "/tests/2",
                {{"tesmara.in", "2\r\n5 5\r\n5 5\r\n"}, {"tesmara.ok", "2\r\n"}});
    expect_tree(work + "/tests/10", {{"tesmara.in", worked}, {"tesmara.ok", worked_answer()}});
}

TEST_P(grade_program, table_and_reports) {
    grade_row(GetParam(), -1);
}

// The same box in a user namespace, limits per process, as grade started by
// another user has it.
TEST_P(grade_program, table_and_reports_as_another_user) {
    const std::string why = no_other_user();
    if (!why.empty())
        GTEST_SKIP() << why;
    grade_row(GetParam(), nobody);
}

INSTANTIATE_TEST_SUITE_P(grade, grade_program, testing::ValuesIn(programs), row_name());

// ---- grade under strace -f
//
// strace -f follows grade into the box: the box's filter keeps the program
// from tracing, not a tracer that held grade before the box was made, and
// the trace holds the program's own exec. So these runs have the keeper,
// the box's setup and the program all traced, each process stopped at every
// system call, and a signal pending now and then where none would be
// untraced (a cgroup write can fail with EINTR then): grade's results stay
// what they are untraced, run after run. Were the box one day to shake the
// tracer off at its door, the keeper's own calls would still be traced.

// The rows whose keeper writes every cgroup limit, the memory limit among
// them, and ends the program by its time, along with a right and a wrong
// answer.
const char* const traced_rows[] = {"correct", "wrong",
                                   "spins in three processes past the time limit",
                                   "allocates past the memory limit"};

TEST(grade_traced, gives_each_rows_table_run_after_run) {
    if (strace_exe().empty())
        GTEST_SKIP() << "strace is not installed";
    for (int round = 1; round <= 3; ++round)
        for (const program& p : programs)
            for (const char* name : traced_rows)
                if (std::string(p.name) == name) {
                    SCOPED_TRACE(std::string(name) + ", run " + std::to_string(round));
                    grade_row(p, -1, true);
                }
}

// The solver over the examples, their boxes on every core at once; each
// example is worth 4.50 points.
TEST(grade_traced, grades_the_examples_on_all_cores_run_after_run) {
    if (strace_exe().empty())
        GTEST_SKIP() << "strace is not installed";
    temp_dir dir;
    run_options how;
    how.capture_err = true;
    without_leak_check(how);
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("run " + std::to_string(round));
        const std::string reports = "reports" + std::to_string(round);
        const run_result r =
            run_program(strace_exe(),
                        traced(GRADE_EXE, {SOLVER_EXE, EXAMPLES_DIR, "--reports", reports},
                               round == 1 ? dir / "trace" : "/dev/null"),
                        dir.path, how);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> out = table_lines(r.out);
        ASSERT_GE(out.size(), 9u) << r.out;
        for (std::size_t k = 1; k <= 7; ++k)
            EXPECT_EQ(columns(out[k])[1], "correct") << out[k];
        EXPECT_EQ(columns(out[8]),
                  (std::vector<std::string>{"total", "7 of 7 tests correct", "31.50"}));
    }
    EXPECT_NE(read_file(dir / "trace").find("execve(\"/prog/program\""), std::string::npos)
        << "the tracer followed into the box";
}

// ---- the reports folder

// A second run into the same folder is refused, unless it is to add to it.
TEST(grade_reports, accumulate_over_two_runs_only_when_asked) {
    graded_folder dir;
    const std::string wrong =
        write_script(dir.path, "wrong", "#!/bin/sh\nprintf 3 > tesmara.out\n");
    const std::string silent = write_script(dir.path, "silent", "#!/bin/sh\n");
    EXPECT_EQ(run_tool(GRADE_EXE, {wrong, "tests", "--reports", "reports"}, dir.path).status, 1);
    const run_result again =
        run_tool(GRADE_EXE, {silent, "tests", "--reports", "reports"}, dir.path);
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(
        first_line(again.err),
        "grade: the reports folder reports is not empty (--append adds to the reports in it)");
    EXPECT_EQ(
        run_tool(GRADE_EXE, {silent, "tests", "--reports", "reports", "--append"}, dir.path).status,
        1);
    expect_tree(dir / "reports",
                {{"borderou.rez", "Problema TESMARA\r\n"
                                  "Test 2 Numar de biti incorect 0.00 puncte\r\n"
                                  "Test 1 Numar de biti incorect 0.00 puncte\r\n"
                                  "Test 2 Fisier de iesire absent 0.00 puncte\r\n"
                                  "Test 1 Fisier de iesire absent 0.00 puncte\r\n"},
                 {"PUNCTAJ.TXT", "0.00 2\r\n0.00 1\r\n0.00 2\r\n0.00 1\r\n"}});
}

// Without --reports, a new temporary folder that grade names; nothing is
// added to the current directory.
TEST(grade_reports, go_to_a_new_temporary_folder_by_default) {
    graded_folder dir;
    temp_dir tmp;
    const std::string wrong =
        write_script(dir.path, "wrong", "#!/bin/sh\nprintf 3 > tesmara.out\n");
    run_options how;
    how.capture_err = true;
    how.tmpdir = tmp.path;
    const run_result r = run_program(GRADE_EXE, {wrong, "tests"}, dir.path, how);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"tests", "wrong"}));
    const std::vector<std::string> made = list_dir(tmp.path);
    ASSERT_EQ(made.size(), 1u) << show_bytes(r.err);
    EXPECT_EQ(made[0].size(), std::string("tesmara-reports.XXXXXX").size());
    const std::vector<std::string> out = lines(r.out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], "reports: " + tmp / made[0]);
    expect_tree(tmp / made[0], {{"borderou.rez",
                                 "Problema TESMARA\r\nTest 2 Numar de biti incorect 0.00 puncte\r\n"
                                 "Test 1 Numar de biti incorect 0.00 puncte\r\n"},
                                {"PUNCTAJ.TXT", "0.00 2\r\n0.00 1\r\n"}});
}

// A checker that stops gives no verdict: the table says so, with 0 points,
// and grade's status says the fault is the jury's.
TEST(grade_checker, a_stop_is_shown_in_the_table) {
    graded_folder dir(one_image);
    const std::string prog =
        write_script(dir.path, "prog", "#!/bin/sh\nprintf 16abc > tesmara.out\n");
    const std::string checker =
        write_script(dir.path, "checker",
                     "#!/bin/sh\nprintf 'Runtime error 106 at 0000:0000.\\r\\n'\nexit 106\n");
    const run_result r = run_tool(
        GRADE_EXE, {prog, "tests", "--reports", "reports", "--checker", checker}, dir.path);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("grade: the checker stopped on 1 run: a fault of the test set or the "
                         "checker, not of the program"),
              std::string::npos)
        << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 5u) << r.out;
    const std::vector<std::string> cols = columns(out[1]);
    ASSERT_EQ(cols.size(), 7u) << out[1];
    EXPECT_EQ(cols[1], "checker stopped");
    EXPECT_EQ(cols[5], "0.00");
    EXPECT_EQ(cols[6], "Runtime error 106 at 0000:0000.");
}

// Another checker's reading of tesmara.ok is its own: one that stops
// reading it names the file and the test at fault.
TEST(grade_checker, a_stop_at_reading_tesmara_ok_names_the_test_at_fault) {
    graded_folder dir(one_image);
    const std::string prog = write_script(dir.path, "prog", "#!/bin/sh\nprintf 2 > tesmara.out\n");
    const std::string checker =
        write_script(dir.path, "checker",
                     "#!/bin/sh\nprintf 'Runtime error 106 at 0001:0030.\\r\\n'\nexit 106\n");
    const run_result r = run_tool(
        GRADE_EXE, {prog, "tests", "--reports", "reports", "--checker", checker}, dir.path);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("grade: the checker could not read tests/1/tesmara.ok, the expected "
                         "answer of test 1: the test is at fault, not a program\n"),
              std::string::npos)
        << r.err;
}

// The checker prints "nr test" only when it did not get the test number it
// was given: whatever follows, grade cannot use it, and says so.
TEST(grade_checker, a_checker_that_asks_for_the_test_number_cannot_be_used) {
    graded_folder dir(one_image);
    const std::string prog = write_script(dir.path, "prog", "#!/bin/sh\nprintf 2 > tesmara.out\n");
    const std::string checker = write_script(
        dir.path, "checker", "#!/bin/sh\nprintf 'nr test\\r\\nTest 0 Corect 4.50 puncte\\r\\n'\n");
    const run_result r = run_tool(
        GRADE_EXE, {prog, "tests", "--reports", "reports", "--checker", checker}, dir.path);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("said neither a verdict nor a stop (the checker ended normally without "
                         "a verdict)"),
              std::string::npos)
        << r.err;
}

// ---- grade itself stopped

struct stop_case {
    const char* name;
    int signal;
    int status;
};

void PrintTo(const stop_case& c, std::ostream* os) {
    *os << c.name;
}

const stop_case stop_cases[] = {
    {"SIGINT", SIGINT, 130},
    {"SIGTERM", SIGTERM, 143},
    {"SIGHUP", SIGHUP, 129},
};

// The processes whose command line is `sleep SECONDS`: the program of the
// test below, each row with its own SECONDS, which nothing else sleeps.
int sleepers(const std::string& seconds) {
    int n = 0;
    for (const std::string& pid : list_dir("/proc")) {
        if (pid[0] < '1' || pid[0] > '9')
            continue;
        std::ifstream in("/proc/" + pid + "/cmdline");
        std::string cmd;
        std::getline(in, cmd, '\n');
        n += cmd == std::string("sleep\0", 6) + seconds + std::string(1, '\0');
    }
    return n;
}

class grade_stopped : public testing::TestWithParam<stop_case> {};

// grade (started as `exe`, or through it as nohup starts it) on the test
// set, whose test 10 has the program sleep SECONDS; the signal is sent to
// grade once it sleeps, one box at a time. `signalled` tells whether the
// signal came while the program slept.
run_result signalled_while_asleep(const graded_folder& dir, const std::string& exe,
                                  const std::string& seconds, int sig, bool* signalled = nullptr) {
    const std::string prog =
        write_script(dir.path, "prog",
                     "#!/bin/sh\n" + answer +
                         "answer > tesmara.out\nif [ \"$(cat tesmara.out)\" = 16 ]; then sleep " +
                         seconds + "; fi\n");
    run_options how;
    how.capture_err = true;
    how.tmpdir = dir.path;
    how.meanwhile = [&](int pid) {
        for (int wait = 0; wait < 1000 && sleepers(seconds) == 0; ++wait)
            usleep(10 * 1000);
        const bool sent = kill(pid, sig) == 0 && sleepers(seconds) == 1;
        if (signalled != nullptr)
            *signalled = sent;
    };
    std::vector<std::string> args = {prog,           "tests", "--reports", "reports",
                                     "--time-limit", "15",    "-j",        "1"};
    if (exe != GRADE_EXE)
        args.insert(args.begin(), GRADE_EXE);
    return run_program(exe, args, dir.path, how);
}

// Test 10's program sleeps; the signal comes while it does. One box at a
// time, so test 2 has run by then; its checker, which may still be under
// way (on a busy machine), is waited for. grade ends the box, removes its
// scratch folder, prints the table of test 2 alone and exits with 128 plus
// the signal.
TEST_P(grade_stopped, ends_the_box_and_prints_the_tests_done) {
    const stop_case& c = GetParam();
    graded_folder dir;
    const run_result r =
        signalled_while_asleep(dir, GRADE_EXE, "27." + std::to_string(100 + c.signal), c.signal);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 5u) << r.out;
    EXPECT_EQ(columns(out[1])[1], "correct");
    EXPECT_EQ(columns(out[2]), (std::vector<std::string>{"total", "1 of 1 test correct", "4.50"}));
    EXPECT_NE(r.err.find(std::string("grade: stopped by signal ") + std::to_string(c.signal) +
                         " (" + c.name + ")"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(sleepers("27." + std::to_string(100 + c.signal)), 0);
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"prog", "reports", "tests"}));
    expect_tree(dir / "reports",
                {{"borderou.rez", "Problema TESMARA\r\nTest 2 Corect 4.50 puncte\r\n"},
                 {"PUNCTAJ.TXT", "4.50 2\r\n"}});
}

INSTANTIATE_TEST_SUITE_P(grade, grade_stopped, testing::ValuesIn(stop_cases), row_name());

// Started under nohup, grade keeps SIGHUP ignored: the signal that comes
// while test 10's program sleeps changes nothing, and every test is graded.
TEST(grade_signals, under_nohup_a_sighup_is_ignored) {
    graded_folder dir;
    bool signalled = false;
    const run_result r = signalled_while_asleep(dir, "/usr/bin/nohup", "1.456", SIGHUP, &signalled);
    EXPECT_TRUE(signalled) << "the signal came while the program slept";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("stopped by signal"), std::string::npos) << r.err;
    EXPECT_EQ(columns(lines(r.out)[3]),
              (std::vector<std::string>{"total", "2 of 2 tests correct", "9.00"}))
        << r.out;
}

// A checker that takes its time, so that several check tests at once when
// grade is stopped: grade waits for them, adds none of the lines it has not
// taken yet, and leaves no folder of theirs; the reports hold whole lines of
// just the tests the table shows, in test order.
TEST(grade_signals, stopped_with_checkers_at_once_leaves_the_lines_of_the_tests_shown) {
    tree nine;
    for (int k = 1; k <= 9; ++k) {
        const std::string t = std::to_string(k);
        nine.insert(nine.end(), {{t, "", kind::dir},
                                 {t + "/tesmara.in", "2\r\n5 5\r\n5 5\r\n"},
                                 {t + "/tesmara.ok", "2\r\n"}});
    }
    graded_folder dir(nine);
    ASSERT_EQ(mkdir((dir / "tmp").c_str(), 0755), 0);
    const std::string prog =
        write_script(dir.path, "prog", "#!/bin/sh\n" + answer + "answer > tesmara.out\n");
    const std::string checker = write_script(
        dir.path, "slow_checker", "#!/bin/sh\nsleep 0.654\nexec " CHECKER_EXE " \"$@\"\n");
    run_options how;
    how.capture_err = true;
    how.tmpdir = dir / "tmp";
    bool at_once = false;
    how.meanwhile = [&](int pid) {
        // The count that ended the wait is the one kept: a checker may end
        // between two counts.
        int asleep = 0;
        for (int wait = 0; wait < 1000 && (asleep = sleepers("0.654")) < 2; ++wait)
            usleep(10 * 1000);
        at_once = asleep >= 2;
        kill(pid, SIGTERM);
    };
    const run_result r = run_program(
        GRADE_EXE, {prog, "tests", "--reports", "reports", "--checker", checker, "-j", "4"},
        dir.path, how);
    EXPECT_TRUE(at_once) << "two checkers ran at once";
    EXPECT_EQ(r.status, 143) << r.err;
    EXPECT_EQ(sleepers("0.654"), 0) << "grade waited for its checkers";
    EXPECT_EQ(list_dir(dir / "tmp"), std::vector<std::string>{}) << "no scratch folder is left";
    const std::vector<std::string> out = lines(r.out);
    std::string borderou = "Problema TESMARA\r\n", punctaj;
    std::size_t row = 1;
    for (; row < out.size() && columns(out[row])[0] != "total"; ++row) {
        EXPECT_EQ(columns(out[row])[0], std::to_string(row)) << r.out;
        borderou += "Test " + std::to_string(row) + " Corect 4.50 puncte\r\n";
        punctaj += "4.50 " + std::to_string(row) + "\r\n";
    }
    EXPECT_GE(row, 2u) << "the first test, checked alone, is shown: " << r.out;
    EXPECT_LT(row, 10u) << "not every test was checked: " << r.out;
    expect_tree(dir / "reports", {{"borderou.rez", borderou}, {"PUNCTAJ.TXT", punctaj}});
}

// Its standard error a pipe that nobody reads (as in grade ... 2>&1 | head):
// the first progress line stops grade as a signal would, and the box and
// the scratch folder go with it; the same under strace -f, which passes
// grade's exit status on.
void stopped_by_a_closed_pipe(bool under_strace) {
    graded_folder dir;
    ASSERT_EQ(mkdir((dir / "tmp").c_str(), 0755), 0);
    const std::string prog =
        write_script(dir.path, "prog", "#!/bin/sh\n" + answer + "answer > tesmara.out\n");
    run_options how;
    how.capture_err = true;
    how.tmpdir = dir / "tmp";
    // The pipe's reading end is closed before grade starts; the child gets
    // the default action for SIGPIPE back, as from a shell.
    const std::string broken_pipe = "import os, subprocess, sys\n"
                                    "r, w = os.pipe()\n"
                                    "os.close(r)\n"
                                    "sys.exit(subprocess.run(sys.argv[1:], stderr=w).returncode)\n";
    std::vector<std::string> args = {prog, "tests", "--reports", "reports", "-j", "1"};
    if (under_strace) {
        args = traced(GRADE_EXE, args);
        without_leak_check(how);
    }
    args.insert(args.begin(), {"-c", broken_pipe, under_strace ? strace_exe() : GRADE_EXE});
    const run_result r = run_program("/usr/bin/python3", args, dir.path, how);
    EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
    EXPECT_EQ(list_dir(dir / "tmp"), std::vector<std::string>{}) << "no scratch folder is left";
}

TEST(grade_signals, a_closed_pipe_stops_grade_and_leaves_nothing_behind) {
    stopped_by_a_closed_pipe(false);
}

TEST(grade_signals, a_closed_pipe_stops_grade_under_strace_and_leaves_nothing_behind) {
    if (strace_exe().empty())
        GTEST_SKIP() << "strace is not installed";
    stopped_by_a_closed_pipe(true);
}

// ---- usage errors

struct usage_case {
    const char* name;
    tree files;
    std::vector<std::string> args;
    std::string message;  // the first line on standard error; "*..." its end
    mode_t prog_mode = 0755;
};

void PrintTo(const usage_case& c, std::ostream* os) {
    *os << c.name;
}

// The body makes "prog" a runnable script unless the row has a "prog" of
// its own.
const tree one_test = {{"t", "", kind::dir},
                       {"t/1", "", kind::dir},
                       {"t/1/tesmara.in", "1 5"},
                       {"t/1/tesmara.ok", "2\r\n"}};
tree with(tree t, const entry& e) {
    t.push_back(e);
    return t;
}

const usage_case usage_cases[] = {
    {"no arguments", one_test, {}, "grade: expected PROGRAM and TESTDIR"},
    {"no test directory",
     one_test,
     {"prog", "none"},
     "grade: cannot read the test directory none: No such file or directory"},
    {"no test in it",
     {{"t", "", kind::dir}, {"t/x1", "", kind::dir}},
     {"prog", "t"},
     "grade: t holds no test folder (a folder named by a number, such as 1/)"},
    {"a test without tesmara.ok",
     {{"t", "", kind::dir}, {"t/1", "", kind::dir}, {"t/1/tesmara.in", "1 5"}},
     {"prog", "t"},
     "grade: t/1: no file tesmara.ok"},
    // A program that cannot start is refused before the first test.
    {"a program without execute permission",
     with(one_test, {"prog", "#!/bin/sh\n"}),
     {"prog", "t"},
     "grade: cannot grade prog: neither an executable nor a source of a known language",
     0644},
    {"an empty folder as the program",
     with(one_test, {"prog", "", kind::dir}),
     {"prog", "t"},
     "grade: cannot grade prog: a folder holding no source of a known language"},
    {"a missing program",
     one_test,
     {"none", "t"},
     "grade: cannot read none: No such file or directory"},
    // Told before any program runs, naming the file and the test.
    {"a tesmara.ok that the checker cannot read",
     {{"t", "", kind::dir},
      {"t/1", "", kind::dir},
      {"t/1/tesmara.in", "1 5"},
      {"t/1/tesmara.ok", "2\r\n"},
      {"t/2", "", kind::dir},
      {"t/2/tesmara.in", "1 5"},
      {"t/2/tesmara.ok", "two\r\n"}},
     {"prog", "t"},
     "grade: the checker cannot read t/2/tesmara.ok, the expected answer of test 2: its value is "
     "no number (it would stop with Runtime error 106); the test is at fault, not a program"},
    {"a missing table of languages",
     one_test,
     {"prog", "t", "--languages", "nosuch.yaml"},
     "grade: cannot read the table of languages nosuch.yaml: No such file or directory"},
    {"a script whose interpreter is missing",
     with(one_test, {"prog", "#!/nonexistent/sh\n"}),
     {"prog", "t"},
     "*/prog: cannot start the program: No such file or directory (a script whose interpreter is "
     "not in the box?)"},
    {"not a program at all",
     with(one_test, {"prog", "\x7f"
                             "ELF and then nothing\n"}),
     {"prog", "t"},
     "*/prog: cannot start the program: Exec format error"},
    {"a missing checker",
     one_test,
     {"prog", "t", "--checker", "/nonexistent/checker"},
     "grade: cannot run /nonexistent/checker: No such file or directory"},
    {"time limit 0",
     one_test,
     {"prog", "t", "--time-limit", "0"},
     "grade: --time-limit must be seconds from 0.001 to 3600, at most three decimals, found '0'"},
    {"four decimals",
     one_test,
     {"prog", "t", "--time-limit", "0.0001"},
     "grade: --time-limit must be seconds from 0.001 to 3600, at most three decimals, found "
     "'0.0001'"},
    {"negative memory",
     one_test,
     {"prog", "t", "--memory-limit", "-1"},
     "grade: --memory-limit must be megabytes from 0 to 1048576, found '-1'"},
    {"negative stack",
     one_test,
     {"prog", "t", "--stack-limit", "-1"},
     "grade: --stack-limit must be megabytes from 0 to 1048576, found '-1'"},
    {"a relative path to bind",
     one_test,
     {"prog", "t", "--bind", "usr/lib"},
     "grade: cannot bind usr/lib into the box: it is not an absolute path"},
    {"a path to bind over the box's own",
     one_test,
     {"prog", "t", "--bind", "/proc/self/"},
     "grade: cannot bind /proc/self into the box: it would cover the box's own /proc"},
    {"a path to bind over the program's files",
     one_test,
     {"prog", "t", "--bind", "/prog"},
     "grade: cannot bind /prog into the box: it would cover the box's own /prog"},
    {"a missing path to bind",
     one_test,
     {"prog", "t", "--bind", "/nonexistent/jdk"},
     "grade: cannot bind /nonexistent/jdk into the box: No such file or directory"},
    {"reports in a file",
     one_test,
     {"prog", "t", "--reports", "prog"},
     "grade: the reports folder prog is not a folder"},
};

class grade_usage_error : public testing::TestWithParam<usage_case> {};

TEST_P(grade_usage_error, exits_2_and_grades_nothing) {
    const usage_case& c = GetParam();
    temp_dir dir;
    lay_out(dir.path, c.files);
    bool own_prog = false;
    for (const entry& e : c.files)
        own_prog |= e.name == "prog";
    if (!own_prog)
        write_script(dir.path, "prog", "#!/bin/sh\n");
    else
        chmod((dir / "prog").c_str(), c.prog_mode);
    const run_result r = run_tool(GRADE_EXE, c.args, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> err = err_lines(r.err);
    const std::string line = err.empty() ? "" : err[0];
    if (c.message[0] == '*')
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.message.size() - 1)),
                  c.message.substr(1))
            << line;
    else
        EXPECT_EQ(line, c.message);
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"prog", "t"}))
        << "no reports folder was made";
}

INSTANTIATE_TEST_SUITE_P(grade, grade_usage_error, testing::ValuesIn(usage_cases), row_name());

TEST(grade_help, says_the_checker_keeps_only_the_first_digit) {
    temp_dir dir;
    const run_result r = run_tool(GRADE_EXE, {"--help"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("The checker records only the first digit of a test number"),
              std::string::npos);
}

// What show_progress writes to standard error, kept in a file of `dir`.
std::string progress_text(const std::string& dir, const std::function<void()>& show) {
    const std::string path = dir + "/stderr";
    std::fflush(stderr);
    const int saved = dup(2);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, 2);
    close(fd);
    show();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return read_file(path);
}

// On a terminal the progress line counts its seconds from grade's start,
// when its plan is made, not from the first test done; its counts go on
// from test to test, and the line ends once every test is done.
TEST(grade_progress, counts_its_seconds_from_grade_start) {
    temp_dir dir;
    grade_plan plan;
    plan.progress_line = true;
    plan.tests = {{1, "1"}, {2, "2"}};
    plan.started -= std::chrono::seconds(5);
    std::vector<submission> subs(1);
    subs[0].rows.resize(2);
    subs[0].rows[0].compile_error = true;
    subs[0].rows[1].ran = subs[0].rows[1].checked = true;
    subs[0].rows[1].check.said = checker_said::verdict;
    subs[0].rows[1].check.verdict = checker_verdict::correct;
    progress p;
    const std::string first = progress_text(
        dir.path, [&] { show_progress(plan, subs, subs[0], &subs[0].rows[0], false, p); });
    EXPECT_TRUE(std::regex_match(
        first, std::regex("\rgrade: 1 of 2 tests done, 5[.][0-9] s, 1 not correct\x1b[[]K")))
        << show_bytes(first);
    const std::string second = progress_text(
        dir.path, [&] { show_progress(plan, subs, subs[0], &subs[0].rows[1], true, p); });
    EXPECT_TRUE(std::regex_match(
        second, std::regex("\rgrade: 2 of 2 tests done, 5[.][0-9] s, 1 not correct\x1b[[]K\n")))
        << show_bytes(second);
}

// The reason a run's line shows under the table: standard error's first
// line that says something, else standard output's for a run that exited
// with a failure (a runtime that cannot start may say why there alone).
TEST(grade_reasons, name_the_first_line_that_says_something) {
    const struct {
        const char* name;
        int status;
        const char* err;
        const char* out;
        long made_over;
        const char* lines;
    } cases[] = {
        {"standard error", 1, "it went wrong\nmore\n", "", 0,
         "standard error: it went wrong ...\n"},
        {"standard output alone", 1, "",
         "#\n# There is insufficient memory for the Java Runtime Environment to continue.\n", 0,
         "standard output: # There is insufficient memory for the Java Runtime Environment to "
         "continue.\n"},
        {"standard error before output", 1, "err\n", "out\n", 0, "standard error: err\n"},
        {"output of a run that exited with 0", 0, "", "out\n", 0, ""},
        {"too many processes made", 0, "", "", 65,
         "note: it made 65 processes and threads, more than a box without a cgroup lets a "
         "program make in all (4 times --process-limit)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_row r;
        r.ran = r.checked = true;
        r.run.status = c.status;
        r.run.err_head = c.err;
        r.run.out_head = c.out;
        r.run.made_over = c.made_over;
        if (c.made_over > 0) {
            r.run.end = run_signal;
            r.run.signal = SIGKILL;
        }
        r.check.verdict = checker_verdict::wrong_number;
        EXPECT_EQ(why_lines(r), c.lines);
    }
}

// TMPDIR points at `path` while it lives, so that the box's scratch folder
// is made in the test's own folder; then it is as it was.
struct tmpdir_for_test {
    bool had = false;
    std::string old;
    explicit tmpdir_for_test(const std::string& path) {
        const char* was = std::getenv("TMPDIR");
        had = was != nullptr;
        old = had ? was : "";
        setenv("TMPDIR", path.c_str(), 1);
    }
    tmpdir_for_test(const tmpdir_for_test&) = delete;
    tmpdir_for_test& operator=(const tmpdir_for_test&) = delete;
    ~tmpdir_for_test() {
        if (had)
            setenv("TMPDIR", old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
};

// A job collected while it still runs is ended, not waited for: grade
// collects what runs when a signal stops it between two waits.
TEST(grade_box, a_running_job_collected_is_ended_as_stopped) {
    temp_dir dir;
    const std::string prog = write_script(dir.path, "prog", "#!/bin/sh\nsleep 20\n");
    const tmpdir_for_test tmp(dir.path);
    box_setup box;
    std::string err;
    ASSERT_TRUE(box_prepare(true, prog, box, &err)) << err;
    box_limits lim;
    lim.time_ms = 25000;
    lim.wall_ms = 60000;
    {
        box_pool pool(box, 1);
        ASSERT_TRUE(pool_start(pool, 0, lim, box.program, "", "", &err)) << err;
        EXPECT_EQ(pool_free_slot(pool), -1);
        run_outcome o;
        EXPECT_TRUE(pool_end(pool, 0, o, &err)) << err;
        EXPECT_EQ(o.end, run_interrupted);
        EXPECT_EQ(pool_free_slot(pool), 0);
    }
    box_finish(box);
}

// One slot runs box after box in the cgroup it keeps: each box's CPU
// time, peak and memory verdict are its own, whatever the one before did.
TEST(grade_box, a_slot_passes_nothing_to_its_next_box) {
    if (geteuid() != 0)
        GTEST_SKIP() << "cgroups are made as root only";
    temp_dir dir;
    const std::string prog =
        write_script(dir.path, "prog",
                     "#!/bin/sh\n"
                     "case $1 in\n"
                     "busy) i=0; while [ $i -lt 150000 ]; do i=$((i+1)); done\n"
                     "      head -c 30000000 /dev/zero > /tmp/big;;\n"
                     "hog) head -c 120000000 /dev/zero > /tmp/big;;\n"
                     "esac\n");
    const tmpdir_for_test tmp(dir.path);
    box_setup box;
    std::string err;
    ASSERT_TRUE(box_prepare(true, prog, box, &err)) << err;
    ASSERT_NE(box.cgroup, 0) << box.cgroup_why;
    box_limits lim;
    lim.time_ms = 20000;
    lim.wall_ms = 25000;
    lim.box_mb = 256;
    lim.file_mb = 256;
    struct step {
        const char* arg;
        run_end end;
        bool busy;
    };
    const step steps[] = {{"busy", run_exited, true},      {"quiet", run_exited, false},
                          {"hog", run_memory_limit, true}, {"quiet", run_exited, false},
                          {"busy", run_exited, true},      {"quiet", run_exited, false}};
    {
        box_pool pool(box, 1);
        std::string first_cgroup;
        for (const step& st : steps) {
            box_command cmd = box.program;
            cmd.argv.push_back(st.arg);
            ASSERT_TRUE(pool_start(pool, 0, lim, cmd, "", "", &err)) << err;
            pool_take_over(pool);
            run_outcome o;
            ASSERT_TRUE(pool_end(pool, 0, o, &err)) << err;
            EXPECT_EQ(o.end, st.end) << st.arg << ": " << describe(o);
            if (st.busy && st.end == run_exited) {
                EXPECT_GE(o.cpu_ms, 50) << st.arg;
                EXPECT_GE(o.cgroup_peak_kb, 29 * 1024) << st.arg;
            }
            if (!st.busy) {
                EXPECT_LT(o.cpu_ms, 50) << st.arg << " after a busy box";
                EXPECT_LT(o.cgroup_peak_kb, 8 * 1024) << st.arg << " after a busy box";
            }
            // The slot kept its cgroup, so all of the above went through one.
            if (first_cgroup.empty())
                first_cgroup = pool.slots[0].cgroup->dirs[0];
            EXPECT_EQ(pool.slots[0].cgroup->dirs[0], first_cgroup) << st.arg;
        }
    }
    box_finish(box);
}

// A slot let go keeps nothing: its maker ends, at once rather than with the
// pool, its cgroups and cpuset gone from the file system once it has (the
// maker removes them while the keeper goes on); a job started there later
// has both made anew.
TEST(grade_box, a_slot_let_go_keeps_nothing) {
    if (geteuid() != 0)
        GTEST_SKIP() << "cgroups are made as root only";
    temp_dir dir;
    const std::string prog = write_script(dir.path, "prog", "#!/bin/sh\n");
    const tmpdir_for_test tmp(dir.path);
    box_setup box;
    std::string err;
    ASSERT_TRUE(box_prepare(true, prog, box, &err)) << err;
    ASSERT_NE(box.cgroup, 0) << box.cgroup_why;
    const box_limits lim;
    const auto run_one = [&](box_pool& pool) {
        ASSERT_TRUE(pool_start(pool, 1, lim, box.program, "", "", &err)) << err;
        pool_take_over(pool);
        run_outcome o;
        ASSERT_TRUE(pool_end(pool, 1, o, &err)) << err;
        EXPECT_EQ(o.end, run_exited) << describe(o);
    };
    // The maker's state in /proc: 'Z' once it has ended, unreaped.
    const auto state_of = [](pid_t pid) {
        const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t at = stat.rfind(')');
        return at == std::string::npos || at + 2 >= stat.size() ? '?' : stat[at + 2];
    };
    {
        box_pool pool(box, 2);
        run_one(pool);
        const std::vector<std::string> dirs(pool.slots[1].cgroup->dirs.begin(),
                                            pool.slots[1].cgroup->dirs.end());
        ASSERT_NE(pool.slots[1].maker, nullptr);
        const pid_t maker = pool.slots[1].maker->pid;
        const std::string cpuset = pool.slots[1].cpuset->dir;
        pool_let_go(pool, 1);
        EXPECT_EQ(pool.slots[1].maker, nullptr);
        EXPECT_TRUE(pool.slots[1].cgroup->dirs[0].empty());
        EXPECT_TRUE(pool.slots[1].cpuset->dir.empty());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (state_of(maker) != 'Z' && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(state_of(maker), 'Z') << "the maker let go has not ended";
        // The maker removed the slot's cgroups before it ended.
        for (const std::string& d : dirs) {
            if (!d.empty()) {
                EXPECT_NE(access(d.c_str(), F_OK), 0) << d << " is still there";
            }
        }
        if (!cpuset.empty()) {
            EXPECT_NE(access(cpuset.c_str(), F_OK), 0) << cpuset << " is still there";
        }
        // The slot serves again, through a fresh cgroup and maker.
        run_one(pool);
        EXPECT_NE(pool.slots[1].cgroup->dirs[0], dirs[0]);
        ASSERT_NE(pool.slots[1].maker, nullptr);
        EXPECT_NE(pool.slots[1].maker->pid, maker);
    }
    box_finish(box);
}

// ---- the pool's loop

// Each job comes back to `finished` with its own task and outcome, whichever
// slot ran it and whenever it ended; `next` is asked only for a free slot,
// the first one.
TEST(grade_box, the_pool_loop_gives_each_job_its_task_and_outcome) {
    temp_dir dir;
    const std::string prog = write_script(dir.path, "prog", "#!/bin/sh\nexit $1\n");
    const tmpdir_for_test tmp(dir.path);
    box_setup box;
    std::string err;
    ASSERT_TRUE(box_prepare(true, prog, box, &err)) << err;
    const box_limits lim;
    constexpr std::size_t items = 5;
    std::vector<int> status(items, -1);
    std::size_t started = 0;
    {
        box_pool pool(box, 2);
        pool_calls calls;
        calls.next = [&](int slot, pool_task& t, std::string* e) {
            EXPECT_EQ(slot, pool_free_slot(pool));
            if (started == items)
                return pool_step::none;
            t.group = 7;
            t.item = started++;
            box_command cmd = box.program;
            cmd.argv.push_back(std::to_string(t.item + 3));
            return pool_start(pool, slot, lim, cmd, "", "", e) ? pool_step::go_on
                                                               : pool_step::failed;
        };
        calls.finished = [&](int slot, const pool_task& t, run_outcome& o, bool ended,
                             std::string* e) {
            EXPECT_TRUE(ended) << *e;
            EXPECT_EQ(pool.slots[static_cast<std::size_t>(slot)].job, nullptr);
            EXPECT_EQ(t.group, 7U);
            EXPECT_EQ(o.end, run_exited) << describe(o);
            if (t.item < items)
                status[t.item] = o.status;
            return true;
        };
        EXPECT_TRUE(pool_run(pool, calls, &err)) << err;
        EXPECT_FALSE(pool_busy(pool));
    }
    EXPECT_EQ(status, (std::vector<int>{3, 4, 5, 6, 7}));
    box_finish(box);
}

// A call that fails ends the loop at once with its message: no job is
// started after it, and one still running ends with the pool.
TEST(grade_box, a_failed_call_ends_the_pool_loop) {
    temp_dir dir;
    const std::string prog = write_script(dir.path, "prog", "#!/bin/sh\nsleep $1\n");
    const tmpdir_for_test tmp(dir.path);
    box_setup box;
    std::string err;
    ASSERT_TRUE(box_prepare(true, prog, box, &err)) << err;
    box_limits lim;
    lim.wall_ms = 60000;
    int asked = 0, over = 0;
    {
        box_pool pool(box, 2);
        pool_calls calls;
        calls.next = [&](int slot, pool_task& t, std::string* e) {
            t.item = static_cast<std::size_t>(asked++);
            box_command cmd = box.program;
            cmd.argv.push_back(t.item == 0 ? "0" : "20");
            return pool_start(pool, slot, lim, cmd, "", "", e) ? pool_step::go_on
                                                               : pool_step::failed;
        };
        calls.finished = [&](int, const pool_task&, run_outcome&, bool, std::string* e) {
            ++over;
            *e = "the caller gave up";
            return false;
        };
        EXPECT_FALSE(pool_run(pool, calls, &err));
        EXPECT_EQ(err, "the caller gave up");
        EXPECT_TRUE(pool_busy(pool));
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(over, 1);
    box_finish(box);
}

// Once the keeper is stopped nothing is started: a job of its own comes back
// as stopped, and a loop's `round` has its last word before it ends.
TEST(grade_box, a_stopped_keeper_starts_no_job) {
    temp_dir dir;
    const std::string prog = write_script(dir.path, "prog", "#!/bin/sh\n");
    const tmpdir_for_test tmp(dir.path);
    box_setup box;
    std::string err;
    ASSERT_TRUE(box_prepare(true, prog, box, &err)) << err;
    const box_limits lim;
    stop_signal = SIGTERM;
    int rounds = 0, asked = 0;
    {
        box_pool pool(box, 1);
        run_outcome o;
        EXPECT_TRUE(pool_run_one(pool, lim, box.program, "", "", o, &err)) << err;
        EXPECT_EQ(o.end, run_interrupted) << describe(o);
        pool_calls calls;
        calls.round = [&](std::string*) {
            ++rounds;
            return pool_step::go_on;
        };
        calls.next = [&](int, pool_task&, std::string*) {
            ++asked;
            return pool_step::none;
        };
        calls.finished = [](int, const pool_task&, run_outcome&, bool, std::string*) {
            return true;
        };
        EXPECT_TRUE(pool_run(pool, calls, &err)) << err;
    }
    stop_signal = 0;
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(asked, 0);
    box_finish(box);
}

// ---- what the program writes, through the box itself

struct output_case {
    const char* name;
    const char* script;  // after "#!/bin/sh\n"
    long memory_mb;      // the box's memory limit
    run_end end;
    int status;
    std::string err_head;
    long long out_bytes;
};

void PrintTo(const output_case& c, std::ostream* os) {
    *os << c.name;
}

const output_case output_cases[] = {
    {"standard error kept and standard output counted", "printf 'oops\\n' >&2\nprintf 12345\n", 64,
     run_exited, 0, "oops\n", 5},
    {"the first 4096 bytes of standard error", "head -c 5000 /dev/zero | tr '\\0' e >&2\n", 64,
     run_exited, 0, std::string(4096, 'e'), 0},
    // 16 MB is the file size limit, standard output's too.
    {"standard output up to its limit", "head -c 16777216 /dev/zero\n", 64, run_exited, 0, "",
     16777216},
    {"standard output past its limit", "head -c 16777217 /dev/zero\nsleep 10\n", 64,
     run_output_limit, 0, "", -1},
    {"standard error past its limit", "head -c 17000000 /dev/zero >&2\nsleep 10\n", 64,
     run_output_limit, 0, std::string(4096, '\0'), 0},
    // /box, /tmp and /dev/shm are one tmpfs of 64 MB: the fifth file of 15
    // MB does not fit (unlimited memory, so that only the size refuses it).
    {"one size for the places to write",
     "for f in /tmp/a /tmp/b /dev/shm/c /dev/shm/d e; do\n"
     "  head -c 15000000 /dev/zero > $f || exit 0\ndone\nexit 9\n",
     0, run_exited, 0, "head: error writing 'standard output': No space left on device\n", 0},
};

class grade_box_output : public testing::TestWithParam<output_case> {};

// The program's output reaches the keeper through pipes, counted and capped,
// never as a file of grade's, and none of it counts as the program's memory.
TEST_P(grade_box_output, is_counted_in_memory) {
    const output_case& c = GetParam();
    temp_dir dir;
    const std::string prog = write_script(dir.path, "prog", std::string("#!/bin/sh\n") + c.script);
    const tmpdir_for_test tmp(dir.path);
    box_setup box;
    std::string err;
    ASSERT_TRUE(box_prepare(true, prog, box, &err)) << err;
    box_limits lim;
    lim.memory_mb = c.memory_mb;
    run_outcome o;
    EXPECT_TRUE(box_run(box, lim, "", "", o, &err)) << err;
    EXPECT_EQ(o.end, c.end) << describe(o);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(show_bytes(o.err_head), show_bytes(c.err_head));
    if (c.out_bytes >= 0)
        EXPECT_EQ(o.out_bytes, c.out_bytes);
    else
        EXPECT_GT(o.out_bytes, 16777216);
    // The scratch folder holds the program's copy and the two empty folders
    // the box's mounts were made on: nothing the program wrote is on disk.
    EXPECT_EQ(list_dir(box.scratch), (std::vector<std::string>{"aside", "prog", "root"}));
    EXPECT_EQ(list_dir(box.scratch + "/aside"), std::vector<std::string>{});
    EXPECT_EQ(list_dir(box.scratch + "/root"), std::vector<std::string>{});
    box_finish(box);
}

INSTANTIATE_TEST_SUITE_P(grade, grade_box_output, testing::ValuesIn(output_cases), row_name());

// 15 MB written to standard output and 15 MB to tesmara.out: the peak shown
// is the largest resident set of the program's processes; the cgroup's peak,
// beside it, holds the answer's tmpfs pages.
TEST(grade_box, peak_memory_is_the_programs_own) {
    graded_folder dir;
    write_script(dir.path, "prog",
                 "#!/bin/sh\nhead -c 15000000 /dev/zero\n"
                 "head -c 15000000 /dev/zero > tesmara.out\nexit 3\n");
    const run_result r = run_tool(
        GRADE_EXE, {"prog", "tests", "--reports", "reports", "--json", "r.json"}, dir.path);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string j = read_file(dir / "r.json");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        j, m, std::regex("\"memory_kb\": ([0-9]+), \"cgroup_peak_kb\": ([0-9]+)")))
        << j;
    // A shell and head take a megabyte or two. The program's process was a
    // copy of grade before it started, and that copy's resident set counts:
    // a sanitized grade keeps what it freed resident, some 15 to 20 MB by
    // then. Either bound is below what one of the two 15 MB outputs would add.
#if defined(__SANITIZE_ADDRESS__)
    const long bound_kb = 28 * 1024;
#else
    const long bound_kb = 12 * 1024;
#endif
    EXPECT_LT(std::stol(m[1]), bound_kb) << j;
    if (geteuid() == 0)
        EXPECT_GE(std::stol(m[2]), 14 * 1024) << j;
    else
        EXPECT_EQ(std::stol(m[2]), 0) << j;
}

// The page's pictures ended while they are drawn (grade stopped): every
// drawing process ends at once, those the first one started as well, so
// the pictures folder (names and sizes) stops changing before the drawing
// is done.
TEST(grade_pictures, ended_while_drawn_draw_no_more) {
    temp_dir dir;
    grade_plan plan;
    plan.tests_dir = dir / "tests";
    plan.jobs = 4;
    std::filesystem::create_directories(plan.tests_dir);
    // Side 239 of 256 values: some 3 ms a test's pictures, 16 tests a
    // drawing process, so that 20 ms end them part way.
    const int tests = 64;
    for (int k = 1; k <= tests; ++k) {
        std::string in = "239\r\n";
        std::uint32_t x = static_cast<std::uint32_t>(k) * 2654435761u;
        for (int i = 0; i < 239 * 239; ++i) {
            x = x * 1103515245u + 12345u;
            in += std::to_string((x >> 16) & 255) + ((i + 1) % 239 == 0 ? "\r\n" : " ");
        }
        std::filesystem::create_directories(plan.tests_dir + "/" + std::to_string(k));
        write_file(plan.tests_dir + "/" + std::to_string(k) + "/tesmara.in", in);
        write_file(plan.tests_dir + "/" + std::to_string(k) + "/tesmara.ok", "1\r\n");
    }
    std::vector<std::string> skipped;
    std::string err;
    ASSERT_TRUE(list_tests(plan.tests_dir, plan.tests, skipped, &err)) << err;
    const std::string pictures = dir / "page/pictures";
    const auto listing = [&pictures] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(pictures))
            names.push_back(e.path().filename().string() + " " +
                            std::to_string(std::filesystem::file_size(e.path())));
        std::sort(names.begin(), names.end());
        return names;
    };
    {
        picture_drawing d;
        ASSERT_TRUE(pictures_start(plan, dir / "page", d, &err)) << err;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Ended: the processes are killed, none writes a byte more.
    const std::vector<std::string> then = listing();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(listing(), then);
    std::size_t drawn = 0;
    for (const std::string& name : then)
        drawn += name.find(".part.") == std::string::npos ? 1 : 0;
    EXPECT_LT(drawn, static_cast<std::size_t>(2 * tests)) << "drawn in full before it was ended";
}

}  // namespace
