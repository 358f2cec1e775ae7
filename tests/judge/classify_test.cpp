// What the checker's output and exit status come to: the three verdicts,
// the stops (one of them the contestant's), a stop after a verdict, and
// everything else; and what each is for a judge.
#include "case_name.h"
#include "judge.h"

#include <csignal>
#include <gtest/gtest.h>

namespace {

// Each row of the table is a hand-filled checker run that goes through read_checker and then
// outcome_of, and both results are compared with what the row expects. The run is built by ran(),
// so a row needs only a status, an output text and perhaps a signal. The table test gives the test
// number as "3" throughout, so a row's output that names another test must come out as neither.
// Two plain tests after it pin the wording of the reasons and how a test number of two digits is
// matched.
struct checker_case {
    const char* name;
    int status;
    std::string out;
    checker_said said;
    checker_verdict verdict;
    // In hundredths of a point, so "4.50 puncte" is 450. Rows without an accepted verdict expect
    // 0, even if the output printed points.
    long points;
    outcome what;       // for a judge
    // Held without its line end, and empty where said is neither. For a late stop it is the stop
    // line, not the verdict line before it.
    std::string line;   // the verdict or stop line taken
    // One or two lines come back with "\r\n" turned into "\n", and a missing line end stays
    // missing. The three-line row expects its text untouched, and the row ended by a signal
    // expects nothing.
    std::string lines;  // what a judge shows of the output
    // Kept last with a default because the rows are filled by position: those that leave it out
    // get 0.
    int signal = 0;     // the signal that ended the checker (status -1)
};

// GoogleTest finds this through the argument's namespace, so it must stay beside checker_case;
// failures then show the row's name.
void PrintTo(const checker_case& c, std::ostream* os) {
    *os << c.name;
}

// This says that a verdict was read; which one it was is the separate checker_verdict value in the
// row.
constexpr checker_said verdict = checker_said::verdict;
constexpr checker_said stop = checker_said::stop;
constexpr checker_said late_stop = checker_said::late_stop;
constexpr checker_said neither = checker_said::neither;
constexpr checker_verdict none = checker_verdict::none;
constexpr outcome jury = outcome::jury_fault;

// Has no line end, so that each row can add "\r\n", "\n" or nothing. It must be defined above the
// table, whose rows copy it during start-up.
const std::string corect = "Test 3 Corect 4.50 puncte";

// The checker is given test 3 in every row.
const checker_case checker_cases[] = {
    {"correct", 0, corect + "\r\n", verdict, checker_verdict::correct, 450, outcome::accepted,
     corect, corect + "\n"},
    {"wrong number", 0, "Test 3 Numar de biti incorect 0.00 puncte\r\n", verdict,
     checker_verdict::wrong_number, 0, outcome::wrong, "Test 3 Numar de biti incorect 0.00 puncte",
     "Test 3 Numar de biti incorect 0.00 puncte\n"},
    {"no output file", 0, "Test 3 Fisier de iesire absent 0.00 puncte\r\n", verdict,
     checker_verdict::no_output, 0, outcome::wrong, "Test 3 Fisier de iesire absent 0.00 puncte",
     "Test 3 Fisier de iesire absent 0.00 puncte\n"},
    {"106 reading tesmara.out", 106, "Runtime error 106 at 0001:0040.\r\n", stop, none, 0,
     outcome::unreadable, "Runtime error 106 at 0001:0040.", "Runtime error 106 at 0001:0040.\n"},
    // From here on, the jury's.
    {"106 reading tesmara.ok", 106, "Runtime error 106 at 0001:0030.\r\n", stop, none, 0, jury,
     "Runtime error 106 at 0001:0030.", "Runtime error 106 at 0001:0030.\n"},
    {"106 skipping the line of tesmara.out", 106, "Runtime error 106 at 0001:0048.\r\n", stop, none,
     0, jury, "Runtime error 106 at 0001:0048.", "Runtime error 106 at 0001:0048.\n"},
    {"106 at a location not the checker's", 106, "Runtime error 106 at 0000:0000.\r\n", stop, none,
     0, jury, "Runtime error 106 at 0000:0000.", "Runtime error 106 at 0000:0000.\n"},
    {"tesmara.ok missing", 2, "Runtime error 002 at 0001:0020.\r\n", stop, none, 0, jury,
     "Runtime error 002 at 0001:0020.", "Runtime error 002 at 0001:0020.\n"},
    {"stop after the verdict line", 101, corect + "\r\nRuntime error 101 at 0002:0048.\r\n",
     late_stop, none, 0, jury, "Runtime error 101 at 0002:0048.",
     corect + "\nRuntime error 101 at 0002:0048.\n"},
    {"106 at tesmara.out but after a verdict line", 106,
     corect + "\r\nRuntime error 106 at 0001:0040.\r\n", late_stop, none, 0, jury,
     "Runtime error 106 at 0001:0040.", corect + "\nRuntime error 106 at 0001:0040.\n"},
    {"another test number", 0, "Test 4 Corect 4.50 puncte\r\n", neither, none, 0, jury, "",
     "Test 4 Corect 4.50 puncte\n"},
    {"points that do not go with the verdict", 0, "Test 3 Corect 0.00 puncte\r\n", neither, none, 0,
     jury, "", "Test 3 Corect 0.00 puncte\n"},
    {"points with one decimal", 0, "Test 3 Corect 4.5 puncte\r\n", neither, none, 0, jury, "",
     "Test 3 Corect 4.5 puncte\n"},
    {"unknown verdict", 0, "Test 3 Bine 4.50 puncte\r\n", neither, none, 0, jury, "",
     "Test 3 Bine 4.50 puncte\n"},
    {"something else", 0, "hello\r\n", neither, none, 0, jury, "", "hello\n"},
    {"verdict with a failure status", 1, corect + "\r\n", neither, none, 0, jury, "",
     corect + "\n"},
    {"verdict, then ended by a signal", -1, corect + "\r\n", neither, none, 0, jury, "", "",
     SIGKILL},
    {"stop line whose code is not the status", 2, "Runtime error 106 at 0001:0040.\r\n", neither,
     none, 0, jury, "", "Runtime error 106 at 0001:0040.\n"},
    {"stop line with status 0", 0, "Runtime error 106 at 0001:0040.\r\n", neither, none, 0, jury,
     "", "Runtime error 106 at 0001:0040.\n"},
    {"lower-case location", 106, "Runtime error 106 at 0001:004a.\r\n", neither, none, 0, jury, "",
     "Runtime error 106 at 0001:004a.\n"},
    {"two-digit code", 106, "Runtime error 06 at 0001:0040.\r\n", neither, none, 0, jury, "",
     "Runtime error 06 at 0001:0040.\n"},
    {"nothing printed", 0, "", neither, none, 0, jury, "", ""},
    {"line feed without carriage return", 0, corect + "\n", neither, none, 0, jury, "",
     corect + "\n"},
    {"no line end", 0, corect, neither, none, 0, jury, "", corect},
    // The checker prints "nr test" only for a test number it cannot use: it
    // did not get the 3 it was given.
    {"nr test first", 0, "nr test\r\nTest 0 Corect 4.50 puncte\r\n", neither, none, 0, jury, "",
     "nr test\nTest 0 Corect 4.50 puncte\n"},
    {"nr test before a wrong number", 0, "nr test\r\nTest 0 Numar de biti incorect 0.00 puncte\r\n",
     neither, none, 0, jury, "", "nr test\nTest 0 Numar de biti incorect 0.00 puncte\n"},
    {"nr test before a stop", 2, "nr test\r\nRuntime error 002 at 0000:0000.\r\n", neither, none, 0,
     jury, "", "nr test\nRuntime error 002 at 0000:0000.\n"},
    {"two verdicts", 0, corect + "\r\n" + corect + "\r\n", neither, none, 0, jury, "",
     corect + "\n" + corect + "\n"},
    {"a second verdict for another test", 0, corect + "\r\nTest 4 Corect 4.50 puncte\r\n", neither,
     none, 0, jury, "", corect + "\nTest 4 Corect 4.50 puncte\n"},
    {"three lines", 101, corect + "\r\nx\r\nRuntime error 101 at 0002:0048.\r\n", neither, none, 0,
     jury, "", corect + "\r\nx\r\nRuntime error 101 at 0002:0048.\r\n"},
};

checker_run ran(int status, const std::string& out, int signal = 0) {
    checker_run r;
    r.started = true;
    r.status = status;
    r.signal = signal;
    r.out = out;
    return r;
}

// The plain TESTs below share this name but not the fixture, so they have no GetParam(). The
// table's tests are registered under judge/checker_output, which keeps the two groups apart.
class checker_output : public testing::TestWithParam<checker_case> {};

TEST_P(checker_output, is_read_and_judged) {
    const checker_case& c = GetParam();
    const checker_report r = read_checker(ran(c.status, c.out, c.signal), "3");
    EXPECT_EQ(r.said, c.said);
    EXPECT_EQ(r.verdict, c.verdict);
    EXPECT_EQ(r.points, c.points);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.lines, c.lines);
    // A reason is due here only when the output could not be classified; a recognised stop leaves
    // it empty.
    EXPECT_EQ(r.why.empty(), c.said != neither) << r.why;
    const grading g = outcome_of(r);
    EXPECT_EQ(g.what, c.what);
    EXPECT_EQ(g.lines, c.lines);
    // This reason follows the outcome instead. Code 2 at 0001:0020 is a recognised stop, so r.why
    // is empty, yet it is the jury's fault and g.why must be filled. Code 106 at 0001:0040 leaves
    // both empty.
    EXPECT_EQ(g.why.empty(), c.what != jury) << g.why;
}

