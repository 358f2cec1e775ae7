// Failing tests explained: each failing submission's first failing test
// shrunk by the shrinker that stress uses, in grade's own box and limits.
#include "grade.h"
#include "shrink.h"

#include "citire.h"
#include "grid.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>

namespace {

// The verdicts a smaller image can show, and the failure of the shrinker's
// trial that is each; the limits are not explained (a smaller image would
// not show them).
struct explained_verdict {
    verdict_kind verdict;
    failure kind;
};

// A verdict absent from this table is passed over by explain_all, so adding a row is what makes
// another verdict explained.
const explained_verdict explained_verdicts[] = {
    {verdict_wrong, fail_wrong},
    {verdict_no_number, fail_no_number},
    {verdict_no_output, fail_no_output},
    {verdict_runtime_error, fail_runtime_error},
};

// Leaves kind untouched when it returns false. explain_all calls it first as a filter and later to
// fill a job's kind.
bool explained_as(verdict_kind v, failure& kind) {
    for (const explained_verdict& e : explained_verdicts)
        if (e.verdict == v) {
            kind = e.kind;
            return true;
        }
    return false;
}

// The test's image as the solver reads it, each value by its low 8 bits
// (the one colour the task makes of them): false when it reads no side it
// holds.
bool read_image(const std::string& path, image& img) {
    // The result comes back outside the arguments, so it must be copied into img before another
    // test is read.
    citire_din(path.c_str());
    // Checked before the loops below use it as their bound on the array.
    if (l < 1 || l > latura_max)
        return false;
    img.side = l;
    img.cells.clear();
    // Indexes start at 1 in the reader's array and at 0 in cells: with side 3, row 2 column 1
    // lands at cells[3]. The cast keeps the value modulo 256, so 256 becomes 0 and -1 becomes 255.
    for (int i = 1; i <= l; ++i)
        for (int j = 1; j <= l; ++j)
            img.cells.push_back(static_cast<uint8_t>(a[i][j]));
    return true;
}

// What one submission's job begins from: the indexes of its tests that
// failed with the verdict of its first failing one.
struct explaining {
    std::size_t sub = 0;
    // Holds no meaning until the first test is added to tests.
    verdict_kind verdict = verdict_correct;
    // In ascending order; a submission whose list stays empty after the scan gets no job.
    std::vector<std::size_t> tests;
};

std::string seconds_of(double s) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f s", s);
    return b;
}

// For regular plurals only: 1 gives "1 step", 0 gives "0 steps".
std::string plural(long n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Reads nearly all of e, so the explanation must be filled in before this is called.
std::string name_text(const submission& s, const explanation& e, long budget_ms) {
    std::string t = "grade --explain: " + s.name + ", test " + std::to_string(e.test) + " (side " +
                    std::to_string(e.test_side) + "), " + e.verdict + "; shrunk in " +
                    plural(e.steps, "step") + " (" + plural(e.trials, "trial") + ", " +
                    seconds_of(e.seconds) + ") to side " + std::to_string(e.side) + ": expected " +
                    e.expected + ", given " + e.given;
    if (e.cut_short)
        t += "; cut short by the budget of " + seconds_text(budget_ms);
    return t + "\n";
}

}  // namespace

