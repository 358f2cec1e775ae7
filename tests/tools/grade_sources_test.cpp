// grade over what contestants hand in: sources found by the table of
// languages, compiled in a box of their own, and each failure shown with
// its reason.
#include "case_name.h"
#include "files.h"
#include "grade.h"
#include "language_entry.h"
#include "run.h"
#include "text.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The examples' tests 1 to 6 (the seventh writes a value in hexadecimal,
// which the simple solutions of the fixtures do not read).
void copy_examples(const std::string& to) {
    mkdir(to.c_str(), 0755);
    for (int k = 1; k <= 6; ++k)
        fs::copy(std::string(EXAMPLES_DIR) + "/" + std::to_string(k), to + "/" + std::to_string(k));
}

// Tests 1..n, each a 1 x 1 image (answer 2).
void one_cell_tests(const std::string& dir, int n) {
    mkdir(dir.c_str(), 0755);
    for (int k = 1; k <= n; ++k) {
        const std::string t = dir + "/" + std::to_string(k);
        mkdir(t.c_str(), 0755);
        write_file(t + "/tesmara.in", "1\r\n7\r\n");
        write_file(t + "/tesmara.ok", "2\r\n");
    }
}

std::vector<std::string> row_of(const std::string& out, const std::string& name) {
    for (const std::string& l : lines(out))
        if (l.rfind(name + " ", 0) == 0)
            return columns(l);
    return {};
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Sources in four languages, a folder of one program's two files, a compile
// error, a runtime error with its standard error, an answer on standard
// output and an answer that is no number: one command grades them all, and
// says why each failed.
TEST(grade_sources, a_contest_of_four_languages_is_graded_with_reasons) {
    temp_dir dir;
    copy_examples(dir / "tests");
    fs::copy(std::string(SOURCES_DIR) + "/contest", dir / "subs", fs::copy_options::recursive);
    const run_result r = run_tool(GRADE_EXE,
                                  {"--submissions", "subs", "tests", "--json", "r.json", "--html",
                                   "page", "--reports", "r", "--verbose"},
                                  dir.path);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // A character a test: '.' correct, R a runtime error, C a compile
    // error, X an answer that is no number, N no output.
    const struct {
        const char* name;
        std::vector<std::string> start;
        char mark;
    } rows[] = {
        {"accepted/cpp", {"correct", "27.00"}, '.'},
        {"accepted/sol.c", {"correct", "27.00"}, '.'},
        {"accepted/sol.pas", {"correct", "27.00"}, '.'},
        {"accepted/sol.py", {"correct", "27.00"}, '.'},
        {"run_time_error/fails.py", {"runtime error", "0.00"}, 'R'},
        {"wrong_answer/broken.cpp", {"compile error", "0.00"}, 'C'},
        {"wrong_answer/garbage.py", {"wrong answer (no number)", "0.00"}, 'X'},
        {"wrong_answer/stdout.c", {"no output", "0.00"}, 'N'},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> want = {row.name};
        want.insert(want.end(), row.start.begin(), row.start.end());
        want.push_back(std::string(6, row.mark));
        const bool promised = std::string(row.name) != "wrong_answer/broken.cpp";
        want.push_back(promised ? "as promised" : "NOT as its folder promises");
        EXPECT_EQ(row_of(r.out, row.name), want) << r.out;
    }
    // Why: the broken promise under the lines, every other failure in its
    // submission's table (--verbose), under the run.
    for (const char* reason :
         {"wrong_answer/broken.cpp: compile error (exit 1)\n",
          "'undefined_thing' was not declared in this scope\n",
          "run_time_error/fails.py:\n test  verdict", "    1  runtime error (exit 3)  ",
          "       standard error: it went wrong\n", "    1  wrong answer (no number)  ",
          "  Runtime error 106 at 0001:0040.\n", "    1  no output  ",
          ("       note: it wrote 3 bytes to standard output; this task's programs write "
           "tesmara.out in their working folder\n"),
          "7 of 8 submissions as their folders promise; not: wrong_answer/broken.cpp\n"})
        EXPECT_TRUE(has(r.out, reason)) << reason << "\n" << r.out;
    const std::string j = read_file(dir / "r.json");
    for (const char* field :
         {"\"name\": \"accepted/sol.pas\", \"folder\": \"accepted\", \"final\": "
          "\"correct\", \"as_promised\": true, \"language\": \"Pascal\", "
          "\"points\": 27.00, \"compile_error\": \"\"",
          "\"language\": \"C++\", \"points\": 0.00, \"compile_error\": \"",
          "\"stderr\": \"it went wrong\\n\", \"stdout_bytes\": 0",
          "\"stderr\": \"\", \"stdout_bytes\": 3"})
        EXPECT_TRUE(has(j, field)) << field << "\n" << j;
    const std::string page = read_file(dir / "page/index.html");
    EXPECT_TRUE(has(page, "it went wrong")) << "standard error on the page";
    EXPECT_TRUE(has(page, "undefined_thing")) << "the compiler's lines on the page";
    EXPECT_FALSE(has(page, dir.path)) << "no absolute path on the page";
}

// The repository's submissions, written for standard input and output, in
// C, C++ (a folder of two files), Pascal, Python 3 and Java: with --io stdio
// each is what its folder promises, and the one that leaves its answer in
// tesmara.out gets no output with a note saying so; the table, the JSON and
// the page name the convention. A time limit of 3 s: a machine that others
// load slows the JVM's start past the wall clock of 1 s.
TEST(grade_sources, the_submissions_for_standard_input_and_output_are_as_promised) {
    temp_dir dir;
    copy_examples(dir / "tests");
    const run_result r =
        run_tool(GRADE_EXE,
                 {"--submissions", SUBMISSIONS_DIR, "tests", "--io", "stdio", "--json", "r.json",
                  "--html", "page", "--reports", "r", "--verbose", "--time-limit", "3"},
                 dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::pair<const char*, const char*> finals[] = {
        {"accepted/Code.java", "correct"},
        {"accepted/code.c", "correct"},
        {"accepted/code.pas", "correct"},
        {"accepted/code.py", "correct"},
        {"accepted/cpp", "correct"},
        {"run_time_error/small_table.cpp", "runtime error"},
        {"time_limit_exceeded/spin.cpp", "CPU time limit"},
        {"wrong_answer/first_row.c", "wrong answer"},
        {"wrong_answer/out_file.c", "no output"},
    };
    for (const auto& [name, final] : finals) {
        const std::vector<std::string> row = row_of(r.out, name);
        ASSERT_GE(row.size(), 2u) << name << "\n" << r.out;
        EXPECT_EQ(row[1], final) << name << "\n" << r.out;
        EXPECT_EQ(row.back(), "as promised") << name << "\n" << r.out;
    }
    EXPECT_TRUE(has(r.out, "wrong_answer/out_file.c:\n test  verdict")) << r.out;
    EXPECT_TRUE(has(r.out, "Test 1 Fisier de iesire absent 0.00 puncte\n       note: it left 2 "
                           "bytes in tesmara.out; with --io stdio programs write their answer "
                           "to standard output\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "; io stdio (tesmara.in on standard input, the answer on standard "
                           "output)\n"))
        << r.out;
    const std::string j = read_file(dir / "r.json");
    EXPECT_TRUE(has(j, "\n  \"io\": \"stdio\",\n")) << j;
    EXPECT_TRUE(has(j, "\"stdout_bytes\": 0, \"tesmara_out_bytes\": 2, ")) << j;
    const std::string page = read_file(dir / "page/index.html");
    EXPECT_TRUE(has(page, "io stdio (tesmara.in on standard input, the answer on standard "
                          "output)"));
    EXPECT_TRUE(has(page, "it left 2 bytes in tesmara.out; with --io stdio programs write their "
                          "answer to standard output"));
}

// What a run sees of its input in each convention: with --io stdio the
// test's input on standard input and no tesmara.in in its folder, a copy
// that a write through /proc/self/fd/0 cannot take back to the test set;
// with the task's own, standard input is empty.
struct io_case {
    const char* name;
    std::vector<std::string> args;
    const char* verdict;
};

void PrintTo(const io_case& c, std::ostream* os) {
    *os << c.name;
}

const io_case io_cases[] = {
    {"stdio in a box", {"--io", "stdio"}, "correct"},
    {"stdio without a box", {"--io", "stdio", "--no-sandbox"}, "correct"},
    {"files in a box", {"--io", "files"}, "runtime error (exit 4)"},
    {"files without a box", {"--no-sandbox"}, "runtime error (exit 4)"},
};

class grade_io : public testing::TestWithParam<io_case> {};

TEST_P(grade_io, gives_the_input_on_standard_input_only_with_stdio) {
    const io_case& c = GetParam();
    temp_dir dir;
    one_cell_tests(dir / "tests", 1);
    const std::string probe = write_script(dir.path, "probe",
                                           "#!/bin/sh\n"
                                           "read n || exit 4\n"
                                           "[ -e tesmara.in ] && exit 3\n"
                                           "[ \"$n\" = \"$(printf '1\\r')\" ] || exit 5\n"
                                           "echo 9 2>/dev/null >> /proc/self/fd/0\n"
                                           "echo 2\n");
    std::vector<std::string> args = {probe, "tests", "--reports", "r"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const run_result r = run_tool(GRADE_EXE, args, dir.path);
    const std::vector<std::string> out = lines(r.out);
    ASSERT_GE(out.size(), 2u) << r.out << r.err;
    EXPECT_TRUE(has(out[1], c.verdict)) << r.out << r.err;
    EXPECT_EQ(read_file(dir / "tests/1/tesmara.in"), "1\r\n7\r\n");
}

INSTANTIATE_TEST_SUITE_P(grade, grade_io, testing::ValuesIn(io_cases), row_name());

// The compiler runs in a box: a source that includes a file of the test set
// by its whole path does not compile.
TEST(grade_sources, the_compiler_does_not_see_the_test_set) {
    temp_dir dir;
    one_cell_tests(dir / "tests", 1);
    write_file(dir / "peek.c", "static const long answer =\n#include \"" +
                                   dir / "tests/1/tesmara.ok" +
                                   "\"\n;\nint main(void) { return (int)answer; }\n");
    ASSERT_TRUE(file_exists(dir / "tests/1/tesmara.ok"));
    const run_result r = run_tool(GRADE_EXE, {"peek.c", "tests", "--reports", "r"}, dir.path);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "compile error")) << r.out;
    EXPECT_TRUE(has(r.out, "tesmara.ok: No such file or directory")) << r.out;
}

// A compiled program's own folder, /prog, is a copy in the box's own
// tmpfs: no path of the keeper's shows in its mount table, and it cannot
// be written. The same source graded without a box compiles and runs too.
TEST(grade_sources, the_program_sees_its_files_in_a_read_only_folder) {
    temp_dir dir;
    one_cell_tests(dir / "tests", 2);
    fs::copy(std::string(SOURCES_DIR) + "/box_files.c", dir / "box_files.c");
    const run_result r = run_tool(GRADE_EXE, {"box_files.c", "tests", "--reports", "r"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "2 of 2 tests correct")) << r.out;
    write_file(dir / "plain.c", "#include <stdio.h>\nint main(void) { FILE* f = "
                                "fopen(\"tesmara.out\", \"w\"); return fputs(\"2\", f) < 0; }\n");
    const run_result bare =
        run_tool(GRADE_EXE, {"plain.c", "tests", "--reports", "r2", "--no-sandbox"}, dir.path);
    EXPECT_EQ(bare.status, 0) << bare.out << bare.err;
    EXPECT_TRUE(has(bare.out, "2 of 2 tests correct")) << bare.out;
}

// Java where a JDK is installed: compiled in its box, run from its classes
// (its runtime reaches /etc/java-* through /etc/alternatives, both in the box).
TEST(grade_sources, java_where_a_jdk_is_installed) {
    if (access("/usr/bin/javac", X_OK) != 0)
        GTEST_SKIP() << "no JDK";
    temp_dir dir;
    one_cell_tests(dir / "tests", 1);
    mkdir((dir / "java").c_str(), 0755);
    write_file(
        dir / "java/Main.java",
        "import java.io.*;\npublic class Main {\n    public static void main(String[] a) "
        "throws IOException {\n        try (PrintWriter w = new PrintWriter(\"tesmara.out\")) "
        "{ w.print(Util.two()); }\n    }\n}\n");
    write_file(dir / "java/Util.java", "class Util { static int two() { return 2; } }\n");
    const run_result r = run_tool(
        GRADE_EXE,
        {"java", "tests", "--reports", "r", "--memory-limit", "512", "--process-limit", "64"},
        dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "1 of 1 test correct")) << r.out;
}

// The compiler's own limits end it, and the submission has a compile error
// that says which.
TEST(grade_sources, the_compiler_has_limits_of_its_own) {
    temp_dir dir;
    one_cell_tests(dir / "tests", 1);
    write_file(dir / "p.cpp", "#include <iostream>\nint main() { std::cout << 1; }\n");
    const struct {
        const char* option;
        const char* value;
        const char* why;
    } cases[] = {
        {"--compile-time-limit", "0.01", "compile error: time limit (CPU)"},
        {"--compile-output-limit", "1", "[File size limit exceeded]"},
        {"--compile-memory-limit", "4", "compile error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const run_result r = run_tool(
            GRADE_EXE,
            {"p.cpp", "tests", "--reports", std::string("r") + c.option, c.option, c.value},
            dir.path);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(has(r.out, c.why)) << r.out;
    }
    const run_result fine = run_tool(GRADE_EXE, {"p.cpp", "tests", "--reports", "ok"}, dir.path);
    EXPECT_TRUE(has(fine.out, "    1  no output ")) << fine.out;
}

// Nothing vanishes: an entry that is no program stops grade, naming it,
// unless --skip-unknown, which still names it.
TEST(grade_sources, an_unknown_entry_stops_grade_unless_skipped) {
    temp_dir dir;
    one_cell_tests(dir / "tests", 1);
    mkdir((dir / "subs").c_str(), 0755);
    mkdir((dir / "subs/accepted").c_str(), 0755);
    mkdir((dir / "subs/partial").c_str(), 0755);
    write_script(dir / "subs/accepted", "right", "#!/bin/sh\nprintf 2 > tesmara.out\n");
    write_file(dir / "subs/accepted/notes.txt", "not a program");
    write_file(dir / "subs/accepted/right.sh", "printf 2 > tesmara.out\n");
    const run_result r = run_tool(GRADE_EXE, {"--submissions", "subs", "tests"}, dir.path);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(first_line(r.err),
              "grade: in subs, not a program: accepted/notes.txt (neither an executable nor a "
              "source of a known language) and 1 more (--skip-unknown grades the others)");
    EXPECT_TRUE(has(r.err, "grade: not a program: accepted/right.sh")) << r.err;
    const run_result skip =
        run_tool(GRADE_EXE, {"--submissions", "subs", "tests", "--skip-unknown", "--reports", "r"},
                 dir.path);
    EXPECT_EQ(skip.status, 0) << skip.out << skip.err;
    for (const char* note : {"grade: note: not a verdict folder, skipped in subs: partial\n",
                             "grade: note: skipped (--skip-unknown): not a program: "
                             "accepted/notes.txt",
                             "grade: note: skipped (--skip-unknown): not a program: "
                             "accepted/right.sh"})
        EXPECT_TRUE(has(skip.err, note)) << note << "\n" << skip.err;
    EXPECT_FALSE(row_of(skip.out, "accepted/right").empty()) << skip.out;
}

// ---- the folders of --submissions

struct folder_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // under subs/: path, text
    bool skip_unknown;
    int status;
    std::string err_line;                  // a whole line of standard error; "" for none
    std::vector<std::string> summary;      // the lines of standard output before "reports:"
    std::vector<std::string> promise_row;  // a submission's row: its name, then its promise
};

