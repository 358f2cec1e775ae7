// The three adapters over the same situations, each against its judge's
// convention: exit status, standard output and error, the files it writes,
// and nothing left behind (the test directory holds what it held, plus the
// judge's feedback; the scratch folder under $TMPDIR is gone).
#include "args.h"
#include "case_name.h"
#include "chroot_run.h"
#include "examples.h"
#include "expect_tree.h"
#include "files.h"
#include "run.h"
#include "sha256.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string worked = worked_input();

// Every adapter here ends within a second or two; one that hangs is killed
// then and shows as ended by SIGKILL.
constexpr int deadline_ms = 20000;

// How the tests start an adapter: both outputs captured, $TMPDIR at `tmp`
// (empty: the test's own), and killed at `deadline`.
run_options adapter_options(const std::string& tmp, int deadline = deadline_ms) {
    run_options how;
    how.capture_err = true;
    how.tmpdir = tmp;
    how.deadline_ms = deadline;
    return how;
}

constexpr std::size_t mebibyte = 1 << 20;

// A correct answer, its line, then spaces that the checker does not read,
// `size` bytes in all.
std::string padded_answer(std::size_t size) {
    std::string s = "16\r\n";
    s.resize(size, ' ');
    return s;
}

// Each report file may take at most this many bytes: "borderou.rez" gets its
// 18-byte header, but not the 27 bytes of "Test 3 Corect 4.50 puncte" after it.
constexpr long small_files = 40;

enum class output { file, absent, directory };
enum class scratch { fine, small_files };

struct kattis_expect {
    int status;
    std::string message;  // feedback/judgemessage.txt
    std::string err;
};

struct cms_expect {
    int status;
    std::string out;
    std::string err;
};

// What a testlib checker writes: without a result file, the verdict and the
// message on standard error; with one, the message alone in it (no line end)
// and testlib's pointer to it on standard error.
struct testlib_expect {
    int status;
    std::string err;     // without a result file
    std::string report;  // the result file
    std::string err_with_report = "\nSee file to check exit message\n";
};

struct situation {
    const char* name;
    std::optional<std::string> ans;  // the expected answer, nullopt: none
    output kind;
    std::string out;  // the contestant's output
    std::vector<std::string> options;
    const char* input;
    scratch where;
    kattis_expect kattis;
    cms_expect cms;
    testlib_expect testlib;
};

void PrintTo(const situation& s, std::ostream* os) {
    *os << s.name;
}

// The checker's lines, and each without its line end.
const std::string correct_line = "Test 3 Corect 4.50 puncte";
const std::string wrong_line = "Test 3 Numar de biti incorect 0.00 puncte";
const std::string absent_line = "Test 3 Fisier de iesire absent 0.00 puncte";
const std::string stop_out_line = "Runtime error 106 at 0001:0040.";
const std::string stop_ok_line = "Runtime error 106 at 0001:0030.";
const std::string correct = correct_line + "\n";
const std::string wrong = wrong_line + "\n";
const std::string absent = absent_line + "\n";
const std::string stop_out = stop_out_line + "\n";
const std::string stop_ok = stop_ok_line + "\n";
const std::string stopped_ok = "the checker stopped with code 106 at 0001:0030";
const std::string no_ans = "cannot open the expected answer 3.ans: No such file or directory";
const std::string stop_close = "Runtime error 101 at 0002:0048.\n";
const std::string stopped_close = "the checker stopped with code 101 at 0002:0048";
const std::string stdin_dir = "cannot read the output on standard input: Is a directory";
const std::string over_1_mib = "output over the 1 MiB limit\n";
const std::string see_file = "\nSee file to check exit message\n";
// What starts each line of judge-cms for CMS's admins, after its first.
const std::string admin = "ADMIN_MESSAGE:";

const situation situations[] = {
    {"correct",
     "16",
     output::file,
     "16",
     {},
     "3.in",
     scratch::fine,
     {42, correct, ""},
     {0, "1.0\n", "translate:success\n" + admin + correct},
     {0, "ok " + correct, correct_line}},
    {"wrong",
     "16\r\n",
     output::file,
     "17\r\n",
     {},
     "3.in",
     scratch::fine,
     {43, wrong, ""},
     {0, "0.0\n", "translate:wrong\n" + admin + wrong},
     {1, "wrong answer " + wrong, wrong_line}},
    // No output, no number for testlib to read: a wrong output format there.
    {"missing output",
     "16",
     output::absent,
     "",
     {},
     "3.in",
     scratch::fine,
     {43, absent, ""},
     {0, "0.0\n", "translate:wrong\n" + admin + absent},
     {2, "wrong output format " + absent, absent_line}},
    {"answer that is no number",
     "16",
     output::file,
     "16abc",
     {},
     "3.in",
     scratch::fine,
     {43, stop_out, ""},
     {0, "0.0\n", "translate:wrong\n" + admin + stop_out},
     {2, "wrong output format " + stop_out, stop_out_line}},
    {"expected answer that is no number",
     "abc",
     output::file,
     "16",
     {},
     "3.in",
     scratch::fine,
     {1, stop_ok, "judge-kattis: " + stopped_ok + "\n"},
     {1, "", "judge-cms: " + stopped_ok + "\n" + stop_ok},
     {3, "FAIL " + stopped_ok + "\n" + stop_ok, stopped_ok + "\n" + stop_ok_line}},
    {"missing expected answer",
     std::nullopt,
     output::file,
     "16",
     {},
     "3.in",
     scratch::fine,
     {1, no_ans + "\n", "judge-kattis: " + no_ans + "\n"},
     {1, "", "judge-cms: " + no_ans + "\n"},
     {3, "FAIL " + no_ans + "\n", no_ans}},
    // A real fault of a report file: the checker cannot write out its
    // verdict line when it closes "borderou.rez". The adapters' own files
    // are bound by the same limit and keep only its first 40 bytes.
    {"report file too large for the disk",
     "16",
     output::file,
     "16",
     {},
     "3.in",
     scratch::small_files,
     {1, (correct + stop_close).substr(0, small_files),
      "judge-kattis: " + stopped_close + "; cannot write fb/judgemessage.txt: File too large\n"},
     {1, "", "judge-cms: " + stopped_close + "\n" + correct + stop_close},
     {3, "FAIL " + stopped_close + "\n" + correct + stop_close,
      (stopped_close + "\n" + correct + stop_close).substr(0, small_files),
      "FAIL cannot write report.txt: File too large\n"}},
    // A named output that is a directory is no output; standard input that
    // is one is the judge's own mistake.
    {"output that is a directory",
     "16",
     output::directory,
     "",
     {},
     "3.in",
     scratch::fine,
     {1, stdin_dir + "\n", "judge-kattis: " + stdin_dir + "\n"},
     {0, "0.0\n", "translate:wrong\n" + admin + absent},
     {2, "wrong output format " + absent, absent_line}},
    {"output exactly at the limit",
     "16",
     output::file,
     padded_answer(mebibyte),
     {"--output-limit", "1"},
     "3.in",
     scratch::fine,
     {42, correct, ""},
     {0, "1.0\n", "translate:success\n" + admin + correct},
     {0, "ok " + correct, correct_line}},
    // The same correct answer with one byte more: never graded.
    {"output one byte over the limit",
     "16",
     output::file,
     padded_answer(mebibyte + 1),
     {"--output-limit", "1"},
     "3.in",
     scratch::fine,
     {43, over_1_mib, ""},
     {0, "0.0\n", "translate:wrong\n" + admin + over_1_mib},
     {1, "wrong answer " + over_1_mib, "output over the 1 MiB limit"}},
    {"test number from the option",
     "16",
     output::file,
     "16",
     {"--test", "07"},
     "3.in",
     scratch::fine,
     {42, "Test 7 Corect 4.50 puncte\n", ""},
     {0, "1.0\n", "translate:success\nADMIN_MESSAGE:Test 7 Corect 4.50 puncte\n"},
     {0, "ok Test 7 Corect 4.50 puncte\n", "Test 7 Corect 4.50 puncte"}},
    // The checker records only the first digit of 12.
    {"test number from the input's name",
     "16",
     output::file,
     "16",
     {},
     "data12.in",
     scratch::fine,
     {42, "Test 1 Corect 4.50 puncte\n", ""},
     {0, "1.0\n", "translate:success\nADMIN_MESSAGE:Test 1 Corect 4.50 puncte\n"},
     {0, "ok Test 1 Corect 4.50 puncte\n", "Test 1 Corect 4.50 puncte"}},
    {"no test number anywhere",
     "16",
     output::file,
     "16",
     {},
     "input",
     scratch::fine,
     {42, "Test 0 Corect 4.50 puncte\n", ""},
     {0, "1.0\n", "translate:success\nADMIN_MESSAGE:Test 0 Corect 4.50 puncte\n"},
     {0, "ok Test 0 Corect 4.50 puncte\n", "Test 0 Corect 4.50 puncte"}},
};

