// The built checker, run in a fresh directory per case: its console output,
// its exit status and every file it leaves, byte for byte.
#include "case_name.h"
#include "expect_tree.h"
#include "files.h"
#include "run.h"
#include "text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The command line for a run of test 3; rows for another test number spell out their own.
const std::vector<std::string> test3 = {"tesmara", "3"};
// The line that a newly created borderou.rez starts with. It belongs to the expected file and not
// to the console output; a borderou.rez that exists already, even an empty one, is not given it.
const std::string header = "Problema TESMARA\r\n";
// A verdict is expected in two places, on the console and at the end of borderou.rez, so one
// constant serves both.
const std::string correct3 = "Test 3 Corect 4.50 puncte\r\n";
const std::string wrong3 = "Test 3 Numar de biti incorect 0.00 puncte\r\n";
// Absent covers a tesmara.out that is a directory as well as one that is not there. An empty file
// is not absent: it is graded as the answer 0.
const std::string absent3 = "Test 3 Fisier de iesire absent 0.00 puncte\r\n";
// The reports as a run for test 1 leaves them. Rows put them in place beforehand to show that a
// later run appends and keeps what is there.
const std::string old_borderou = "Problema TESMARA\r\nTest 1 Corect 4.50 puncte\r\n";
const std::string old_punctaj = "4.50 1\r\n";

// One run of the checker: what the directory holds beforehand, the command line, and what the run
// must print, return and leave behind. Rows and the three builders below fill the fields by
// position, so moving a field means changing all of them.
struct check_case {
    const char* name;
    std::vector<std::string> args;  // after the program's name
    // An entry is a name, its content and, where it is not a plain file, its kind. For a link the
    // content is the target, such as /dev/full.
    tree before;
    // The whole console output, CR LF included. A "nr test" line before the verdict or a runtime
    // error after it is part of this text.
    std::string out;
    // 0 when the run graded the answer and wrote its reports, for a wrong or absent answer too;
    // otherwise the number in the runtime error message, so "Runtime error 002" goes with 2.
    int status;
    // Everything the directory must hold afterwards, the answer files included, not only what the
    // run changed.
    tree after;
};

// GoogleTest finds this function by argument-dependent lookup when it prints a parameter, so it
// must stay in the namespace of check_case. Without it a failing row would be shown as a dump of
// the struct's bytes.
void PrintTo(const check_case& c, std::ostream* os) {
    *os << c.name;
}

// A test directory holding the two answers and nothing else.
tree answers(const std::string& ok, const std::string& out) {
    // The expected value comes first and the graded answer second. Both are strings, so a swapped
    // pair still compiles, and where both are 16 nothing would show it.
    return {{"tesmara.ok", ok}, {"tesmara.out", out}};
}

// `t` with `more` added.
tree with(tree t, const tree& more) {
    // `t` is a copy, so the caller's list stays as it was. Entries are appended, not merged: a
    // name that `t` already holds would be listed twice.
    t.insert(t.end(), more.begin(), more.end());
    return t;
}

// A first run that grades "tesmara.out" against "tesmara.ok" for test 3 and
// leaves `line` as its verdict with `points` in PUNCTAJ.TXT.
check_case first_run(const char* name, const std::string& ok, const std::string& out,
                     const std::string& line, const std::string& points) {
    // With correct3 and "4.50", borderou.rez must hold the header and "Test 3 Corect 4.50 puncte",
    // and PUNCTAJ.TXT "4.50 3", each line ended by CR LF. `line` and `points` are passed
    // separately, so a row has to keep the two in agreement. The 3 is fixed here because the
    // arguments are always test3.
    return {name,
            test3,
            answers(ok, out),
            line,
            0,
            with(answers(ok, out),
                 {{"borderou.rez", header + line}, {"PUNCTAJ.TXT", points + " 3\r\n"}})};
}

// A run for test 3 that stops with `message` before its verdict, after the
// report files were created.
check_case stopped_run(const char* name, const std::string& ok, const std::string& out,
                       const std::string& message, int status) {
    // By this point the header is in borderou.rez, while PUNCTAJ.TXT exists but is empty. The
    // status is not taken from `message`: a row has to give 106 both in the text and as the
    // number.
    return {
        name,    test3,  answers(ok, out),
        message, status, with(answers(ok, out), {{"borderou.rez", header}, {"PUNCTAJ.TXT", ""}})};
}

