// What the checker's output and exit status come to: the three verdicts,
// the stops (one of them the contestant's), a stop after a verdict, and
// everything else; and what each is for a judge.
#include "case_name.h"
#include "judge.h"

#include <csignal>
#include <gtest/gtest.h>

namespace {

// A row names only what it expects beyond the checker's status and output;
// the rest is that of output that is none of the checker's three forms: no
// verdict taken, and the jury's fault for a judge.
struct checker_case {
    // PrintTo writes this name when a row fails, so it should tell the row apart from the others.
    const char* name;
    // A stop line is taken only when its code equals this status: "Runtime error 106" with status
    // 106 is a stop, but the same line with status 2 or 0 is none of the forms.
    int status;
    // The raw bytes, line ends included. Each form needs "\r\n" at its end: the correct verdict
    // followed by "\n" alone, or by nothing, is not taken.
    std::string out;
    // Usually `out` with each "\r\n" turned into "\n". Two rows differ: output cut off by a signal
    // shows nothing, and output of three lines keeps its "\r\n" as it came.
    std::string lines;  // what a judge shows of the output
    int signal = 0;     // the signal that ended the checker (status -1)
    // A row that leaves this at neither also expects read_checker to give a reason.
    checker_said said = checker_said::neither;
    checker_verdict verdict = checker_verdict::none;
    // In hundredths of a point, so that no fraction is compared: "4.50" is 450.
    long points = 0;
    // Stops stay at this default too, except the 106 at 0001:0040 with no verdict line before it,
    // which is the contestant's.
    outcome what = outcome::jury_fault;  // for a judge
    // Without its line end. After a late stop it is the stop line, not the verdict line before it;
    // it stays empty when neither form is taken.
    std::string line = "";               // the verdict or stop line taken
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// checker_case. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const checker_case& c, std::ostream* os) {
    *os << c.name;
}

// Shares its name with a field of checker_case. In a row, `.verdict =` sets the field, while
// `.said = verdict` reads this constant.
constexpr checker_said verdict = checker_said::verdict;
constexpr checker_said stop = checker_said::stop;
// A stop line that follows a verdict line. The verdict no longer counts: such rows expect verdict
// none, 0 points and the jury's fault, even for the 106 at 0001:0040 that alone would be
// unreadable.
constexpr checker_said late_stop = checker_said::late_stop;
constexpr checker_said neither = checker_said::neither;
constexpr outcome jury = outcome::jury_fault;

// These strings carry no line end, so that a row can add "\r\n" for `out` and "\n" for `lines`.
// They must be defined above checker_cases, which is built from them at start-up in the order of
// the file. Their 3 has to match the test number given to read_checker below.
const std::string corect = "Test 3 Corect 4.50 puncte";
const std::string incorect = "Test 3 Numar de biti incorect 0.00 puncte";
const std::string absent = "Test 3 Fisier de iesire absent 0.00 puncte";

// The checker is given test 3 in every row.
const checker_case checker_cases[] = {
    {.name = "correct",
     .status = 0,
     .out = corect + "\r\n",
     .lines = corect + "\n",
     .said = verdict,
     .verdict = checker_verdict::correct,
     .points = 450,
     .what = outcome::accepted,
     .line = corect},
    {.name = "wrong number",
     .status = 0,
     .out = incorect + "\r\n",
     .lines = incorect + "\n",
     .said = verdict,
     .verdict = checker_verdict::wrong_number,
     .what = outcome::wrong,
     .line = incorect},
    {.name = "no output file",
     .status = 0,
     .out = absent + "\r\n",
     .lines = absent + "\n",
     .said = verdict,
     .verdict = checker_verdict::no_output,
     .what = outcome::wrong,
     .line = absent},
    {.name = "106 reading tesmara.out",
     .status = 106,
     .out = "Runtime error 106 at 0001:0040.\r\n",
     .lines = "Runtime error 106 at 0001:0040.\n",
     .said = stop,
     .what = outcome::unreadable,
     .line = "Runtime error 106 at 0001:0040."},
    // From here on, the jury's.
    {.name = "106 reading tesmara.ok",
     .status = 106,
     .out = "Runtime error 106 at 0001:0030.\r\n",
     .lines = "Runtime error 106 at 0001:0030.\n",
     .said = stop,
     .line = "Runtime error 106 at 0001:0030."},
    {.name = "106 skipping the line of tesmara.out",
     .status = 106,
     .out = "Runtime error 106 at 0001:0048.\r\n",
     .lines = "Runtime error 106 at 0001:0048.\n",
     .said = stop,
     .line = "Runtime error 106 at 0001:0048."},
    {.name = "106 at a location not the checker's",
     .status = 106,
     .out = "Runtime error 106 at 0000:0000.\r\n",
     .lines = "Runtime error 106 at 0000:0000.\n",
     .said = stop,
     .line = "Runtime error 106 at 0000:0000."},
    {.name = "tesmara.ok missing",
     .status = 2,
     .out = "Runtime error 002 at 0001:0020.\r\n",
     .lines = "Runtime error 002 at 0001:0020.\n",
     .said = stop,
     .line = "Runtime error 002 at 0001:0020."},
    {.name = "stop after the verdict line",
     .status = 101,
     .out = corect + "\r\nRuntime error 101 at 0002:0048.\r\n",
     .lines = corect + "\nRuntime error 101 at 0002:0048.\n",
     .said = late_stop,
     .line = "Runtime error 101 at 0002:0048."},
    {.name = "106 at tesmara.out but after a verdict line",
     .status = 106,
     .out = corect + "\r\nRuntime error 106 at 0001:0040.\r\n",
     .lines = corect + "\nRuntime error 106 at 0001:0040.\n",
     .said = late_stop,
     .line = "Runtime error 106 at 0001:0040."},
    // None of the checker's forms.
    {.name = "another test number",
     .status = 0,
     .out = "Test 4 Corect 4.50 puncte\r\n",
     .lines = "Test 4 Corect 4.50 puncte\n"},
    {.name = "points that do not go with the verdict",
     .status = 0,
     .out = "Test 3 Corect 0.00 puncte\r\n",
     .lines = "Test 3 Corect 0.00 puncte\n"},
    {.name = "points with one decimal",
     .status = 0,
     .out = "Test 3 Corect 4.5 puncte\r\n",
     .lines = "Test 3 Corect 4.5 puncte\n"},
    {.name = "unknown verdict",
     .status = 0,
     .out = "Test 3 Bine 4.50 puncte\r\n",
     .lines = "Test 3 Bine 4.50 puncte\n"},
    {.name = "something else", .status = 0, .out = "hello\r\n", .lines = "hello\n"},
    {.name = "verdict with a failure status",
     .status = 1,
     .out = corect + "\r\n",
     .lines = corect + "\n"},
    {.name = "verdict, then ended by a signal",
     .status = -1,
     .out = corect + "\r\n",
     .lines = "",
     .signal = SIGKILL},
    {.name = "stop line whose code is not the status",
     .status = 2,
     .out = "Runtime error 106 at 0001:0040.\r\n",
     .lines = "Runtime error 106 at 0001:0040.\n"},
    {.name = "stop line with status 0",
     .status = 0,
     .out = "Runtime error 106 at 0001:0040.\r\n",
     .lines = "Runtime error 106 at 0001:0040.\n"},
    {.name = "lower-case location",
     .status = 106,
     .out = "Runtime error 106 at 0001:004a.\r\n",
     .lines = "Runtime error 106 at 0001:004a.\n"},
    {.name = "two-digit code",
     .status = 106,
     .out = "Runtime error 06 at 0001:0040.\r\n",
     .lines = "Runtime error 06 at 0001:0040.\n"},
    {.name = "nothing printed", .status = 0, .out = "", .lines = ""},
    {.name = "line feed without carriage return",
     .status = 0,
     .out = corect + "\n",
     .lines = corect + "\n"},
    {.name = "no line end", .status = 0, .out = corect, .lines = corect},
    // The checker prints "nr test" only for a test number it cannot use: it
    // did not get the 3 it was given.
    {.name = "nr test first",
     .status = 0,
     .out = "nr test\r\nTest 0 Corect 4.50 puncte\r\n",
     .lines = "nr test\nTest 0 Corect 4.50 puncte\n"},
    {.name = "nr test before a wrong number",
     .status = 0,
     .out = "nr test\r\nTest 0 Numar de biti incorect 0.00 puncte\r\n",
     .lines = "nr test\nTest 0 Numar de biti incorect 0.00 puncte\n"},
    {.name = "nr test before a stop",
     .status = 2,
     .out = "nr test\r\nRuntime error 002 at 0000:0000.\r\n",
     .lines = "nr test\nRuntime error 002 at 0000:0000.\n"},
    {.name = "two verdicts",
     .status = 0,
     .out = corect + "\r\n" + corect + "\r\n",
     .lines = corect + "\n" + corect + "\n"},
    {.name = "a second verdict for another test",
     .status = 0,
     .out = corect + "\r\nTest 4 Corect 4.50 puncte\r\n",
     .lines = corect + "\nTest 4 Corect 4.50 puncte\n"},
    {.name = "three lines",
     .status = 101,
     .out = corect + "\r\nx\r\nRuntime error 101 at 0002:0048.\r\n",
     .lines = corect + "\r\nx\r\nRuntime error 101 at 0002:0048.\r\n"},
};

// Builds the record of a checker that did start, without running one. A checker ended by a signal
// is given as status -1 with the signal's number; otherwise the signal stays 0.
checker_run ran(int status, const std::string& out, int signal = 0) {
    checker_run r;
    r.started = true;
    r.status = status;
    r.signal = signal;
    r.out = out;
    return r;
}

class checker_output : public testing::TestWithParam<checker_case> {};

TEST_P(checker_output, is_read_and_judged) {
    const checker_case& c = GetParam();
    // The "3" is what makes a "Test 4" line none of the forms, however well it is written.
    const checker_report r = read_checker(ran(c.status, c.out, c.signal), "3");
    EXPECT_EQ(r.said, c.said);
    EXPECT_EQ(r.verdict, c.verdict);
    EXPECT_EQ(r.points, c.points);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.lines, c.lines);
    // Compares two truths: a reason is present exactly when no form was taken. A stop is a form,
    // so at this stage it has none.
    EXPECT_EQ(r.why.empty(), c.said != neither) << r.why;
    const grading g = outcome_of(r);
    EXPECT_EQ(g.what, c.what);
    EXPECT_EQ(g.lines, c.lines);
    // The judge's reason follows the outcome instead. For the 106 at 0001:0030 r.why is empty, yet
    // g.why must be filled, because the jury is at fault.
    EXPECT_EQ(g.why.empty(), c.what != jury) << g.why;
}