void PrintTo(const folder_case& c, std::ostream* os) {
    *os << c.name;
}

const char* const right_sh = "#!/bin/sh\nprintf 2 > tesmara.out\n";

const folder_case folder_cases[] = {
    {"a folder named near a verdict folder stops grade",
     {{"accepted/right", right_sh}, {"acepted/right2", right_sh}},
     false,
     2,
     "grade: in subs, acepted/: did you mean accepted/? (--skip-unknown grades the others)",
     {},
     {}},
    {"and skipped, the summary lists it",
     {{"accepted/right", right_sh}, {"Wrong_Answer/wrong", right_sh}},
     true,
     0,
     "grade: note: skipped (--skip-unknown): Wrong_Answer/: did you mean wrong_answer/?",
     {"skipped (--skip-unknown): Wrong_Answer/: did you mean wrong_answer/?"},
     {"accepted/right", "as promised"}},
    {"a folder named like no verdict folder is only named",
     {{"accepted/right", right_sh}, {"drafts/old", right_sh}},
     false,
     0,
     "grade: note: not a verdict folder, skipped in subs: drafts",
     {},
     {"accepted/right", "as promised"}},
    // Every verdict folder named, in the order of the package's folders.
    {"no program in any verdict folder",
     {{"drafts/old", right_sh}},
     false,
     2,
     "grade: subs holds no program in accepted/, wrong_answer/, time_limit_exceeded/, "
     "run_time_error/, memory_limit_exceeded/ or compile_error/",
     {},
     {}},
    {"compile_error holds what must not compile",
     {{"accepted/right", right_sh}, {"compile_error/broken.c", "int main(void) { return 0 }\n"}},
     false,
     0,
     "",
     {},
     {"compile_error/broken.c", "as promised"}},
    {"a program of compile_error that compiles breaks its promise",
     {{"compile_error/fine.c",
       "#include <stdio.h>\nint main(void) { FILE* f = fopen(\"tesmara.out\", \"w\"); "
       "fputs(\"2\", f); return fclose(f) != 0; }\n"}},
     false,
     1,
     "",
     {},
     {"compile_error/fine.c", "NOT as its folder promises"}},
};

