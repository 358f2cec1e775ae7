// The reading of a test plan (testplan, testset.sh's reader): lines,
// comments, words and the rules, and the listing testset.sh reads back.
#include "case_name.h"
#include "testplan.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct plan_case {
    const char* name;
    std::string text;
    std::string listing;  // read: the listing; refused: "LINE: why"
};

void PrintTo(const plan_case& c, std::ostream* os) {
    *os << c.name;
}

const plan_case plan_cases[] = {
    {"the sample's kind of line", "noise 16 7 --colours 2   # random, two colours\n",
     "1 noise 16 7 --colours 2\nrandom, two colours\n"},
    // Blanks and tabs split words; a vertical tab or form feed is part of
    // a word, as in the shell, but trimmed off a description.
    {"blanks, tabs and other white space", "\t checker\t4  1\v # \f a\tb \v\n",
     "1 checker 4 1\v\na\tb\n"},
    // Carriage returns are dropped wherever they stand.
    {"carriage returns", "check\rer 4 1 # the\r board\r\n\r\nuniform 1 1\r",
     "1 checker 4 1\nthe board\n3 uniform 1 1\n\n"},
    // The first # starts the comment; without words a line is skipped.
    {"comments", "# a plan\n\n   # indented\nfile a.in#b # c\n", "4 file a.in\nb # c\n"},
    {"an empty description", "file x.in #  \n", "1 file x.in\n\n"},
    {"no line feed at the end", "uniform 1 1", "1 uniform 1 1\n\n"},
    {"file without a path", "uniform 1 1\nfile\n", "2: expected 'file PATH', found 'file'"},
    {"file with two paths", "file a\tb # two\n", "1: expected 'file PATH', found 'file a b'"},
    // A line at fault is found in order: the file line comes before the
    // zero byte.
    {"a zero byte after a bad line", std::string("file\nx\0\n", 8),
     "1: expected 'file PATH', found 'file'"},
    {"a zero byte in a comment", std::string("uniform 1 1\n\n# \0\n", 17),
     "3: the line holds a zero byte; a plan is text"},
    // No test: the line after the last, as the shell counts lines.
    {"comments only", "# one\n# two\n", "3: the plan holds no test"},
    {"comments only, no line feed", "# one\n# two", "3: the plan holds no test"},
    {"empty", "", "1: the plan holds no test"},
};

class testplan_reads : public testing::TestWithParam<plan_case> {};

TEST_P(testplan_reads, the_tests_or_the_line_at_fault) {
    const plan_case& c = GetParam();
    std::vector<plan_test> tests;
    long line = 0;
    std::string err;
    if (read_plan(c.text, tests, line, &err))
        EXPECT_EQ(plan_listing(tests), c.listing);
    else
        EXPECT_EQ(std::to_string(line) + ": " + err, c.listing);
}

INSTANTIATE_TEST_SUITE_P(testplan, testplan_reads, testing::ValuesIn(plan_cases), row_name());

}  // namespace
