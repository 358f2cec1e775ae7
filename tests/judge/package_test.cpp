// The problem package exporter: the layout it writes, every file in it, the
// answers (hand-worked for small inputs, and the real solver's for every
// input), the package's own programs built with its build scripts and run as
// a judge runs them, and the test sets it refuses.
#include "case_name.h"
#include "examples.h"
#include "expect_tree.h"
#include "files.h"
#include "run.h"
#include "text.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const std::string top = SOURCE_DIR;

std::string checkerboard(int side) {
    std::string s = std::to_string(side) + "\r\n";
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j)
            s += (j > 0 ? " " : "") + std::to_string((i + j) % 2);
        s += "\r\n";
    }
    return s;
}

// A 37 x 37 image in three colours with no simple pattern.
std::string mixed() {
    std::string s = "37\n";
    for (int i = 1; i <= 37; ++i) {
        for (int j = 1; j <= 37; ++j)
            s += (j > 1 ? " " : "") + std::to_string((i * i + j / 4) % 3);
        s += "\n";
    }
    return s;
}

const std::string worked = worked_input();
const std::string one_differs = "2\r\n5 5\r\n5 7\r\n";
const std::string uniform = "3\n4 4 4\n4 4 4\n4 4 4\n";

// The solver's answer for `input`, from the real solver in a directory of its own.
std::string solver_answer(const std::string& input) {
    temp_dir dir;
    write_file(dir / "tesmara.in", input);
    const run_result r = run_tool(SOLVER_EXE, {}, dir.path);
    EXPECT_EQ(r.status, 0);
    return file_exists(dir / "tesmara.out") ? read_file(dir / "tesmara.out") : "(none)";
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// A test set: tests 1 (the worked example, 16 bits), 2 (one cell of four
// differs: 1 + 4 x 2 = 9 bits), 3 (uniform: 2 bits), 10 (the 128 x 128
// checkerboard: 38229 bits) and 12 (answered by the solver), and a file
// that is no test.
void make_test_set(const std::string& dir) {
    lay_out(dir, {{"1", "", kind::dir},
                  {"2", "", kind::dir},
                  {"3", "", kind::dir},
                  {"10", "", kind::dir},
                  {"12", "", kind::dir},
                  {"notes.txt", "not a test\n"}});
    lay_out(dir + "/1",
            {{"tesmara.in", worked}, {"tesmara.ok", "16"}, {"NAME", "worked example\n"}});
    lay_out(dir + "/2", {{"tesmara.in", one_differs}, {"tesmara.ok", "9\r\n"}});
    lay_out(dir + "/3", {{"TESMARA.IN", uniform}, {"tesmara.ok", "2"}});
    lay_out(dir + "/10",
            {{"tesmara.in", checkerboard(128)}, {"tesmara.ok", "38229"}, {"NAME", "checkerboard"}});
    lay_out(dir + "/12", {{"tesmara.in", mixed()}, {"tesmara.ok", solver_answer(mixed())}});
}

run_result run_package(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> all{PACKAGE_SCRIPT, "--solver",         SOLVER_EXE,
                                 "--validator",  VALIDATE_EXE,       "--grade",
                                 GRADE_EXE,      "--kattis-adapter", JUDGE_KATTIS_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return run_tool(PYTHON_EXE, all, cwd);
}

// Every file under `dir`, by its path relative to `dir`.
std::vector<std::string> files_under(const std::string& dir) {
    std::vector<std::string> got;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory())
            got.push_back(fs::relative(e.path(), dir).string());
    std::sort(got.begin(), got.end());
    return got;
}

// The C++ sources in the project folder `dir`, without `left_out`.
std::vector<std::string> sources(const std::string& dir, const std::string& left_out = "") {
    std::vector<std::string> got;
    for (const std::string& n : list_dir(top + "/" + dir))
        if ((n.ends_with(".cpp") || n.ends_with(".h")) && n != left_out)
            got.push_back(n);
    return got;
}

bool executable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

struct packaged {
    temp_dir work;
    std::string tests = work / "tests";
    std::string out = work / "pkg";
    std::string cms = work / "cms";
    run_result r;
};

packaged* pkg = nullptr;

class package : public testing::Test {
protected:
    static void SetUpTestSuite() {
        pkg = new packaged;
        fs::create_directory(pkg->tests);
        make_test_set(pkg->tests);
        pkg->r =
            run_package({"--sample", "2", "--time-limit", "2", "--memory-limit", "128", "--cms",
                         pkg->cms, "--cms-adapter", JUDGE_CMS_EXE, pkg->tests, pkg->out},
                        pkg->work.path);
    }
    static void TearDownTestSuite() {
        delete pkg;
        pkg = nullptr;
    }
    void SetUp() override { ASSERT_EQ(pkg->r.status, 0) << pkg->r.err; }
};

// By default the output validator checks the output's form before the
// checker reads it.
TEST_F(package, checks_the_output_form_by_default) {
    const std::string run = read_file(pkg->out + "/output_validators/tesmara/run");
    EXPECT_NE(run.find("--strict-output"), std::string::npos) << run;
}

TEST_F(package, says_what_it_wrote) {
    EXPECT_EQ(pkg->r.out, "package: 1 sample and 4 secret tests written to " + pkg->out + "\n");
    // A line a test, each naming its input, in the order of the numbers.
    const std::string t = pkg->tests;
    EXPECT_EQ(
        lines(pkg->r.err),
        (std::vector<std::string>{
            "package: test 1 (secret): " + t + "/1/tesmara.in valid, answer 16 as expected",
            "package: test 2 (sample): " + t + "/2/tesmara.in valid, answer 9 as expected",
            "package: test 3 (secret): " + t + "/3/TESMARA.IN valid, answer 2 as expected",
            "package: test 10 (secret): " + t + "/10/tesmara.in valid, answer 38229 as expected",
            "package: test 12 (secret): " + t + "/12/tesmara.in valid, answer " +
                trimmed(solver_answer(mixed())) + " as expected"}));
}

TEST_F(package, holds_every_file_of_the_layout_and_no_other) {
    std::vector<std::string> want{
        ".timelimit",
        "problem.yaml",
        "data/sample/02.ans",
        "data/sample/02.in",
        "data/secret/01.ans",
        "data/secret/01.desc",
        "data/secret/01.in",
        "data/secret/03.ans",
        "data/secret/03.in",
        "data/secret/10.ans",
        "data/secret/10.desc",
        "data/secret/10.in",
        "data/secret/12.ans",
        "data/secret/12.in",
        "input_validators/validate/build",
        "input_validators/validate/run",
        "output_validators/tesmara/build",
        "output_validators/tesmara/judge-kattis.static",
        "output_validators/tesmara/run",
        "output_validators/tesmara/tests.sha256",
        "problem.html",
        "problem_statement/problem.en.tex",
    };
    // Each validator folder is flat: its sources beside its scripts; the
    // output validator's adapter comes built, not as sources.
    const std::vector<std::pair<std::string, std::vector<std::string>>> copied{
        {"input_validators/validate/", sources("tools/validate")},
        {"input_validators/validate/", {"citire.cpp", "dimensiune.cpp"}},
        {"input_validators/validate/", sources("solver", "main.cpp")},
        {"input_validators/validate/", sources("platform")},
        {"input_validators/validate/",
         {"arg.cpp", "arg.h", "opening.cpp", "opening.h", "options.cpp", "options.h", "shown.cpp",
          "shown.h"}},
        {"output_validators/tesmara/", sources("checker")},
        {"output_validators/tesmara/", sources("platform")},
        {"submissions/accepted/tesmara/", sources("solver", "main.cpp")},
        {"submissions/accepted/tesmara/", sources("platform")},
        {"submissions/accepted/tesmara/", {"solver_stdio.cpp"}},
    };
    for (const auto& [into, names] : copied)
        for (const std::string& n : names)
            want.push_back(into + n);
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    EXPECT_EQ(files_under(pkg->out), want);
}

TEST_F(package, copies_each_source_unchanged) {
    // A flat folder's file comes from the one project folder that holds its name.
    const char* project[] = {"checker",     "platform",     "solver",
                             "tools/judge", "tools/common", "tools/validate"};
    for (const char* folder :
         {"output_validators/tesmara", "input_validators/validate", "submissions/accepted/tesmara"})
        for (const std::string& n : list_dir(pkg->out + "/" + folder)) {
            if (n == "build" || n == "run" || n == "tests.sha256")
                continue;
            if (n == "judge-kattis.static") {
                EXPECT_TRUE(read_file(pkg->out + "/" + folder + "/" + n) ==
                            read_file(JUDGE_KATTIS_EXE))
                    << "the built adapter, as it is";
                continue;
            }
            std::vector<std::string> from;
            for (const char* p : project)
                if (file_exists(top + "/" + p + "/" + n))
                    from.push_back(std::string(p) + "/" + n);
            if (n == "main.cpp")  // the checker's, or the validator's
                from = {std::string(folder).starts_with("output") ? "checker/main.cpp"
                                                                  : "tools/validate/main.cpp"};
            ASSERT_EQ(from.size(), 1u) << folder << "/" << n;
            EXPECT_EQ(read_file(pkg->out + "/" + folder + "/" + n), read_file(top + "/" + from[0]))
                << folder << "/" << n;
        }
}

// Each test's number by its input's digest, for a judge that renames the
// input; the digests from coreutils' sha256sum, not from the project.
TEST_F(package, numbers_each_test_by_its_input_digest) {
    std::string want;
    for (const auto& [number, file] :
         std::vector<std::pair<const char*, const char*>>{{"1", "secret/01.in"},
                                                          {"2", "sample/02.in"},
                                                          {"3", "secret/03.in"},
                                                          {"10", "secret/10.in"},
                                                          {"12", "secret/12.in"}}) {
        const run_result sum =
            run_tool("/usr/bin/sha256sum", {pkg->out + "/data/" + file}, pkg->work.path);
        ASSERT_EQ(sum.status, 0) << sum.err;
        want += sum.out.substr(0, 64) + " " + number + "\n";
    }
    EXPECT_EQ(read_file(pkg->out + "/output_validators/tesmara/tests.sha256"), want);
    EXPECT_NE(read_file(pkg->out + "/output_validators/tesmara/run")
                  .find("--tests \"$(dirname \"$0\")/tests.sha256\""),
              std::string::npos);
}

// The statement as DOMjudge shows it: HTML of its own, with the range the
// strict validator holds inputs to and the sample (test 2, the 2 x 2 image
// with one cell apart: 9 bits) as the package holds it.
TEST_F(package, writes_a_statement_in_html) {
    const std::string html = read_file(pkg->out + "/problem.html");
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("<h1>Tesmara</h1>"), std::string::npos);
    EXPECT_NE(html.find("integers from <i>0</i> to <i>255</i> separated by single spaces"),
              std::string::npos);
    EXPECT_NE(html.find("<h3>Input</h3><pre>2\n5 5\n5 7\n</pre>"), std::string::npos) << html;
    EXPECT_NE(html.find("<h3>Output</h3><pre>9\n</pre>"), std::string::npos) << html;
}

