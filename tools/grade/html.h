#pragma once
#include "grade.h"
#include "markup.h"

#include <string>
#include <vector>

// The parts of grade's page (report_html.cpp puts them together): the
// page's small words, its style sheet, and what opens over the page from
// a cell, a name or a test's number.

// ---- the page's words (html_text.cpp)

// "v-AC": the class that colours a verdict.
std::string verdict_class(verdict_kind v);
// The ids that links open: a run's details, a submission's.
std::string run_id(std::size_t sub, long test);
std::string sub_id(std::size_t sub);
// One term and its value in a details list.
std::string item(const char* term, const std::string& value);
// "1 test", "2 tests".
std::string plural(std::size_t n, const char* one, const char* many);
// The test at which a submission's final verdict was given; null for one
// correct on every test.
const test_row* deciding_row(const submission& s);

// ---- the style sheet (html_style.cpp)

extern const char page_style[];

// ---- what opens over the page (html_details.cpp)

// A run's details, opened from its cell; short for a correct run, as most
// are.
std::string run_details(std::size_t sub, const submission& s, const test_row& r,
                        const box_limits& lim);
// A submission's details, opened from its name: what it promised and got,
// then its language and compile, then its sources. Other parts of grade
// that say more about a submission add their sections in `more`, shown
// between the compile and the sources.
std::string submission_details(std::size_t k, const submission& s,
                               const std::vector<std::string>& more);
// A test's details, opened from its number: its NAME, picture and figures.
std::string test_details(const test_case& t, const std::string& folder, const test_picture& pic,
                         std::size_t passed, std::size_t ran);

// ---- a submission's explanation, grade --explain (html_explain.cpp)

// The mark in a submission's row that it has an explanation, opening its
// details; empty when it has none.
std::string explanation_mark(std::size_t k, const submission& s);
// The section of a submission's details that shows its explanation, its
// picture drawn into `dir`; empty when it has none.
std::string explanation_section(std::size_t k, const submission& s, const std::string& dir);
