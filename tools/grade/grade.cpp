/*
 * Runs a test, has its answer checked and lays out the results. run_test() starts a fresh row and
 * leaves the answer in the box's scratch folder; check_test() has to follow before the next run
 * overwrites that file, and adds the checker's result to the same row. progress_line() and table()
 * read rows filled by both.
 */
#include "grade.h"

#include <cstdio>

bool run_test(const box_setup& box, const box_limits& lim, const std::string& tests, long n,
              test_row& row, std::string* err) {
    row = test_row();
    row.number = n;
    return box_run(box, lim, tests + "/" + std::to_string(n) + "/tesmara.in",
                   box.scratch + "/answer", row.run, err);
}

bool check_test(const std::string& tests, long n, const box_setup& box, const std::string& reports,
                const std::string& checker, test_row& row, std::string* err) {
    // Cleared before the copies as well as after: a leftover tesmara.out would pass for this
    // test's answer when none is copied.
    remove_dos_files(reports, "tesmara.out");
    remove_dos_files(reports, "tesmara.ok");
    const bool answered = !withheld(row.run) && row.run.answer == answer_taken;
    // Without an answer the checker still runs, finding no tesmara.out. The first failure skips
    // the rest, but the cleanup below still happens.
    const bool ok =
        (!answered || copy_file(box.scratch + "/answer", reports + "/tesmara.out", err)) &&
        copy_file(tests + "/" + std::to_string(n) + "/tesmara.ok", reports + "/tesmara.ok", err) &&
        run_checker(checker, reports, n, row.check, err);
    remove_dos_files(reports, "tesmara.out");
    remove_dos_files(reports, "tesmara.ok");
    return ok;
}

namespace {

std::string seconds(long ms) {
    char b[32];
    std::snprintf(b, sizeof b, "%ld.%03ld s", ms / 1000, ms % 1000);
    return b;
}

std::string megabytes(long kb) {
    char b[32];
    std::snprintf(b, sizeof b, "%ld.%ld MB", kb / 1024, kb % 1024 * 10 / 1024);
    return b;
}

std::string points(long hundredths) {
    char b[32];
    // Two digits keep the zero: 1005 hundredths read 10.05.
    std::snprintf(b, sizeof b, "%ld.%02ld", hundredths / 100, hundredths % 100);
    return b;
}

std::string verdict_of(const checker_result& c) {
    return c.verdict ? c.mesaj : "checker stopped: " + c.line;
}

}  // namespace

std::string progress_line(const test_row& row) {
    return "test " + std::to_string(row.number) + ": " + describe(row.run) + ", " +
           seconds(row.run.cpu_ms) + " CPU, " + seconds(row.run.wall_ms) + " wall, " +
           megabytes(row.run.memory_kb) + (withheld(row.run) ? ", answer withheld" : "") +
           "; checker: " + row.check.line;
}

std::string table(const std::vector<test_row>& rows) {
    std::string t;
    char b[256];
    std::snprintf(b, sizeof b, "%5s  %-24s  %-24s  %8s  %8s  %9s  %7s\n", "test", "verdict", "run",
                  "time", "wall", "memory", "points");
    t += b;
    long total = 0;
    int correct = 0;
    for (const test_row& r : rows) {
        std::snprintf(b, sizeof b, "%5ld  %-24s  %-24s  %8s  %8s  %9s  %7s\n", r.number,
                      verdict_of(r.check).c_str(), describe(r.run).c_str(),
                      seconds(r.run.cpu_ms).c_str(), seconds(r.run.wall_ms).c_str(),
                      megabytes(r.run.memory_kb).c_str(), points(r.check.points).c_str());
        t += b;
        total += r.check.points;
        correct += r.check.verdict && r.check.mesaj == "Corect";
    }
    const std::string summary =
        std::to_string(correct) + " of " + std::to_string(rows.size()) + " tests correct";
    // The 83 columns span everything between the test number and the points, separators included,
    // so the total lines up under the points.
    std::snprintf(b, sizeof b, "%5s  %-83s%7s\n", "total", summary.c_str(), points(total).c_str());
    t += b;
    return t;
}