TEST_F(package, gives_the_limits_and_the_custom_checker) {
    EXPECT_EQ(read_file(pkg->out + "/problem.yaml"),
              "name: Tesmara\nvalidation: custom\nlimits:\n  memory: 128\n");
    EXPECT_EQ(read_file(pkg->out + "/.timelimit"), "2\n");
    for (const char* script : {"input_validators/validate/build", "input_validators/validate/run",
                               "output_validators/tesmara/build", "output_validators/tesmara/run"})
        EXPECT_TRUE(executable(pkg->out + "/" + script)) << script;
}

TEST_F(package, keeps_each_input_and_its_answer) {
    struct test_data {
        const char* file;
        std::string in;
        std::string ans;
        std::string desc;
    };
    // The package holds LF line ends whatever the test set holds.
    const auto lf = [](std::string t) {
        for (std::size_t at; (at = t.find("\r\n")) != std::string::npos;)
            t.erase(at, 1);
        return t;
    };
    const test_data data[] = {
        {"data/sample/02", lf(one_differs), "9\n", ""},
        {"data/secret/01", lf(worked), "16\n", "worked example\n"},
        {"data/secret/03", uniform, "2\n", ""},
        {"data/secret/10", lf(checkerboard(128)), "38229\n", "checkerboard\n"},
    };
    for (const test_data& t : data) {
        SCOPED_TRACE(t.file);
        EXPECT_EQ(read_file(pkg->out + "/" + t.file + ".in"), t.in);
        EXPECT_EQ(read_file(pkg->out + "/" + t.file + ".ans"), t.ans);
        if (!t.desc.empty()) {
            EXPECT_EQ(read_file(pkg->out + "/" + t.file + ".desc"), t.desc);
        }
    }
    EXPECT_EQ(read_file(pkg->out + "/data/secret/12.in"), mixed());
}