// A run with argument(s) `args` that grades a correct answer.
check_case numbered_run(const char* name, std::vector<std::string> args, const std::string& out,
                        const std::string& line, const std::string& points) {
    // `out` is only what the console shows before the verdict, such as "nr test" when no digit was
    // found, and it stays out of borderou.rez. Unlike in first_run, `points` is the complete
    // PUNCTAJ.TXT line with test number and CR LF, because the number differs from row to row.
    return {
        name,
        std::move(args),
        answers("16\r\n", "16"),
        out + line,
        0,
        with(answers("16\r\n", "16"), {{"borderou.rez", header + line}, {"PUNCTAJ.TXT", points}})};
}

// Puts the next characters at the edge of what is read of a number. Followed by 16, the 1 is
// character 32 and the 6 is dropped, so the value is 1. Followed by 016, character 32 is one more
// zero and the value is 0.
const std::string zeros31(31, '0');
// A mark and 127 bytes after it make 200 bytes; the last 128 start at offset 72, right on the
// mark, and it cuts. With 128 bytes after the mark the size is 201, the last 128 start at 73, and
// the mark stays.
const std::string filler(72, 'f');  // and 128 more bytes: a 200-byte file

// The location in a runtime error tells which step failed: 0001:0020 opening the expected file,
// 0001:0030 reading its value, 0001:0040 reading the answer, 0002:0020 and 0002:0030 writing to a
// borderou.rez or PUNCTAJ.TXT that is not open, 0002:0040 and 0002:0048 a failed write of
// PUNCTAJ.TXT or borderou.rez. The strings used here must be defined above, since objects at this
// level are initialized from top to bottom. A mark is written as a literal of its own before "16"
// because a hexadecimal escape takes in every hexadecimal digit after it.
const check_case check_cases[] = {
    // The worked example: the solver's 16 for test 3, no report file yet.
    first_run("test 3 is correct", "16", "16", correct3, "4.50"),
    first_run("an expected value with its line end", "16\r\n", "16", correct3, "4.50"),
    first_run("a wrong answer", "16\r\n", "17", wrong3, "0.00"),
    first_run("an empty answer reads as 0", "16\r\n", "", wrong3, "0.00"),
    first_run("blank lines read as 0", "16\r\n", "  \r\n\r\n", wrong3, "0.00"),
    first_run("0 against an empty answer", "0\r\n", "", correct3, "4.50"),
    first_run("the rest of the first line is not read", "16\r\n", "16 17\r\n", correct3, "4.50"),
    first_run("later lines are not read", "16\r\n", "16\r\nabc\r\n", correct3, "4.50"),
    first_run("an empty first line is skipped", "16\r\n", "\r\n16\r\n", correct3, "4.50"),
    first_run("a plus sign", "16\r\n", "+16", correct3, "4.50"),
    first_run("leading zeros", "16\r\n", "0016", correct3, "4.50"),
    first_run("the hexadecimal form", "16\r\n", "$10", correct3, "4.50"),
    first_run("the expected value in hexadecimal", "$10\r\n", "16", correct3, "4.50"),
    first_run("-$80000000 is the lowest value", "-$80000000\r\n", "-2147483648", correct3, "4.50"),
    first_run("31 zeros and 16 read as 1", "1\r\n", zeros31 + "16", correct3, "4.50"),
    first_run("32 zeros and 16 read as 0", "0\r\n", zeros31 + "016", correct3, "4.50"),
    first_run("32 zeros and 16 are not 16", "16\r\n", zeros31 + "016", wrong3, "0.00"),
    first_run("a mark before the answer reads as 0", "16\r\n",
              "\x1a"
              "16",
              wrong3, "0.00"),

    {"upper-case answer files are found",
     test3,
     {{"TESMARA.OK", "16\r\n"}, {"TESMARA.OUT", "16"}},
     correct3,
     0,
     {{"TESMARA.OK", "16\r\n"},
      {"TESMARA.OUT", "16"},
      {"borderou.rez", header + correct3},
      {"PUNCTAJ.TXT", "4.50 3\r\n"}}},
    {"a missing answer, whatever the expected file holds",
     test3,
     {{"tesmara.ok", "abc"}},
     absent3,
     0,
     {{"tesmara.ok", "abc"}, {"borderou.rez", header + absent3}, {"PUNCTAJ.TXT", "0.00 3\r\n"}}},
    {"an answer that is a directory is missing",
     test3,
     {{"tesmara.ok", "16\r\n"}, {"tesmara.out", "", kind::dir}},
     absent3,
     0,
     {{"tesmara.ok", "16\r\n"},
      {"tesmara.out", "", kind::dir},
      {"borderou.rez", header + absent3},
      {"PUNCTAJ.TXT", "0.00 3\r\n"}}},

    // Stops before a verdict: the created reports keep only borderou.rez's header.
    stopped_run("letters after the answer", "16\r\n", "16abc",
                "Runtime error 106 at 0001:0040.\r\n", 106),
    stopped_run("a decimal point", "16\r\n", "1.5", "Runtime error 106 at 0001:0040.\r\n", 106),
    stopped_run("a C hexadecimal prefix", "16\r\n", "0x10", "Runtime error 106 at 0001:0040.\r\n",
                106),
    stopped_run("an answer beyond 32 bits", "16\r\n", "2147483648",
                "Runtime error 106 at 0001:0040.\r\n", 106),
    stopped_run("a byte-order mark", "16\r\n",
                "\xef\xbb\xbf"
                "16",
                "Runtime error 106 at 0001:0040.\r\n", 106),
    stopped_run("an expected value that is no number", "abc\r\n", "16",
                "Runtime error 106 at 0001:0030.\r\n", 106),

    {"a missing expected file stops before the reports",
     test3,
     {{"tesmara.out", "16"}},
     "Runtime error 002 at 0001:0020.\r\n",
     2,
     {{"tesmara.out", "16"}}},
    {"an expected file that is a directory",
     test3,
     {{"tesmara.ok", "", kind::dir}, {"tesmara.out", "16"}},
     "Runtime error 005 at 0001:0020.\r\n",
     5,
     {{"tesmara.ok", "", kind::dir}, {"tesmara.out", "16"}}},

    // The test number: the first character of the second parameter.
    numbered_run("test 7", {"tesmara", "7"}, "", "Test 7 Corect 4.50 puncte\r\n", "4.50 7\r\n"),
    numbered_run("only the first digit of 12", {"tesmara", "12"}, "",
                 "Test 1 Corect 4.50 puncte\r\n", "4.50 1\r\n"),
    numbered_run("test 0", {"tesmara", "0"}, "", "Test 0 Corect 4.50 puncte\r\n", "4.50 0\r\n"),
    numbered_run("a blank inside the argument", {"tesmara 4"}, "", "Test 4 Corect 4.50 puncte\r\n",
                 "4.50 4\r\n"),
    numbered_run("later parameters do not count", {"tesmara", "5", "6"}, "",
                 "Test 5 Corect 4.50 puncte\r\n", "4.50 5\r\n"),
    numbered_run("a letter", {"tesmara", "x"}, "nr test\r\n", "Test 0 Corect 4.50 puncte\r\n",
                 "4.50 0\r\n"),
    numbered_run("a sign", {"tesmara", "+5"}, "nr test\r\n", "Test 0 Corect 4.50 puncte\r\n",
                 "4.50 0\r\n"),
    numbered_run("a hexadecimal number", {"tesmara", "$1"}, "nr test\r\n",
                 "Test 0 Corect 4.50 puncte\r\n", "4.50 0\r\n"),
    numbered_run("no argument", {}, "nr test\r\n", "Test 0 Corect 4.50 puncte\r\n", "4.50 0\r\n"),
    numbered_run("one parameter only", {"3"}, "nr test\r\n", "Test 0 Corect 4.50 puncte\r\n",
                 "4.50 0\r\n"),
    numbered_run("an empty argument is none", {"", "3"}, "nr test\r\n",
                 "Test 0 Corect 4.50 puncte\r\n", "4.50 0\r\n"),

    // Report files that exist.
    {"a second run adds one line to each report",
     {"tesmara", "2"},
     with(answers("16\r\n", "17"), {{"borderou.rez", old_borderou}, {"PUNCTAJ.TXT", old_punctaj}}),
     "Test 2 Numar de biti incorect 0.00 puncte\r\n",
     0,
     with(answers("16\r\n", "17"),
          {{"borderou.rez", old_borderou + "Test 2 Numar de biti incorect 0.00 puncte\r\n"},
           {"PUNCTAJ.TXT", old_punctaj + "0.00 2\r\n"}})},
    {"an empty borderou.rez gets no header", test3,
     with(answers("16", "16"), {{"borderou.rez", ""}, {"PUNCTAJ.TXT", ""}}), correct3, 0,
     with(answers("16", "16"), {{"borderou.rez", correct3}, {"PUNCTAJ.TXT", "4.50 3\r\n"}})},
    {"reports in other letter cases", test3,
     with(answers("16", "16"), {{"BORDEROU.REZ", old_borderou}, {"punctaj.txt", old_punctaj}}),
     correct3, 0,
     with(answers("16", "16"), {{"BORDEROU.REZ", old_borderou + correct3},
                                {"punctaj.txt", old_punctaj + "4.50 3\r\n"}})},
    {"a last line without its end is joined", test3,
     with(answers("16", "16"), {{"borderou.rez", "Problema TESMARA"}, {"PUNCTAJ.TXT", "4.50 1"}}),
     correct3, 0,
     with(answers("16", "16"),
          {{"borderou.rez", "Problema TESMARA" + correct3}, {"PUNCTAJ.TXT", "4.50 14.50 3\r\n"}})},
    {"the reports are cut at a mark", test3,
     with(answers("16", "16"), {{"borderou.rez", old_borderou + "\x1a"
                                                                "junk\x1a"},
                                {"PUNCTAJ.TXT", old_punctaj + "\x1a"}}),
     correct3, 0,
     with(answers("16", "16"), {{"borderou.rez", old_borderou + correct3},
                                {"PUNCTAJ.TXT", old_punctaj + "4.50 3\r\n"}})},
    {"a mark 128 bytes from the end cuts", test3,
     with(answers("16", "16"), {{"PUNCTAJ.TXT", filler + "\x1a" + std::string(127, 'g')}}),
     correct3, 0,
     with(answers("16", "16"),
          {{"borderou.rez", header + correct3}, {"PUNCTAJ.TXT", filler + "4.50 3\r\n"}})},
    {"a mark 129 bytes from the end stays", test3,
     with(answers("16", "16"), {{"PUNCTAJ.TXT", filler + "\x1a" + std::string(128, 'g')}}),
     correct3, 0,
     with(answers("16", "16"),
          {{"borderou.rez", header + correct3},
           {"PUNCTAJ.TXT", filler + "\x1a" + std::string(128, 'g') + "4.50 3\r\n"}})},
    {"a mark is cut even when the run stops", test3,
     with(answers("16", "abc"),
          {{"borderou.rez", old_borderou + "\x1a"}, {"PUNCTAJ.TXT", old_punctaj + "\x1a"}}),
     "Runtime error 106 at 0001:0040.\r\n", 106,
     with(answers("16", "abc"), {{"borderou.rez", old_borderou}, {"PUNCTAJ.TXT", old_punctaj}})},

    // Report files that cannot be written: a directory is never created anew.
    {"borderou.rez a directory", test3,
     with(answers("16", "16"), {{"borderou.rez", "", kind::dir}, {"PUNCTAJ.TXT", old_punctaj}}),
     correct3 + "Runtime error 105 at 0002:0020.\r\n", 105,
     with(answers("16", "16"), {{"borderou.rez", "", kind::dir}, {"PUNCTAJ.TXT", old_punctaj}})},
    {"PUNCTAJ.TXT a directory", test3,
     with(answers("16", "16"), {{"borderou.rez", old_borderou}, {"PUNCTAJ.TXT", "", kind::dir}}),
     correct3 + "Runtime error 105 at 0002:0030.\r\n", 105,
     with(answers("16", "16"), {{"borderou.rez", old_borderou}, {"PUNCTAJ.TXT", "", kind::dir}})},
    {"PUNCTAJ.TXT a directory and no borderou.rez", test3,
     with(answers("16", "16"), {{"punctaj.txt", "", kind::dir}}),
     correct3 + "Runtime error 105 at 0002:0030.\r\n", 105,
     with(answers("16", "16"), {{"borderou.rez", header}, {"punctaj.txt", "", kind::dir}})},
    {"a dangling link is not created through", test3,
     with(answers("16", "16"),
          {{"borderou.rez", old_borderou}, {"PUNCTAJ.TXT", "nowhere/p.txt", kind::link}}),
     correct3 + "Runtime error 105 at 0002:0030.\r\n", 105,
     with(answers("16", "16"),
          {{"borderou.rez", old_borderou}, {"PUNCTAJ.TXT", "nowhere/p.txt", kind::link}})},
    {"PUNCTAJ.TXT on a full disk", test3,
     with(answers("16", "16"),
          {{"borderou.rez", old_borderou}, {"PUNCTAJ.TXT", "/dev/full", kind::link}}),
     correct3 + "Runtime error 101 at 0002:0040.\r\n", 101,
     with(answers("16", "16"),
          {{"borderou.rez", old_borderou}, {"PUNCTAJ.TXT", "/dev/full", kind::link}})},
    // PUNCTAJ.TXT is closed with its line before borderou.rez fails; it is
    // given its old length back.
    {"borderou.rez on a full disk", test3,
     with(answers("16", "16"),
          {{"borderou.rez", "/dev/full", kind::link}, {"PUNCTAJ.TXT", old_punctaj}}),
     correct3 + "Runtime error 101 at 0002:0048.\r\n", 101,
     with(answers("16", "16"),
          {{"borderou.rez", "/dev/full", kind::link}, {"PUNCTAJ.TXT", old_punctaj}})},
    {"borderou.rez on a full disk and a new PUNCTAJ.TXT", test3,
     with(answers("16", "16"), {{"borderou.rez", "/dev/full", kind::link}}),
     correct3 + "Runtime error 101 at 0002:0048.\r\n", 101,
     with(answers("16", "16"), {{"borderou.rez", "/dev/full", kind::link}, {"PUNCTAJ.TXT", ""}})},

    // Reading a process's own memory at address 0 fails with EIO.
    {"the answer cannot be read",
     test3,
     {{"tesmara.ok", "16\r\n"}, {"tesmara.out", "/proc/self/mem", kind::link}},
     "Runtime error 162 at 0001:0040.\r\n",
     162,
     {{"tesmara.ok", "16\r\n"},
      {"tesmara.out", "/proc/self/mem", kind::link},
      {"borderou.rez", header},
      {"PUNCTAJ.TXT", ""}}},
    {"the expected file cannot be read",
     test3,
     {{"tesmara.ok", "/proc/self/mem", kind::link}, {"tesmara.out", "16"}},
     "Runtime error 162 at 0001:0030.\r\n",
     162,
     {{"tesmara.ok", "/proc/self/mem", kind::link},
      {"tesmara.out", "16"},
      {"borderou.rez", header},
      {"PUNCTAJ.TXT", ""}}},
};