// The test directory before a run: the input, the expected answer and the
// contestant's output as files of their own.
tree starting_files(const situation& s) {
    tree t{{s.input, worked}};
    if (s.ans)
        t.push_back({"3.ans", *s.ans});
    if (s.kind == output::file)
        t.push_back({"out.txt", s.out});
    else if (s.kind == output::directory)
        t.push_back({"out.txt", "", kind::dir});
    return t;
}

struct judge_run {
    run_result r;
    temp_dir work;
    temp_dir tmp;
};

// Runs `exe` in a fresh directory laid out for `s`, with `args` after the
// checker option (none when `outside_checker` is false) and the row's options.
void run(const std::string& exe, const situation& s, const std::vector<std::string>& args,
         bool output_on_stdin, const tree& extra, judge_run& j, bool outside_checker = true) {
    tree start = starting_files(s);
    start.insert(start.end(), extra.begin(), extra.end());
    lay_out(j.work.path, start);
    run_options how = adapter_options(j.tmp.path);
    if (s.where == scratch::small_files)
        how.file_size_limit = small_files;
    if (output_on_stdin) {
        if (s.kind == output::absent)
            how.stdin_closed = true;
        else
            how.stdin_file = j.work / "out.txt";
    }
    std::vector<std::string> all;
    if (outside_checker)
        all = {"--checker", CHECKER_EXE};
    all.insert(all.end(), s.options.begin(), s.options.end());
    all.insert(all.end(), args.begin(), args.end());
    j.r = run_program(exe, all, j.work.path, how);
    EXPECT_EQ(j.r.signal, 0);
    EXPECT_EQ(list_dir(j.tmp.path), std::vector<std::string>{})
        << "the scratch directory is left behind";
}

class adapter : public testing::TestWithParam<situation> {};

TEST_P(adapter, kattis) {
    const situation& s = GetParam();
    judge_run j;
    run(JUDGE_KATTIS_EXE, s, {s.input, "3.ans", "fb", "case_sensitive"}, true,
        {{"fb", "", kind::dir}}, j);
    EXPECT_EQ(j.r.status, s.kattis.status);
    EXPECT_EQ(j.r.out, "");
    EXPECT_EQ(j.r.err, s.kattis.err);
    tree after = starting_files(s);
    after.push_back({"fb", "", kind::dir});
    expect_tree(j.work.path, after);
    expect_tree(j.work / "fb", {{"judgemessage.txt", s.kattis.message}});
}

TEST_P(adapter, cms) {
    const situation& s = GetParam();
    judge_run j;
    run(JUDGE_CMS_EXE, s, {s.input, "3.ans", "out.txt"}, false, {}, j);
    EXPECT_EQ(j.r.status, s.cms.status);
    EXPECT_EQ(j.r.out, s.cms.out);
    EXPECT_EQ(j.r.err, s.cms.err);
    expect_tree(j.work.path, starting_files(s));
}

// The same with the checker that judge-cms carries within itself, as CMS
// (at c3659b810cfd1fab37904f6c6148d460f2854eff, a lone checker manager) runs
// it: copied alone into a folder of its own, with no checker beside it.
TEST_P(adapter, cms_with_the_checker_within) {
    const situation& s = GetParam();
    temp_dir alone;
    const std::string manager = alone / "checker";
    write_file(manager, read_file(JUDGE_CMS_EXE));
    ASSERT_EQ(chmod(manager.c_str(), 0755), 0);
    judge_run j;
    run(manager, s, {s.input, "3.ans", "out.txt"}, false, {}, j, false);
    EXPECT_EQ(j.r.status, s.cms.status);
    EXPECT_EQ(j.r.out, s.cms.out);
    EXPECT_EQ(j.r.err, s.cms.err);
    expect_tree(j.work.path, starting_files(s));
    expect_tree(alone.path, {{"checker", read_file(JUDGE_CMS_EXE)}});
}

TEST_P(adapter, testlib) {
    const situation& s = GetParam();
    judge_run j;
    run(JUDGE_TESTLIB_EXE, s, {s.input, "out.txt", "3.ans"}, false, {}, j);
    EXPECT_EQ(j.r.status, s.testlib.status);
    EXPECT_EQ(j.r.out, "");
    EXPECT_EQ(j.r.err, s.testlib.err);
    expect_tree(j.work.path, starting_files(s));
}

TEST_P(adapter, testlib_with_a_result_file) {
    const situation& s = GetParam();
    judge_run j;
    run(JUDGE_TESTLIB_EXE, s, {s.input, "out.txt", "3.ans", "report.txt"}, false, {}, j);
    EXPECT_EQ(j.r.status, s.testlib.status);
    EXPECT_EQ(j.r.out, "");
    EXPECT_EQ(j.r.err, s.testlib.err_with_report);
    tree after = starting_files(s);
    after.push_back({"report.txt", s.testlib.report});
    expect_tree(j.work.path, after);
}

INSTANTIATE_TEST_SUITE_P(judge, adapter, testing::ValuesIn(situations), row_name());

// Faults of the judge's own files and command lines, in each convention.
struct judge_side {
    const char* name;
    const char* exe;
    std::vector<std::string> args;  // after --checker
    int status;
    std::string err;
    tree after;  // the test directory afterwards, which starts with 3.ans, out.txt and fb/
};

void PrintTo(const judge_side& c, std::ostream* os) {
    *os << c.name;
}