// Works in phases: pick the failing tests, read their images, shrink all jobs together, then store
// each result in its submission and write its folder. A submission that could not be explained is
// no error; false means that shrinking or writing failed, with folders already written left in
// place.
bool explain_all(const grade_plan& plan, std::vector<submission>& subs, long budget_ms,
                 const std::string& reports, std::string* err) {
    std::vector<explaining> todo;
    for (std::size_t k = 0; k < subs.size(); ++k) {
        const std::vector<test_row>& rows = subs[k].rows;
        explaining e;
        e.sub = k;
        for (std::size_t t = 0; t < rows.size(); ++t) {
            failure kind = fail_none;
            const verdict_kind v = verdict_of(rows[t]);
            // The first test accepted fixes the verdict, and later ones must match it. Rows wrong,
            // no output, wrong give the tests 0 and 2.
            if (!rows[t].checked || !explained_as(v, kind) || (!e.tests.empty() && v != e.verdict))
                continue;
            e.verdict = v;
            e.tests.push_back(t);
        }
        if (!e.tests.empty())
            todo.push_back(e);
    }
    if (todo.empty())
        return true;
    std::fprintf(stderr, "grade: explaining %s, for at most %s each\n",
                 plural(static_cast<long>(todo.size()), "failing submission").c_str(),
                 seconds_text(budget_ms).c_str());

    // Each test's image is read once, whatever the submissions that start
    // from it.
    std::map<std::size_t, image> images;
    for (const explaining& e : todo)
        for (const std::size_t t : e.tests)
            if (images.count(t) == 0) {
                image img;
                // A failed read leaves no entry in the map, and that absence is what drops the
                // test below.
                if (read_image(plan.tests_dir + "/" + plan.tests[t].folder + "/tesmara.in", img))
                    images[t] = std::move(img);
            }
    // A test the solver reads no image from is none to start from.
    for (explaining& e : todo)
        std::erase_if(e.tests, [&images](std::size_t t) { return images.count(t) == 0; });
    std::vector<shrink_job> jobs(todo.size());
    for (std::size_t k = 0; k < todo.size(); ++k) {
        const explaining& e = todo[k];
        shrink_job& j = jobs[k];
        j.program = &subs[e.sub].cmd;
        // The result can be ignored: the verdict passed this same lookup when the job was picked.
        explained_as(e.verdict, j.kind);
        j.budget_ms = budget_ms;
        j.start = [&e, &images](long n, image& img) {
            if (n >= static_cast<long>(e.tests.size()))
                return false;
            // Copied, not moved: other submissions may start from the same image, and its side is
            // read again for the report.
            img = images[e.tests[static_cast<std::size_t>(n)]];
            return true;
        };
    }
    const auto t0 = std::chrono::steady_clock::now();
    run_place at;
    at.box = plan.box;
    at.lim = plan.lim;
    at.jobs = plan.jobs;
    at.cpus = plan.cpus.slots;
    if (!shrink_all(at, jobs, err))
        return false;
    long made = 0;
    // A negative started_from marks a job that found no test to start from; each other job adds
    // one.
    for (const shrink_job& j : jobs)
        made += j.started_from >= 0;
    std::fprintf(stderr, "grade: %ld of %s explained in %.1f s\n", made,
                 plural(static_cast<long>(todo.size()), "failing submission").c_str(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

    for (std::size_t k = 0; k < todo.size(); ++k) {
        const explaining& e = todo[k];
        const shrink_job& j = jobs[k];
        submission& s = subs[e.sub];
        explanation& x = s.explained;
        x = explanation();
        // Set before the skip below, so that explanation_lines also reports a submission without a
        // shrunk image.
        x.tried = true;
        x.verdict = verdict_name(e.verdict);
        x.code = verdict_code(e.verdict);
        x.trials = j.runs;
        x.seconds = j.seconds;
        x.cut_short = j.cut_short;
        if (j.started_from < 0)
            continue;
        // Two steps lead back to the test: started_from indexes e.tests, whose entry indexes the
        // plan. With tests {4, 7} and started_from 1, t is 7.
        const std::size_t t = e.tests[static_cast<std::size_t>(j.started_from)];
        x.made = true;
        x.test = plan.tests[t].number;
        x.test_side = images[t].side;
        x.side = j.img.side;
        x.expected = std::to_string(j.t.expected);
        x.given = j.t.given;
        x.steps = j.steps;
        x.folder = reports + "/explain/" + s.name;
        std::error_code ec;
        // A folder that already exists is no error here.
        std::filesystem::create_directories(x.folder, ec);
        if (ec) {
            *err = "cannot make the folder " + x.folder + ": " + ec.message();
            return false;
        }
        if (!write_test_folder(x.folder, j.img, name_text(s, x, budget_ms), false, err))
            return false;
    }
    return true;
}

// A submission gives no line when it was not tried, a reason when nothing was made, and otherwise
// the shrunk side with both answers and the folder.
std::string explanation_lines(const std::vector<submission>& subs) {
    std::string t;
    for (const submission& s : subs) {
        const explanation& x = s.explained;
        if (!x.tried)
            continue;
        if (!x.made) {
            t += s.name + " is not explained: " +
                 (x.cut_short ? "its budget ended before a failing test was run again"
                              : "no test it failed with " + x.verdict +
                                    " fails so when written as gen writes it") +
                 "\n";
            continue;
        }
        const std::string side = std::to_string(x.side);
        t += s.name + " fails on a " + side + " \u00d7 " + side + " image: expected " + x.expected +
             ", given " + x.given + (x.cut_short ? " (cut short by its budget)" : "") + "; see " +
             x.folder + "/\n";
    }
    return t;
}