class grade_folders : public testing::TestWithParam<folder_case> {};

TEST_P(grade_folders, are_held_to_the_verdict_folders_names) {
    const folder_case& c = GetParam();
    for (const auto& f : c.files)
        if (f.first.size() > 2 && f.first.compare(f.first.size() - 2, 2, ".c") == 0 &&
            access("/usr/bin/gcc", X_OK) != 0)
            GTEST_SKIP() << "no gcc";
    temp_dir dir;
    one_cell_tests(dir / "tests", 1);
    for (const auto& [path, text] : c.files) {
        fs::create_directories(fs::path(dir / "subs/" + path).parent_path());
        if (text.rfind("#!", 0) == 0)
            write_script(fs::path(dir / "subs/" + path).parent_path(),
                         fs::path(path).filename().string(), text);
        else
            write_file(dir / "subs/" + path, text);
    }
    std::vector<std::string> args = {"--submissions", "subs", "tests", "--reports", "r"};
    if (c.skip_unknown)
        args.emplace_back("--skip-unknown");
    const run_result r = run_tool(GRADE_EXE, args, dir.path);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (!c.err_line.empty()) {
        const std::vector<std::string> err = lines(r.err);
        EXPECT_NE(std::find(err.begin(), err.end(), c.err_line), err.end()) << r.err;
    }
    const std::vector<std::string> out = lines(r.out);
    const auto reports = std::find_if(
        out.begin(), out.end(), [](const std::string& l) { return l.rfind("reports: ", 0) == 0; });
    if (c.status != 2) {
        ASSERT_NE(reports, out.end()) << r.out;
        const auto from = reports - static_cast<std::ptrdiff_t>(c.summary.size());
        EXPECT_EQ(std::vector<std::string>(from, reports), c.summary) << r.out;
        if (!c.summary.empty()) {
            EXPECT_EQ((from - 1)->rfind("skipped", 0), std::string::npos) << r.out;
        }
    }
    if (!c.promise_row.empty()) {
        const std::vector<std::string> row = row_of(r.out, c.promise_row[0]);
        ASSERT_GE(row.size(), 2u) << r.out;
        EXPECT_EQ(row.back(), c.promise_row[1]) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(grade, grade_folders, testing::ValuesIn(folder_cases), row_name());

// --help names the same folders, in the same order, wherever its lines break.
TEST(grade_folders, are_named_by_help) {
    temp_dir dir;
    const run_result r = run_tool(GRADE_EXE, {"--help"}, dir.path);
    EXPECT_EQ(r.status, 0);
    std::string text = r.out;
    std::replace(text.begin(), text.end(), '\n', ' ');
    EXPECT_TRUE(has(text, "grades every program in DIR/accepted/, DIR/wrong_answer/, "
                          "DIR/time_limit_exceeded/, DIR/run_time_error/, "
                          "DIR/memory_limit_exceeded/ and DIR/compile_error/, and checks"))
        << r.out;
}

// An organiser's own table replaces grade's; a language whose program is not
// installed is named; a table that cannot be read is refused with where.
TEST(grade_sources, an_organisers_table_of_languages) {
    temp_dir dir;
    one_cell_tests(dir / "tests", 1);
    write_file(dir / "langs.yaml", "shell:\n    name: 'Shell'\n    priority: 10\n"
                                   "    files: '*.sh'\n    run: 'sh \"{mainfile}\"'\n"
                                   "missing:\n    name: 'Missing'\n    priority: 20\n"
                                   "    files: '*.zz'\n    compile: 'zzc -o {binary} {files}'\n"
                                   "    run: '{binary}'\n");
    write_file(dir / "a.sh", "printf 2 > tesmara.out\n");
    write_file(dir / "a.zz", "");
    const run_result r = run_tool(
        GRADE_EXE, {"a.sh", "tests", "--languages", "langs.yaml", "--reports", "r"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const run_result missing = run_tool(
        GRADE_EXE, {"a.zz", "tests", "--languages", "langs.yaml", "--reports", "r2"}, dir.path);
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(has(missing.err, "Missing, whose compiler 'zzc' is not installed")) << missing.err;
    const run_result sh = run_tool(GRADE_EXE, {"a.sh", "tests", "--reports", "r3"}, dir.path);
    EXPECT_EQ(sh.status, 2) << "grade's own table knows no shell";
    write_file(dir / "bad.yaml", "c:\n  name: 'C'\n  files: '*.c'\n  run: '{binary}'\n");
    const run_result bad =
        run_tool(GRADE_EXE, {"a.sh", "tests", "--languages", "bad.yaml"}, dir.path);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(first_line(bad.err), "grade: bad.yaml: language c has no priority");
    write_file(dir / "broken.yaml", "c: [unclosed\n");
    const run_result broken =
        run_tool(GRADE_EXE, {"a.sh", "tests", "--languages", "broken.yaml"}, dir.path);
    EXPECT_EQ(broken.status, 2);
    EXPECT_EQ(first_line(broken.err).rfind("grade: broken.yaml: yaml-cpp: error at line", 0), 0u)
        << broken.err;
}

// A language's command is looked for in the folders of the box's PATH, and
// the box's environment holds those same folders: a shell found through
// them runs a script that shows the PATH it was given.
TEST(grade_sources, the_table_and_the_box_look_in_the_same_path) {
    temp_dir dir;
    one_cell_tests(dir / "tests", 1);
    write_file(dir / "langs.yaml", "shell:\n    name: 'Shell'\n    priority: 10\n"
                                   "    files: '*.sh'\n    run: 'sh \"{mainfile}\"'\n");
    write_file(dir / "a.sh", "printf '%s\\n' \"$PATH\" >&2\nexit 3\n");
    const run_result r = run_tool(
        GRADE_EXE, {"a.sh", "tests", "--languages", "langs.yaml", "--reports", "r"}, dir.path);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    std::string path;
    for (const char* folder : box_path_dirs)
        path += (path.empty() ? "" : ":") + std::string(folder);
    EXPECT_TRUE(has(r.out, "runtime error (exit 3)")) << r.out;
    EXPECT_TRUE(has(r.out, "standard error: " + path + "\n")) << r.out;
}

// An organiser's table that grade cannot use: the file, the language and
// the key named, an unknown placeholder by its name.
struct table_case {
    const char* name;
    const char* yaml;  // nullptr: no file at all
    std::string message;
};

void PrintTo(const table_case& c, std::ostream* os) {
    *os << c.name;
}

const std::string known_placeholders =
    " (known: {files} {binary} {mainfile} {mainclass} {Mainclass} {memlim} {path})";

// A shebang of 60,000 nested brackets, which the standard library's
// compiler of expressions recursed past the end of the stack on.
const std::string deep_shebang =
    "c:\n  name: C\n  priority: 1\n  files: '*.c'\n  shebang_files: '*.c'\n  shebang: '" +
    std::string(30000, '(') + std::string(30000, ')') + "'\n  run: '{binary}'\n";

const table_case table_cases[] = {
    {"a shebang too long to be compiled", deep_shebang.c_str(),
     "grade: langs.yaml: language c: the shebang is 60000 characters long; at most 1000 are "
     "taken"},
    {"an unknown placeholder in run",
     "c:\n  name: C\n  priority: 1\n  files: '*.c'\n  compile: 'gcc -o {binary} {files}'\n"
     "  run: '{binay}'\n",
     "grade: langs.yaml: language c (C), run: unknown placeholder {binay} in '{binay}'" +
         known_placeholders},
    {"an unknown placeholder in compile",
     "c:\n  name: C\n  priority: 1\n  files: '*.c'\n  compile: 'gcc -o {binary} {file}'\n"
     "  run: '{binary}'\n",
     "grade: langs.yaml: language c (C), compile: unknown placeholder {file} in 'gcc -o {binary} "
     "{file}'" +
         known_placeholders},
    {"an unclosed quote", "c:\n  name: C\n  priority: 1\n  files: '*.c'\n  run: \"'{binary}\"\n",
     "grade: langs.yaml: language c (C), run: an unclosed quote in ''{binary}'"},
    {"a key missing", "c:\n  name: C\n  files: '*.c'\n  run: '{binary}'\n",
     "grade: langs.yaml: language c has no priority"},
    {"no such file", nullptr,
     "grade: cannot read the table of languages langs.yaml: No such file or directory"},
};

class grade_languages_table : public testing::TestWithParam<table_case> {};

TEST_P(grade_languages_table, that_cannot_be_used_names_the_fault) {
    const table_case& c = GetParam();
    temp_dir dir;
    one_cell_tests(dir / "tests", 1);
    write_file(dir / "a.c", "int main(void) { return 0; }\n");
    if (c.yaml != nullptr)
        write_file(dir / "langs.yaml", c.yaml);
    const run_result r = run_tool(
        GRADE_EXE, {"a.c", "tests", "--languages", "langs.yaml", "--reports", "r"}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message + "\n");
}

INSTANTIATE_TEST_SUITE_P(grade, grade_languages_table, testing::ValuesIn(table_cases), row_name());

// grade's own table is built into the tools from its file: what the build
// wrote is the file as it stands, field by field, and the tools take the
// same languages from it as from the file.
TEST(grade_languages, the_built_in_table_is_the_file_as_it_stands) {
    std::vector<language_entry> file;
    std::string err;
    ASSERT_TRUE(read_language_entries(LANGUAGES_FILE, file, &err)) << err;
    const std::vector<language_entry> built = built_language_entries();
    ASSERT_EQ(built.size(), file.size());
    for (std::size_t k = 0; k < file.size(); ++k) {
        SCOPED_TRACE(file[k].key);
        EXPECT_EQ(built[k].key, file[k].key);
        EXPECT_EQ(built[k].mapping, file[k].mapping);
        for (int f = 0; f < field_count; ++f) {
            SCOPED_TRACE(entry_field_keys[f]);
            EXPECT_EQ(built[k].fields[f].is, file[k].fields[f].is);
            EXPECT_EQ(built[k].fields[f].text, file[k].fields[f].text);
        }
    }
    std::vector<language> own, read;
    ASSERT_TRUE(load_languages("", own, &err)) << err;
    ASSERT_TRUE(read_languages(LANGUAGES_FILE, read, &err)) << err;
    ASSERT_EQ(own.size(), read.size());
    for (std::size_t k = 0; k < own.size(); ++k) {
        SCOPED_TRACE(read[k].key);
        EXPECT_EQ(own[k].key, read[k].key);
        EXPECT_EQ(own[k].files, read[k].files);
        EXPECT_EQ(own[k].shebang, read[k].shebang);
        EXPECT_EQ(own[k].compile, read[k].compile);
        EXPECT_EQ(own[k].run, read[k].run);
        EXPECT_EQ(own[k].starts, read[k].starts);
    }
}

// Detection by the table grade ships: most files claimed, then priority;
// a first line decides where the language asks for one.
TEST(grade_languages, a_program_is_of_the_language_that_claims_most_of_its_files) {
    std::vector<language> langs;
    std::string err;
    ASSERT_TRUE(read_languages(LANGUAGES_FILE, langs, &err)) << err;
    temp_dir dir;
    write_file(dir / "two.py", "#!/usr/bin/env python2\nprint 2\n");
    write_file(dir / "three.py", "print(3)\n");
    const struct {
        std::vector<std::string> files;
        const char* key;  // "" for none
        std::vector<std::string> sources;
    } cases[] = {
        {{"a.c"}, "c", {"a.c"}},
        {{"main.cpp", "code.h"}, "cpp", {"main.cpp"}},
        {{"a.c", "b.cpp", "c.cc"}, "cpp", {"b.cpp", "c.cc"}},
        {{"a.c", "b.cpp"}, "cpp", {"b.cpp"}},  // a tie: C++ has the higher priority
        {{"x.pas"}, "pascal", {"x.pas"}},
        {{"Main.java", "Util.java"}, "java", {"Main.java", "Util.java"}},
        {{"three.py"}, "python3", {"three.py"}},
        {{"two.py"}, "python2", {"two.py"}},
        {{"two.py", "three.py"}, "python3", {"three.py", "two.py"}},
        {{"notes.txt", "prog"}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.front());
        std::vector<std::string> sources;
        const language* l = detect_language(langs, dir.path, c.files, sources);
        EXPECT_EQ(l == nullptr ? "" : l->key, c.key);
        EXPECT_EQ(sources, c.sources);
    }
}

// A first line is matched without backtracking wherever the pattern
// allows it: a line of 200,000 bytes (the backtracking matcher recursed
// once a byte, past the end of the stack) and stars on stars (its time
// grew exponentially with their number) are decided as any other line, and
// a back-reference still works.
TEST(grade_languages, a_first_line_is_matched_without_backtracking) {
    temp_dir dir;
    write_file(dir / "long.py",
               "#!/usr/bin/env python2 " + std::string(200000, 'x') + "\nprint 2\n");
    write_file(dir / "other.py", "print(3)\n");
    write_file(dir / "twice.py", "#!py py\n");
    const std::string stars = "^#" + std::string(40, '*') + "!.*python2";
    const struct {
        std::string shebang;
        const char* file;
        bool claimed;
    } cases[] = {
        {"^#!.*python2\\b", "long.py", true},
        {"^#!.*python3\\b", "long.py", false},
        {stars, "long.py", true},
        {stars, "other.py", false},
        {"^#!(py) \\1$", "twice.py", true},
        {"^#!(py) \\1$", "long.py", false},
        // Only the line's first 4096 bytes are matched.
        {"^#!.*x{4073}$", "long.py", true},
        {"^#!.*x{4074}$", "long.py", false},
        {std::string(1000, '.'), "long.py", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shebang + " " + c.file);
        std::vector<language> langs;
        std::string err;
        ASSERT_TRUE(read_languages_text("py:\n  name: P\n  priority: 1\n  files: '*.py'\n"
                                        "  shebang_files: '*.py'\n  shebang: '" +
                                            c.shebang + "'\n  run: '{binary}'\n",
                                        "langs.yaml", langs, &err))
            << err;
        std::vector<std::string> sources;
        EXPECT_EQ(detect_language(langs, dir.path, {c.file}, sources) != nullptr, c.claimed);
    }
}

// The commands are split as a shell would split them, with the names
// filled in once; {path} is left for the box.
TEST(grade_languages, a_command_is_split_and_filled_in) {
    const struct {
        const char* command;
        std::vector<std::string> sources;
        std::vector<std::string> argv;
    } cases[] = {
        {"gcc -O2 -o {binary} {files} -lm",
         {"a.c", "b.c"},
         {"gcc", "-O2", "-o", "{path}/program", "{path}/a.c", "{path}/b.c", "-lm"}},
        {"python3 \"{mainfile}\"", {"my prog.py"}, {"python3", "{path}/my prog.py"}},
        {"java -Xmx{memlim}m -cp {path} {mainclass}",
         {"Helper.java", "main.java"},
         {"java", "-Xmx64m", "-cp", "{path}", "main"}},
        {"kt {Mainclass}Kt 'a b' x\\ y", {"hello.kt"}, {"kt", "HelloKt", "a b", "x y"}},
        {"fpc -o{binary} {mainfile}",
         {"a.pas", "b.pas"},
         {"fpc", "-o{path}/program", "{path}/a.pas"}},
        // Filled in once: a name that looks like a placeholder stays a name.
        {"cc -o {binary} {mainfile} -DM={memlim}",
         {"{memlim}.c"},
         {"cc", "-o", "{path}/program", "{path}/{memlim}.c", "-DM=64"}},
        {"run {mainclass}", {"{binary}.py"}, {"run", "{binary}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<std::string> argv;
        std::string err;
        EXPECT_TRUE(expand_command(c.command, c.sources, 64, argv, &err)) << err;
        EXPECT_EQ(argv, c.argv);
    }
    std::vector<std::string> argv;
    std::string err;
    EXPECT_FALSE(expand_command("sh 'unclosed", {"a.sh"}, 64, argv, &err));
    EXPECT_EQ(err, "an unclosed quote in 'sh 'unclosed'");
}

}  // namespace

namespace {

// A run within a tenth of a limit, short of it, is marked: the machine's
// load could change its verdict. A run past a limit is not (its time is
// where the keeper stopped it).
TEST(grade_near_limit, a_run_within_a_tenth_of_a_limit_is_marked) {
    box_limits lim;
    lim.time_ms = 1000;
    lim.memory_mb = 64;
    const struct {
        const char* name;
        run_end end;
        long cpu_ms, memory_kb;
        const char* mark;
    } cases[] = {
        {"far below", run_exited, 899, 1000, ""},
        {"a tenth below", run_exited, 900, 1000, "near the limit (CPU 0.900 s of 1.000 s)"},
        {"at the limit", run_exited, 1000, 1000, "near the limit (CPU 1.000 s of 1.000 s)"},
        {"past the limit", run_cpu_limit, 1010, 1000, ""},
        {"memory", run_exited, 10, 60 * 1024, "near the limit (memory 60.0 MB of 64 MB)"},
        {"memory killed", run_memory_limit, 10, 64 * 1024, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_row r;
        r.ran = r.checked = true;
        r.run.end = c.end;
        r.run.cpu_ms = c.cpu_ms;
        r.run.memory_kb = c.memory_kb;
        r.check.verdict = checker_verdict::correct;
        EXPECT_EQ(near_limit(r, lim), c.mark);
    }
}

// The mark shows in the table, the JSON and the page.
TEST(grade_near_limit, shows_in_the_table_the_json_and_the_page) {
    temp_dir dir;
    one_cell_tests(dir / "tests", 1);
    write_file(dir / "big.c",
               "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n"
               "int main(void) {\n    char* p = malloc(60 << 20);\n    if (p == NULL) return 1;\n"
               "    memset(p, 1, 60 << 20);\n    FILE* f = fopen(\"tesmara.out\", \"w\");\n"
               "    return fputs(\"2\", f) < 0 || fclose(f) != 0 || p[12345] != 1;\n}\n");
    const run_result r = run_tool(GRADE_EXE,
                                  {"big.c", "tests", "--memory-limit", "64", "--reports", "r",
                                   "--json", "r.json", "--html", "page"},
                                  dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_GE(out.size(), 3u) << r.out;
    EXPECT_EQ(out[2].rfind("       near the limit (memory 6", 0), 0u) << r.out;
    EXPECT_TRUE(has(out[2], " of 64 MB)")) << r.out;
    EXPECT_TRUE(has(read_file(dir / "r.json"), "\"near_limit\": \"near the limit (memory 6"));
    const std::string page = read_file(dir / "page/index.html");
    EXPECT_TRUE(has(page, "<td class=\"v-AC near\"")) << "the cell is marked";
    EXPECT_TRUE(has(page, "<dt>near the limit</dt><dd>near the limit (memory 6"));
    // Among submissions, the line of the program counts the run instead.
    fs::create_directories(dir / "subs/accepted");
    fs::copy(dir / "big.c", dir / "subs/accepted/big.c");
    const run_result subs = run_tool(
        GRADE_EXE,
        {"--submissions", "subs", "tests", "--memory-limit", "64", "--reports", "subs-reports"},
        dir.path);
    EXPECT_EQ(subs.status, 0) << subs.out << subs.err;
    EXPECT_EQ(row_of(subs.out, "accepted/big.c"),
              (std::vector<std::string>{"accepted/big.c", "correct", "4.50", ".",
                                        "as promised, 1 run near a limit"}))
        << subs.out;
    EXPECT_FALSE(has(subs.out, "near the limit (")) << "no line of its own";
}

}  // namespace
