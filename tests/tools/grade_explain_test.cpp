// grade --explain: each planted fault's first failing test is shrunk to the
// smallest side that can show it, written as a test folder that validate
// takes and that reproduces the verdict; a right program, a time limit and
// --no-explain get no explanation; the budget cuts a slow shrink short.
#include "case_name.h"
#include "files.h"
#include "run.h"
#include "svg_pixels.h"
#include "text.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>
#include <regex>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

const std::string faulty = FAULTY_DIR;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// `s` as a regular expression that matches it alone.
std::string literal(const std::string& s) {
    return std::regex_replace(s, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The examples' tests 1 to 6 (the seventh writes values in hexadecimal,
// which the fixtures' plain reading does not take) and three generated
// ones: a 43 x 43 image of blocks of 200 colours (43 is 3 mod 4), a
// 30 x 30 noise of 256 colours, and a 1 x 1 image.
void contest_tests(const std::string& dir) {
    mkdir(dir.c_str(), 0755);
    for (int k = 1; k <= 6; ++k)
        fs::copy(std::string(EXAMPLES_DIR) + "/" + std::to_string(k),
                 dir + "/" + std::to_string(k));
    const std::vector<std::vector<std::string>> generated = {
        {"blocks", "43", "5", "--colours", "200"},
        {"noise", "30", "3", "--colours", "256"},
        {"uniform", "1", "2"},
    };
    for (std::size_t k = 0; k < generated.size(); ++k) {
        const std::string t = dir + "/" + std::to_string(7 + k);
        mkdir(t.c_str(), 0755);
        const run_result g = run_tool(GEN_EXE, generated[k], t);
        ASSERT_EQ(g.status, 0) << g.err;
        write_file(t + "/tesmara.in", g.out);
        ASSERT_EQ(run_program(SOLVER_EXE, {}, t).status, 0);
        fs::rename(t + "/tesmara.out", t + "/tesmara.ok");
    }
}

// The folder as a test set of one test, graded by grade: its table's total
// line and its first row's verdict.
std::string verdict_alone(const std::string& program, const std::string& folder) {
    temp_dir tmp;
    fs::create_directories(tmp / "tests/1");
    for (const char* f : {"tesmara.in", "tesmara.ok"})
        fs::copy(folder + "/" + f, tmp / "tests/1/" + f);
    const run_result r =
        run_tool(GRADE_EXE, {program, tmp / "tests", "--reports", tmp / "r"}, tmp.path);
    const std::vector<std::string> rows = table_lines(r.out);
    return rows.size() > 1 ? columns(rows[1]).at(1) : r.out + r.err;
}

// ---- the planted faults

struct fault_case {
    const char* name;
    const char* program;  // in tests/fixtures/faulty
    const char* verdict;  // grade's, on the first failing test and on the image alone
    long side;            // the smallest side that can show the fault
    const char* expected;
    const char* given;
};

void PrintTo(const fault_case& c, std::ostream* os) {
    *os << c.name;
}

// Where each side comes from, in the task's terms:
// - a wrong value cap (signed_clamp: values from 127 up are one colour): a
//   1 x 1 image is 2 bits for every program, so two cells of two values
//   from 127 up are needed, in a 2 x 2 image: 9 bits (a split and four
//   uniform cells) against 2;
// - a wrong answer on sides 3 mod 4: 3 is the least such side, and its
//   uniform image, 2 bits, is answered 3;
// - a crash on a side of 1: the 1 x 1 image (2 bits);
// - no file for colour 1: one cell of that colour, a 1 x 1 image.
const fault_case faults[] = {
    {"wrong value cap", "signed_clamp", "wrong answer", 2, "9", "2"},
    {"wrong on sides 3 mod 4", "side_3_mod_4", "wrong answer", 3, "2", "3"},
    {"crash on a side of 1", "side_one", "runtime error (SIGSEGV)", 1, "2", "signal 11 (SIGSEGV)"},
    {"no file for one colour", "no_file_colour", "no output", 1, "2", "no tesmara.out"},
};

class explained_fault : public testing::TestWithParam<fault_case> {};

TEST_P(explained_fault, shrinks_to_its_smallest_side_and_reproduces) {
    const fault_case& c = GetParam();
    temp_dir tmp;
    contest_tests(tmp / "tests");
    const std::string program = faulty + "/" + c.program;
    const run_result r = run_tool(
        GRADE_EXE, {program, "tests", "--explain", "-j", "3", "--reports", "r", "--json", "r.json"},
        tmp.path);
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    const std::string folder = tmp / "r/explain/faulty/" + c.program;
    const std::string side = std::to_string(c.side);
    EXPECT_TRUE(has(r.out, std::string("faulty/") + c.program + " fails on a " + side + " \u00d7 " +
                               side + " image: expected " + c.expected + ", given " + c.given +
                               "; see " + folder + "/\n"))
        << r.out;

    // The folder is a test: its side, the solver's answer, valid by
    // validate, and the same verdict when graded alone.
    EXPECT_EQ(list_dir(folder), (std::vector<std::string>{"NAME", "tesmara.in", "tesmara.ok"}));
    const std::string in = read_file(folder + "/tesmara.in");
    EXPECT_EQ(in.substr(0, in.find('\r')), side) << in;
    EXPECT_EQ(read_file(folder + "/tesmara.ok"), std::string(c.expected) + "\r\n");
    const run_result v = run_tool(VALIDATE_EXE, {folder + "/tesmara.in"}, tmp.path);
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(verdict_alone(program, folder), c.verdict);
    EXPECT_EQ(verdict_alone(SOLVER_EXE, folder), "correct");

    // NAME says what it was shrunk from; the JSON has it all.
    const std::string name = read_file(folder + "/NAME");
    EXPECT_TRUE(std::regex_search(
        name, std::regex("^grade --explain: faulty/" + std::string(c.program) +
                         ", test [0-9]+ \\(side [0-9]+\\), [a-z ()]+; shrunk in [0-9]+ steps? "
                         "\\([0-9]+ trials?, [0-9.]+ s\\) to side " +
                         side + ": expected " + c.expected + ", given ")))
        << name;
    const std::string j = read_file(tmp / "r.json");
    EXPECT_TRUE(std::regex_search(
        j, std::regex("\"explained\": \\{\"test\": [0-9]+, \"verdict\": \"[a-z ()]+\", \"side\": " +
                      side + ", \"image\": \"" + literal(folder) + "/tesmara.in\", \"expected\": " +
                      c.expected + ", \"given\": \"" + literal(c.given) +
                      "\", \"trials\": [0-9]+, \"seconds\": [0-9.]+, \"cut_short\": false\\}")))
        << j;
}

INSTANTIATE_TEST_SUITE_P(grade_explain, explained_fault, testing::ValuesIn(faults), row_name());

// ---- the same explanations for any number of boxes

// Several submissions explained at once share the boxes, the earliest
// taking the most; what each keeps is the first candidate in order that
// fails, so the folders are the same with one box and with four (given
// the time: no budget cuts them short).
TEST(grade_explain, the_images_are_the_same_whatever_the_boxes_at_once) {
    temp_dir tmp;
    contest_tests(tmp / "tests");
    fs::create_directories(tmp / "subs/wrong_answer");
    for (const char* p : {"odd_side", "last_column", "side_3_mod_4", "no_file_colour"})
        fs::copy(faulty + "/" + p, tmp / "subs/wrong_answer/" + p);
    for (const char* jobs : {"1", "4"}) {
        const run_result r =
            run_tool(GRADE_EXE,
                     {"--submissions", "subs", "tests", "--explain", "--explain-time", "600", "-j",
                      jobs, "--reports", std::string("r") + jobs},
                     tmp.path);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_FALSE(has(r.out, "cut short")) << r.out;
    }
    for (const char* p : {"odd_side", "last_column", "side_3_mod_4", "no_file_colour"})
        for (const char* f : {"/tesmara.in", "/tesmara.ok"}) {
            SCOPED_TRACE(std::string(p) + f);
            const std::string one = tmp / "r1/explain/wrong_answer/" + p + f;
            ASSERT_TRUE(file_exists(one));
            EXPECT_EQ(read_file(one), read_file(tmp / "r4/explain/wrong_answer/" + p + f));
        }
}

// ---- what is not explained

struct unexplained_case {
    const char* name;
    std::string program;
    std::vector<std::string> options;
    int status;
};

void PrintTo(const unexplained_case& c, std::ostream* os) {
    *os << c.name;
}

const unexplained_case unexplained[] = {
    {"a right program", faulty + "/correct", {"--explain"}, 0},
    // Too slow on a uniform image (test 2, the uniform 5 x 5): a limit,
    // which a smaller image would not show.
    {"a time limit", faulty + "/slow_uniform", {"--explain", "--time-limit", "0.2"}, 1},
    {"--no-explain with --html", faulty + "/odd_side", {"--html", "page", "--no-explain"}, 1},
    {"no --explain without --html", faulty + "/odd_side", {}, 1},
};

class not_explained : public testing::TestWithParam<unexplained_case> {};

TEST_P(not_explained, has_no_explanation) {
    const unexplained_case& c = GetParam();
    temp_dir tmp;
    contest_tests(tmp / "tests");
    std::vector<std::string> args = {c.program, "tests", "--reports", "r", "--json", "r.json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const run_result r = run_tool(GRADE_EXE, args, tmp.path);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_FALSE(has(r.out, " fails on a ")) << r.out;
    EXPECT_FALSE(has(r.err, "explaining")) << r.err;
    EXPECT_FALSE(file_exists(tmp / "r/explain"));
    EXPECT_TRUE(has(read_file(tmp / "r.json"), "\"explained\": null"));
    if (file_exists(tmp / "page/index.html")) {
        EXPECT_FALSE(has(read_file(tmp / "page/index.html"), "explained: "));
    }
}

INSTANTIATE_TEST_SUITE_P(grade_explain, not_explained, testing::ValuesIn(unexplained), row_name());

// The seventh example writes its values in hexadecimal, with a plus sign
// and byte 26, which the fixtures' plain reading stops at (exit 1): the
// same image written as gen writes it is read well, so that failure lies
// in how the test is written, and no image shows it.
TEST(grade_explain, a_failure_of_how_the_test_is_written_is_not_explained) {
    temp_dir tmp;
    contest_tests(tmp / "tests");
    fs::copy(std::string(EXAMPLES_DIR) + "/7", tmp / "tests/10");
    const run_result r =
        run_tool(GRADE_EXE,
                 {faulty + "/correct", "tests", "--explain", "--reports", "r", "--json", "r.json"},
                 tmp.path);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "faulty/correct is not explained: no test it failed with runtime error "
                           "fails so when written as gen writes it\n"))
        << r.out;
    EXPECT_TRUE(has(r.err, "grade: 0 of 1 failing submission explained in ")) << r.err;
    EXPECT_FALSE(file_exists(tmp / "r/explain"));
    EXPECT_TRUE(has(read_file(tmp / "r.json"), "\"explained\": null"));
}

// ---- the budget

// Always wrong (no image codes in 1 bit) and slow: each run sleeps 0.3 s,
// so a 1 s budget on one box ends the shrink of the 43 x 43 test long
// before it is done (it keeps a quarter in each round, then simplifies
// values); the smallest image found so far is kept, and said to be cut
// short.
TEST(grade_explain, the_budget_cuts_a_slow_shrink_short) {
    temp_dir tmp;
    contest_tests(tmp / "all");
    fs::create_directories(tmp / "tests");
    fs::rename(tmp / "all/7", tmp / "tests/1");
    const std::string program =
        write_script(tmp.path, "slow.sh", "#!/bin/sh\nsleep 0.3\nprintf 1 > tesmara.out\n");
    const run_result r = run_tool(GRADE_EXE,
                                  {program, "tests", "--explain", "--explain-time", "1", "-j", "1",
                                   "--reports", "r", "--json", "r.json"},
                                  tmp.path);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string line = lines(r.out).at(lines(r.out).size() - 3);
    EXPECT_TRUE(std::regex_match(line, std::regex("[^ ]+/slow.sh fails on a [0-9]+ \u00d7 [0-9]+ "
                                                  "image: expected [0-9]+, given 1 \\(cut short by "
                                                  "its budget\\); see .*/r/explain/.*/slow.sh/")))
        << r.out;
    const std::string j = read_file(tmp / "r.json");
    EXPECT_TRUE(has(j, "\"cut_short\": true")) << j;
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(j, m, std::regex("\"trials\": ([0-9]+), \"seconds\": ([0-9.]+)")));
    // No run starts after the budget: each run sleeps 0.3 s, one after the
    // other, so at most 4 start within 1 s (how long the last one takes to
    // end is the machine's: its box's making is not the program's time).
    EXPECT_LE(std::stol(m[1]), 4) << j;
    const std::vector<std::string> folders = list_dir(tmp / "r/explain");
    ASSERT_EQ(folders.size(), 1u);
    const std::string name = read_file(tmp / "r/explain/" + folders[0] + "/slow.sh/NAME");
    EXPECT_TRUE(has(name, "; cut short by the budget of 1.000 s\n")) << name;
}

