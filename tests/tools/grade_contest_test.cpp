// grade over a whole contest: many tests, several programs at once, the
// submissions of a package's folders, the numbering of test folders, and
// the JSON and the page it writes.
#include "case_name.h"
#include "contest.h"
#include "examples.h"
#include "expect_tree.h"
#include "files.h"
#include "run.h"
#include "svg_pixels.h"
#include "text.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <png.h>
#include <regex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests 1..n, each a 1 x 1 image holding its own number (answer 2, as for
// every 1 x 1 image).
void make_tests(const std::string& dir, int n) {
    mkdir(dir.c_str(), 0755);
    for (int k = 1; k <= n; ++k) {
        const std::string t = dir + "/" + std::to_string(k);
        mkdir(t.c_str(), 0755);
        write_file(t + "/tesmara.in", "1\r\n" + std::to_string(k) + "\r\n");
        write_file(t + "/tesmara.ok", "2\r\n");
    }
}

// Reads its image's one value into $v.
const std::string value =
    "#!/bin/sh\nread side < tesmara.in\nv=$(sed -n 2p tesmara.in | tr -d '\\r')\n";

const std::string right = value + "printf 2 > tesmara.out\n";
// Right on a third of the tests, wrong on a third, a crash on the rest.
const std::string mixed_answer = "case $((v % 3)) in 0) printf 2 > tesmara.out ;; 1) printf 3 > "
                                 "tesmara.out ;; *) kill -SEGV $$ ;; esac\n";
const std::string mixed = value + mixed_answer;

// The mixed program's lines over tests 1..n, for borderou.rez and for
// PUNCTAJ.TXT: tests 3, 6, ... right, 1, 4, ... wrong, 2, 5, ... crashed, in
// test order, each test under the first digit of its number.
std::pair<std::string, std::string> mixed_lines(int n) {
    std::string borderou, punctaj;
    for (int k = 1; k <= n; ++k) {
        const std::string d = std::to_string(k).substr(0, 1);
        const char* mesaj = k % 3 == 0   ? "Corect 4.50"
                            : k % 3 == 1 ? "Numar de biti incorect 0.00"
                                         : "Fisier de iesire absent 0.00";
        borderou += "Test " + d + " " + mesaj + " puncte\r\n";
        punctaj += std::string(k % 3 == 0 ? "4.50 " : "0.00 ") + d + "\r\n";
    }
    return {borderou, punctaj};
}

void expect_mixed_reports(const std::string& dir, int n) {
    const auto [borderou, punctaj] = mixed_lines(n);
    expect_tree(dir,
                {{"borderou.rez", "Problema TESMARA\r\n" + borderou}, {"PUNCTAJ.TXT", punctaj}});
}
const std::string wrong_once =
    value + "if [ $v = 2 ]; then printf 5; else printf 2; fi > tesmara.out\n";
const std::string crash = "#!/bin/sh\nkill -SEGV $$\n";
const std::string spin = "#!/bin/sh\nwhile :; do :; done\n";

// Every file under `dir`, by its path below it, and its bytes.
std::vector<std::pair<std::string, std::string>> all_files(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : list_dir(dir)) {
        const std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            for (auto& f : all_files(path))
                files.emplace_back(name + "/" + f.first, f.second);
        } else {
            files.emplace_back(name, read_file(path));
        }
    }
    return files;
}

// The pixels of a PNG, 3 bytes each; empty when it cannot be read.
std::vector<unsigned char> rgb_pixels(const std::string& path) {
    png_image img = {};
    img.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&img, path.c_str()) == 0)
        return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> px(PNG_IMAGE_SIZE(img));
    if (png_image_finish_read(&img, nullptr, px.data(), 0, nullptr) == 0)
        return {};
    return px;
}

long count(const std::string& text, const std::regex& re) {
    return std::distance(std::sregex_iterator(text.begin(), text.end(), re),
                         std::sregex_iterator());
}

std::string read_file_or_empty(const std::string& path) {
    return file_exists(path) ? read_file(path) : "";
}

// Points as grade writes them, for `n` tests of 4.50.
std::string points_of(long n) {
    char b[32];
    std::snprintf(b, sizeof b, "%ld.%02ld", n * 450 / 100, n * 450 % 100);
    return b;
}

void lay_out_submissions(const std::string& dir) {
    for (const char* d : {"", "/accepted", "/wrong_answer", "/run_time_error"})
        mkdir((dir + d).c_str(), 0755);
    write_script(dir + "/accepted", "right", right);
    write_script(dir + "/wrong_answer", "mixed", mixed);
    write_script(dir + "/run_time_error", "crash", crash);
    write_file(dir + "/README", "not a folder of programs");
}

// With many boxes at once the reports are byte for byte those of one at a
// time: the checker runs in test order, whatever order the runs end in.
TEST(grade_contest, reports_are_the_same_for_any_number_of_jobs) {
    temp_dir dir;
    make_tests(dir / "tests", 50);
    lay_out_submissions(dir / "subs");
    std::vector<std::vector<std::pair<std::string, std::string>>> reports;
    std::vector<std::string> matrices;
    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(jobs);
        const std::string out = dir / (std::string("reports-") + jobs);
        const run_result r = run_tool(
            GRADE_EXE, {"--submissions", "subs", "tests", "--reports", out, "-j", jobs}, dir.path);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        reports.push_back(all_files(out));
        // But for the notes of runs at a limit run again, which say how the
        // machine's load moved each run.
        std::string matrix;
        for (const std::string& line : lines(r.out.substr(0, r.out.find("reports: "))))
            if (line.find(" times: ") == std::string::npos)
                matrix += line + "\n";
        matrices.push_back(matrix);
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_EQ(matrices[0], matrices[1]);
    ASSERT_EQ(reports[0].size(), 6u);  // two report files for each program
    expect_mixed_reports(dir / "reports-8/wrong_answer/mixed", 50);
}

