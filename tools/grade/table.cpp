// What grade prints: a progress line per test, a table for one program, a
// matrix for several.
#include "grade.h"

#include <algorithm>

#include <cstdio>
#include <cstring>

std::string io_text(const grade_plan& plan) {
    return plan.stdio ? "stdio (tesmara.in on standard input, the answer on standard output)"
                      : "files (tesmara.in and tesmara.out in the working folder)";
}

namespace {

// A row counts once its checker's lines are taken. Totals, marks and reasons here pass through
// this test, so a grading that stops early leaves unchecked rows out of the sums. rows_begin sets
// `checked` on the rows of a program that did not compile, so those are shown too.
bool shown(const test_row& r) {
    return r.checked;
}

// A row run again: its runs, each with its verdict and times.
std::string attempts_lines(const test_row& r) {
    // A row that never ran again gives no text and must stay empty: a lone newline would put a
    // blank line under it.
    const std::string t = attempts_text(r);
    return t.empty() ? t : t + "\n";
}

// Lines under a row, indented.
std::string under(const std::string& lines, const char* indent) {
    // Each line gets the indent and ends in a newline, whether or not the last one had its own.
    // "a\nb" and "a\nb\n" come out the same, and empty input gives nothing.
    std::string t;
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find('\n', at);
        // On a last line without a newline `end` is npos; the count is then still huge, and substr
        // stops at the end of the string.
        t += indent + lines.substr(at, end - at) + "\n";
        at = end == std::string::npos ? lines.size() : end + 1;
    }
    return t;
}

std::string notes_of(const test_row& r, const box_limits& lim) {
    const std::string near = near_limit(r, lim);
    // near_limit's text gets its newline here, and only when there is some; why_lines is joined as
    // it comes.
    return why_lines(r) + (near.empty() ? "" : near + "\n") + attempts_lines(r);
}

}  // namespace

long points_total(const submission& s) {
    long total = 0;
    for (const test_row& r : s.rows)
        if (shown(r))
            total += r.check.points;
    return total;
}

std::string compile_lines(const submission& s) {
    return compile_lines(s, "in the JSON and the page");
}

std::string table(const submission& s, const box_limits& lim) {
    std::string t;
    char b[512];
    std::snprintf(b, sizeof b, "%5s  %-24s  %8s  %8s  %9s  %6s  %s\n", "test", "verdict", "time",
                  "wall", "memory", "points", "checker");
    t += b;
    long total = 0;
    int correct = 0, count = 0;
    for (const test_row& r : s.rows) {
        if (!shown(r))
            continue;
        std::snprintf(b, sizeof b, "%5ld  %-24s  %8s  %8s  %9s  %6s  %s\n", r.number,
                      verdict_text(r).c_str(), seconds_text(r.run.cpu_ms).c_str(),
                      seconds_text(r.run.wall_ms).c_str(), megabytes_text(r.run.memory_kb).c_str(),
                      points_text(r.check.points).c_str(), r.check.line.c_str());
        t += b;
        // Every row of a program that did not compile carries the same error, so the compiler's
        // lines go under the first shown row only, while `count` is still 0.
        if (r.compile_error && count == 0)
            t += under("compile error: " + s.compile_why + "\n" + compile_lines(s), "       ");
        t += under(notes_of(r, lim), "       ");
        total += r.check.points;
        correct += verdict_of(r) == verdict_correct;
        ++count;
    }
    const std::string summary = std::to_string(correct) + " of " + std::to_string(count) +
                                (count == 1 ? " test correct" : " tests correct");
    // The summary's 57 columns span verdict to memory with the gaps: 24+2+8+2+8+2+9+2. The total
    // therefore ends at column 70, right under the points.
    std::snprintf(b, sizeof b, "%5s  %-57s%6s\n", "total", summary.c_str(),
                  points_text(total).c_str());
    t += b;
    return t;
}