const tree judge_files{{"3.ans", "16"}, {"out.txt", "16"}, {"fb", "", kind::dir}};

// judge-testlib says a usage error on one line, as testlib's own failures.
const std::string testlib_hint = " (judge-testlib --help tells more)";

const judge_side judge_sides[] = {
    {"kattis without a feedback folder",
     JUDGE_KATTIS_EXE,
     {"3.in", "3.ans", "nofb"},
     1,
     "judge-kattis: cannot create nofb/judgemessage.txt: No such file or directory\n",
     judge_files},
    {"kattis with too few arguments",
     JUDGE_KATTIS_EXE,
     {"3.in", "3.ans"},
     1,
     "judge-kattis: expected input answer feedback_dir\n(judge-kattis --help tells more)\n",
     judge_files},
    {"cms with too many arguments",
     JUDGE_CMS_EXE,
     {"3.in", "3.ans", "out.txt", "x"},
     1,
     "judge-cms: expected input correct_output contestant_output only, found 'x' after them\n"
     "(judge-cms --help tells more)\n",
     judge_files},
    {"cms with a bad test number",
     JUDGE_CMS_EXE,
     {"--test", "3a", "3.in", "3.ans", "out.txt"},
     1,
     "judge-cms: --test must be decimal digits, found '3a'\n(judge-cms --help tells more)\n",
     judge_files},
    {"cms with an output limit of 0",
     JUDGE_CMS_EXE,
     {"--output-limit", "0", "3.in", "3.ans", "out.txt"},
     1,
     "judge-cms: --output-limit must be a whole number of MiB from 1 to 4096, found '0'\n"
     "(judge-cms --help tells more)\n",
     judge_files},
    {"testlib with an output limit over 4096 MiB",
     JUDGE_TESTLIB_EXE,
     {"--output-limit", "4097", "3.in", "out.txt", "3.ans"},
     3,
     "FAIL --output-limit must be a whole number of MiB from 1 to 4096, found '4097'" +
         testlib_hint + "\n",
     judge_files},
    // Only an output that is missing or not a regular file is no output.
    {"cms with an output path through a file",
     JUDGE_CMS_EXE,
     {"3.in", "3.ans", "3.ans/out.txt"},
     1,
     "judge-cms: cannot open the output 3.ans/out.txt: Not a directory\n",
     judge_files},
    {"testlib with too few arguments",
     JUDGE_TESTLIB_EXE,
     {"3.in", "out.txt"},
     3,
     "FAIL expected input output answer [result_file [-appes]]" + testlib_hint + "\n",
     judge_files},
    {"testlib with a report that is a folder",
     JUDGE_TESTLIB_EXE,
     {"3.in", "out.txt", "3.ans", "fb"},
     3,
     "FAIL cannot create fb: Is a directory\n",
     judge_files},
};

class adapter_judge_side : public testing::TestWithParam<judge_side> {};

TEST_P(adapter_judge_side, is_a_judge_error) {
    const judge_side& c = GetParam();
    temp_dir work;
    lay_out(work.path, judge_files);
    std::vector<std::string> args{"--checker", CHECKER_EXE};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const run_options how = adapter_options("");
    const run_result r = run_program(c.exe, args, work.path, how);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    expect_tree(work.path, c.after);
}

INSTANTIATE_TEST_SUITE_P(judge, adapter_judge_side, testing::ValuesIn(judge_sides), row_name());

// judge-testlib called as testlib checkers are called (testlib at
// 1e4e8a24c79c6bad3becbdb5a332ffc352b7d5dd, registerTestlibCmd and
// InStream::quit): the options its judges pass, an output with no number in
// it, and the result file plain or as XML with -appes. Each row holds the
// bytes a checker built on testlib writes for the same outcome and message:
// the message trimmed of blanks and line ends at both ends; with a result
// file, only "\nSee file to check exit message\n" on standard error, and in
// the file the message with no line end, or the XML declaration naming
// windows-1251, the outcome, the message with & < > " escaped and every byte
// below 32 as '.', and a line end.
struct testlib_call {
    const char* name;
    std::string out;                // out.txt, the contestant's output
    std::vector<std::string> args;  // after --checker
    int status;
    std::string err;
    std::optional<std::string> result;  // the file "res" afterwards, nullopt: none written
    std::string checker_script = "";    // a shell script run as the checker instead, when given
};

void PrintTo(const testlib_call& c, std::ostream* os) {
    *os << c.name;
}

const std::string xml_head = R"(<?xml version="1.0" encoding="windows-1251"?>)";
const std::string strange_ans = "a&b<c>\"d\"\x01.ans";
const std::string strange_missing =
    "cannot open the expected answer " + strange_ans + ": No such file or directory";
// A checker's output that is no report: a NUL in it, and testlib's two
// bracket bytes.
const std::string odd_checker = "#!/bin/sh\nprintf 'odd \\013one\\021 \\000two'\n";
const std::string odd_output =
    "the checker printed something other than a verdict or a stop\nodd (one)";