// Runs that end out of test order (the first tests' programs wait before
// answering, the later ones answer at once) are still checked in test order.
TEST(grade_contest, reports_keep_test_order_when_runs_end_out_of_order) {
    temp_dir dir;
    make_tests(dir / "tests", 12);
    const std::string prog =
        write_script(dir.path, "late_first", value + "[ $v -le 3 ] && sleep 0.5\n" + mixed_answer);
    const run_result r =
        run_tool(GRADE_EXE, {prog, "tests", "--reports", "reports", "-j", "8"}, dir.path);
    EXPECT_EQ(r.status, 1) << r.out << r.err;  // not every test correct
    expect_mixed_reports(dir / "reports", 12);
}

// A reports folder as a run finds it, and what it holds after.
struct reports_case {
    const char* name;
    bool submissions;  // the package's folders; else the mixed program alone
    tree before;       // in the reports folder, with --append; empty: no folder
    int status;        // grade's exit status
    // Worked out by hand from the mixed program's lines; empty: only -j 1 is
    // the measure.
    std::function<tree(const std::string& borderou, const std::string& punctaj)> after;
};

void PrintTo(const reports_case& c, std::ostream* os) {
    *os << c.name;
}

const std::string old_lines = "Problema TESMARA\r\nTest 1 Corect 4.50 puncte\r\n";
// More than the checker looks at for a mark, back from a file's end.
const std::string long_tail(130, 'x');

const reports_case reports_cases[] = {
    {"several submissions, right, wrong, crashed, silent", true, {}, 1, nullptr},
    {"a mark at the end of borderou.rez",
     false,
     {{"borderou.rez", old_lines + "\x1a"}, {"PUNCTAJ.TXT", "4.50 1\r\n"}},
     1,
     [](const std::string& b, const std::string& p) {
         return tree{{"borderou.rez", old_lines + b}, {"PUNCTAJ.TXT", "4.50 1\r\n" + p}};
     }},
    {"a mark in both files with bytes after it",
     false,
     {{"borderou.rez", old_lines + "\x1a" + "left\r\n\x1a"}, {"PUNCTAJ.TXT", "4.50 1\x1a\x1a"}},
     1,
     [](const std::string& b, const std::string& p) {
         return tree{{"borderou.rez", old_lines + b}, {"PUNCTAJ.TXT", "4.50 1" + p}};
     }},
    {"a mark further back than the checker looks",
     false,
     {{"borderou.rez", old_lines + "\x1a" + long_tail}, {"PUNCTAJ.TXT", "4.50 1\r\n"}},
     1,
     [](const std::string& b, const std::string& p) {
         return tree{{"borderou.rez", old_lines + "\x1a" + long_tail + b},
                     {"PUNCTAJ.TXT", "4.50 1\r\n" + p}};
     }},
    {"report files of other letter cases",
     false,
     {{"BORDEROU.REZ", old_lines}, {"Borderou.rez", "other"}, {"punctaj.txt", "4.50 1\r\n"}},
     1,
     [](const std::string& b, const std::string& p) {
         return tree{{"BORDEROU.REZ", old_lines + b},
                     {"Borderou.rez", "other"},
                     {"punctaj.txt", "4.50 1\r\n" + p}};
     }},
    // The checker cannot open it: the first test stops after its verdict,
    // and takes back its line; grade cannot go on, a judge error.
    {"PUNCTAJ.TXT a folder",
     false,
     {{"PUNCTAJ.TXT", "", kind::dir}},
     3,
     [](const std::string&, const std::string&) {
         return tree{{"PUNCTAJ.TXT", "", kind::dir}, {"borderou.rez", "Problema TESMARA\r\n"}};
     }},
    // Both opened at their common end: the checker's later close writes over
    // the earlier one's line.
    {"borderou.rez a link to PUNCTAJ.TXT",
     false,
     {{"PUNCTAJ.TXT", old_lines}, {"borderou.rez", "PUNCTAJ.TXT", kind::link}},
     1,
     nullptr},
};

class grade_reports_folder : public testing::TestWithParam<reports_case> {};

// The reports of -j 4 are byte for byte those of -j 1, whatever the reports
// folder held: checkers running at once in folders of their own add to it
// just what one checker at a time adds there.
TEST_P(grade_reports_folder, takes_the_same_lines_with_4_jobs_as_with_1) {
    const reports_case& c = GetParam();
    temp_dir dir;
    make_tests(dir / "tests", 12);
    std::vector<std::string> what = {"tests"};
    if (c.submissions) {
        lay_out_submissions(dir / "subs");
        write_script(dir / "subs/accepted", "wrong_once", wrong_once);
        write_script(dir / "subs/wrong_answer", "silent", "#!/bin/sh\n");
        what.insert(what.begin(), {"--submissions", "subs"});
    } else {
        what.insert(what.begin(), write_script(dir.path, "mixed", mixed));
    }
    std::vector<std::vector<std::pair<std::string, std::string>>> reports;
    std::vector<std::string> outs;
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const std::string out = dir / (std::string("reports-") + jobs);
        std::vector<std::string> args = what;
        args.insert(args.end(), {"--reports", out, "-j", jobs});
        if (!c.before.empty()) {
            ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
            lay_out(out, c.before);
            args.push_back("--append");
        }
        const run_result r = run_tool(GRADE_EXE, args, dir.path);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        reports.push_back(all_files(out));
        // The table without its times and memory, which vary from run to run.
        outs.push_back(std::regex_replace(r.out.substr(0, r.out.find("reports: ")),
                                          std::regex(" +[0-9.]+ (s|MB)"), " _"));
        if (c.after) {
            const auto [borderou, punctaj] = mixed_lines(12);
            expect_tree(out, c.after(borderou, punctaj));
        }
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_FALSE(reports[0].empty());
}

INSTANTIATE_TEST_SUITE_P(grade, grade_reports_folder, testing::ValuesIn(reports_cases), row_name());

