// What grade shows of its progress on standard error as tests are done.
#include "schedule.h"

#include <cstdio>

// Called as results come in, with the running counts kept in `p` between calls. A null `row`
// counts all of the plan's tests as done in one step, so `done` can still reach submissions times
// tests, but adds nothing to `failures`.
void show_progress(const grade_plan& plan, const std::vector<submission>& subs, const submission& s,
                   const test_row* row, bool last, progress& p) {
    p.done += row != nullptr ? 1 : plan.tests.size();
    p.failures += row != nullptr && verdict_of(*row) != verdict_correct;
    p.finished += last;
    if (!plan.progress_line) {
        if (last)
            std::fprintf(stderr, "grade: %s\n", done_text(s).c_str());
        return;
    }
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - plan.started).count();
    const std::size_t all = subs.size() * plan.tests.size();
    // The carriage return rewrites the same terminal line, and the escape at the end clears what a
    // longer earlier text left.
    if (subs.size() == 1)
        std::fprintf(stderr, "\rgrade: %zu of %zu tests done, %.1f s, %zu not correct\x1b[K",
                     p.done, all, spent, p.failures);
    else
        std::fprintf(stderr,
                     "\rgrade: %zu of %zu runs done, %zu of %zu submissions, %.1f s, %zu not "
                     "correct\x1b[K",
                     p.done, all, p.finished, subs.size(), spent, p.failures);
    // The line is ended once, at the last run, so later output starts on its own line.
    if (p.done == all)
        std::fputc('\n', stderr);
}
