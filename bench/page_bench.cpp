// What grade's page costs: grade over 20 and 50 tests of side 239 (noise
// of 256 colours, as gen makes them), the solver graded, without --html,
// with it into a new folder (every picture drawn) and with it into the
// folder of the run before (every picture already drawn); and the same
// three over the 100 x 50 contest of tests/support/contest.h, with a fourth:
// a new page with --no-explain, the page apart from the explanations that
// --html brings (its size without its pictures a counter); and the pictures alone, as
// grade draws them beside its runs, for 50 tests of side 239 with one
// process and with 15, every picture drawn or every one there already, with
// the drawing processes' CPU time a test as a counter (which the machine's
// load moves far less than the wall clock).
#include "contest.h"
#include "files.h"
#include "grade.h"
#include "run.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

// The benchmarks' files, removed at exit.
const std::string& scratch() {
    static const temp_dir dir;
    return dir.path;
}

// Tests 1..n: gen noise 239 K --colours 256, answered by the solver.
std::string noise_set(int n) {
    const std::string dir = scratch() + "/noise" + std::to_string(n);
    if (mkdir(dir.c_str(), 0755) != 0)
        return dir;
    for (int k = 1; k <= n; ++k) {
        const std::string t = dir + "/" + std::to_string(k);
        mkdir(t.c_str(), 0755);
        const run_result made =
            run_tool(GEN_EXE, {"noise", "239", std::to_string(k), "--colours", "256"}, t);
        write_file(t + "/tesmara.in", made.out);
        run_tool(SOLVER_EXE, {}, t);
        write_file(t + "/tesmara.ok", read_file(t + "/tesmara.out") + "\r\n");
        std::filesystem::remove(t + "/tesmara.out");
    }
    return dir;
}

std::string contest() {
    const std::string dir = scratch() + "/contest";
    if (mkdir(dir.c_str(), 0755) != 0)
        return dir;
    make_contest_tests(dir + "/tests", GEN_EXE, SOLVER_EXE);
    make_contest_submissions(dir + "/subs", SOLVER_EXE);
    return dir;
}

// new_page_alone: a new page with --no-explain, the page's own cost apart
// from the explanations that --html brings.
enum page { no_page, new_page, page_again, new_page_alone };

// One grade run a loop, its reports (and, for new_page, the page) removed
// between runs, out of the timing.
void grade_with(benchmark::State& state, std::vector<std::string> args) {
    const auto mode = static_cast<page>(state.range(1));
    const std::string reports = scratch() + "/reports";
    const std::string html = scratch() + "/page";
    std::filesystem::remove_all(html);
    args.insert(args.end(), {"--reports", reports});
    if (mode != no_page)
        args.insert(args.end(), {"--html", html});
    if (mode == new_page_alone)
        args.push_back("--no-explain");
    if (mode == page_again)
        run_tool(GRADE_EXE, args, scratch());
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(reports);
        if (mode == new_page || mode == new_page_alone)
            std::filesystem::remove_all(html);
        state.ResumeTiming();
        const run_result r = run_tool(GRADE_EXE, args, scratch());
        if (r.status > 1) {
            state.SkipWithError(r.err.c_str());
            return;
        }
    }
    std::error_code ec;
    if (mode != no_page)
        state.counters["page_bytes"] =
            static_cast<double>(std::filesystem::file_size(html + "/index.html", ec));
}

void noise(benchmark::State& state) {
    grade_with(state, {SOLVER_EXE, noise_set(static_cast<int>(state.range(0)))});
}

void contest_100x50(benchmark::State& state) {
    const std::string dir = contest();
    grade_with(state, {"--submissions", dir + "/subs", dir + "/tests"});
}

double children_cpu_ms() {
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3) +
           (static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3);
}

void pictures(benchmark::State& state) {
    grade_plan plan;
    std::vector<std::string> skipped;
    std::string err;
    plan.tests_dir = noise_set(50);
    if (!list_tests(plan.tests_dir, plan.tests, skipped, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    plan.jobs = static_cast<int>(state.range(0));
    const bool again = state.range(1) != 0;
    const std::string html = scratch() + "/pictures-page";
    std::filesystem::remove_all(html);
    if (again) {
        picture_drawing first;
        if (pictures_start(plan, html, first, &err))
            pictures_finish(first);
    }
    double cpu = 0;
    for (auto _ : state) {
        if (!again) {
            state.PauseTiming();
            std::filesystem::remove_all(html);
            state.ResumeTiming();
        }
        const double before = children_cpu_ms();
        picture_drawing d;
        if (!pictures_start(plan, html, d, &err)) {
            state.SkipWithError(err.c_str());
            return;
        }
        const std::vector<test_picture> pics = pictures_finish(d);
        cpu += children_cpu_ms() - before;
        benchmark::DoNotOptimize(pics.data());
    }
    state.counters["cpu_ms_a_test"] =
        cpu / static_cast<double>(state.iterations()) / static_cast<double>(plan.tests.size());
}

BENCHMARK(pictures)
    ->ArgsProduct({{1, 15}, {0, 1}})
    ->ArgNames({"jobs", "again"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(noise)
    ->ArgsProduct({{20, 50}, {no_page, new_page, page_again}})
    ->ArgNames({"tests", "page"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(contest_100x50)
    ->Args({0, no_page})
    ->Args({0, new_page})
    ->Args({0, page_again})
    ->Args({0, new_page_alone})
    ->ArgNames({"", "page"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