TEST_F(package, answers_every_input_as_the_solver_does) {
    for (const char* folder : {"data/sample", "data/secret"})
        for (const std::string& n : list_dir(pkg->out + "/" + folder)) {
            if (!n.ends_with(".in"))
                continue;
            const std::string base = pkg->out + "/" + folder + "/" + n.substr(0, n.size() - 3);
            EXPECT_EQ(trimmed(read_file(base + ".ans")), solver_answer(read_file(base + ".in")))
                << base;
        }
}

// The package's programs as a judge builds and runs them: with its build
// script, or all sources of the submission compiled together.
run_result build(const std::string& dir) {
    run_options how;
    how.capture_err = true;
    how.env = {"CXX=" CXX_COMPILER};
    return run_program(pkg->out + "/" + dir + "/build", {}, pkg->work.path, how);
}

run_result build_submission(const std::string& exe) {
    const std::string sub = pkg->out + "/submissions/accepted/tesmara";
    std::vector<std::string> args{"-std=c++20", "-O2", "-o", exe};
    for (const std::string& n : list_dir(sub))
        if (n.ends_with(".cpp"))
            args.push_back(sub + "/" + n);
    return run_tool(CXX_COMPILER, args, pkg->work.path);
}

struct data_file {
    const char* base;
    char test;  // the first digit of its number: all that the checker records
};

const data_file data_files[] = {
    {"data/sample/02", '2'}, {"data/secret/01", '1'}, {"data/secret/03", '3'},
    {"data/secret/10", '1'}, {"data/secret/12", '1'},
};

TEST_F(package, built_checker_accepts_each_answer_and_rejects_a_wrong_one) {
    const run_result b = build("output_validators/tesmara");
    ASSERT_EQ(b.status, 0) << b.err;
    const std::string run = pkg->out + "/output_validators/tesmara/run";
    for (const auto& [f, test] : data_files) {
        SCOPED_TRACE(f);
        temp_dir feedback;
        const std::string in = pkg->out + "/" + f + ".in";
        const std::string ans = pkg->out + "/" + f + ".ans";
        run_options how;
        how.capture_err = true;
        how.stdin_file = ans;
        EXPECT_EQ(run_program(run, {in, ans, feedback.path}, pkg->work.path, how).status, 42);
        EXPECT_EQ(read_file(feedback / "judgemessage.txt"),
                  std::string("Test ") + test + " Corect 4.50 puncte\n");
        how.stdin_file = pkg->out + "/data/secret/10.ans";
        if (std::string(f) != "data/secret/10") {
            EXPECT_EQ(run_program(run, {in, ans, feedback.path}, pkg->work.path, how).status, 43);
        }
    }
}

TEST_F(package, built_validator_accepts_each_input_and_rejects_a_bad_one) {
    const run_result b = build("input_validators/validate");
    ASSERT_EQ(b.status, 0) << b.err;
    const std::string run = pkg->out + "/input_validators/validate/run";
    run_options how;
    how.capture_err = true;
    for (const auto& [f, test] : data_files) {
        how.stdin_file = pkg->out + "/" + f + ".in";
        EXPECT_EQ(run_program(run, {}, pkg->work.path, how).status, 42) << f;
    }
    temp_dir bad;
    write_file(bad / "octal.in", "2\n010 1\n1 1\n");
    how.stdin_file = bad / "octal.in";
    EXPECT_EQ(run_program(run, {}, pkg->work.path, how).status, 43);
}

TEST_F(package, built_submission_answers_each_input_on_standard_output) {
    const run_result b = build_submission(pkg->work / "solution");
    ASSERT_EQ(b.status, 0) << b.err;
    for (const auto& [f, test] : data_files) {
        run_options how;
        how.capture_err = true;
        how.stdin_file = pkg->out + "/" + f + ".in";
        const run_result r = run_program(pkg->work / "solution", {}, pkg->work.path, how);
        EXPECT_EQ(r.status, 0) << f;
        EXPECT_EQ(r.out, trimmed(read_file(pkg->out + "/" + f + ".ans")) + "\n") << f;
    }
}

