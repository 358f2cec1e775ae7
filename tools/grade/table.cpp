// What grade prints: a progress line per test, a table for one program, a
// matrix for several.
#include "grade.h"

#include <algorithm>

#include <cstdio>

std::string seconds_text(long ms) {
    char b[32];
    std::snprintf(b, sizeof b, "%ld.%03ld s", ms / 1000, ms % 1000);
    return b;
}

std::string megabytes_text(long kb) {
    char b[32];
    std::snprintf(b, sizeof b, "%ld.%ld MB", kb / 1024, kb % 1024 * 10 / 1024);
    return b;
}

std::string points_text(long hundredths) {
    char b[32];
    std::snprintf(b, sizeof b, "%ld.%02ld", hundredths / 100, hundredths % 100);
    return b;
}

std::string io_text(const grade_plan& plan) {
    return plan.stdio ? "stdio (tesmara.in on standard input, the answer on standard output)"
                      : "files (tesmara.in and tesmara.out in the working folder)";
}

namespace {

bool shown(const test_row& r) {
    return r.checked;
}

// Lines under a row, indented.
std::string under(const std::string& lines, const char* indent) {
    std::string t;
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find('\n', at);
        t += indent + lines.substr(at, end - at) + "\n";
        at = end == std::string::npos ? lines.size() : end + 1;
    }
    return t;
}

std::string notes_of(const test_row& r, const box_limits& lim) {
    const std::string near = near_limit(r, lim);
    return why_lines(r) + (near.empty() ? "" : near + "\n");
}

}  // namespace

std::string progress_text(const submission& s, const test_row& row, bool several) {
    return (several ? s.name + ": " : std::string()) + "test " + std::to_string(row.number) + ": " +
           verdict_text(row) + ", " + describe(row.run) + ", " + seconds_text(row.run.cpu_ms) +
           " CPU, " + seconds_text(row.run.wall_ms) + " wall, " +
           megabytes_text(row.run.memory_kb) + (withheld(row.run) ? ", answer withheld" : "") +
           "; checker: " + row.check.line;
}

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
        if (r.compile_error && count == 0)
            t += under("compile error: " + s.compile_why + "\n" + compile_lines(s), "       ");
        t += under(notes_of(r, lim), "       ");
        total += r.check.points;
        correct += verdict_of(r) == verdict_correct;
        ++count;
    }
    const std::string summary = std::to_string(correct) + " of " + std::to_string(count) +
                                (count == 1 ? " test correct" : " tests correct");
    std::snprintf(b, sizeof b, "%5s  %-57s%6s\n", "total", summary.c_str(),
                  points_text(total).c_str());
    t += b;
    return t;
}

std::string matrix(const std::vector<submission>& subs, const std::vector<test_case>& tests,
                   const box_limits& lim) {
    std::size_t width = 10;
    for (const submission& s : subs)
        width = std::max(width, s.name.size());
    std::string t;
    char b[512];
    std::snprintf(b, sizeof b, "%-*s  %-24s  %7s", static_cast<int>(width), "submission", "final",
                  "points");
    t += b;
    for (const test_case& c : tests) {
        std::snprintf(b, sizeof b, " %4ld", c.number);
        t += b;
    }
    t += "  folder\n";
    for (const submission& s : subs) {
        const verdict_kind v = final_verdict(s.rows);
        std::snprintf(b, sizeof b, "%-*s  %-24s  %7s", static_cast<int>(width), s.name.c_str(),
                      verdict_name(v), points_text(points_total(s)).c_str());
        t += b;
        for (const test_row& r : s.rows) {
            std::snprintf(b, sizeof b, " %4s", shown(r) ? verdict_code(verdict_of(r)) : "--");
            t += b;
        }
        t += folder_allows(s.folder, v) ? "  as promised\n" : "  NOT as its folder promises\n";
    }
    // Why each program that is not correct failed: its first such test.
    for (const submission& s : subs) {
        if (s.compile_failed) {
            t += s.name + ": compile error (" + s.compile_why + ")\n" +
                 under(compile_lines(s), "    ");
            continue;
        }
        for (const test_row& r : s.rows)
            if (shown(r) && verdict_of(r) != verdict_correct) {
                t += s.name + ", test " + std::to_string(r.number) + ": " + verdict_text(r) +
                     (r.check.line.empty() ? "" : "; checker: " + r.check.line) + "\n" +
                     under(why_lines(r), "    ");
                break;
            }
        for (const test_row& r : s.rows)
            if (shown(r) && !near_limit(r, lim).empty())
                t += s.name + ", test " + std::to_string(r.number) + ": " + near_limit(r, lim) +
                     "\n";
    }
    return t;
}