// ---- the page

// With --html, explaining is on: each failing submission's row is marked,
// and its details hold the image drawn as show draws it, its values, the
// answers and the test it came from.
TEST(grade_explain, the_page_shows_each_explanation) {
    temp_dir tmp;
    contest_tests(tmp / "tests");
    for (const char* dir : {"subs/accepted", "subs/wrong_answer", "subs/run_time_error"})
        fs::create_directories(tmp / dir);
    fs::copy(faulty + "/correct", tmp / "subs/accepted/correct");
    fs::copy(faulty + "/side_3_mod_4", tmp / "subs/wrong_answer/side_3_mod_4");
    fs::copy(faulty + "/side_one", tmp / "subs/run_time_error/side_one");
    const run_result r =
        run_tool(GRADE_EXE, {"--submissions", "subs", "tests", "--html", "page", "--reports", "r"},
                 tmp.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string page = read_file(tmp / "page/index.html");
    const std::regex mark("class=\"explained\" href=\"#s[0-9]+\"");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(page.begin(), page.end(), mark), std::sregex_iterator()),
        2);
    EXPECT_TRUE(has(page, "Explained: it fails on a 3 &times; 3 image")) << page;
    EXPECT_TRUE(has(page, "<pre>3\n0 0 0\n0 0 0\n0 0 0\n</pre>")) << "the values to copy";
    EXPECT_TRUE(has(page, "<dt>expected</dt><dd><code>2</code></dd><dt>given</dt><dd><code>3"
                          "</code></dd>"));
    EXPECT_TRUE(has(page, "<dt>shrunk from</dt><dd>test 3 (side 3) in ")) << page;
    EXPECT_FALSE(has(page, tmp.path)) << "no absolute path on the page";

    // The picture is show's, pixel for pixel, for the same file, beside the
    // page.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page, m,
                                  std::regex("run_time_error/side_one: .*?<img class=\"shrunk\" "
                                             "alt=\"[^\"]*\" src=\"(pictures/[a-z0-9.]+)\"")));
    const std::string in = tmp / "r/explain/run_time_error/side_one/tesmara.in";
    const run_result shown = run_tool(SHOW_EXE, {in, "shown.png"}, tmp.path);
    ASSERT_EQ(shown.status, 0) << shown.err;
    const svg_picture drawn = svg_pixels(read_file(tmp / "page/" + m[1].str()));
    ASSERT_TRUE(drawn.ok) << drawn.why;
    png_image shown_png = {};
    shown_png.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&shown_png, (tmp / "shown.png").c_str()), 0);
    shown_png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> px(PNG_IMAGE_SIZE(shown_png));
    ASSERT_NE(png_image_finish_read(&shown_png, nullptr, px.data(), 0, nullptr), 0);
    EXPECT_EQ(drawn.width, static_cast<int>(shown_png.width));
    EXPECT_TRUE(drawn.rgb == px) << "the page's picture is not show's";
}

}  // namespace
