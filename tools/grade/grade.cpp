#include "grade.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

bool grade_test(const std::string& program, const std::string& tests, long n,
                const std::string& scratch, const std::string& reports, const std::string& checker,
                const grade_limits& lim, test_row& row, std::string* err) {
    const std::string test = tests + "/" + std::to_string(n);
    const std::string work = scratch + "/" + std::to_string(n);
    if (mkdir(work.c_str(), 0755) != 0) {
        *err = "cannot make the scratch folder " + work;
        return false;
    }
    row = test_row();
    row.number = n;
    bool ok = copy_file(test + "/tesmara.in", work + "/tesmara.in", err) &&
              run_limited(program, work, lim, row.run, err);
    if (ok) {
        remove_dos_files(reports, "tesmara.out");
        remove_dos_files(reports, "tesmara.ok");
        const std::string answer = withheld(row.run) ? "" : find_dos_file(work, "tesmara.out");
        ok = (answer.empty() || copy_file(answer, reports + "/tesmara.out", err)) &&
             copy_file(test + "/tesmara.ok", reports + "/tesmara.ok", err) &&
             run_checker(checker, reports, n, row.check, err);
        remove_dos_files(reports, "tesmara.out");
        remove_dos_files(reports, "tesmara.ok");
    }
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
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
    std::snprintf(b, sizeof b, "%ld.%02ld", hundredths / 100, hundredths % 100);
    return b;
}

std::string verdict_of(const checker_result& c) {
    return c.verdict ? c.mesaj : "checker stopped: " + c.line;
}

}  // namespace

std::string progress_line(const test_row& row) {
    return "test " + std::to_string(row.number) + ": " + describe(row.run) + ", " +
           seconds(row.run.cpu_ms) + ", " + megabytes(row.run.memory_kb) +
           (withheld(row.run) ? ", answer withheld" : "") + "; checker: " + row.check.line;
}

std::string table(const std::vector<test_row>& rows) {
    std::string t;
    char b[256];
    std::snprintf(b, sizeof b, "%5s  %-24s  %-24s  %8s  %9s  %7s\n", "test", "verdict", "run",
                  "time", "memory", "points");
    t += b;
    long total = 0;
    int correct = 0;
    for (const test_row& r : rows) {
        std::snprintf(b, sizeof b, "%5ld  %-24s  %-24s  %8s  %9s  %7s\n", r.number,
                      verdict_of(r.check).c_str(), describe(r.run).c_str(),
                      seconds(r.run.cpu_ms).c_str(), megabytes(r.run.memory_kb).c_str(),
                      points(r.check.points).c_str());
        t += b;
        total += r.check.points;
        correct += r.check.verdict && r.check.mesaj == "Corect";
    }
    const std::string summary =
        std::to_string(correct) + " of " + std::to_string(rows.size()) + " tests correct";
    std::snprintf(b, sizeof b, "%5s  %-73s%7s\n", "total", summary.c_str(), points(total).c_str());
    t += b;
    return t;
}
