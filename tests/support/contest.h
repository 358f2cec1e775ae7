#pragma once
// A contest of 100 submissions over 50 tests, for grade's page, its
// terminal output and their benchmark: a few programs copied many times,
// so that it grades in seconds.
#include <string>

// Tests 1 to 50 in `dir`, made by gen (five kinds in turn), of sides 2 to
// 76 (even up to test 44, odd after it) and 1 for test 50, each with its
// NAME and the solver's answer.
void make_contest_tests(const std::string& dir, const std::string& gen_exe,
                        const std::string& solver_exe);

// The verdict folders in `dir`: in accepted/, 45 copies of the solver
// itself (solver01 ...), and the right sources in C, C++ (a folder),
// Pascal and Python 3 of tests/fixtures/sources/contest, 5, 3, 3 and 4
// copies, and a planted fault of tests/fixtures/faulty that breaks its
// promise (odd_side, wrong on test 2); in wrong_answer/, 10 scripts
// answering 16, 5 answers that are no number, 3 answers on standard
// output, two broken promises (broken.cpp, which does not compile, and the
// planted side_one, a crash on test 50) and the planted last_column; in
// run_time_error/, 5 Python exits with a message and 10 crashes; in
// time_limit_exceeded/, 3 loops (on test 1 only, a
// wrong answer on the others). 100 in all.
void make_contest_submissions(const std::string& dir, const std::string& solver_exe);