// The prefix makes this suite judge/checker_output. The plain TESTs below form a separate suite,
// checker_output, so their different fixture class does not clash with this one.
INSTANTIATE_TEST_SUITE_P(judge, checker_output, testing::ValuesIn(checker_cases), row_name());

TEST(checker_output, names_the_stop_in_its_reason) {
    EXPECT_EQ(
        outcome_of(read_checker(ran(101, corect + "\r\nRuntime error 101 at 0002:0048.\r\n"), "3"))
            .why,
        "the checker stopped with code 101 at 0002:0048");
    // The code is named as a number, without the zeros of the printed line: "002" gives code 2.
    EXPECT_EQ(outcome_of(read_checker(ran(2, "Runtime error 002 at 0001:0020.\r\n"), "3")).why,
              "the checker stopped with code 2 at 0001:0020");
    // Here the reason comes from read_checker itself, since the signal keeps even a complete
    // verdict line from being taken.
    EXPECT_EQ(read_checker(ran(-1, corect + "\r\n", SIGKILL), "3").why,
              "the checker was ended by signal 9 (Killed)");
}

// Only the first digit of the test number reaches the verdict line.
TEST(checker_output, takes_the_first_digit_of_the_test_number) {
    EXPECT_EQ(read_checker(ran(0, "Test 1 Corect 4.50 puncte\r\n"), "12").said, verdict);
    // The whole number is refused although it is the one that was given: for "12" only "Test 1"
    // matches.
    EXPECT_EQ(read_checker(ran(0, "Test 12 Corect 4.50 puncte\r\n"), "12").said, neither);
}

}  // namespace