const testlib_call testlib_calls[] = {
    {"testset and group before the arguments",
     "16",
     {"--testset", "tests", "--group", "1", "3.in", "out.txt", "3.ans", "res"},
     0,
     see_file,
     correct_line},
    {"group before the adapter's own option",
     "17",
     {"--group", "samples", "--test", "4", "3.in", "out.txt", "3.ans"},
     1,
     "wrong answer Test 4 Numar de biti incorect 0.00 puncte\n",
     std::nullopt},
    // The checker reads no value at all as 0, a wrong number; testlib finds
    // no number to read.
    {"empty output", "", {"3.in", "out.txt", "3.ans", "res"}, 2, see_file, wrong_line},
    {"blank output",
     " \r\n\t\n",
     {"3.in", "out.txt", "3.ans"},
     2,
     "wrong output format " + wrong,
     std::nullopt},
    {"accepted as XML",
     "16",
     {"3.in", "out.txt", "3.ans", "res", "-appes"},
     0,
     see_file,
     xml_head + R"(<result outcome = "accepted">Test 3 Corect 4.50 puncte</result>)" + "\n"},
    {"upper-case -APPES",
     "17",
     {"3.in", "out.txt", "3.ans", "res", "-APPES"},
     1,
     see_file,
     xml_head + R"(<result outcome = "wrong-answer">Test 3 Numar de biti incorect 0.00 puncte)"
                "</result>\n"},
    {"no number as XML",
     "16abc",
     {"3.in", "out.txt", "3.ans", "res", "-appes"},
     2,
     see_file,
     xml_head + R"(<result outcome = "presentation-error">Runtime error 106 at 0001:0040.)"
                "</result>\n"},
    {"missing output as XML",
     "",
     {"3.in", "none.txt", "3.ans", "res", "-appes"},
     2,
     see_file,
     xml_head +
         R"(<result outcome = "presentation-error">Test 3 Fisier de iesire absent 0.00 puncte)"
         "</result>\n"},
    // The reason names the file: escaped as XML, and the control byte as '.'.
    {"judge's fault as XML, with markup in a file name",
     "16",
     {"3.in", "out.txt", strange_ans, "res", "-appes"},
     3,
     see_file,
     xml_head +
         R"(<result outcome = "fail">cannot open the expected answer a&amp;b&lt;c&gt;&quot;d&quot;..ans: )"
         "No such file or directory</result>\n"},
    {"judge's fault with markup in a file name",
     "16",
     {"3.in", "out.txt", strange_ans},
     3,
     "FAIL " + strange_missing + "\n",
     std::nullopt},
    {"judge's fault in two lines, in a result file",
     "16",
     {"3.in", "out.txt", "bad.ans", "res"},
     3,
     see_file,
     stopped_ok + "\n" + stop_ok_line},
    // The line end between the two lines is a byte below 32.
    {"judge's fault in two lines, as XML",
     "16",
     {"3.in", "out.txt", "bad.ans", "res", "-appes"},
     3,
     see_file,
     xml_head + R"(<result outcome = "fail">)" + stopped_ok + "." + stop_ok_line + "</result>\n"},
    // Found after the arguments are read, so reported as a result.
    {"no table of tests, in a result file",
     "16",
     {"--tests", "none", "3.in", "out.txt", "3.ans", "res"},
     3,
     see_file,
     "cannot read the table of tests none: No such file or directory"},
    {"a checker's output cut at a NUL, its brackets shown",
     "16",
     {"3.in", "out.txt", "3.ans"},
     3,
     "FAIL " + odd_output + "\n",
     std::nullopt,
     odd_checker},
    {"a checker's output cut at a NUL, its brackets shown, as XML",
     "16",
     {"3.in", "out.txt", "3.ans", "res", "-appes"},
     3,
     see_file,
     xml_head + R"(<result outcome = "fail">the checker printed something other than a verdict )"
                "or a stop.odd (one)</result>\n",
     odd_checker},
    {"fifth argument other than -appes",
     "16",
     {"3.in", "out.txt", "3.ans", "res", "-xml"},
     3,
     "FAIL the argument after the result file must be -appes, not '-xml'" + testlib_hint + "\n",
     std::nullopt},
    {"sixth argument",
     "16",
     {"3.in", "out.txt", "3.ans", "res", "-appes", "x"},
     3,
     "FAIL expected input output answer [result_file [-appes]] only, found 'x' after them" +
         testlib_hint + "\n",
     std::nullopt},
};

class adapter_testlib : public testing::TestWithParam<testlib_call> {};

TEST_P(adapter_testlib, answers_as_testlib_does) {
    const testlib_call& c = GetParam();
    temp_dir work;
    temp_dir tmp;
    tree files{{"3.in", worked}, {"3.ans", "16"}, {"bad.ans", "abc"}, {"out.txt", c.out}};
    lay_out(work.path, files);
    std::vector<std::string> args{"--checker", CHECKER_EXE};
    if (!c.checker_script.empty()) {
        args[1] = write_script(work.path, "checker.sh", c.checker_script);
        files.push_back({"checker.sh", c.checker_script});
    }
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_options how = adapter_options(tmp.path);
    const run_result r = run_program(JUDGE_TESTLIB_EXE, args, work.path, how);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    tree after = files;
    if (c.result)
        after.push_back({"res", *c.result});
    expect_tree(work.path, after);
    EXPECT_EQ(list_dir(tmp.path), std::vector<std::string>{})
        << "the scratch directory is left behind";
}

INSTANTIATE_TEST_SUITE_P(judge, adapter_testlib, testing::ValuesIn(testlib_calls), row_name());

// --strict-output: the output's form first (white space, one decimal
// integer, white space, nothing else), then the checker. A bad form is a
// wrong answer for judge-kattis (problemtools at
// 8c5993ad045eb0de7e03ff444559adfd3692518d, and the generic output checks of
// BAPCtools at b6e8c800a23dbc8a99f2455fa54c49e2264cc6de) and wrong output
// format for judge-testlib (testlib at
// 1e4e8a24c79c6bad3becbdb5a332ffc352b7d5dd). The expected answer is 16.
struct form_case {
    const char* name;
    std::string out;
    bool strict;
    int kattis;   // 42 accepted, 43 wrong
    int testlib;  // 0 ok, 1 wrong answer, 2 wrong output format
};

void PrintTo(const form_case& c, std::ostream* os) {
    *os << c.name;
}

const form_case form_cases[] = {
    {"the number alone", "16", true, 42, 0},
    {"blanks and line ends around it", " \t16\r\n\n", true, 42, 0},
    {"a wrong number in good form", "17\n", true, 43, 1},
    {"a word after the number", "16 hello\n", true, 43, 2},
    {"a second number", "16\n42\n", true, 43, 2},
    {"a plus sign", "+16", true, 43, 2},
    {"a minus sign alone", "-\n", true, 43, 2},
    {"nothing but blanks", " \n", true, 43, 2},
    // Without the option the checker's own reading decides: it stops after
    // the number.
    {"a word after the number, read leniently", "16 hello\n", false, 42, 0},
};

class adapter_output_form : public testing::TestWithParam<form_case> {};

