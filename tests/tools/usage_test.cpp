// The command lines of every tool and adapter, read by one option parser:
// the same usage errors in each, each on the tool's own channel and with its
// own exit status; --help on standard output; and the options the manuals
// in docs/ name for a tool are the options its --help lists, and the files
// of /etc they say the box holds are those it holds, and the intervals
// they say it looks at a running box are its own.
#include "case_name.h"
#include "files.h"
#include "parts.h"
#include "run.h"
#include "text.h"

#include <algorithm>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// gen, validate, testplan, show, grade, stress, the package and testset.sh end a
// usage error with 2; judge-kattis
// and judge-cms with 1 and judge-testlib with 3, the status of the judge's
// own setup being broken in their conventions.
struct usage_row {
    const char* name;
    const char* exe;
    std::vector<std::string> args;
    int status;
    std::string err;       // the first line of standard error
    std::string out = "";  // the first line of standard output
};

void PrintTo(const usage_row& r, std::ostream* os) {
    *os << r.name;
}

const usage_row usage_rows[] = {
    {"gen unknown option",
     GEN_EXE,
     {"noise", "4", "1", "--colors", "3"},
     2,
     "gen: unknown option '--colors'; did you mean --colours?"},
    {"gen value missing",
     GEN_EXE,
     {"quadtree", "4", "1", "--split"},
     2,
     "gen: --split needs a value"},
    {"gen given twice",
     GEN_EXE,
     {"quadtree", "4", "1", "--split", "3", "--split=4"},
     2,
     "gen: --split is given twice"},
    {"gen name=value", GEN_EXE, {"quadtree", "4", "1", "--split=60"}, 0, "", "4\r"},
    {"gen help", GEN_EXE, {"--help"}, 0, "", "usage: gen KIND SIDE SEED [options]"},

    {"validate unknown option",
     VALIDATE_EXE,
     {"--strcit", "t.in"},
     2,
     "validate: unknown option '--strcit'; did you mean --strict?"},
    {"validate given twice",
     VALIDATE_EXE,
     {"--strict", "--strict"},
     2,
     "validate: --strict is given twice"},
    // validate's one option is a flag.
    {"validate flag=value", VALIDATE_EXE, {"--strict=yes"}, 2, "validate: --strict takes no value"},
    {"validate help", VALIDATE_EXE, {"--help"}, 0, "", "usage: validate [--strict] [FILE]"},

    {"show unknown option",
     SHOW_EXE,
     {"--scael", "4", "t.in", "t.png"},
     2,
     "show: unknown option '--scael'; did you mean --scale?"},
    {"show value missing",
     SHOW_EXE,
     {"t.in", "t.png", "--scale"},
     2,
     "show: --scale needs a value"},
    {"show given twice",
     SHOW_EXE,
     {"--scale", "3", "--scale=4", "t.in", "t.png"},
     2,
     "show: --scale is given twice"},
    // Read past the options: to the input, which is not there.
    {"show name=value",
     SHOW_EXE,
     {"--scale=2", "none.in", "t.png"},
     2,
     "show: cannot read none.in: No such file or directory"},
    {"show help", SHOW_EXE, {"--help"}, 0, "", "usage: show [--scale N] INPUT OUTPUT.png"},

    {"grade unknown option",
     GRADE_EXE,
     {"p", "t", "--time-limt", "2"},
     2,
     "grade: unknown option '--time-limt'; did you mean --time-limit?"},
    {"grade value missing",
     GRADE_EXE,
     {"p", "t", "--reports"},
     2,
     "grade: --reports needs a value"},
    {"grade given twice",
     GRADE_EXE,
     {"p", "t", "-j", "2", "--jobs=3"},
     2,
     "grade: --jobs is given twice"},
    // A value of 0 is read as a value, and refused as one.
    {"grade name=value 0",
     GRADE_EXE,
     {"p", "t", "--jobs=0"},
     2,
     "grade: --jobs must be a decimal integer from 1 to 256, found '0'"},
    // Read past the options: to the test directory, which is not there.
    {"grade name=value",
     GRADE_EXE,
     {"p", "none", "--jobs=2", "--time-limit=0.5"},
     2,
     "grade: cannot read the test directory none: No such file or directory"},
    {"grade explaining on and off",
     GRADE_EXE,
     {"p", "t", "--explain", "--no-explain"},
     2,
     "grade: --explain and --no-explain together"},
    {"grade undo alone", GRADE_EXE, {"--undo"}, 2, "grade: --undo goes with --delegate USER"},
    {"grade delegate with a program",
     GRADE_EXE,
     {"p", "t", "--delegate", "nobody"},
     2,
     "grade: --delegate USER takes no PROGRAM or TESTDIR"},
    {"grade delegate to no user",
     GRADE_EXE,
     {"--delegate", "no-such-user.tesmara"},
     2,
     "grade: --delegate: no user no-such-user.tesmara"},
    // The subtree's name is one folder's, at the top of each hierarchy.
    {"grade delegated outside",
     GRADE_EXE,
     {"p", "t", "--delegated", "../memory"},
     2,
     "grade: --delegated must be a name of letters, digits, '.', '-' and '_', found '../memory'"},
    {"grade help", GRADE_EXE, {"--help"}, 0, "", "usage: grade PROGRAM TESTDIR [options]"},

    {"stress unknown option",
     STRESS_EXE,
     {"p", "--seeds", "3"},
     2,
     "stress: unknown option '--seeds'; did you mean --seed?"},
    {"stress value missing", STRESS_EXE, {"p", "--time"}, 2, "stress: --time needs a value"},
    {"stress given twice",
     STRESS_EXE,
     {"p", "-j", "2", "--jobs=3"},
     2,
     "stress: --jobs is given twice"},
    {"stress name=value",
     STRESS_EXE,
     {"none", "--runs=1"},
     2,
     "stress: cannot run none: cannot read none: No such file or directory"},
    {"stress help", STRESS_EXE, {"--help"}, 0, "", "usage: stress PROGRAM [options]"},

    {"package unknown option",
     PACKAGE_EXE,
     {"--time-limt", "2", "t", "p"},
     2,
     "package: unknown option '--time-limt'; did you mean --time-limit?"},
    {"package value missing", PACKAGE_EXE, {"t", "p", "--zip"}, 2, "package: --zip needs a value"},
    {"package given twice",
     PACKAGE_EXE,
     {"--zip", "a.zip", "--zip=b.zip", "t", "p"},
     2,
     "package: --zip is given twice"},
    {"package flag=value",
     PACKAGE_EXE,
     {"--lenient-output=yes", "t", "p"},
     2,
     "package: --lenient-output takes no value"},
    {"package value refused",
     PACKAGE_EXE,
     {"--memory-limit=0", "t", "p"},
     2,
     "package: --memory-limit must be a whole number of megabytes from 1 to 65536, found '0'"},
    {"package operands missing", PACKAGE_EXE, {"t"}, 2, "package: expected TESTDIR and OUTDIR"},
    {"package help", PACKAGE_EXE, {"--help"}, 0, "", "usage: package TESTDIR OUTDIR [options]"},

    {"testplan operands missing", TESTPLAN_EXE, {}, 2, "testplan: expected PLAN"},
    {"testplan two plans",
     TESTPLAN_EXE,
     {"a", "b"},
     2,
     "testplan: expected one PLAN, found 'b' as well"},
    {"testplan help", TESTPLAN_EXE, {"--help"}, 0, "", "usage: testplan PLAN [--label NAME]"},

    {"testset.sh unknown option",
     TESTSET_SH,
     {"--bulid", "b", "set"},
     2,
     "testset.sh: unknown option '--bulid'; did you mean --build?"},
    {"testset.sh value missing",
     TESTSET_SH,
     {"set", "--build"},
     2,
     "testset.sh: --build needs a value"},
    {"testset.sh given twice",
     TESTSET_SH,
     {"--build", "b", "--build=c", "set"},
     2,
     "testset.sh: --build is given twice"},
    {"testset.sh operands missing", TESTSET_SH, {}, 2, "testset.sh: expected OUT_DIR [PLAN]"},
    // Read past the options: to the build folder, which is not there.
    {"testset.sh name=value",
     TESTSET_SH,
     {"--build=none", "set"},
     2,
     "testset.sh: none is no build folder"},
    {"testset.sh help",
     TESTSET_SH,
     {"--help"},
     0,
     "",
     "usage: testset.sh OUT_DIR [PLAN] [options]"},

    {"judge-kattis unknown option",
     JUDGE_KATTIS_EXE,
     {"--tset", "3", "3.in", "3.ans", "fb"},
     1,
     "judge-kattis: unknown option '--tset'; did you mean --test?"},
    {"judge-kattis value missing",
     JUDGE_KATTIS_EXE,
     {"--checker"},
     1,
     "judge-kattis: --checker needs a value"},
    {"judge-kattis given twice",
     JUDGE_KATTIS_EXE,
     {"--test", "1", "--test=2", "3.in", "3.ans", "fb"},
     1,
     "judge-kattis: --test is given twice"},
    // Read past the options: to the judge's arguments, too few.
    {"judge-kattis name=value",
     JUDGE_KATTIS_EXE,
     {"--output-limit=1", "3.in"},
     1,
     "judge-kattis: expected input answer feedback_dir"},
    {"judge-kattis help",
     JUDGE_KATTIS_EXE,
     {"--help"},
     0,
     "",
     "usage: judge-kattis [options] input answer feedback_dir [flags] < output"},

    {"judge-cms unknown option",
     JUDGE_CMS_EXE,
     {"--strict", "3.in", "3.ans", "out.txt"},
     1,
     "judge-cms: unknown option '--strict'; did you mean --strict-output?"},
    {"judge-cms value missing", JUDGE_CMS_EXE, {"--tests"}, 1, "judge-cms: --tests needs a value"},
    {"judge-cms given twice",
     JUDGE_CMS_EXE,
     {"--strict-output", "--strict-output", "3.in", "3.ans", "out.txt"},
     1,
     "judge-cms: --strict-output is given twice"},
    {"judge-cms name=value",
     JUDGE_CMS_EXE,
     {"--test=3", "3.in", "3.ans"},
     1,
     "judge-cms: expected input correct_output contestant_output"},
    {"judge-cms help",
     JUDGE_CMS_EXE,
     {"--help"},
     0,
     "",
     "usage: judge-cms [options] input correct_output contestant_output"},

    // testlib's own failures are one line.
    {"judge-testlib unknown option",
     JUDGE_TESTLIB_EXE,
     {"--group", "g", "--testsets", "t", "3.in", "out.txt", "3.ans"},
     3,
     "FAIL unknown option '--testsets'; did you mean --testset? (judge-testlib --help tells "
     "more)"},
    {"judge-testlib value missing",
     JUDGE_TESTLIB_EXE,
     {"--testset"},
     3,
     "FAIL --testset needs a value (judge-testlib --help tells more)"},
    {"judge-testlib given twice",
     JUDGE_TESTLIB_EXE,
     {"--output-limit", "8", "--output-limit", "8", "3.in", "out.txt", "3.ans"},
     3,
     "FAIL --output-limit is given twice (judge-testlib --help tells more)"},
    {"judge-testlib name=value",
     JUDGE_TESTLIB_EXE,
     {"--group=1", "--checker=c", "3.in"},
     3,
     "FAIL expected input output answer [result_file [-appes]] (judge-testlib --help tells "
     "more)"},
    {"judge-testlib help",
     JUDGE_TESTLIB_EXE,
     {"--help"},
     0,
     "",
     "usage: judge-testlib [options] input output answer [result_file [-appes]]"},
};

