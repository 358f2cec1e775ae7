// The three adapters over the same situations, each against its judge's
// convention: exit status, standard output and error, the files it writes,
// and nothing left behind (the test directory holds what it held, plus the
// judge's feedback; the scratch folder under $TMPDIR is gone).
#include "adapter_run.h"
#include "case_name.h"
#include "files.h"
#include "tree.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

const std::string worked = "4\r\n0 0 1 1\r\n0 0 1 1\r\n0 1 1 1\r\n1 1 1 1\r\n";

// Each report file may take at most this many bytes: "borderou.rez" gets its
// 18-byte header, but not the 27 bytes of "Test 3 Corect 4.50 puncte" after it.
constexpr long small_files = 40;

enum class output { file, absent, directory };
enum class scratch { fine, no_tmpdir, small_files };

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

struct testlib_expect {
    int status;
    std::string err;
    std::string report;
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

const std::string corect = "Test 3 Corect 4.50 puncte\n";
const std::string gresit = "Test 3 Numar de biti incorect 0.00 puncte\n";
const std::string absent = "Test 3 Fisier de iesire absent 0.00 puncte\n";
const std::string stop_out = "Runtime error 106 at 0001:0040.\n";
const std::string stop_ok = "Runtime error 106 at 0001:0030.\n";
const std::string stopped_ok = "the checker stopped with code 106 at 0001:0030";
const std::string no_ans = "cannot open the expected answer 3.ans: No such file or directory";
const std::string stop_close = "Runtime error 101 at 0002:0048.\n";
const std::string stopped_close = "the checker stopped with code 101 at 0002:0048";
const std::string no_tmp =
    "cannot make a scratch directory in /nonexistent: No such file or directory";
const std::string out_dir = "cannot read the output out.txt: Is a directory";
const std::string stdin_dir = "cannot read the output on standard input: Is a directory";

const situation situations[] = {
    {"correct",
     "16",
     output::file,
     "16",
     {},
     "3.in",
     scratch::fine,
     {42, corect, ""},
     {0, "1.0\n", "translate:success\n" + corect},
     {0, "ok " + corect, "ok " + corect}},
    {"wrong",
     "16\r\n",
     output::file,
     "17\r\n",
     {},
     "3.in",
     scratch::fine,
     {43, gresit, ""},
     {0, "0.0\n", "translate:wrong\n" + gresit},
     {1, "wrong answer " + gresit, "wrong answer " + gresit}},
    {"missing output",
     "16",
     output::absent,
     "",
     {},
     "3.in",
     scratch::fine,
     {43, absent, ""},
     {0, "0.0\n", "translate:wrong\n" + absent},
     {1, "wrong answer " + absent, "wrong answer " + absent}},
    {"answer that is no number",
     "16",
     output::file,
     "16abc",
     {},
     "3.in",
     scratch::fine,
     {43, stop_out, ""},
     {0, "0.0\n", "translate:wrong\n" + stop_out},
     {2, "wrong output format " + stop_out, "wrong output format " + stop_out}},
    {"expected answer that is no number",
     "abc",
     output::file,
     "16",
     {},
     "3.in",
     scratch::fine,
     {1, stop_ok, "judge-kattis: " + stopped_ok + "\n"},
     {1, "", "judge-cms: " + stopped_ok + "\n" + stop_ok},
     {3, "FAIL " + stopped_ok + "\n" + stop_ok, "FAIL " + stopped_ok + "\n" + stop_ok}},
    {"missing expected answer",
     std::nullopt,
     output::file,
     "16",
     {},
     "3.in",
     scratch::fine,
     {1, no_ans + "\n", "judge-kattis: " + no_ans + "\n"},
     {1, "", "judge-cms: " + no_ans + "\n"},
     {3, "FAIL " + no_ans + "\n", "FAIL " + no_ans + "\n"}},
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
     {1, (corect + stop_close).substr(0, small_files),
      "judge-kattis: " + stopped_close + "; cannot write fb/judgemessage.txt: File too large\n"},
     {1, "", "judge-cms: " + stopped_close + "\n" + corect + stop_close},
     {3,
      "FAIL cannot write report.txt: File too large\nFAIL " + stopped_close + "\n" + corect +
          stop_close,
      ("FAIL " + stopped_close + "\n" + corect + stop_close).substr(0, small_files)}},
    {"no room for the scratch directory",
     "16",
     output::file,
     "16",
     {},
     "3.in",
     scratch::no_tmpdir,
     {1, no_tmp + "\n", "judge-kattis: " + no_tmp + "\n"},
     {1, "", "judge-cms: " + no_tmp + "\n"},
     {3, "FAIL " + no_tmp + "\n", "FAIL " + no_tmp + "\n"}},
    {"output that is a directory",
     "16",
     output::directory,
     "",
     {},
     "3.in",
     scratch::fine,
     {1, stdin_dir + "\n", "judge-kattis: " + stdin_dir + "\n"},
     {1, "", "judge-cms: " + out_dir + "\n"},
     {3, "FAIL " + out_dir + "\n", "FAIL " + out_dir + "\n"}},
    {"test number from the option",
     "16",
     output::file,
     "16",
     {"--test", "07"},
     "3.in",
     scratch::fine,
     {42, "Test 7 Corect 4.50 puncte\n", ""},
     {0, "1.0\n", "translate:success\nTest 7 Corect 4.50 puncte\n"},
     {0, "ok Test 7 Corect 4.50 puncte\n", "ok Test 7 Corect 4.50 puncte\n"}},
    // The checker records only the first digit of 12.
    {"test number from the input's name",
     "16",
     output::file,
     "16",
     {},
     "data12.in",
     scratch::fine,
     {42, "Test 1 Corect 4.50 puncte\n", ""},
     {0, "1.0\n", "translate:success\nTest 1 Corect 4.50 puncte\n"},
     {0, "ok Test 1 Corect 4.50 puncte\n", "ok Test 1 Corect 4.50 puncte\n"}},
    {"no test number anywhere",
     "16",
     output::file,
     "16",
     {},
     "input",
     scratch::fine,
     {42, "Test 0 Corect 4.50 puncte\n", ""},
     {0, "1.0\n", "translate:success\nTest 0 Corect 4.50 puncte\n"},
     {0, "ok Test 0 Corect 4.50 puncte\n", "ok Test 0 Corect 4.50 puncte\n"}},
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
    adapter_result r;
    temp_dir work;
    temp_dir tmp;
};