// The CMS task folder: the tests in the order of their numbers (1, 2, 3,
// 10, 12 as testcases 0 to 4), test 2 the one public testcase, the task's
// own file names, the package's limits, 4.50 points a right testcase (the
// checker's), judge-cms with the tests' table as the checker, the sample
// as attachments.
TEST_F(package, writes_the_cms_task_folder) {
    EXPECT_EQ(read_file(pkg->cms + "/task.yaml"), "name: tesmara\n"
                                                  "title: Tesmara\n"
                                                  "primary_language: en\n"
                                                  "time_limit: 2\n"
                                                  "memory_limit: 128\n"
                                                  "infile: tesmara.in\n"
                                                  "outfile: tesmara.out\n"
                                                  "n_input: 5\n"
                                                  "public_testcases: \"1\"\n"
                                                  "score_type: Sum\n"
                                                  "score_type_parameters: 4.5\n"
                                                  "score_precision: 2\n"
                                                  "token_mode: disabled\n");
    std::vector<std::string> want{"att/sample1.in", "att/sample1.out", "check/checker",
                                  "statement/statement.pdf", "task.yaml"};
    const char* order[] = {"secret/01", "sample/02", "secret/03", "secret/10", "secret/12"};
    for (std::size_t k = 0; k < std::size(order); ++k) {
        const std::string n = std::to_string(k);
        want.push_back("input/input" + n + ".txt");
        want.push_back("output/output" + n + ".txt");
        EXPECT_EQ(read_file(pkg->cms + "/input/input" + n + ".txt"),
                  read_file(pkg->out + "/data/" + order[k] + ".in"))
            << k;
        EXPECT_EQ(read_file(pkg->cms + "/output/output" + n + ".txt"),
                  read_file(pkg->out + "/data/" + order[k] + ".ans"))
            << k;
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(files_under(pkg->cms), want);
    EXPECT_EQ(read_file(pkg->cms + "/att/sample1.in"), read_file(pkg->out + "/data/sample/02.in"));
    EXPECT_EQ(read_file(pkg->cms + "/att/sample1.out"), "9\n");
    EXPECT_TRUE(read_file(pkg->cms + "/check/checker") ==
                read_file(JUDGE_CMS_EXE) + "\n#tesmara tests by sha256\n" +
                    read_file(pkg->out + "/output_validators/tesmara/tests.sha256"));
    EXPECT_TRUE(executable(pkg->cms + "/check/checker"));
}

// The statement as a PDF that a reader can open: each object where the
// cross-reference table says, the table where startxref says, and the text
// naming the task's files.
TEST_F(package, writes_the_cms_statement_as_a_pdf) {
    const std::string pdf = read_file(pkg->cms + "/statement/statement.pdf");
    ASSERT_TRUE(pdf.starts_with("%PDF-1.4\n"));
    ASSERT_TRUE(pdf.ends_with("%%EOF\n"));
    const std::size_t start = pdf.rfind("startxref\n");
    ASSERT_NE(start, std::string::npos);
    const std::size_t xref = std::stoul(pdf.substr(start + 10));
    ASSERT_EQ(pdf.compare(xref, 7, "xref\n0 "), 0) << xref;
    const std::size_t count = std::stoul(pdf.substr(xref + 7));
    ASSERT_GE(count, 6u);
    std::size_t at = pdf.find('\n', xref + 7) + 1;
    EXPECT_EQ(pdf.substr(at, 20), "0000000000 65535 f \n");
    for (std::size_t k = 1; k < count; ++k) {
        const std::string row = pdf.substr(at + 20 * k, 20);
        ASSERT_EQ(row.substr(10), " 00000 n \n") << k;
        const std::string obj = std::to_string(k) + " 0 obj\n";
        EXPECT_EQ(pdf.compare(std::stoul(row.substr(0, 10)), obj.size(), obj), 0) << k;
    }
    EXPECT_NE(pdf.find("(Tesmara) Tj"), std::string::npos);
    EXPECT_NE(pdf.find("the file tesmara.in"), std::string::npos);
    EXPECT_NE(pdf.find("tesmara.out"), std::string::npos);
    EXPECT_NE(pdf.find("side l \\(1 <= l <= 239\\)"), std::string::npos) << "a formula as text";
}

// Test sets that must not become a package: nothing is written.
struct refusal {
    const char* name;
    tree test3;                     // what folder 3 holds instead
    std::vector<std::string> args;  // before TESTDIR and OUTDIR
    bool out_not_empty;
    int status;
    std::string err;  // the last line, after "package: " and the test set's path
};

void PrintTo(const refusal& c, std::ostream* os) {
    *os << c.name;
}

const refusal refusals[] = {
    {"wrong expected answer",
     {{"tesmara.in", uniform}, {"tesmara.ok", "3"}},
     {},
     false,
     1,
     "/3/tesmara.ok: holds '3', but the solver answers 2 for test 3\n"},
    {"input the validator rejects",
     {{"tesmara.in", "2\n010 1\n1 1\n"}, {"tesmara.ok", "9"}},
     {},
     false,
     1,
     "/3/tesmara.in: line 2, column 1: 010 has a leading zero; the solver would read it as octal "
     "8\n"},
    {"no expected answer", {{"tesmara.in", uniform}}, {}, false, 2, "/3: no tesmara.ok\n"},
    // K here is the Kelvin sign (U+212A), whose lower case is a k outside
    // ASCII: the programs fold ASCII letters only, and so does the package.
    {"expected answer named with a letter outside ASCII",
     {{"tesmara.in", uniform}, {"tesmara.o\u212A", "2"}},
     {},
     false,
     2,
     "/3: no tesmara.ok\n"},
    {"two folders for one test",
     {{"tesmara.in", uniform},
      {"tesmara.ok", "2"},
      {"../03", "", kind::dir},
      {"../03/tesmara.in", uniform},
      {"../03/tesmara.ok", "2"}},
     {},
     false,
     2,
     ": two folders for test 3\n"},
    {"sample that is not in the set",
     {{"tesmara.in", uniform}, {"tesmara.ok", "2"}},
     {"--sample", "4"},
     false,
     2,
     ": no test 4 for --sample\n"},
};

class package_refuses : public testing::TestWithParam<refusal> {};

TEST_P(package_refuses, writes_nothing) {
    const refusal& c = GetParam();
    temp_dir work;
    const std::string tests = work / "tests";
    fs::create_directory(tests);
    lay_out(tests, {{"1", "", kind::dir}, {"3", "", kind::dir}});
    lay_out(tests + "/1", {{"tesmara.in", worked}, {"tesmara.ok", "16"}});
    lay_out(tests + "/3", c.test3);
    std::vector<std::string> args = c.args;
    args.push_back(tests);
    args.push_back(work / "pkg");
    const run_result r = run_package(args, work.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    const std::size_t last = r.err.rfind('\n', r.err.size() - 2);
    EXPECT_EQ(r.err.substr(last == std::string::npos ? 0 : last + 1), "package: " + tests + c.err);
    EXPECT_FALSE(file_exists(work / "pkg"));
}

INSTANTIATE_TEST_SUITE_P(judge, package_refuses, testing::ValuesIn(refusals), row_name());

TEST(package_refuses, an_output_folder_that_is_not_empty) {
    temp_dir work;
    const std::string tests = work / "tests";
    fs::create_directory(tests);
    lay_out(tests, {{"1", "", kind::dir}});
    lay_out(tests + "/1", {{"tesmara.in", worked}, {"tesmara.ok", "16"}});
    lay_out(work.path, {{"pkg", "", kind::dir}});
    lay_out(work / "pkg", {{"old.txt", "kept"}});
    const run_result r = run_package({tests, work / "pkg"}, work.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines(r.err).back(),
              "package: " + (work / "pkg") + ": exists and is not an empty folder");
    expect_tree(work / "pkg", {{"old.txt", "kept"}});
}

// Limits a judge cannot take are usage errors, named as the C++ tools name
// a value they refuse; nothing is written.
struct limit_case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
};

void PrintTo(const limit_case& c, std::ostream* os) {
    *os << c.name;
}

const limit_case limit_cases[] = {
    {"an endless time",
     {"--time-limit", "inf"},
     "package: --time-limit must be seconds above 0, at most 3600, found 'inf'\n"},
    {"a time of 1e9 seconds",
     {"--time-limit", "1e9"},
     "package: --time-limit must be seconds above 0, at most 3600, found '1e9'\n"},
    {"no time",
     {"--time-limit", "0"},
     "package: --time-limit must be seconds above 0, at most 3600, found '0'\n"},
    {"a part of a megabyte",
     {"--memory-limit", "1.5"},
     "package: --memory-limit must be a whole number of megabytes from 1 to 65536, found "
     "'1.5'\n"},
};

class package_limits : public testing::TestWithParam<limit_case> {};

TEST_P(package_limits, are_refused_as_usage_errors) {
    const limit_case& c = GetParam();
    temp_dir work;
    std::vector<std::string> args = c.args;
    args.push_back(work / "tests");
    args.push_back(work / "pkg");
    const run_result r = run_package(args, work.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err + "(package --help tells more)\n");
    EXPECT_FALSE(file_exists(work / "pkg"));
}

INSTANTIATE_TEST_SUITE_P(judge, package_limits, testing::ValuesIn(limit_cases), row_name());

// Test 1 the worked example (16 bits), test 2 a uniform image (2 bits).
void two_tests(const std::string& tests) {
    fs::create_directory(tests);
    lay_out(tests, {{"1", "", kind::dir}, {"2", "", kind::dir}});
    lay_out(tests + "/1", {{"tesmara.in", worked}, {"tesmara.ok", "16"}});
    lay_out(tests + "/2", {{"tesmara.in", uniform}, {"tesmara.ok", "2"}});
}

// The output validator carries the adapter to the judges' sandboxes, whose
// libraries are not the build's: a program that needs a loader and shared
// libraries (as a sanitizer build's does), or a file that is no program, is
// refused before any test is read, and nothing is written.
TEST(package_refuses, an_adapter_that_is_not_a_static_program) {
    temp_dir work;
    two_tests(work / "tests");
    write_file(work / "main.cpp", "int main() { return 0; }\n");
    const run_result cc =
        run_tool(CXX_COMPILER, {"-o", work / "dynamic", work / "main.cpp"}, work.path);
    ASSERT_EQ(cc.status, 0) << cc.err;
    write_file(work / "script", "#!/bin/sh\nexit 0\n");
    chmod((work / "script").c_str(), 0755);
    const std::string why = "; a package carries it to the judges' sandboxes, so "
                            "--kattis-adapter must be a static build (make build's, not make "
                            "build-asan's)\n";
    const struct {
        std::string adapter;
        std::string starts;
        std::string ends;
    } cases[] = {
        {work / "dynamic", ": not linked statically (it needs the loader /", " shared librar"},
        {work / "script", ": not an ELF executable\n", ""},
    };
    // judge-kattis goes into every package, judge-cms into the CMS task's.
    for (const char* option : {"--kattis-adapter", "--cms-adapter"})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(option) + " " + c.adapter);
            const bool cms = std::string(option) == "--cms-adapter";
            std::vector<std::string> args = {PACKAGE_SCRIPT, "--solver", SOLVER_EXE, "--validator",
                                             VALIDATE_EXE,   option,     c.adapter};
            if (cms)
                args.insert(args.end(),
                            {"--kattis-adapter", JUDGE_KATTIS_EXE, "--cms", work / "cms"});
            args.insert(args.end(), {work / "tests", work / "pkg"});
            const run_result r = run_tool(PYTHON_EXE, args, work.path);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), cms ? 3 : 1) << r.err;
            const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
            EXPECT_TRUE((cms ? last : r.err).starts_with("package: " + c.adapter + c.starts))
                << r.err;
            if (!c.ends.empty()) {
                EXPECT_NE(r.err.find(c.ends), std::string::npos) << r.err;
                std::string because = why;
                because.replace(because.find("--kattis-adapter"), 16, option);
                EXPECT_TRUE(r.err.ends_with(because)) << r.err;
            }
            EXPECT_FALSE(file_exists(work / "pkg"));
            EXPECT_FALSE(file_exists(work / "cms"));
        }
}

