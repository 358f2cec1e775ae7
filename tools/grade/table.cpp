// What grade prints: a progress line per test, a table for one program, a
// matrix for several.
#include "grade.h"

#include <algorithm>
#include <cstdio>

namespace {

bool shown(const test_row& r) {
    return r.checked;
}

}  // namespace

std::string progress_text(const submission& s, const test_row& row, bool several) {
    return (several ? s.name + ": " : std::string()) + "test " + std::to_string(row.number) + ": " +
           verdict_text(row) + ", " + describe(row.run) + ", " + seconds_text(row.run.cpu_ms) +
           " CPU, " + seconds_text(row.run.wall_ms) + " wall, " +
           megabytes_text(row.run.memory_kb) + (withheld(row.run) ? ", answer withheld" : "") +
           "; checker: " + row.check.line;
}

std::string table(const submission& s) {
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
        total += r.check.points;
        correct += verdict_of(r) == verdict_correct;
        ++count;
    }
    const std::string summary =
        std::to_string(correct) + " of " + std::to_string(count) + " tests correct";
    std::snprintf(b, sizeof b, "%5s  %-57s%6s\n", "total", summary.c_str(),
                  points_text(total).c_str());
    t += b;
    return t;
}

std::string matrix(const std::vector<submission>& subs, const std::vector<test_case>& tests) {
    std::size_t width = 10;
    for (const submission& s : subs)
        width = std::max(width, s.name.size());
    std::string t;
    char b[512];
    std::snprintf(b, sizeof b, "%-*s  %-15s", static_cast<int>(width), "submission", "final");
    t += b;
    for (const test_case& c : tests) {
        std::snprintf(b, sizeof b, " %4ld", c.number);
        t += b;
    }
    t += "  folder\n";
    for (const submission& s : subs) {
        const verdict_kind v = final_verdict(s.rows);
        std::snprintf(b, sizeof b, "%-*s  %-15s", static_cast<int>(width), s.name.c_str(),
                      verdict_name(v));
        t += b;
        for (const test_row& r : s.rows) {
            std::snprintf(b, sizeof b, " %4s", shown(r) ? verdict_code(verdict_of(r)) : "--");
            t += b;
        }
        t += folder_allows(s.folder, v) ? "  as promised\n" : "  NOT as its folder promises\n";
    }
    return t;
}