class usage : public testing::TestWithParam<usage_row> {};

TEST_P(usage, is_answered_on_the_tools_own_channel) {
    const usage_row& r = GetParam();
    temp_dir dir;
    const run_result got = run_tool(r.exe, r.args, dir.path);
    EXPECT_EQ(got.status, r.status);
    EXPECT_EQ(first_line(got.err), r.err) << got.err;
    EXPECT_EQ(first_line(got.out), r.out);
    if (r.err.empty()) {
        EXPECT_EQ(got.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(tools, usage, testing::ValuesIn(usage_rows), row_name());

// --help into a full standard output: the tool says so and fails, each with
// its status for output it could not write (gen's own, grade's and
// stress's judge error, a usage error for validate and show, the judge's
// own setup broken for the adapters).
TEST(usage, help_that_cannot_be_written_fails) {
    const struct {
        const char* name;
        const char* exe;
        int status;
    } rows[] = {{"gen", GEN_EXE, 1},
                {"validate", VALIDATE_EXE, 2},
                {"show", SHOW_EXE, 2},
                {"grade", GRADE_EXE, 3},
                {"stress", STRESS_EXE, 3},
                {"judge-kattis", JUDGE_KATTIS_EXE, 1},
                {"judge-cms", JUDGE_CMS_EXE, 1},
                {"judge-testlib", JUDGE_TESTLIB_EXE, 3}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        temp_dir dir;
        run_options how;
        how.out = out_to::dev_full;
        how.capture_err = true;
        const run_result got = run_program(r.exe, {"--help"}, dir.path, how);
        EXPECT_EQ(got.status, r.status);
        EXPECT_EQ(got.err, std::string(r.name) +
                               ": cannot write the usage text to standard output: No space left "
                               "on device\n");
    }
}

// ---- the manuals against --help

// Where a page of the manuals names a tool's options: the text of `doc`
// from each `from` to the `to` after it, or to the page's end when `to` is
// null.
struct doc_part {
    const char* doc;
    const char* from;
    const char* to;
};

struct doc_row {
    const char* name;
    const char* exe;
    std::vector<doc_part> parts;
};

void PrintTo(const doc_row& r, std::ostream* os) {
    *os << r.name;
}

const doc_part adapters_shared = {"docs/judges.md", "Every adapter accepts", "## `judge-kattis`"};

const doc_row doc_rows[] = {
    {"gen", GEN_EXE, {{"docs/gen.md", "# gen", nullptr}}},
    {"validate", VALIDATE_EXE, {{"docs/validate.md", "# validate", nullptr}}},
    {"show", SHOW_EXE, {{"docs/show.md", "# show", nullptr}}},
    {"grade", GRADE_EXE, {{"docs/grade.md", "## Options", "## Verdicts"}}},
    {"stress", STRESS_EXE, {{"docs/stress.md", "# stress", "## The planted faults"}}},
    {"judge-kattis",
     JUDGE_KATTIS_EXE,
     {adapters_shared, {"docs/judges.md", "## `judge-kattis`", "## `judge-cms`"}}},
    {"judge-cms",
     JUDGE_CMS_EXE,
     {adapters_shared, {"docs/judges.md", "## `judge-cms`", "## `judge-testlib`"}}},
    {"judge-testlib",
     JUDGE_TESTLIB_EXE,
     {adapters_shared, {"docs/judges.md", "## `judge-testlib`", "## Choices in every adapter"}}},
    {"package", PACKAGE_EXE, {{"docs/judges.md", "## The problem package", "### Choices"}}},
    {"testset.sh", TESTSET_SH, {{"docs/testset.md", "# testset.sh", "```"}}},
    {"testplan", TESTPLAN_EXE, {{"docs/testset.md", "## testplan", nullptr}}},
};

// Every --name in `text`, but --help, which every tool takes, and --name,
// the manuals' word for any option.
std::set<std::string> option_names(const std::string& text) {
    static const std::regex name("--[a-z][a-z0-9-]*");
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it)
        if (it->str() != "--help" && it->str() != "--name")
            names.insert(it->str());
    return names;
}

// The options --help lists: its entry lines, "  --name ..." or "  -L, --name ...",
// and its usage lines, which name the options that choose a way of running.
std::set<std::string> listed_options(const std::string& help) {
    std::string entries;
    bool usage = false;
    for (const std::string& line : lines(help)) {
        if (line.rfind("usage: ", 0) == 0)
            usage = true;
        else if (line.rfind("  ", 0) != 0 || line.rfind("  -", 0) == 0)
            usage = false;
        if (usage)
            entries += line + "\n";
        else if (line.rfind("  -", 0) == 0)
            entries += line.substr(0, line.find("  ", 2)) + "\n";
    }
    return option_names(entries);
}

class doc_options : public testing::TestWithParam<doc_row> {};

TEST_P(doc_options, are_the_ones_help_lists) {
    const doc_row& r = GetParam();
    std::string named;
    for (const doc_part& p : r.parts) {
        const std::string doc = read_file(std::string(SOURCE_DIR "/") + p.doc);
        const std::size_t b = doc.find(p.from);
        ASSERT_NE(b, std::string::npos) << p.doc << " has no '" << p.from << "'";
        const std::size_t e = p.to ? doc.find(p.to, b) : doc.size();
        ASSERT_NE(e, std::string::npos)
            << p.doc << " has no '" << p.to << "' after '" << p.from << "'";
        named += doc.substr(b, e - b);
    }
    temp_dir dir;
    const run_result help = run_tool(r.exe, {"--help"}, dir.path);
    ASSERT_EQ(help.status, 0);
    const std::set<std::string> listed = listed_options(help.out);
    EXPECT_FALSE(listed.empty());
    EXPECT_EQ(option_names(named), listed) << "the manual against " << r.name << " --help";
}

INSTANTIATE_TEST_SUITE_P(tools, doc_options, testing::ValuesIn(doc_rows), row_name());

// ---- the manuals against the box's list of /etc

// The box's own files of /etc, which it makes or binds whatever the list.
const std::set<std::string> box_own_etc = {"/etc/group", "/etc/ld.so.cache", "/etc/passwd"};

// Every `/etc/NAME` that `text` names in backquotes.
std::set<std::string> etc_names(const std::string& text) {
    static const std::regex name("`(/etc/[^` ]+)`");
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it)
        names.insert((*it)[1]);
    return names;
}

// The box manual's file system row names what of /etc the box holds: the
// box's list and its own files, no more and no fewer; and every other page
// that names a file of /etc (a compiler's configuration, say) names one the
// box holds, since the box is all a program or a compiler sees.
TEST(doc_etc, is_the_box_list) {
    std::set<std::string> held = box_own_etc;
    for (const char* pattern : box_etc_patterns())
        held.insert(std::string("/etc/") + pattern);
    const std::string box = read_file(SOURCE_DIR "/docs/box.md");
    const std::size_t row = box.find("\n| file system |");
    ASSERT_NE(row, std::string::npos) << "docs/box.md has no file system row";
    EXPECT_EQ(etc_names(box.substr(row, box.find('\n', row + 1) - row)), held);
    for (const char* page : {"README.md", "docs/box.md", "docs/grade.md", "docs/judges.md",
                             "docs/stress.md", "docs/contest.md"}) {
        SCOPED_TRACE(page);
        for (const std::string& name : etc_names(read_file(std::string(SOURCE_DIR "/") + page)))
            EXPECT_TRUE(std::any_of(
                held.begin(), held.end(),
                [&](const std::string& h) { return fnmatch(h.c_str(), name.c_str(), 0) == 0; }))
                << name << " is not in the box";
    }
}

// ---- the box manual against the box's intervals

// Each interval docs/box.md names, "every N ms" and "N ms of waiting", is
// the box's: the keeper's least time between two looks at the CPU time
// ("at most every"), the init's look at the processes made (after
// ns_last_pid), and the keeper's longest wait between two looks.
TEST(doc_intervals, are_the_box_constants) {
    const std::string box = read_file(SOURCE_DIR "/docs/box.md");
    static const std::regex every("(\\S+)\\s+every\\s+(\\d+)\\s+ms");
    static const std::regex waiting("(\\d+)\\s+ms\\s+of\\s+waiting");
    int named = 0;
    for (std::sregex_iterator it(box.begin(), box.end(), every), end; it != end; ++it, ++named) {
        const std::string before = (*it)[1], ms = (*it)[2];
        SCOPED_TRACE(it->str());
        if (before == "most")
            EXPECT_EQ(ms, std::to_string(box_cpu_look_ms));
        else if (before == "`/proc/sys/kernel/ns_last_pid`")
            EXPECT_EQ(ms, std::to_string(box_pids_look_ms));
        else
            ADD_FAILURE() << "an interval of no look the box has";
    }
    for (std::sregex_iterator it(box.begin(), box.end(), waiting), end; it != end; ++it, ++named) {
        SCOPED_TRACE(it->str());
        EXPECT_EQ((*it)[1], std::to_string(box_wait_most_ms));
    }
    EXPECT_GE(named, 3) << "docs/box.md names none of the box's intervals";
}

}  // namespace