// Report files that cannot grow past 100 bytes (grade's own files limited
// in size, SIGXFSZ ignored): the header and three tests' lines take 99, so
// appending test 4's lines fails. grade says which file and why, exits 3,
// and takes back the line it had added to PUNCTAJ.TXT: each test's lines
// are there whole or not at all. No box: the box's own files would go past
// the limit.
TEST(grade_reports, a_line_that_cannot_be_added_fails_grade_and_is_taken_back) {
    temp_dir dir;
    make_tests(dir / "tests", 6);
    const std::string prog = write_script(dir.path, "right", right);
    const std::string limited = "import os, resource, signal, sys\n"
                                "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
                                "resource.setrlimit(resource.RLIMIT_FSIZE, (100, "
                                "resource.RLIM_INFINITY))\n"
                                "os.execv(sys.argv[1], sys.argv[1:])\n";
    const run_result r = run_tool(
        "/usr/bin/python3",
        {"-c", limited, GRADE_EXE, prog, "tests", "--reports", "r", "-j", "4", "--no-sandbox"},
        dir.path);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("grade: judge error: cannot write " + (dir / "r/borderou.rez") +
                         ": File too large\n"),
              std::string::npos)
        << r.err;
    std::string borderou = "Problema TESMARA\r\n", punctaj;
    for (const char* t : {"1", "2", "3"}) {
        borderou += std::string("Test ") + t + " Corect 4.50 puncte\r\n";
        punctaj += std::string("4.50 ") + t + "\r\n";
    }
    expect_tree(dir / "r", {{"borderou.rez", borderou}, {"PUNCTAJ.TXT", punctaj}});
}

// Each program gets what its folder promises, or grade says it does not.
TEST(grade_contest, submissions_are_held_to_their_folders) {
    temp_dir dir;
    make_tests(dir / "tests", 3);
    lay_out_submissions(dir / "subs");
    write_script(dir / "subs/accepted", "wrong_once", wrong_once);
    write_script(dir / "subs/wrong_answer", "all_right", right);
    mkdir((dir / "subs/time_limit_exceeded").c_str(), 0755);
    write_script(dir / "subs/time_limit_exceeded", "spin", spin);
    const run_result r = run_tool(
        GRADE_EXE, {"--submissions", "subs", "tests", "--time-limit", "0.2", "--reports", "r"},
        dir.path);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 15u) << r.out;
    // A character a test: '.' correct, W wrong, R a runtime error, T the
    // CPU time limit. The mixed program is wrong on test 1 (3 for 2),
    // crashes on test 2 and is right on test 3; wrong_once is wrong on test
    // 2 only.
    const std::vector<std::vector<std::string>> want = {
        {"submission", "final", "points", "123", "promise"},
        {"accepted/right", "correct", "13.50", "...", "as promised"},
        {"accepted/wrong_once", "wrong answer", "9.00", ".W.", "NOT as its folder promises"},
        {"run_time_error/crash", "runtime error", "0.00", "RRR", "as promised"},
        {"time_limit_exceeded/spin", "CPU time limit", "0.00", "TTT", "as promised"},
        {"wrong_answer/all_right", "correct", "13.50", "...", "NOT as its folder promises"},
        {"wrong_answer/mixed", "wrong answer", "4.50", "WR.", "as promised"},
    };
    for (std::size_t k = 0; k < want.size(); ++k) {
        // Cells stand at least two blanks apart, words within one apart.
        const std::vector<std::string> cols = columns(out[k]);
        EXPECT_EQ(cols, want[k]) << out[k];
    }
    // Each run at the time limit was run again (to the same verdict, but
    // on a machine loaded enough to end one at the wall clock instead).
    for (int t = 1; t <= 3; ++t)
        EXPECT_TRUE(std::regex_match(out[static_cast<std::size_t>(6 + t)],
                                     std::regex("time_limit_exceeded/spin, test " +
                                                std::to_string(t) + ": run 2 times: .*")))
            << out[static_cast<std::size_t>(6 + t)];
    // Why each broken promise broke, then the reports, the box, and last
    // how many kept their promise.
    EXPECT_EQ(out[10], "accepted/wrong_once, test 2: wrong answer; checker: Test 2 Numar de biti "
                       "incorect 0.00 puncte");
    EXPECT_EQ(out[11], "wrong_answer/all_right: correct on every test, where its folder promises "
                       "otherwise");
    EXPECT_EQ(out[12], "reports: " + (dir / "r"));
    EXPECT_EQ(out[14], "4 of 6 submissions as their folders promise; not: accepted/wrong_once, "
                       "wrong_answer/all_right");
    EXPECT_NE(r.err.find("grade: note: not a verdict folder, skipped in subs: README"),
              std::string::npos)
        << r.err;
}

TEST(grade_contest, suggests_a_time_limit_from_the_slowest_accepted_run) {
    temp_dir dir;
    make_tests(dir / "tests", 2);
    lay_out_submissions(dir / "subs");
    const run_result r = run_tool(GRADE_EXE,
                                  {"--submissions", "subs", "tests", "--suggest-time-limit",
                                   "--time-multiplier", "2.5", "--reports", "r"},
                                  dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("time limit: the slowest accepted run took 0\\.[0-9]{3} s of CPU "
                          "\\(accepted/right, test [12]\\); times 2\\.500, rounded up: 1 s\n")))
        << r.out;
}