TEST_P(adapter_output_form, is_checked_before_the_checker) {
    const form_case& c = GetParam();
    for (const bool kattis : {true, false}) {
        SCOPED_TRACE(kattis ? "judge-kattis" : "judge-testlib");
        temp_dir work;
        temp_dir tmp;
        lay_out(work.path, {{"3.in", worked}, {"3.ans", "16"}, {"out.txt", c.out}});
        mkdir((work / "fb").c_str(), 0755);
        std::vector<std::string> args{"--checker", CHECKER_EXE};
        if (c.strict)
            args.push_back("--strict-output");
        const std::vector<std::string> rest =
            kattis ? std::vector<std::string>{"3.in", "3.ans", "fb"}
                   : std::vector<std::string>{"3.in", "out.txt", "3.ans"};
        args.insert(args.end(), rest.begin(), rest.end());
        run_options how = adapter_options(tmp.path);
        if (kattis)
            how.stdin_file = work / "out.txt";
        const run_result r =
            run_program(kattis ? JUDGE_KATTIS_EXE : JUDGE_TESTLIB_EXE, args, work.path, how);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, kattis ? c.kattis : c.testlib) << r.err;
        EXPECT_EQ(list_dir(tmp.path), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(judge, adapter_output_form, testing::ValuesIn(form_cases), row_name());

// judge-kattis with a feedback folder it cannot write judgemessage.txt into,
// on a right answer: the judge's own fault (exit 1), never the answer's
// verdict (the output-validator convention of problemtools at
// 8c5993ad045eb0de7e03ff444559adfd3692518d and DOMjudge at
// a023fd3ec375f6baec9a1293dfd2ba12c76a51b2). Each fails as root too.
struct bad_feedback {
    const char* name;
    tree files;  // beside 3.ans and out.txt
    tree in_fb;  // inside fb/, when it is a folder
    const char* feedback;
    std::string err;
};

void PrintTo(const bad_feedback& c, std::ostream* os) {
    *os << c.name;
}

const bad_feedback bad_feedbacks[] = {
    {"missing",
     {},
     {},
     "fb",
     "judge-kattis: cannot create fb/judgemessage.txt: No such file or directory\n"},
    {"under a file",
     {},
     {},
     "3.ans/fb",
     "judge-kattis: cannot create 3.ans/fb/judgemessage.txt: Not a directory\n"},
    {"a file itself",
     {{"fb", "x"}},
     {},
     "fb",
     "judge-kattis: cannot create fb/judgemessage.txt: Not a directory\n"},
    {"a folder in place of judgemessage.txt",
     {{"fb", "", kind::dir}},
     {{"judgemessage.txt", "", kind::dir}},
     "fb",
     "judge-kattis: cannot create fb/judgemessage.txt: Is a directory\n"},
    // Opened, but no byte fits.
    {"judgemessage.txt leading to a full device",
     {{"fb", "", kind::dir}},
     {{"judgemessage.txt", "/dev/full", kind::link}},
     "fb",
     "judge-kattis: cannot write fb/judgemessage.txt: No space left on device\n"},
};

class adapter_kattis_feedback : public testing::TestWithParam<bad_feedback> {};

TEST_P(adapter_kattis_feedback, that_cannot_be_written_is_a_judge_error) {
    const bad_feedback& c = GetParam();
    temp_dir work;
    temp_dir tmp;
    tree files{{"3.ans", "16"}, {"out.txt", "16"}};
    files.insert(files.end(), c.files.begin(), c.files.end());
    lay_out(work.path, files);
    lay_out(work / "fb", c.in_fb);
    run_options how = adapter_options(tmp.path);
    how.stdin_file = work / "out.txt";
    const run_result r = run_program(
        JUDGE_KATTIS_EXE, {"--checker", CHECKER_EXE, "3.in", "3.ans", c.feedback}, work.path, how);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    expect_tree(work.path, files);
    if (!c.in_fb.empty())
        expect_tree(work / "fb", c.in_fb);
    EXPECT_EQ(list_dir(tmp.path), std::vector<std::string>{})
        << "the scratch directory is left behind";
}

INSTANTIATE_TEST_SUITE_P(judge, adapter_kattis_feedback, testing::ValuesIn(bad_feedbacks),
                         row_name());

// Named outputs that are no regular file, each of which the adapters must
// take for no output at all, without reading it or waiting on it.
struct not_a_file {
    const char* name;
    tree files;          // the test directory, beside 3.ans
    const char* socket;  // a socket to bind there, or nullptr
    std::string output;  // the output's path as the judge names it
};

void PrintTo(const not_a_file& c, std::ostream* os) {
    *os << c.name;
}

const not_a_file not_files[] = {
    // Opening it for reading would wait for a writer that never comes.
    {"FIFO without a writer", {{"out.txt", "", kind::fifo}}, nullptr, "out.txt"},
    // Followed, it would be accepted.
    {"symbolic link to a correct answer",
     {{"right.txt", "16"}, {"out.txt", "right.txt", kind::link}},
     nullptr,
     "out.txt"},
    {"socket", {{"sock", "", kind::dir}}, "sock/out.txt", "sock/out.txt"},
    // Read, it would be an empty output, a wrong number of bits.
    {"character device", {}, nullptr, "/dev/null"},
};

void bind_socket(const std::string& path) {
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof a.sun_path) << path;
    path.copy(a.sun_path, path.size());
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        ADD_FAILURE() << "cannot make a socket";
        return;
    }
    EXPECT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << path;
    close(s);
}

class adapter_output_not_a_file : public testing::TestWithParam<not_a_file> {};

// Lays out the row's files with 3.ans, runs `exe` on them, and checks that
// the scratch folder is gone and the row's files are as they were, with
// `written` beside them.
run_result run_not_a_file(const std::string& exe, const std::vector<std::string>& args,
                          const tree& written) {
    const not_a_file& c = testing::TestWithParam<not_a_file>::GetParam();
    temp_dir work;
    temp_dir tmp;
    tree files = c.files;
    files.push_back({"3.ans", "16"});
    lay_out(work.path, files);
    if (c.socket != nullptr)
        bind_socket(work / c.socket);
    std::vector<std::string> all{"--checker", CHECKER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    run_options how = adapter_options(tmp.path);
    const run_result r = run_program(exe, all, work.path, how);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(list_dir(tmp.path), std::vector<std::string>{})
        << "the scratch directory is left behind";
    files.insert(files.end(), written.begin(), written.end());
    expect_tree(work.path, files);
    return r;
}

TEST_P(adapter_output_not_a_file, is_no_output_for_cms) {
    const run_result r = run_not_a_file(JUDGE_CMS_EXE, {"3.in", "3.ans", GetParam().output}, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0.0\n");
    EXPECT_EQ(r.err, "translate:wrong\n" + admin + absent);
}

TEST_P(adapter_output_not_a_file, is_no_output_for_testlib) {
    const run_result r =
        run_not_a_file(JUDGE_TESTLIB_EXE, {"3.in", GetParam().output, "3.ans"}, {});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "wrong output format " + absent);
}

INSTANTIATE_TEST_SUITE_P(judge, adapter_output_not_a_file, testing::ValuesIn(not_files),
                         row_name());

// judge-kattis reads standard input as the judge hands it over, a pipe or a
// device as well as a file, never more than the limit.
struct kattis_input {
    const char* name;
    const char* device;  // standard input from this device, or else ...
    std::string piped;   // ... these bytes through a pipe
    std::vector<std::string> options;
    int status;
    std::string message;  // feedback/judgemessage.txt
};

void PrintTo(const kattis_input& c, std::ostream* os) {
    *os << c.name;
}

const kattis_input kattis_inputs[] = {
    {"pipe", nullptr, "16", {}, 42, correct},
    {"dev null, an empty output", "/dev/null", "", {}, 43, wrong},
    {"dev zero over a limit of 1 MiB", "/dev/zero", "", {"--output-limit", "1"}, 43, over_1_mib},
};

// Runs judge-kattis on `c`, checks its answer, and gives back how it ran.
run_result run_kattis_on(const kattis_input& c) {
    SCOPED_TRACE(c.name);
    temp_dir work;
    temp_dir tmp;
    lay_out(work.path, {{"3.ans", "16"}, {"fb", "", kind::dir}, {"pipe", "", kind::fifo}});
    run_options how = adapter_options(tmp.path);
    int writer = -1;
    if (c.device != nullptr) {
        how.stdin_file = c.device;
    } else {
        // Opened for both reading and writing, it lets the adapter's end be
        // opened at once; closed once the adapter has its end, it leaves the
        // bytes and then the end of the input.
        writer = open((work / "pipe").c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(writer, 0);
        EXPECT_EQ(write(writer, c.piped.data(), c.piped.size()),
                  static_cast<ssize_t>(c.piped.size()));
        how.stdin_file = work / "pipe";
        how.meanwhile = [&](int) { close(writer); };
    }
    std::vector<std::string> args{"--checker", CHECKER_EXE};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"3.in", "3.ans", "fb"});
    const run_result r = run_program(JUDGE_KATTIS_EXE, args, work.path, how);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    expect_tree(work / "fb", {{"judgemessage.txt", c.message}});
    EXPECT_EQ(list_dir(tmp.path), std::vector<std::string>{})
        << "the scratch directory is left behind";
    return r;
}

