// What the checker's output and exit status come to: the three verdicts, the
// one stop that is the contestant's, and everything else as a jury fault.
#include "case_name.h"
#include "judge.h"

#include <gtest/gtest.h>

namespace {

struct classify_case {
    const char* name;
    int status;
    std::string out;
    outcome what;
    std::string lines;
};

void PrintTo(const classify_case& c, std::ostream* os) {
    *os << c.name;
}

const classify_case classify_cases[] = {
    {"correct", 0, "Test 3 Corect 4.50 puncte\r\n", outcome::accepted,
     "Test 3 Corect 4.50 puncte\n"},
    {"wrong number", 0, "Test 3 Numar de biti incorect 0.00 puncte\r\n", outcome::wrong,
     "Test 3 Numar de biti incorect 0.00 puncte\n"},
    {"no output file", 0, "Test 3 Fisier de iesire absent 0.00 puncte\r\n", outcome::wrong,
     "Test 3 Fisier de iesire absent 0.00 puncte\n"},
    {"106 reading tesmara.out", 106, "Runtime error 106 at 0001:0040.\r\n", outcome::unreadable,
     "Runtime error 106 at 0001:0040.\n"},
    // From here on, the jury's.
    {"106 reading tesmara.ok", 106, "Runtime error 106 at 0001:0030.\r\n", outcome::jury_fault,
     "Runtime error 106 at 0001:0030.\n"},
    {"106 skipping the line of tesmara.out", 106, "Runtime error 106 at 0001:0048.\r\n",
     outcome::jury_fault, "Runtime error 106 at 0001:0048.\n"},
    {"tesmara.ok missing", 2, "Runtime error 002 at 0001:0020.\r\n", outcome::jury_fault,
     "Runtime error 002 at 0001:0020.\n"},
    {"stop after the verdict line", 101,
     "Test 3 Corect 4.50 puncte\r\nRuntime error 101 at 0002:0048.\r\n", outcome::jury_fault,
     "Test 3 Corect 4.50 puncte\nRuntime error 101 at 0002:0048.\n"},
    {"106 at tesmara.out but after a verdict line", 106,
     "Test 3 Corect 4.50 puncte\r\nRuntime error 106 at 0001:0040.\r\n", outcome::jury_fault,
     "Test 3 Corect 4.50 puncte\nRuntime error 106 at 0001:0040.\n"},
    {"another test number", 0, "Test 4 Corect 4.50 puncte\r\n", outcome::jury_fault,
     "Test 4 Corect 4.50 puncte\n"},
    {"points that do not go with the verdict", 0, "Test 3 Corect 0.00 puncte\r\n",
     outcome::jury_fault, "Test 3 Corect 0.00 puncte\n"},
    {"unknown verdict", 0, "Test 3 Bine 4.50 puncte\r\n", outcome::jury_fault,
     "Test 3 Bine 4.50 puncte\n"},
    {"verdict with a failure status", 1, "Test 3 Corect 4.50 puncte\r\n", outcome::jury_fault,
     "Test 3 Corect 4.50 puncte\n"},
    {"stop line whose code is not the status", 2, "Runtime error 106 at 0001:0040.\r\n",
     outcome::jury_fault, "Runtime error 106 at 0001:0040.\n"},
    {"stop line with status 0", 0, "Runtime error 106 at 0001:0040.\r\n", outcome::jury_fault,
     "Runtime error 106 at 0001:0040.\n"},
    {"lower-case location", 106, "Runtime error 106 at 0001:004a.\r\n", outcome::jury_fault,
     "Runtime error 106 at 0001:004a.\n"},
    {"two-digit code", 106, "Runtime error 06 at 0001:0040.\r\n", outcome::jury_fault,
     "Runtime error 06 at 0001:0040.\n"},
    {"nothing printed", 0, "", outcome::jury_fault, ""},
    {"line feed without carriage return", 0, "Test 3 Corect 4.50 puncte\n", outcome::jury_fault,
     "Test 3 Corect 4.50 puncte\n"},
    {"no line end", 0, "Test 3 Corect 4.50 puncte", outcome::jury_fault,
     "Test 3 Corect 4.50 puncte"},
    {"nr test first", 0, "nr test\r\nTest 0 Corect 4.50 puncte\r\n", outcome::jury_fault,
     "nr test\nTest 0 Corect 4.50 puncte\n"},
    {"two verdicts", 0, "Test 3 Corect 4.50 puncte\r\nTest 3 Corect 4.50 puncte\r\n",
     outcome::jury_fault, "Test 3 Corect 4.50 puncte\nTest 3 Corect 4.50 puncte\n"},
    {"three lines", 101, "Test 3 Corect 4.50 puncte\r\nx\r\nRuntime error 101 at 0002:0048.\r\n",
     outcome::jury_fault, "Test 3 Corect 4.50 puncte\r\nx\r\nRuntime error 101 at 0002:0048.\r\n"},
};

class classify_checker : public testing::TestWithParam<classify_case> {};

TEST_P(classify_checker, says_whose_fault) {
    const classify_case& c = GetParam();
    const grading g = classify(c.status, c.out, '3');
    EXPECT_EQ(g.what, c.what);
    EXPECT_EQ(g.lines, c.lines);
    EXPECT_EQ(g.why.empty(), c.what != outcome::jury_fault) << g.why;
}

INSTANTIATE_TEST_SUITE_P(judge, classify_checker, testing::ValuesIn(classify_cases), row_name());

TEST(classify_checker, names_the_stop_in_its_reason) {
    EXPECT_EQ(
        classify(101, "Test 3 Corect 4.50 puncte\r\nRuntime error 101 at 0002:0048.\r\n", '3').why,
        "the checker stopped with code 101 at 0002:0048");
    EXPECT_EQ(classify(2, "Runtime error 002 at 0001:0020.\r\n", '3').why,
              "the checker stopped with code 2 at 0001:0020");
}

}  // namespace