// Digits name a test whatever their zeros; anything else is skipped, once.
TEST(grade_contest, folders_of_digits_are_tests) {
    temp_dir dir;
    make_tests(dir / "tests", 0);
    for (const char* t : {"01", "2", "0010"}) {
        mkdir((dir / "tests/" + t).c_str(), 0755);
        write_file(dir / "tests/" + t + "/tesmara.in", "1 0");
        write_file(dir / "tests/" + t + "/tesmara.ok", "2\r\n");
    }
    mkdir((dir / "tests/foo").c_str(), 0755);
    write_file(dir / "tests/notes.txt", "");
    const std::string prog = write_script(dir.path, "prog", right);
    const run_result r = run_tool(GRADE_EXE, {prog, "tests", "--reports", "r"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(columns(out[1])[0], "1");
    EXPECT_EQ(columns(out[2])[0], "2");
    EXPECT_EQ(columns(out[3])[0], "10");
    std::vector<std::string> err = lines(r.err);
    // Not run as root, grade first says that its box has no cgroup.
    if (!err.empty() && err[0].rfind("grade: note: no cgroup for the box", 0) == 0)
        err.erase(err.begin());
    ASSERT_GE(err.size(), 2u) << r.err;
    EXPECT_EQ(err[0], "grade: note: not tests, skipped in tests: foo, notes.txt");
    EXPECT_EQ(err[1], "grade: note: the checker records only the first digit of a test number, "
                      "so the reports name test 10 as 1");
    EXPECT_EQ(read_file(dir / "r/PUNCTAJ.TXT"), "4.50 1\r\n4.50 2\r\n4.50 1\r\n");

    mkdir((dir / "tests/1").c_str(), 0755);
    const run_result twice = run_tool(GRADE_EXE, {prog, "tests"}, dir.path);
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(first_line(twice.err), "grade: tests: the folders 01 and 1 are both test 1");
}

TEST(grade_contest, json_holds_every_result) {
    temp_dir dir;
    make_tests(dir / "tests", 3);
    lay_out_submissions(dir / "subs");
    const run_result r = run_tool(
        GRADE_EXE, {"--submissions", "subs", "tests", "--json", "r.json", "--reports", "r"},
        dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string j = read_file(dir / "r.json");
    EXPECT_NE(j.find("\"tests\": [1, 2, 3]"), std::string::npos) << j;
    EXPECT_NE(j.find("{\"name\": \"wrong_answer/mixed\", \"folder\": \"wrong_answer\", "
                     "\"final\": \"wrong answer\", \"as_promised\": true, \"language\": \"\", "
                     "\"points\": 4.50, \"compile_error\": \"\""),
              std::string::npos)
        << j;
    EXPECT_TRUE(std::regex_search(
        j,
        std::regex("\\{\"test\": 1, \"verdict\": \"wrong answer\", \"detail\": \"wrong "
                   "answer\", \"run\": \"exit 0\", \"cpu_ms\": [0-9]+, \"wall_ms\": [0-9]+, "
                   "\"memory_kb\": [0-9]+, \"cgroup_peak_kb\": [0-9]+, \"points\": 0\\.00, "
                   "\"checker\": \"Test 1 Numar de biti incorect 0\\.00 puncte\", "
                   "\"expected\": \"2\", \"given\": \"3\", \"stderr\": \"\", \"stdout_bytes\": 0, "
                   "\"tesmara_out_bytes\": -1, \"near_limit\": \"\", \"attempts\": "
                   "\\[\\{\"verdict\": \"wrong answer\", \"cpu_ms\": [0-9]+, \"wall_ms\": "
                   "[0-9]+\\}\\], \"varies\": false\\}")))
        << j;
    EXPECT_TRUE(std::regex_search(
        j, std::regex("\\{\"test\": 2, \"verdict\": \"runtime error\", \"detail\": \"runtime "
                      "error \\(SIGSEGV\\)\", \"run\": \"signal 11 \\(SIGSEGV\\)\"")))
        << j;
}

// Every value of the JSON as Python's json module reads it, one line each in
// document order: "PATH TYPE VALUE", a string with Python's unicode_escape
// (so U+FFFD shows as \ufffd), a container with its count of items. The
// file is read as ASCII, so a byte above 127 in it fails the reading.
const char* const json_lines_py = R"(import json, sys
def walk(path, v):
    if isinstance(v, dict):
        print(path, "object", len(v))
        for k, x in v.items():
            walk(path + "." + k, x)
    elif isinstance(v, list):
        print(path, "list", len(v))
        for i, x in enumerate(v):
            walk("%s[%d]" % (path, i), x)
    elif isinstance(v, str):
        print(path, "str", v.encode("unicode_escape").decode("ascii"))
    else:
        print(path, type(v).__name__, json.dumps(v))
with open(sys.argv[1], encoding="ascii") as f:
    walk("", json.load(f))
)";

std::string regex_literal(const std::string& s) {
    std::string r;
    for (const char c : s) {
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos)
            r += '\\';
        r += c;
    }
    return r;
}

// A line of json_lines_py: the path and type as they are, the value a regex.
std::string value_line(const std::string& path, const std::string& type, const std::string& value) {
    return regex_literal(path + " " + type + " ") + value;
}
std::string literal_line(const std::string& path, const std::string& type,
                         const std::string& value) {
    return value_line(path, type, regex_literal(value));
}

// The lines of one result of a 1 x 1 test (answer 2) that the program
// answered `given` (2 or 3) with nothing on standard output.
std::vector<std::string> result_lines(const std::string& at, int test, const std::string& given,
                                      const std::string& err) {
    const bool right = given == "2";
    const std::string verdict = right ? "correct" : "wrong answer";
    const std::string t = std::to_string(test);
    std::vector<std::string> l = {
        literal_line(at, "object", "18"),
        literal_line(at + ".test", "int", t),
        literal_line(at + ".verdict", "str", verdict),
        literal_line(at + ".detail", "str", verdict),
        literal_line(at + ".run", "str", "exit 0"),
        value_line(at + ".cpu_ms", "int", "[0-9]+"),
        value_line(at + ".wall_ms", "int", "[0-9]+"),
        value_line(at + ".memory_kb", "int", "[0-9]+"),
        value_line(at + ".cgroup_peak_kb", "int", "[0-9]+"),
        literal_line(at + ".points", "float", right ? "4.5" : "0.0"),
        literal_line(at + ".checker", "str",
                     "Test " + t + (right ? " Corect 4.50" : " Numar de biti incorect 0.00") +
                         " puncte"),
        literal_line(at + ".expected", "str", "2"),
        literal_line(at + ".given", "str", given),
        literal_line(at + ".stderr", "str", err),
        literal_line(at + ".stdout_bytes", "int", "0"),
        literal_line(at + ".tesmara_out_bytes", "int", "-1"),
        literal_line(at + ".near_limit", "str", ""),
        literal_line(at + ".attempts", "list", "1"),
        literal_line(at + ".attempts[0]", "object", "3"),
        literal_line(at + ".attempts[0].verdict", "str", verdict),
        value_line(at + ".attempts[0].cpu_ms", "int", "[0-9]+"),
        value_line(at + ".attempts[0].wall_ms", "int", "[0-9]+"),
        literal_line(at + ".varies", "bool", "false")};
    return l;
}

// The JSON read back by another program: a submission whose name and whose
// standard error hold a quote, a backslash, control characters, UTF-8 and
// bytes that are not UTF-8 (a lone 0xff, a character cut short) is written
// as ASCII that Python's json module reads, every field where it belongs.
TEST(grade_contest, json_reads_back_in_python) {
    temp_dir dir;
    make_tests(dir / "tests", 2);
    for (const char* d : {"subs", "subs/accepted", "subs/wrong_answer"})
        mkdir((dir / d).c_str(), 0755);
    write_script(dir / "subs/accepted", "right", right);
    // q"b\s, byte 1, 0xff, then é in UTF-8.
    const std::string name = "q\"b\\s\x01\xff\xc3\xa9";
    write_script(
        dir / "subs/wrong_answer", name,
        "#!/bin/sh\nprintf 'say \"hi\" \\\\ back\\ttab\\001\\377\\303\\251 \\342\\202x\\n' "
        ">&2\nprintf 3 > tesmara.out\n");
    const run_result r = run_tool(
        GRADE_EXE,
        {"--submissions", "subs", "tests", "--json", "r.json", "--reports", "r", "-j", "1"},
        dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const run_result py = run_tool("/usr/bin/python3", {"-c", json_lines_py, "r.json"}, dir.path);
    ASSERT_EQ(py.status, 0) << py.err << read_file(dir / "r.json");

    // As Python shows them: byte 1 \x01, 0xff and the cut character \ufffd,
    // é \xe9, the tab \t, the line end \n, the backslash \\.
    const std::string shown_name = R"(q"b\\s\x01\ufffd\xe9)";
    const std::string shown_err = R"(say "hi" \\ back\ttab\x01\ufffd\xe9 \ufffdx\n)";
    std::vector<std::string> want = {literal_line("", "object", "8"),
                                     literal_line(".time_limit_ms", "int", "1000"),
                                     literal_line(".memory_limit_mb", "int", "64"),
                                     literal_line(".io", "str", "files"),
                                     literal_line(".slot_cpus", "list", "1"),
                                     value_line(".slot_cpus[0]", "str", "[0-9,-]+"),
                                     value_line(".grade_cpus", "str", "[0-9,-]*"),
                                     value_line(".pinned_by", "str", "cpuset|affinity"),
                                     literal_line(".tests", "list", "2"),
                                     literal_line(".tests[0]", "int", "1"),
                                     literal_line(".tests[1]", "int", "2"),
                                     literal_line(".submissions", "list", "2")};
    const struct {
        std::string name, folder, verdict, points, given, err;
    } subs[] = {{"accepted/right", "accepted", "correct", "9.0", "2", ""},
                {"wrong_answer/" + name, "wrong_answer", "wrong answer", "0.0", "3", shown_err}};
    for (int s = 0; s < 2; ++s) {
        const std::string at = ".submissions[" + std::to_string(s) + "]";
        const std::string shown = s == 0 ? subs[s].name : "wrong_answer/" + shown_name;
        for (const std::string& l :
             {literal_line(at, "object", "9"), literal_line(at + ".name", "str", shown),
              literal_line(at + ".folder", "str", subs[s].folder),
              literal_line(at + ".final", "str", subs[s].verdict),
              literal_line(at + ".as_promised", "bool", "true"),
              literal_line(at + ".language", "str", ""),
              literal_line(at + ".points", "float", subs[s].points),
              literal_line(at + ".compile_error", "str", ""),
              literal_line(at + ".explained", "NoneType", "null"),
              literal_line(at + ".results", "list", "2")})
            want.push_back(l);
        for (int t = 0; t < 2; ++t)
            for (const std::string& l : result_lines(at + ".results[" + std::to_string(t) + "]",
                                                     t + 1, subs[s].given, subs[s].err))
                want.push_back(l);
    }
    const std::vector<std::string> got = lines(py.out);
    ASSERT_EQ(got.size(), want.size()) << py.out;
    for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_TRUE(std::regex_match(got[k], std::regex(want[k]))) << got[k] << "\n" << want[k];
}

// Pixels of a PNG of exactly the colour r, g, b.
long pixels_of(const std::string& path, int r, int g, int b) {
    const std::vector<unsigned char> px = rgb_pixels(path);
    long n = 0;
    for (std::size_t k = 0; k + 2 < px.size(); k += 3)
        n += px[k] == r && px[k + 1] == g && px[k + 2] == b;
    return n;
}

// A run stopped half way (SIGTERM once the slow program's first test is in
// its reports, -j 1 so that programs run one after the other): the page says
// so at its top with how many runs were done, the runs that never happened
// are grey cells, never broken promises; the terminal's lines mark them '-'
// and the last line counts the submission whose verdict is not known yet.
// Off a terminal each program's progress is one line, once it is done.
TEST(grade_contest, an_interrupted_run_says_so_and_breaks_no_promise) {
    temp_dir dir;
    make_tests(dir / "tests", 6);
    for (const char* d : {"subs", "subs/accepted"})
        mkdir((dir / d).c_str(), 0755);
    write_script(dir / "subs/accepted", "right", right);
    write_script(dir / "subs/accepted", "slow", value + "sleep 0.5\nprintf 2 > tesmara.out\n");
    run_options how;
    how.capture_err = true;
    how.meanwhile = [&](int pid) {
        for (int wait = 0;
             wait < 3000 && read_file_or_empty(dir / "r/accepted/slow/PUNCTAJ.TXT").empty(); ++wait)
            usleep(10 * 1000);
        kill(pid, SIGTERM);
    };
    const run_result r = run_program(GRADE_EXE,
                                     {"--submissions", "subs", "tests", "--reports", "r", "-j", "1",
                                      "--html", "page", "--json", "r.json"},
                                     dir.path, how);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.out << r.err;
    const std::string j = read_file(dir / "r.json");
    const long done = count(j, std::regex("\\{\"test\": "));
    ASSERT_GE(done, 7) << "right's 6 and slow's first" << j;
    ASSERT_LT(done, 12) << j;
    const std::string html = read_file(dir / "page/index.html");
    EXPECT_NE(html.find("<p class=\"stopped\">Interrupted (SIGTERM): " + std::to_string(done) +
                        " of 12 runs done."),
              std::string::npos)
        << html.substr(0, 3000);
    EXPECT_NE(html.find("<b>1 of 2</b> as their folders promise; 1 not known yet (not every "
                        "test was run)."),
              std::string::npos)
        << html.substr(0, 3000);
    EXPECT_EQ(count(html, std::regex("<td class=\"v---\" title=\"not run\">--</td>")), 12 - done);
    EXPECT_EQ(html.find("class=\"name broken\""), std::string::npos) << "no broken promise";
    EXPECT_NE(html.find("<th class=\"name unknown\""), std::string::npos);
    const std::vector<std::string> out = lines(r.out);
    ASSERT_GE(out.size(), 3u) << r.out;
    EXPECT_EQ(columns(out[1]), (std::vector<std::string>{"accepted/right", "correct", "27.00",
                                                         "......", "as promised"}));
    EXPECT_EQ(columns(out[2]),
              (std::vector<std::string>{"accepted/slow", "not run", points_of(done - 6),
                                        std::string(done - 6, '.') + std::string(12 - done, '-'),
                                        "not known yet"}));
    EXPECT_EQ(out.back(), "1 of 2 submissions as their folders promise; 1 not known yet");
    const std::vector<std::string> err = lines(r.err);
    EXPECT_NE(std::find(err.begin(), err.end(),
                        "grade: accepted/right: correct, 27.00 points, 6 of 6 tests correct, as "
                        "promised"),
              err.end())
        << r.err;
    EXPECT_EQ(r.err.find("grade: accepted/slow:"), std::string::npos) << "slow was never done";
}

// The pictures are drawn once: a second run into the same page's folder
// writes none of them again (each keeps its file), and a test whose
// tesmara.in changed gets a picture of its own. The full-size picture has
// show's pixels; the thumbnail is at most 241 pixels a side.
TEST(grade_contest, pictures_already_drawn_are_taken_again) {
    temp_dir dir;
    make_tests(dir / "tests", 3);
    write_file(dir / "tests/3/tesmara.in", "4\r\n0 0 1 1\r\n0 0 1 1\r\n0 1 1 1\r\n1 1 1 1\r\n");
    write_file(dir / "tests/3/tesmara.ok", "16\r\n");
    const std::string prog = write_script(dir.path, "prog", right);
    const auto files = [&] {
        std::map<std::string, ino_t> f;
        for (const std::string& name : list_dir(dir / "page/pictures")) {
            // The tests' pictures are named by their input's hash.
            if (!std::regex_match(name, std::regex("[0-9a-f]{32}(\\.svg|\\.small\\.png)")))
                continue;
            struct stat st;
            EXPECT_EQ(stat((dir / ("page/pictures/" + name)).c_str(), &st), 0);
            f[name] = st.st_ino;
        }
        return f;
    };
    const auto grade = [&] {
        std::filesystem::remove_all(dir / "r");
        const run_result r =
            run_tool(GRADE_EXE, {prog, "tests", "--reports", "r", "--html", "page"}, dir.path);
        EXPECT_EQ(r.status, 1) << r.out << r.err;  // test 3 is wrong
    };
    grade();
    const std::map<std::string, ino_t> first = files();
    EXPECT_EQ(first.size(), 6u) << "a full picture and a thumbnail for each test";
    grade();
    EXPECT_EQ(files(), first) << "nothing drawn again";
    write_file(dir / "tests/2/tesmara.in", "1\r\n9\r\n");
    grade();
    std::map<std::string, ino_t> third = files();
    EXPECT_EQ(third.size(), 8u);
    for (const auto& [name, ino] : first)
        EXPECT_EQ(third[name], ino) << name;

    // Test 3's pictures, by the page's link: the full one has show's pixels.
    const std::string html = read_file(dir / "page/index.html");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        html, m,
        std::regex("id=\"t3\".*?<a href=\"(pictures/[0-9a-f]{32}\\.svg)\"><img alt=\"test 3\" "
                   "loading=\"lazy\" src=\"(pictures/[0-9a-f]{32}\\.small\\.png)\"")));
    const run_result shown = run_tool(SHOW_EXE, {"tests/3/tesmara.in", "show.png"}, dir.path);
    ASSERT_EQ(shown.status, 0) << shown.err;
    const svg_picture full = svg_pixels(read_file(dir / ("page/" + m[1].str())));
    ASSERT_TRUE(full.ok) << full.why;
    EXPECT_TRUE(full.rgb == rgb_pixels(dir / "show.png")) << "show's picture";
    png_image small = {};
    small.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&small, (dir / ("page/" + m[2].str())).c_str()), 0);
    // A side of 4 is 60 pixels a cell: 241 pixels a side, outlined.
    EXPECT_EQ(small.width, 241u);
    EXPECT_EQ(small.height, 241u);
    png_image_free(&small);
}