class adapter_kattis_input : public testing::TestWithParam<kattis_input> {};

TEST_P(adapter_kattis_input, is_read_up_to_the_limit) {
    run_kattis_on(GetParam());
}

// Copied through a fixed buffer, the 64 MiB of the default limit take the
// adapter hardly more memory than an empty output does.
TEST(adapter_kattis_input, is_copied_in_bounded_memory_up_to_the_default_limit) {
    const run_result empty = run_kattis_on({"dev null", "/dev/null", "", {}, 43, wrong});
    const run_result endless =
        run_kattis_on({"dev zero", "/dev/zero", "", {}, 43, "output over the 64 MiB limit\n"});
    EXPECT_GT(empty.max_rss_kb, 0);
    EXPECT_LT(endless.max_rss_kb, empty.max_rss_kb + 8 * 1024)
        << "peak memory in KB, 64 MiB of output against none";
}

INSTANTIATE_TEST_SUITE_P(judge, adapter_kattis_input, testing::ValuesIn(kattis_inputs), row_name());

// The judge ends an adapter by a signal while it waits for its input, or
// while the checker runs.
enum class moment { reading_output, checking };

struct ending {
    const char* name;
    const char* exe;
    std::vector<std::string> args;  // after --checker
    int signal;
    moment when;
};