INSTANTIATE_TEST_SUITE_P(judge, checker_output, testing::ValuesIn(checker_cases), row_name());

TEST(checker_output, names_the_stop_in_its_reason) {
    // A late stop is reported by its own code and location, with no mention of the verdict printed
    // before it.
    EXPECT_EQ(
        outcome_of(read_checker(ran(101, corect + "\r\nRuntime error 101 at 0002:0048.\r\n"), "3"))
            .why,
        "the checker stopped with code 101 at 0002:0048");
    // The code is given as a number, so 002 becomes 2, while the location keeps its leading zeros.
    EXPECT_EQ(outcome_of(read_checker(ran(2, "Runtime error 002 at 0001:0020.\r\n"), "3")).why,
              "the checker stopped with code 2 at 0001:0020");
    // Taken from read_checker directly, since a run ended by a signal is already unclassified
    // there. The signal's number and name are the platform's, here 9 for SIGKILL.
    EXPECT_EQ(read_checker(ran(-1, corect + "\r\n", SIGKILL), "3").why,
              "the checker was ended by signal 9 (Killed)");
}

// Only the first digit of the test number reaches the verdict line.
TEST(checker_output, takes_the_first_digit_of_the_test_number) {
    // Given "12", the line must name test 1.
    EXPECT_EQ(read_checker(ran(0, "Test 1 Corect 4.50 puncte\r\n"), "12").said, verdict);
    // The full number is turned down, although it is the one that was passed in.
    EXPECT_EQ(read_checker(ran(0, "Test 12 Corect 4.50 puncte\r\n"), "12").said, neither);
}

}  // namespace
