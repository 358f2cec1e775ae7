#pragma once
#include <string>
#include <string_view>
#include <vector>

// A test plan, as testset.sh makes a test folder from it: one test a line,
// either gen's arguments (KIND SIDE SEED [options]) or `file PATH`. A `#`
// starts a comment anywhere on a line, and a comment after a test is its
// description; carriage returns are dropped wherever they stand; blank and
// comment-only lines are skipped. Words are separated by blanks and tabs,
// as the shell splits them, and no word is interpreted here: gen reads its
// own arguments, and a file's path is taken as written.

struct plan_test {
    long line = 0;                   // its line in the plan, from 1
    std::vector<std::string> words;  // at least one; "file" PATH for a file
    std::string note;                // its comment, trimmed of white space; may be empty
};

// The tests of a plan's text, in order. False when a line breaks a rule: a
// zero byte, a `file` line without exactly one path, or no test at all;
// then `bad_line` is the line at fault (the line after the last for a plan
// without a test) and *err says what is wrong, without the plan's name or
// the line (testset.sh puts those in front).
bool read_plan(std::string_view text, std::vector<plan_test>& tests, long& bad_line,
               std::string* err);

// The tests as testset.sh reads them back: two lines a test, the first its
// line number and words separated by single spaces, the second its note.
// No word holds a blank, a tab or a line end, and no note a line end, so
// the shell's `read` and word splitting give them back unchanged.
std::string plan_listing(const std::vector<plan_test>& tests);