void PrintTo(const ending& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::string> kattis_args{"3.in", "3.ans", "fb"};

const ending endings[] = {
    {"kattis reading its input, SIGTERM", JUDGE_KATTIS_EXE, kattis_args, SIGTERM,
     moment::reading_output},
    {"kattis reading its input, SIGINT", JUDGE_KATTIS_EXE, kattis_args, SIGINT,
     moment::reading_output},
    {"kattis reading its input, SIGHUP", JUDGE_KATTIS_EXE, kattis_args, SIGHUP,
     moment::reading_output},
    {"kattis while the checker runs, SIGTERM", JUDGE_KATTIS_EXE, kattis_args, SIGTERM,
     moment::checking},
    {"cms while the checker runs, SIGINT",
     JUDGE_CMS_EXE,
     {"3.in", "3.ans", "out.txt"},
     SIGINT,
     moment::checking},
    {"testlib while the checker runs, SIGHUP",
     JUDGE_TESTLIB_EXE,
     {"3.in", "out.txt", "3.ans"},
     SIGHUP,
     moment::checking},
};

// A checker that writes both its reports, notes its process id in `pid_file`
// and sleeps in that same process, so that only a kill ends it early.
std::string sleeping_checker(const std::string& pid_file) {
    return "#!/bin/sh\n: > PUNCTAJ.TXT\n: > borderou.rez\necho $$ > " + pid_file +
           "\nexec sleep 20\n";
}

// Shorter than the checker's sleep: an adapter that waits for the checker
// rather than killing it is itself killed, and the checker found running.
constexpr int ending_deadline_ms = 10000;

// Waits until `ready` holds, at most 5 seconds; false when it never did.
bool wait_until(const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The one scratch folder under `tmp` holds exactly `names`.
bool scratch_holds(const std::string& tmp, const std::vector<std::string>& names) {
    const std::vector<std::string> dirs = list_dir(tmp);
    return dirs.size() == 1 && list_dir(tmp + "/" + dirs[0]) == names;
}

// Whether `pid` still runs: it exists and is not a zombie.
bool still_runs(int pid) {
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    if (!file_exists(stat))
        return false;
    const std::string s = read_file(stat);
    const std::size_t paren = s.rfind(')');
    return paren == std::string::npos || paren + 2 >= s.size() || s[paren + 2] != 'Z';
}

class adapter_ended : public testing::TestWithParam<ending> {};

TEST_P(adapter_ended, leaves_nothing_and_dies_of_the_signal) {
    const ending& c = GetParam();
    // As a judge starts it: with the signal's default action.
    std::signal(c.signal, SIG_DFL);
    temp_dir work;
    temp_dir tmp;
    const std::string pid_file = work / "checker.pid";
    lay_out(work.path, {{"3.ans", "16"},
                        {"out.txt", "16"},
                        {"fb", "", kind::dir},
                        {"pipe", "", kind::fifo},
                        {"slow", sleeping_checker(pid_file)}});
    ASSERT_EQ(chmod((work / "slow").c_str(), 0755), 0);
    run_options how = adapter_options(tmp.path, ending_deadline_ms);
    std::vector<std::string> args{"--checker"};
    std::vector<std::string> names;  // what the scratch folder holds when the signal comes
    int writer = -1;
    if (c.when == moment::reading_output) {
        // Held open all along: the adapter waits for the rest of its input.
        writer = open((work / "pipe").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        how.stdin_file = work / "pipe";
        args.push_back(CHECKER_EXE);
        names = {"tesmara.ok", "tesmara.out"};
    } else {
        how.stdin_file = work / "out.txt";
        args.push_back(work / "slow");
        names = {"PUNCTAJ.TXT", "borderou.rez", "tesmara.ok", "tesmara.out"};
    }
    args.insert(args.end(), c.args.begin(), c.args.end());
    how.meanwhile = [&](int pid) {
        const bool ready = wait_until([&] {
            return scratch_holds(tmp.path, names) &&
                   (c.when == moment::reading_output ||
                    (file_exists(pid_file) && read_file(pid_file).ends_with("\n")));
        });
        EXPECT_TRUE(ready) << "the scratch folder never held the files of that moment";
        kill(pid, c.signal);
    };
    const run_result r = run_program(c.exe, args, work.path, how);
    if (writer >= 0)
        close(writer);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(list_dir(tmp.path), std::vector<std::string>{})
        << "the scratch directory is left behind";
    if (c.when == moment::checking) {
        const int checker = std::stoi(read_file(pid_file));
        EXPECT_FALSE(still_runs(checker)) << "the checker " << checker << " still runs";
    }
}

INSTANTIATE_TEST_SUITE_P(judge, adapter_ended, testing::ValuesIn(endings), row_name());

// Started with SIGHUP ignored, as under nohup, the adapter keeps ignoring
// it: it goes on to grade the empty input it then gets.
TEST(adapter_ended, not_by_a_signal_it_was_started_ignoring) {
    temp_dir work;
    temp_dir tmp;
    lay_out(work.path, {{"3.ans", "16"}, {"fb", "", kind::dir}, {"pipe", "", kind::fifo}});
    const int writer = open((work / "pipe").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    run_options how = adapter_options(tmp.path);
    how.stdin_file = work / "pipe";
    how.meanwhile = [&](int pid) {
        EXPECT_TRUE(wait_until([&] {
            return scratch_holds(tmp.path, {"tesmara.ok", "tesmara.out"});
        }));
        kill(pid, SIGHUP);
        close(writer);
    };
    std::signal(SIGHUP, SIG_IGN);
    const run_result r = run_program(
        JUDGE_KATTIS_EXE, {"--checker", CHECKER_EXE, "3.in", "3.ans", "fb"}, work.path, how);
    std::signal(SIGHUP, SIG_DFL);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 43);
    expect_tree(work / "fb", {{"judgemessage.txt", wrong}});
    EXPECT_EQ(list_dir(tmp.path), std::vector<std::string>{})
        << "the scratch directory is left behind";
}

// Without --checker, the copy of the checker beside the adapter grades.
TEST(adapter, runs_the_checker_beside_itself) {
    temp_dir work;
    lay_out(work.path, {{"5.ans", "16"}, {"out.txt", "16"}});
    const run_result r = run_tool(JUDGE_TESTLIB_EXE, {"5.in", "out.txt", "5.ans"}, work.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ok Test 5 Corect 4.50 puncte\n");
}

// As CMS (at c3659b810cfd1fab37904f6c6148d460f2854eff) calls a lone checker
// manager, `./checker input.txt correct_output.txt user_output.txt` from its
// folder, with the worker's whole environment, in a sandbox that lacks what
// the worker has: here no /proc (judge-cms then finds itself by the name it
// was started by), no C library or any other system file (it is linked
// statically), no /tmp and a $TMPDIR that is not there (its scratch
// directory goes into its working folder).
TEST(adapter, cms_runs_alone_in_a_bare_sandbox) {
#ifdef JUDGE_SANITIZED
    GTEST_SKIP() << "with the sanitizers the adapters are linked dynamically and read /proc";
#endif
    if (geteuid() != 0)
        GTEST_SKIP() << "a chroot needs root";
    temp_dir work;
    lay_out(work.path, {{"root", "", kind::dir}});
    lay_out(work / "root", {{"box", "", kind::dir}});
    const tree box{{"checker", read_file(JUDGE_CMS_EXE)},
                   {"input.txt", worked},
                   {"correct_output.txt", "16\n"},
                   {"user_output.txt", "16\n"}};
    lay_out(work / "root/box", box);
    ASSERT_EQ(chmod((work / "root/box/checker").c_str(), 0755), 0);
    write_file(work / "stdin", "");
    chroot_job job;
    job.root = work / "root";
    job.system = false;
    job.program = "./checker";
    job.args = {"input.txt", "correct_output.txt", "user_output.txt"};
    job.cwd = "/box";
    job.env = {"PATH=/usr/bin:/bin", "TMPDIR=/var/tmp/worker"};
    job.stdin_file = work / "stdin";
    job.stdout_file = work / "out";
    job.stderr_file = work / "err";
    const chroot_result r = run_in_chroot(job);
    ASSERT_TRUE(r.ran) << r.why;
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(work / "out"), "1.0\n");
    EXPECT_EQ(read_file(work / "err"),
              "translate:success\n" + admin + "Test 0 Corect 4.50 puncte\n");
    expect_tree(work / "root/box", box);
    EXPECT_EQ(list_dir(work / "root"), (std::vector<std::string>{"box", "dev"}));
}

// Where the scratch directory goes: in $TMPDIR when that is set and takes
// one, else in /tmp, else in the working folder; when none does, a judge
// error naming each place and why. Each row runs an adapter in a chroot as
// a judge's sandbox starts it, with the test's files in /box, its working
// folder, and a checker that notes its working folder (the scratch
// directory) in /where before it becomes the real one. Faults are real for
// root too: a missing folder, a regular file, a read-only mount.
enum class tmp_folder { folder, absent, file };

struct scratch_place {
    const char* name;
    const char* exe;
    std::optional<std::string> tmpdir;  // nullopt: not set
    tmp_folder tmp;                     // what /tmp is
    bool box_read_only;
    std::string where;  // what the scratch directory's path starts with; "": none made
    int status;
    std::string out;
    std::string err;
};

void PrintTo(const scratch_place& c, std::ostream* os) {
    *os << c.name;
}

const std::string in_own = "/own/tesmara-judge-";
const std::string in_tmp = "/tmp/tesmara-judge-";
const std::string in_box = "/box/tesmara-judge-";
const std::string accepted_cms = "translate:success\n" + admin + correct;
const std::string nowhere =
    "cannot make a scratch directory: in $TMPDIR (/usr): Read-only file system; in /tmp: No such "
    "file or directory; in the working folder (/box): Read-only file system";

const scratch_place scratch_places[] = {
    {"TMPDIR a folder", JUDGE_CMS_EXE, "/own", tmp_folder::folder, false, in_own, 0, "1.0\n",
     accepted_cms},
    {"TMPDIR not set", JUDGE_CMS_EXE, std::nullopt, tmp_folder::folder, false, in_tmp, 0, "1.0\n",
     accepted_cms},
    {"TMPDIR empty", JUDGE_CMS_EXE, "", tmp_folder::folder, false, in_tmp, 0, "1.0\n",
     accepted_cms},
    {"TMPDIR missing", JUDGE_CMS_EXE, "/nonexistent", tmp_folder::folder, false, in_tmp, 0, "1.0\n",
     accepted_cms},
    {"TMPDIR a regular file", JUDGE_CMS_EXE, "/box/3.in", tmp_folder::folder, false, in_tmp, 0,
     "1.0\n", accepted_cms},
    {"TMPDIR read-only", JUDGE_CMS_EXE, "/usr", tmp_folder::folder, false, in_tmp, 0, "1.0\n",
     accepted_cms},
    {"TMPDIR missing and no /tmp", JUDGE_CMS_EXE, "/nonexistent", tmp_folder::absent, false, in_box,
     0, "1.0\n", accepted_cms},
    {"TMPDIR not set and /tmp a regular file", JUDGE_CMS_EXE, std::nullopt, tmp_folder::file, false,
     in_box, 0, "1.0\n", accepted_cms},
    {"nowhere", JUDGE_CMS_EXE, "/usr", tmp_folder::absent, true, "", 1, "",
     "judge-cms: " + nowhere + "\n"},
    {"nowhere, TMPDIR not set", JUDGE_CMS_EXE, std::nullopt, tmp_folder::file, true, "", 1, "",
     "judge-cms: cannot make a scratch directory: $TMPDIR is not set; in /tmp: Not a directory; "
     "in the working folder (/box): Read-only file system\n"},
    {"nowhere, for judge-kattis", JUDGE_KATTIS_EXE, "/usr", tmp_folder::absent, true, "", 1, "",
     "judge-kattis: " + nowhere + "\n"},
    {"nowhere, for judge-testlib", JUDGE_TESTLIB_EXE, "/usr", tmp_folder::absent, true, "", 3, "",
     "FAIL " + nowhere + "\n"},
};

class adapter_scratch : public testing::TestWithParam<scratch_place> {};

TEST_P(adapter_scratch, goes_to_the_first_place_that_takes_it) {
    const scratch_place& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "a chroot needs root";
    temp_dir work;
    const std::string root = work / "root";
    const tree box{{"3.in", worked}, {"3.ans", "16"}, {"out.txt", "16"}};
    lay_out(work.path, {{"root", "", kind::dir}});
    lay_out(root, {{"box", "", kind::dir},
                   {"own", "", kind::dir},
                   {"fb", "", kind::dir},
                   {"checker", read_file(CHECKER_EXE)},
                   {"spy", "#!/bin/sh\npwd > /where\nexec /checker \"$@\"\n"},
                   {"adapter", read_file(c.exe)}});
    if (c.tmp == tmp_folder::folder)
        lay_out(root, {{"tmp", "", kind::dir}});
    else if (c.tmp == tmp_folder::file)
        lay_out(root, {{"tmp", "not a folder"}});
    lay_out(root + "/box", box);
    for (const char* program : {"checker", "spy", "adapter"})
        ASSERT_EQ(chmod((root + "/" + program).c_str(), 0755), 0);
    write_file(work / "stdin", "");
    chroot_job job;
    job.root = root;
    job.program = "/adapter";
    job.cwd = "/box";
    job.stdin_file = work / "stdin";
    job.stdout_file = work / "out";
    job.stderr_file = work / "err";
    // The sanitizers' runtime needs /proc; the adapters do not.
    job.proc = true;
    if (c.box_read_only)
        job.read_only = {"/box"};
    if (c.tmpdir)
        job.env.push_back("TMPDIR=" + *c.tmpdir);
    job.args = {"--checker", "/spy"};
    if (c.exe == std::string(JUDGE_KATTIS_EXE)) {
        job.args.insert(job.args.end(), {"3.in", "3.ans", "/fb"});
        job.stdin_file = root + "/box/out.txt";
    } else if (c.exe == std::string(JUDGE_CMS_EXE)) {
        job.args.insert(job.args.end(), {"3.in", "3.ans", "out.txt"});
    } else {
        job.args.insert(job.args.end(), {"3.in", "out.txt", "3.ans"});
    }
    const chroot_result r = run_in_chroot(job);
    ASSERT_TRUE(r.ran) << r.why;
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(read_file(work / "out"), c.out);
    EXPECT_EQ(read_file(work / "err"), c.err);
    if (c.where.empty()) {
        EXPECT_FALSE(file_exists(root + "/where")) << "the checker ran";
    } else if (!file_exists(root + "/where")) {
        ADD_FAILURE() << "the checker did not run";
    } else {
        const std::string where = read_file(root + "/where");
        EXPECT_TRUE(where.starts_with(c.where) && where.size() == c.where.size() + 7 &&
                    where.back() == '\n')
            << where;
    }
    expect_tree(root + "/box", box);
    EXPECT_EQ(list_dir(root + "/own"), std::vector<std::string>{});
    if (c.tmp == tmp_folder::folder) {
        EXPECT_EQ(list_dir(root + "/tmp"), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(judge, adapter_scratch, testing::ValuesIn(scratch_places), row_name());

// The checker within judge-cms is the checker itself: started under the
// name that makes it one, in a folder of tesmara.ok and tesmara.out, it
// prints, writes and ends exactly as the checker does.
TEST(adapter, cms_carries_the_checker_unchanged) {
    struct checker_case {
        const char* name;
        tree files;
        std::vector<std::string> args;
    };
    const checker_case cases[] = {
        {"correct", {{"tesmara.ok", "16"}, {"tesmara.out", "16\r\n"}}, {"x", "4"}},
        {"wrong", {{"tesmara.ok", "16"}, {"tesmara.out", "17"}}, {"x", "2"}},
        {"no output", {{"tesmara.ok", "16"}}, {"x", "7"}},
        {"output no number", {{"tesmara.ok", "16"}, {"tesmara.out", "1x"}}, {"x", "3"}},
        {"no test number", {{"tesmara.ok", "16"}, {"tesmara.out", "16"}}, {}},
        {"no expected answer", {{"tesmara.out", "16"}}, {"x", "1"}},
    };
    for (const checker_case& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir own;
        temp_dir within;
        lay_out(own.path, c.files);
        lay_out(within.path, c.files);
        const run_result want = run_program(CHECKER_EXE, c.args, own.path);
        std::vector<std::string> args{"judge-cms (checker)"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Through a shell's exec -a: the name the adapter gives it.
        std::string script = "exec -a \"$0\" " + std::string(JUDGE_CMS_EXE) + " \"$@\"";
        std::vector<std::string> sh_args{"-c", script};
        sh_args.insert(sh_args.end(), args.begin(), args.end());
        const run_result got = run_program("/bin/bash", sh_args, within.path);
        EXPECT_EQ(got.status, want.status);
        EXPECT_EQ(got.out, want.out);
        EXPECT_NE(want.out, "");
        tree after;
        for (const std::string& n : list_dir(own.path))
            after.push_back({n, read_file(own / n)});
        expect_tree(within.path, after);
    }
}

// Judges that rename the input (DOMjudge's testdata.in, at
// a023fd3ec375f6baec9a1293dfd2ba12c76a51b2; CMS's input.txt, at
// c3659b810cfd1fab37904f6c6148d460f2854eff) still get the test's number: the
// table names it by the SHA-256 of the input. An input not in the table
// keeps the number from its name.
TEST(adapter_tests_table, gives_a_renamed_input_its_number) {
    temp_dir work;
    temp_dir tmp;
    const std::string digest = sha256_of(worked);
    lay_out(work.path, {{"testdata.in", worked},
                        {"other.in", worked + "\n"},
                        {"3.ans", "16"},
                        {"out.txt", "16"},
                        {"tests.sha256", "00 5\n" + digest + " 07\n"},
                        {"fb", "", kind::dir}});
    run_options how = adapter_options(tmp.path);
    how.stdin_file = work / "out.txt";
    for (const auto& [input, test] : std::vector<std::pair<std::string, std::string>>{
             {"testdata.in", "7"}, {"other.in", "0"}}) {
        SCOPED_TRACE(input);
        const run_result r =
            run_program(JUDGE_KATTIS_EXE,
                        {"--checker", CHECKER_EXE, "--tests", "tests.sha256", input, "3.ans", "fb"},
                        work.path, how);
        EXPECT_EQ(r.status, 42) << r.err;
        EXPECT_EQ(read_file(work / "fb/judgemessage.txt"),
                  "Test " + test + " Corect 4.50 puncte\n");
    }
    const run_result missing =
        run_program(JUDGE_KATTIS_EXE,
                    {"--checker", CHECKER_EXE, "--tests", "none", "testdata.in", "3.ans", "fb"},
                    work.path, how);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "judge-kattis: cannot read the table of tests none: No such file or directory\n");

    // The lone manager CMS runs carries the table at its end.
    temp_dir box;
    write_file(box / "checker", read_file(JUDGE_CMS_EXE) + tests_table_mark + digest + " 7\n");
    chmod((box / "checker").c_str(), 0755);
    lay_out(box.path,
            {{"input.txt", worked}, {"correct_output.txt", "16"}, {"user_output.txt", "16"}});
    const run_result cms = run_program(
        box / "checker", {"input.txt", "correct_output.txt", "user_output.txt"}, box.path, how);
    EXPECT_EQ(cms.status, 0) << cms.err;
    EXPECT_EQ(cms.out, "1.0\n");
    EXPECT_EQ(cms.err, "translate:success\nADMIN_MESSAGE:Test 7 Corect 4.50 puncte\n");
}

// SHA-256 against the FIPS 180-2 examples.
TEST(adapter_tests_table, digests_as_sha256_does) {
    EXPECT_EQ(sha256_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha256_of(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