// Holds no state: it only hands each row to the test body as its parameter, so that each row
// passes or fails as a test of its own. Rows that link to /dev/full or /proc/self/mem depend on
// Linux.
class checker_run : public testing::TestWithParam<check_case> {};

// The checks are EXPECT and not ASSERT, so a run that ends wrongly still has its status, its
// output and its files compared, and one failure shows them together.
TEST_P(checker_run, prints_exits_and_leaves_the_expected_files) {
    const check_case& c = GetParam();
    // Each row needs its own directory, because reports left by another row would be appended to
    // instead of created. The object lives to the end of the body, as expect_tree still uses its
    // path after the run.
    temp_dir dir;
    // This has to come before the run: whether a report exists, and as what kind of entry, decides
    // if the checker creates it, appends to it or stops.
    lay_out(dir.path, c.before);
    const run_result r = run_program(CHECKER_EXE, c.args, dir.path);
    // Checked apart from the status, because a process killed by a signal has no exit status of
    // its own. No row expects a signal; a failing run ends by a normal exit with its error number.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(show_bytes(r.out), show_bytes(c.out));
    // The files are compared after a stopped run too. When borderou.rez is on a full disk, for
    // example, PUNCTAJ.TXT must be back to its old lines, or empty if the run created it.
    expect_tree(dir.path, c.after);
}

// ValuesIn takes the whole array, so a new row in check_cases becomes a test with no other change.
// The last argument makes the tests' names, which GoogleTest requires to be unique within the
// suite.
INSTANTIATE_TEST_SUITE_P(checker, checker_run, testing::ValuesIn(check_cases), row_name());

}  // namespace