// Every test a sample: written, with a warning that nothing is secret, and
// one progress line per test.
TEST(package_warns, when_every_test_is_a_sample) {
    temp_dir work;
    const std::string tests = work / "tests";
    two_tests(tests);
    const run_result r =
        run_package({"--sample", "1", "--sample", "2", tests, work / "pkg"}, work.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        lines(r.err),
        (std::vector<std::string>{
            "package: warning: every test is a sample; data/secret/ is empty, so nothing is "
            "judged in secret",
            "package: test 1 (sample): " + tests + "/1/tesmara.in valid, answer 16 as expected",
            "package: test 2 (sample): " + tests + "/2/tesmara.in valid, answer 2 as expected"}));
}

// The entries of the zip archive `zip`, in the archive's order, each as its
// name, a space, and 'd' for a folder, 'x' for an executable file, '-' for
// another file (by the Unix mode each entry carries).
std::vector<std::string> zip_entries(const std::string& zip) {
    const run_result r =
        run_tool(PYTHON_EXE,
                 {"-c",
                  "import stat, sys, zipfile\n"
                  "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                  "    m = i.external_attr >> 16\n"
                  "    print(i.filename, 'd' if stat.S_ISDIR(m) else 'x' if m & 0o100 else '-')",
                  zip},
                 ".");
    EXPECT_EQ(r.status, 0) << r.err;
    return lines(r.out);
}