std::vector<std::string> browser_args(const std::string& profile, const std::string& size) {
    std::vector<std::string> args = {"--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile,
                                     "--enable-logging=stderr",
                                     "--hide-scrollbars",
                                     "--window-size=" + size};
    if (geteuid() == 0)
        args.insert(args.begin(), "--no-sandbox");
    return args;
}

// A screenshot of the page at `where` (a fragment), of a window 1400 x
// 900; the browser's console stays silent.
std::string screenshot(const temp_dir& dir, const std::string& where, const std::string& name) {
    std::vector<std::string> args = browser_args(dir / "profile", "1400,900");
    args.push_back("--screenshot=" + dir / name);
    args.push_back("file://" + dir / "page/index.html" + where);
    const run_result shot = run_tool("/usr/bin/chromium", args, dir.path);
    EXPECT_EQ(shot.status, 0) << shot.err;
    EXPECT_EQ(shot.err.find(":CONSOLE("), std::string::npos) << shot.err;
    return dir / name;
}

// Pixels of exactly r, g, b within the rectangle [x0, x1) x [y0, y1) of a
// 1400 pixels wide screenshot.
long pixels_in(const std::vector<unsigned char>& px, int x0, int x1, int y0, int y1, int r, int g,
               int b) {
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * 1400 + x) * 3;
            n += at + 2 < px.size() && px[at] == r && px[at + 1] == g && px[at + 2] == b;
        }
    return n;
}