// Runs `exe` in a fresh directory laid out for `s`, with `args` after the
// checker option and the row's options.
void run(const std::string& exe, const situation& s, const std::vector<std::string>& args,
         bool output_on_stdin, const tree& extra, judge_run& j) {
    tree start = starting_files(s);
    start.insert(start.end(), extra.begin(), extra.end());
    lay_out(j.work.path, start);
    adapter_start how;
    how.tmpdir = s.where == scratch::no_tmpdir ? "/nonexistent" : j.tmp.path;
    if (s.where == scratch::small_files)
        how.file_size_limit = small_files;
    if (output_on_stdin) {
        if (s.kind == output::absent)
            how.stdin_closed = true;
        else
            how.stdin_file = j.work / "out.txt";
    }
    std::vector<std::string> all{"--checker", CHECKER_EXE};
    all.insert(all.end(), s.options.begin(), s.options.end());
    all.insert(all.end(), args.begin(), args.end());
    j.r = run_adapter(exe, all, j.work.path, how);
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

TEST_P(adapter, testlib) {
    const situation& s = GetParam();
    judge_run j;
    run(JUDGE_TESTLIB_EXE, s, {s.input, "out.txt", "3.ans", "report.txt"}, false, {}, j);
    EXPECT_EQ(j.r.status, s.testlib.status);
    EXPECT_EQ(j.r.out, "");
    EXPECT_EQ(j.r.err, s.testlib.err);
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
     "judge-kattis: usage: judge-kattis [--checker PATH] [--test N] input answer feedback_dir "
     "[flags] "
     "< output\n",
     judge_files},
    {"cms with too many arguments",
     JUDGE_CMS_EXE,
     {"3.in", "3.ans", "out.txt", "x"},
     1,
     "judge-cms: usage: judge-cms [--checker PATH] [--test N] input correct_output "
     "contestant_output\n",
     judge_files},
    {"cms with a bad test number",
     JUDGE_CMS_EXE,
     {"--test", "3a", "3.in", "3.ans", "out.txt"},
     1,
     "judge-cms: --test takes decimal digits, not '3a'\n",
     judge_files},
    {"testlib with too few arguments",
     JUDGE_TESTLIB_EXE,
     {"3.in", "out.txt"},
     3,
     "FAIL usage: judge-testlib [--checker PATH] [--test N] input output answer [report]\n",
     judge_files},
    {"testlib with a report that is a folder",
     JUDGE_TESTLIB_EXE,
     {"3.in", "out.txt", "3.ans", "fb"},
     3,
     "FAIL cannot create fb: Is a directory\nok Test 3 Corect 4.50 puncte\n",
     judge_files},
};

class adapter_judge_side : public testing::TestWithParam<judge_side> {};

TEST_P(adapter_judge_side, is_a_judge_error) {
    const judge_side& c = GetParam();
    temp_dir work;
    lay_out(work.path, judge_files);
    std::vector<std::string> args{"--checker", CHECKER_EXE};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const adapter_result r = run_adapter(c.exe, args, work.path, {});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    expect_tree(work.path, c.after);
}

INSTANTIATE_TEST_SUITE_P(judge, adapter_judge_side, testing::ValuesIn(judge_sides), row_name());

// Without --checker, the copy of the checker beside the adapter grades.
TEST(adapter, runs_the_checker_beside_itself) {
    temp_dir work;
    lay_out(work.path, {{"5.ans", "16"}, {"out.txt", "16"}});
    const adapter_result r =
        run_adapter(JUDGE_CMS_EXE, {"5.in", "5.ans", "out.txt"}, work.path, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1.0\n");
    EXPECT_EQ(r.err, "translate:success\nTest 5 Corect 4.50 puncte\n");
}

}  // namespace
