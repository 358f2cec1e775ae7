// What grade's page costs: grade over 20 and 50 tests of side 239 (noise
// of 256 colours, as gen makes them), the solver graded, without --html,
// with it into a new folder (every picture drawn) and with it into the
// folder of the run before (every picture already drawn); and the same
// three over the 100 x 50 contest of tests/support/contest.h, whose page's
// size (without its pictures) is a counter.
#include "contest.h"
#include "files.h"
#include "run.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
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

enum page { no_page, new_page, page_again };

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
    if (mode == page_again)
        run_tool(GRADE_EXE, args, scratch());
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(reports);
        if (mode == new_page)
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

BENCHMARK(noise)
    ->ArgsProduct({{20, 50}, {no_page, new_page, page_again}})
    ->ArgNames({"tests", "page"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(contest_100x50)
    ->Args({0, no_page})
    ->Args({0, new_page})
    ->Args({0, page_again})
    ->ArgNames({"", "page"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