// Every folder and file under `dir` as `zip -r` names them (a folder ending
// in '/'), with its kind as zip_entries gives it, sorted.
std::vector<std::string> entries_under(const std::string& dir) {
    std::vector<std::string> got;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).string();
        if (e.is_directory())
            got.push_back(name + "/ d");
        else
            got.push_back(name + (executable(e.path()) ? " x" : " -"));
    }
    std::sort(got.begin(), got.end());
    return got;
}

// The jury submissions DOMjudge's importer takes from the archive's entry
// names, by its own rule (ImportProblemService::importZippedProblem, at
// a023fd3ec375f6baec9a1293dfd2ba12c76a51b2): an entry submissions/R/FILE is
// a submission of that one file; an entry submissions/R/NAME/ is one of the
// files whose names go on from it with no further '/'; any other entry
// under submissions/ is at the wrong level and skipped. Each submission by
// the entry that makes it, with its files.
std::map<std::string, std::vector<std::string>>
domjudge_submissions(const std::vector<std::string>& names) {
    std::map<std::string, std::vector<std::string>> found;
    for (const std::string& path : names) {
        if (!path.starts_with("submissions/"))
            continue;
        std::vector<std::string> parts{""};
        for (const char c : path)
            if (c == '/')
                parts.emplace_back();
            else
                parts.back() += c;
        if (parts.size() == 3 && !parts[2].empty()) {
            found[path] = {parts[2]};
        } else if (parts.size() == 4 && parts[3].empty()) {
            std::vector<std::string>& files = found[path];
            for (const std::string& file : names)
                if (file.size() > path.size() && file.starts_with(path) &&
                    file.find('/', path.size()) == std::string::npos)
                    files.push_back(file.substr(path.size()));
        }
    }
    return found;
}

// --zip writes the folder's files and a folder entry for each of its
// folders, at the archive's top, each folder's entry before what it holds,
// as `zip -r` writes them: DOMjudge's importer takes the jury solution, the
// files of submissions/accepted/tesmara/, only then. --lenient-output leaves
// the output's form to the checker alone; a folder name that is no short
// name the tools take is warned about.
TEST(package_options, zip_lenient_output_and_short_name) {
    temp_dir work;
    const std::string tests = work / "tests";
    two_tests(tests);
    const std::string out = work / "tesmara-package";
    const run_result r =
        run_package({"--zip", work / "p.zip", "--lenient-output", "--cms-manager",
                     work / "cms-checker", "--cms-adapter", JUDGE_CMS_EXE, tests, out},
                    work.path);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(lines(r.err).empty());
    EXPECT_EQ(lines(r.err)[0],
              "package: warning: the Kattis problem tools take the folder's name, "
              "'tesmara-package', for the problem's short name and accept only [a-z0-9]+ (say, "
              "tesmara)");
    const std::vector<std::string> entries = zip_entries(work / "p.zip");
    std::vector<std::string> sorted = entries;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, entries_under(out));
    std::vector<std::string> names;
    for (const std::string& e : entries) {
        const std::string name = e.substr(0, e.rfind(' '));
        if (name.find('/') != std::string::npos && !name.ends_with('/')) {
            const std::string folder = name.substr(0, name.rfind('/') + 1);
            EXPECT_NE(std::find(names.begin(), names.end(), folder), names.end())
                << name << " comes before the entry of its folder";
        }
        names.push_back(name);
    }
    std::vector<std::string> solution = list_dir(out + "/submissions/accepted/tesmara");
    std::sort(solution.begin(), solution.end());
    std::map<std::string, std::vector<std::string>> submissions = domjudge_submissions(names);
    for (auto& [path, files] : submissions)
        std::sort(files.begin(), files.end());
    EXPECT_EQ(submissions, (std::map<std::string, std::vector<std::string>>{
                               {"submissions/accepted/tesmara/", solution}}));
    // The same files without the folders' entries: DOMjudge skips every one.
    std::vector<std::string> files_only;
    std::copy_if(names.begin(), names.end(), std::back_inserter(files_only),
                 [](const std::string& n) { return !n.ends_with('/'); });
    EXPECT_EQ(domjudge_submissions(files_only),
              (std::map<std::string, std::vector<std::string>>{}));
    const std::string run = read_file(out + "/output_validators/tesmara/run");
    EXPECT_EQ(run.find("--strict-output"), std::string::npos) << run;
    // The lone CMS manager: judge-cms, then the same table as the package's.
    EXPECT_TRUE(read_file(work / "cms-checker") ==
                read_file(JUDGE_CMS_EXE) + "\n#tesmara tests by sha256\n" +
                    read_file(out + "/output_validators/tesmara/tests.sha256"));
    EXPECT_TRUE(executable(work / "cms-checker"));
}