// A contest of 100 submissions over 50 tests, graded, and its page opened
// in a real browser (where there is one): the
// summary names how many kept their folder's promise and links to each that
// did not; each row of the matrix is a submission and each column a test,
// with a row of how many passed each test, as the JSON has it; a
// submission's name opens its sources; every link leads to something on
// the page; the console stays silent. Scrolled down and right to a broken
// promise, the header row and the name column are still in view. With
// GRADE_PAGE_SHOT set, that screenshot is kept there (docs/grade-page.png
// is made so).
TEST(grade_contest, the_page_of_100_submissions_reads_in_a_browser) {
    temp_dir dir;
    make_contest_tests(dir / "tests", GEN_EXE, SOLVER_EXE);
    make_contest_submissions(dir / "subs", SOLVER_EXE);
    const run_result r = run_tool(GRADE_EXE,
                                  {"--submissions", "subs", "tests", "--html", "page", "--json",
                                   "r.json", "--reports", "r", "--time-limit", "2"},
                                  dir.path);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string html = read_file(dir / "page/index.html");
    EXPECT_EQ(html.find("http"), std::string::npos) << "the page needs nothing from outside";
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find(dir.path), std::string::npos) << "no absolute path";

    // The summary: 100 submissions, of which three break their promise
    // (contest.h), as the JSON has it too. (A time limit of 2 s, so that a
    // loaded machine does not end a right run by the wall clock.)
    const std::string j = read_file(dir / "r.json");
    const long broken = count(j, std::regex("\"as_promised\": false"));
    EXPECT_EQ(count(j, std::regex("\"as_promised\": true")), 97);
    EXPECT_EQ(broken, 3);
    EXPECT_NE(html.find("<p><b>" + std::to_string(100 - broken) +
                        " of 100</b> as their folders promise; <span class=\"bad\">" +
                        std::to_string(broken) + " not</span>: "),
              std::string::npos)
        << html.substr(0, 4000);
    // On the terminal: the tests' numbers on two lines, then a line a
    // submission, why each of the broken promises broke, the reports and
    // the box, and last how many kept their promise.
    const std::vector<std::string> out = lines(r.out);
    ASSERT_GT(out.size(), 102u) << r.out;
    const std::string tens = "11111111112222222222333333333344444444445";
    const std::size_t units = out[1].find("12345678901234567890123456789012345678901234567890");
    EXPECT_EQ(out[0], std::string(units + 9, ' ') + tens);
    EXPECT_EQ(columns(out[1]),
              (std::vector<std::string>{"submission", "final", "points",
                                        "12345678901234567890123456789012345678901234567890",
                                        "promise"}));
    for (std::size_t k = 2; k < 102; ++k)
        EXPECT_EQ(columns(out[k]).size(), 5u) << out[k];
    EXPECT_EQ(out.back(), std::to_string(100 - broken) +
                              " of 100 submissions as their folders promise; not: "
                              "accepted/odd_side, wrong_answer/broken.cpp, wrong_answer/side_one");
    for (const char* name : {"accepted/odd_side</a> (wrong answer on test 2)",
                             "wrong_answer/side_one</a> (runtime error (SIGSEGV) on test 50)",
                             "wrong_answer/broken.cpp</a> (compile error)"})
        EXPECT_NE(html.find(name), std::string::npos) << name;

    // The page as it is written; the rest as the browser reads it.
    if (access("/usr/bin/chromium", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/chromium";
    std::vector<std::string> args = browser_args(dir / "profile", "1400,900");
    args.push_back("--dump-dom");
    args.push_back("file://" + dir / "page/index.html");
    const run_result dom = run_tool("/usr/bin/chromium", args, dir.path);
    EXPECT_EQ(dom.status, 0) << dom.err;
    EXPECT_EQ(dom.err.find(":CONSOLE("), std::string::npos) << dom.err;
    const std::string& d = dom.out;
    const std::size_t body = d.find("<tbody>");
    ASSERT_NE(body, std::string::npos) << d.substr(0, 3000);
    const std::string rows = d.substr(body, d.find("</tbody>") - body);
    EXPECT_EQ(count(rows, std::regex("<tr id=\"n[0-9]+\">")), 100);
    EXPECT_EQ(count(rows, std::regex("<tr class=\"group\">")), 4) << "one a verdict folder";
    for (const char* group : {"accepted/ <span class=\"folder\">60 of 61 as promised</span>",
                              "wrong_answer/ <span class=\"folder\">19 of 21 as promised</span>",
                              "run_time_error/ <span class=\"folder\">15 of 15 as promised</span>",
                              "time_limit_exceeded/ <span class=\"folder\">3 of 3 as "
                              "promised</span>"})
        EXPECT_NE(rows.find(group), std::string::npos) << group;
    EXPECT_EQ(count(rows, std::regex("<td class=\"v-[A-Z]{2}( near)?\"")), 5000);
    // Each test's count of who passed it is the JSON's.
    const std::size_t passed_row = d.find("<tr class=\"passed\">");
    ASSERT_NE(passed_row, std::string::npos);
    const std::string passed = d.substr(passed_row, d.find("</tr>", passed_row) - passed_row);
    const std::regex number("<td class=\"t( none)?\">([0-9]+)</td>");
    int t = 0;
    for (auto it = std::sregex_iterator(passed.begin(), passed.end(), number);
         it != std::sregex_iterator(); ++it) {
        ++t;
        SCOPED_TRACE(t);
        EXPECT_EQ(std::stol((*it)[2]), count(j, std::regex("\\{\"test\": " + std::to_string(t) +
                                                           ", \"verdict\": \"correct\"")));
    }
    EXPECT_EQ(t, 50);
    // Every link leads to something on the page or a picture beside it.
    const std::regex link("href=\"([^\"]*)\"");
    long links = 0;
    for (auto it = std::sregex_iterator(d.begin(), d.end(), link); it != std::sregex_iterator();
         ++it, ++links) {
        const std::string to = (*it)[1];
        if (to == "#")
            continue;
        if (to[0] == '#')
            EXPECT_NE(d.find("id=\"" + to.substr(1) + "\""), std::string::npos) << to;
        else
            EXPECT_TRUE(file_exists(dir / ("page/" + to))) << to;
    }
    EXPECT_GT(links, 5000);
    // A source, escaped, in its submission's details, with its compile.
    std::string source = read_file(std::string(SOURCES_DIR) + "/contest/accepted/sol.c");
    source = std::regex_replace(source, std::regex("&"), "&amp;");
    source = std::regex_replace(source, std::regex("<"), "&lt;");
    source = std::regex_replace(source, std::regex(">"), "&gt;");
    source = std::regex_replace(source, std::regex("\""), "&quot;");
    const std::size_t c01 = html.find("<div class=\"pop\" id=\"s0\"><h3>accepted/c01.c: ");
    ASSERT_NE(c01, std::string::npos);
    const std::string card = html.substr(c01, html.find("</div>", c01) - c01);
    EXPECT_NE(card.find("<h4>c01.c ("), std::string::npos) << card;
    EXPECT_NE(card.find(source), std::string::npos) << card;
    EXPECT_NE(card.find("<dd>C</dd>"), std::string::npos) << card;
    EXPECT_NE(card.find("<dt>compile</dt><dd><code>gcc -std=gnu17 -O2"), std::string::npos) << card;
    EXPECT_NE(d.find("'undefined_thing' was not declared"), std::string::npos)
        << "the compiler's output in broken.cpp's details";
    // Each test's picture is a file, its thumbnail at most 241 pixels a side.
    std::vector<std::string> full_pictures;
    for (int k : {1, 44, 45, 50}) {
        SCOPED_TRACE(k);
        const std::regex img("id=\"t" + std::to_string(k) +
                             "\".*?<a href=\"(pictures/[0-9a-f]+\\.svg)\"><img alt=\"test " +
                             std::to_string(k) + "\" loading=\"lazy\" src=\"(pictures/[^\"]+)\"");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(html, m, img));
        png_image small = {};
        small.version = PNG_IMAGE_VERSION;
        ASSERT_NE(png_image_begin_read_from_file(&small, (dir / ("page/" + m[2].str())).c_str()),
                  0);
        EXPECT_LE(small.width, 241u);
        png_image_free(&small);
        full_pictures.push_back(m[1].str());
    }
    // The full-size picture as the browser draws it is show's, pixel for
    // pixel (test 45, noise of side 15: hatched cells).
    const run_result shown = run_tool(SHOW_EXE, {"tests/45/tesmara.in", "show.png"}, dir.path);
    ASSERT_EQ(shown.status, 0) << shown.err;
    const svg_picture read = svg_pixels(read_file(dir / ("page/" + full_pictures[2])));
    ASSERT_TRUE(read.ok) << read.why;
    EXPECT_TRUE(read.rgb == rgb_pixels(dir / "show.png")) << "read as the test reads it";
    std::vector<std::string> svg_args = browser_args(
        dir / "profile", std::to_string(read.width) + "," + std::to_string(read.height));
    svg_args.push_back("--screenshot=" + dir / "full.png");
    svg_args.push_back("file://" + dir / ("page/" + full_pictures[2]));
    const run_result full_shot = run_tool("/usr/bin/chromium", svg_args, dir.path);
    EXPECT_EQ(full_shot.status, 0) << full_shot.err;
    EXPECT_TRUE(rgb_pixels(dir / "full.png") == rgb_pixels(dir / "show.png"))
        << "drawn by the browser";

    // Scrolled to side_one's broken promise (test 50), down and to the right: the
    // header row (#eeeeee) still runs along the top, the name column
    // (#f6f6f6) down the left, and no part of the summary shows.
    std::smatch at;
    ASSERT_TRUE(
        std::regex_search(html, at, std::regex("<a href=\"(#at[0-9]+)\">wrong_answer/side_one<")));
    const std::string shot = screenshot(dir, at[1].str(), "shot.png");
    const std::vector<unsigned char> px = rgb_pixels(shot);
    ASSERT_EQ(px.size(), 1400u * 900u * 3u);
    EXPECT_GT(pixels_in(px, 300, 1400, 0, 20, 0xee, 0xee, 0xee), 1100 * 20 / 3) << "the header";
    EXPECT_GT(pixels_in(px, 0, 150, 100, 900, 0xf6, 0xf6, 0xf6), 150 * 800 / 3) << "the names";
    EXPECT_GT(pixels_of(shot, 0xc9, 0xef, 0xc9), 20000) << "the correct cells";
    if (const char* keep = std::getenv("GRADE_PAGE_SHOT"))
        std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
    // The source view over the page.
    const std::string source_shot = screenshot(dir, "#s0", "source.png");
    EXPECT_GT(pixels_of(source_shot, 0xf4, 0xf4, 0xf4), 20000) << "the source's frame";
    if (const char* keep = std::getenv("GRADE_PAGE_SOURCE_SHOT"))
        std::filesystem::copy_file(source_shot, keep,
                                   std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