namespace {

// The tests' numbers above their columns, one digit a line, units last;
// `lead` is what stands before the columns on the last line.
std::string number_lines(const std::vector<test_case>& tests, const std::string& blank,
                         const std::string& lead, const char* after) {
    // Starting at 1 gives a last line, with `lead` and `after`, even when there are no tests.
    std::size_t digits = 1;
    for (const test_case& c : tests)
        digits = std::max(digits, std::to_string(c.number).size());
    std::string t;
    // The level is tested before it is lowered, so the unsigned count runs from digits - 1 down to
    // 0 and stops there.
    for (std::size_t level = digits; level-- > 0;) {
        std::string line = level == 0 ? lead : blank;
        for (const test_case& c : tests) {
            const std::string n = std::to_string(c.number);
            // Digits are counted from the right, and a shorter number leaves a space. Tests 7 and
            // 12 give " 1" on the upper line and "72" on the last.
            line += level < n.size() ? n[n.size() - 1 - level] : ' ';
        }
        if (level == 0)
            line += after;
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        t += line + "\n";
    }
    return t;
}

std::size_t near_count(const submission& s, const box_limits& lim) {
    std::size_t n = 0;
    for (const test_row& r : s.rows)
        n += shown(r) && !near_limit(r, lim).empty();
    return n;
}

const char* promise_text(promise_kind p) {
    return p == promise_kept     ? "as promised"
           : p == promise_broken ? "NOT as its folder promises"
                                 : "not known yet";
}

// Why a submission did not get what its folder promises: its compiler's
// lines, or its first test that is not correct with the checker's line and
// its standard error.
std::string reason(const submission& s) {
    // This comes before the rows, which would otherwise all report the same failure one test at a
    // time.
    if (s.compile_failed)
        return s.name + ": compile error (" + s.compile_why + ")\n" +
               under(compile_lines(s), "    ");
    for (const test_row& r : s.rows)
        if (shown(r) && verdict_of(r) != verdict_correct)
            return s.name + ", test " + std::to_string(r.number) + ": " + verdict_text(r) +
                   (r.check.line.empty() ? "" : "; checker: " + r.check.line) + "\n" +
                   under(why_lines(r), "    ");
    // Reached when no shown row failed. That fits the text because matrix asks only about
    // submissions whose promise is broken.
    return s.name + ": correct on every test, where its folder promises otherwise\n";
}

// Each run at or near the time limit that ran again, with its runs.
std::string runs_again_lines(const std::vector<submission>& subs) {
    std::string t;
    for (const submission& s : subs)
        for (const test_row& r : s.rows)
            if (shown(r) && !r.attempts.empty())
                t += s.name + ", test " + std::to_string(r.number) + ": " + attempts_lines(r);
    return t;
}

}  // namespace

std::string matrix(const std::vector<submission>& subs, const std::vector<test_case>& tests,
                   const box_limits& lim) {
    // The heading "submission" is itself 10 long, so the column never gets narrower than its
    // title.
    std::size_t width = 10;
    for (const submission& s : subs)
        width = std::max(width, s.name.size());
    char b[512];
    std::snprintf(b, sizeof b, "%-*s  %-24s  %7s  ", static_cast<int>(width), "submission", "final",
                  "points");
    // The heading's own length sets the blanks before the upper digits, which keeps every digit
    // line over the same columns. The rows below use the same format string for that reason.
    std::string t = number_lines(tests, std::string(std::strlen(b), ' '), b, "  promise");
    for (const submission& s : subs) {
        const verdict_kind v = final_verdict(s.rows);
        std::snprintf(b, sizeof b, "%-*s  %-24s  %7s  ", static_cast<int>(width), s.name.c_str(),
                      verdict_name(v), points_text(points_total(s)).c_str());
        t += b;
        // A row not yet checked still gets a mark. Skipping it would shift the later marks away
        // from their test numbers, since rows_begin lays out the rows in the order of the tests.
        for (const test_row& r : s.rows)
            t += shown(r) ? verdict_mark(verdict_of(r)) : verdict_mark(verdict_not_run);
        t += std::string("  ") + promise_text(promise_of(s));
        if (const std::size_t near = near_count(s, lim); near > 0)
            t += ", " + std::to_string(near) + (near == 1 ? " run" : " runs") + " near a limit";
        t += "\n";
    }
    t += runs_again_lines(subs);
    for (const submission& s : subs)
        if (promise_of(s) == promise_broken)
            t += reason(s);
    return t;
}

std::string promise_line(const std::vector<submission>& subs) {
    std::size_t kept = 0, unknown = 0;
    std::string broken;
    for (const submission& s : subs) {
        const promise_kind p = promise_of(s);
        // Each comparison adds 0 or 1. A promise not known yet is counted apart and is neither
        // kept nor broken.
        kept += p == promise_kept;
        unknown += p == promise_unknown;
        if (p == promise_broken)
            broken += (broken.empty() ? "" : ", ") + s.name;
    }
    // The total is of all submissions, known or not. With two kept and one broken it reads "2 of 3
    // submissions as their folders promise; not: " and the broken one's name.
    return std::to_string(kept) + " of " + std::to_string(subs.size()) +
           (subs.size() == 1 ? " submission" : " submissions") + " as their folders promise" +
           (broken.empty() ? "" : "; not: " + broken) +
           (unknown == 0 ? "" : "; " + std::to_string(unknown) + " not known yet") + "\n";
}

std::string done_text(const submission& s) {
    std::size_t correct = 0, count = 0;
    for (const test_row& r : s.rows) {
        count += shown(r);
        correct += shown(r) && verdict_of(r) == verdict_correct;
    }
    // The promise is added only for a submission that has a verdict folder, as list_submissions
    // sets it.
    return s.name + ": " + verdict_name(final_verdict(s.rows)) + ", " +
           points_text(points_total(s)) + " points, " + std::to_string(correct) + " of " +
           std::to_string(count) + (count == 1 ? " test" : " tests") + " correct" +
           (s.folder.empty() ? "" : std::string(", ") + promise_text(promise_of(s)));
}