// ---- the organiser's submissions

// Every file under `dir` with its bytes.
std::map<std::string, std::string> contents_under(const std::string& dir) {
    std::map<std::string, std::string> got;
    for (const std::string& name : files_under(dir))
        got[name] = read_file(dir + "/" + name);
    return got;
}

// The repository's submissions, in five languages, go into the package as
// they are, each in its folder (the C++ one a folder of two files) beside
// the package's own solution, once grade has given each what its folder
// promises; the zip carries each as DOMjudge's importer takes a jury
// submission.
TEST(package_submissions, carries_each_source_as_it_is) {
    temp_dir work;
    const std::string tests = work / "tests";
    two_tests(tests);
    // A 17 x 17 image of 0s in its first row and 1s below: too big for
    // small_table.cpp, and wrong for first_row.c, which sees a block's first
    // row only.
    std::string image = "17\n";
    for (int i = 0; i < 17; ++i)
        for (int j = 0; j < 17; ++j)
            image += std::string(i == 0 ? "0" : "1") + (j < 16 ? " " : "\n");
    lay_out(tests, {{"3", "", kind::dir}});
    lay_out(tests + "/3", {{"tesmara.in", image}, {"tesmara.ok", solver_answer(image)}});
    const std::string out = work / "tesmara";
    const run_result r = run_package({"--submissions", SUBMISSIONS_DIR, "--time-limit", "3",
                                      "--zip", work / "p.zip", tests, out},
                                     work.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "package: 1 sample and 2 secret tests and 9 submissions written to " + out + "\n");
    const std::map<std::string, std::string> theirs = contents_under(SUBMISSIONS_DIR);
    std::map<std::string, std::string> carried = contents_under(out + "/submissions");
    for (auto it = carried.begin(); it != carried.end();)
        it = it->first.starts_with("accepted/tesmara/") ? carried.erase(it) : std::next(it);
    EXPECT_EQ(carried, theirs);
    for (const char* line :
         {"package: submission accepted/Code.java (Java): grade gives correct, as accepted/ "
          "promises",
          "package: submission accepted/cpp (C++): grade gives correct, as accepted/ promises",
          "package: submission time_limit_exceeded/spin.cpp (C++): grade gives CPU time limit, as "
          "time_limit_exceeded/ promises",
          "package: submission wrong_answer/out_file.c (C): grade gives no output, as "
          "wrong_answer/ promises"}) {
        const std::vector<std::string> err = lines(r.err);
        EXPECT_NE(std::find(err.begin(), err.end(), line), err.end()) << line << "\n" << r.err;
    }
    std::vector<std::string> names;
    for (const std::string& e : zip_entries(work / "p.zip"))
        names.push_back(e.substr(0, e.rfind(' ')));
    std::map<std::string, std::vector<std::string>> jury = domjudge_submissions(names);
    for (auto& [path, files] : jury)
        std::sort(files.begin(), files.end());
    std::vector<std::string> solution = list_dir(out + "/submissions/accepted/tesmara");
    std::sort(solution.begin(), solution.end());
    EXPECT_EQ(jury, (std::map<std::string, std::vector<std::string>>{
                        {"submissions/accepted/Code.java", {"Code.java"}},
                        {"submissions/accepted/code.c", {"code.c"}},
                        {"submissions/accepted/code.pas", {"code.pas"}},
                        {"submissions/accepted/code.py", {"code.py"}},
                        {"submissions/accepted/cpp/", {"code.h", "main.cpp"}},
                        {"submissions/accepted/tesmara/", solution},
                        {"submissions/run_time_error/small_table.cpp", {"small_table.cpp"}},
                        {"submissions/time_limit_exceeded/spin.cpp", {"spin.cpp"}},
                        {"submissions/wrong_answer/first_row.c", {"first_row.c"}},
                        {"submissions/wrong_answer/out_file.c", {"out_file.c"}}}));
}

// A C program on standard input and output: right, or printing `answer`.
std::string stdio_c(const char* answer = nullptr) {
    const std::string right =
        "long code(int x, int y, int d) {\n"
        "    for (int i = x; d > 1 && i < x + d; ++i)\n"
        "        for (int j = y; j < y + d; ++j)\n"
        "            if (a[i][j] != a[x][y])\n"
        "                return 1 + code(x, y, d / 2) + code(x, y + d / 2, d / 2) +\n"
        "                       code(x + d / 2, y, d / 2) + code(x + d / 2, y + d / 2, d / 2);\n"
        "    return 2;\n"
        "}\n";
    return std::string("#include <stdio.h>\n#include <stdlib.h>\nstatic int a[240][240];\n") +
           right +
           "int main(void) {\n"
           "    int n = 0;\n"
           "    if (scanf(\"%d\", &n) != 1) return 1;\n"
           "    for (int i = 0; i < n * n; ++i) if (scanf(\"%d\", &a[i / n][i % n]) != 1) return "
           "1;\n" +
           (answer != nullptr ? std::string("    puts(\"") + answer + "\");\n"
                              : "    printf(\"%ld\\n\", code(0, 0, n));\n") +
           "    return 0;\n}\n";
}

// Touches 256 MB, past the package's 64 MB.
const char* memory_hog = "#include <stdlib.h>\n"
                         "int main(void) {\n"
                         "    volatile char* p = malloc(256 << 20);\n"
                         "    for (long i = 0; p != 0 && i < (256 << 20); i += 4096) p[i] = 1;\n"
                         "    return p == 0;\n"
                         "}\n";

// Submissions folders and what the package makes of them.
struct submissions_case {
    const char* name;
    tree subs;
    std::vector<std::string> args;  // before TESTDIR and OUTDIR
    int status;
    std::string last;                // the last line of standard error, after "package: "
    std::vector<std::string> under;  // what the package's submissions/ holds, beside its solution
};

void PrintTo(const submissions_case& c, std::ostream* os) {
    *os << c.name;
}

const submissions_case submissions_cases[] = {
    {"a broken promise stops the package",
     {{"accepted", "", kind::dir},
      {"accepted/right.c", stdio_c()},
      {"accepted/zero.c", stdio_c("0")}},
     {},
     1,
     "1 submission is not what its folder promises; nothing written (--keep-going writes them "
     "anyway)",
     {}},
    {"--keep-going writes it anyway",
     {{"accepted", "", kind::dir},
      {"accepted/right.c", stdio_c()},
      {"accepted/zero.c", stdio_c("0")}},
     {"--keep-going"},
     0,
     "warning: submission accepted/zero.c (C): grade gives wrong answer, not what accepted/ "
     "promises; written anyway (--keep-going)",
     {"accepted/right.c", "accepted/zero.c"}},
    {"a memory limit goes with the run-time errors",
     {{"accepted", "", kind::dir},
      {"accepted/right.c", stdio_c()},
      {"memory_limit_exceeded", "", kind::dir},
      {"memory_limit_exceeded/hog.c", memory_hog}},
     {},
     0,
     "submission memory_limit_exceeded/hog.c (C): grade gives memory limit, as "
     "memory_limit_exceeded/ promises",
     {"accepted/right.c", "run_time_error/hog.c"}},
    {"a compile error is left out",
     {{"accepted", "", kind::dir},
      {"accepted/right.c", stdio_c()},
      {"compile_error", "", kind::dir},
      {"compile_error/typo.c", "int main(void) { return 0 }\n"}},
     {},
     0,
     "note: submission compile_error/typo.c left out: the problem format has no folder for "
     "compile_error/",
     {"accepted/right.c"}},
    {"two submissions of one place",
     {{"run_time_error", "", kind::dir},
      {"run_time_error/hog.c", memory_hog},
      {"memory_limit_exceeded", "", kind::dir},
      {"memory_limit_exceeded/hog.c", memory_hog}},
     {},
     2,
     "/subs/run_time_error/hog.c: would be submissions/run_time_error/hog.c, as SUBS/"
     "memory_limit_exceeded/hog.c is",
     {}},
    {"the place of the package's own solution",
     {{"accepted", "", kind::dir},
      {"accepted/tesmara", "", kind::dir},
      {"accepted/tesmara/main.c", stdio_c()}},
     {},
     2,
     "/subs/accepted/tesmara: would be submissions/accepted/tesmara, as the package's own "
     "solution is",
     {}},
    {"an executable",
     {{"accepted", "", kind::dir}, {"accepted/right", "#!/bin/sh\necho 16\n"}},
     {"--keep-going"},
     2,
     "/subs/accepted/right: an executable; a package carries sources, which the judges compile",
     {}},
};

class package_submissions_folder : public testing::TestWithParam<submissions_case> {};

TEST_P(package_submissions_folder, is_carried_or_refused) {
    const submissions_case& c = GetParam();
    temp_dir work;
    const std::string tests = work / "tests";
    two_tests(tests);
    const std::string subs = work / "subs";
    fs::create_directory(subs);
    lay_out(subs, c.subs);
    for (const auto& e : c.subs)  // a script is an executable
        if (e.bytes.starts_with("#!"))
            chmod((subs + "/" + e.name).c_str(), 0755);
    std::vector<std::string> args = {"--submissions", subs};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(tests);
    args.push_back(work / "pkg");
    const run_result r = run_package(args, work.path);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string want = c.last;
    for (std::size_t at; (at = want.find("SUBS")) != std::string::npos;)
        want.replace(at, 4, subs);
    if (want.starts_with("/"))
        want = subs.substr(0, subs.rfind('/')) + want;
    std::vector<std::string> err = lines(r.err);
    if (c.status == 0) {
        EXPECT_NE(std::find(err.begin(), err.end(), "package: " + want), err.end()) << r.err;
        std::vector<std::string> got;
        for (const std::string& f : files_under(work / "pkg/submissions"))
            if (!f.starts_with("accepted/tesmara/"))
                got.push_back(f);
        EXPECT_EQ(got, c.under);
    } else {
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), "package: " + want);
        EXPECT_FALSE(file_exists(work / "pkg"));
    }
}

INSTANTIATE_TEST_SUITE_P(judge, package_submissions_folder, testing::ValuesIn(submissions_cases),
                         row_name());

TEST(package_refuses, a_cms_folder_that_is_not_empty) {
    temp_dir work;
    two_tests(work / "tests");
    lay_out(work.path, {{"cms", "", kind::dir}});
    lay_out(work / "cms", {{"task.yaml", "kept"}});
    const run_result r = run_package(
        {"--cms", work / "cms", "--cms-adapter", JUDGE_CMS_EXE, work / "tests", work / "pkg"},
        work.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines(r.err).back(),
              "package: " + (work / "cms") + ": exists and is not an empty folder");
    expect_tree(work / "cms", {{"task.yaml", "kept"}});
    EXPECT_FALSE(file_exists(work / "pkg"));
}

}  // namespace
