// What the box costs: one run of a program that ends at once, boxed (in a
// slot kept from run to run, and alone) and as a plain child process; and
// grade over 50 tests of 239 x 239 images, with -j 1, 2, 4, 8 and as many
// boxes as there are cores, against the solver and the checker run bare
// without it: test after test, and on every core (bare_parallel.c); and the
// same on every core with each solver run in the namespaces and mounts of
// a box, made by the kernel for a plain C loop: the floor under any box of
// this kind.
#include "box.h"
#include "files.h"
#include "run.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int tests = 50;

// The benchmarks' files, removed at exit.
const std::string& scratch() {
    static const temp_dir dir;
    return dir.path;
}

// Test k: a 239 x 239 image of k + 1 colours from a fixed generator; the
// expected answer is whatever the solver says, since only time counts here.
std::string test_set() {
    const std::string dir = scratch() + "/tests";
    if (mkdir(dir.c_str(), 0755) != 0)
        return dir;
    uint32_t r = 12345;
    for (int k = 1; k <= tests; ++k) {
        std::string s = "239\r\n";
        for (int i = 1; i <= 239; ++i)
            for (int j = 1; j <= 239; ++j) {
                r = r * 1103515245u + 12345u;
                s += std::to_string((r >> 16) % static_cast<uint32_t>(k + 1));
                s += j < 239 ? " " : "\r\n";
            }
        const std::string t = dir + "/" + std::to_string(k);
        mkdir(t.c_str(), 0755);
        write_file(t + "/tesmara.in", s);
        write_file(t + "/tesmara.ok", "0\r\n");
    }
    return dir;
}

// One box after another in one slot, as grade -j 1 runs them: the slot's
// cgroup and maker made once.
void one_run(benchmark::State& state) {
    box_setup s;
    std::string err;
    if (!box_prepare(state.range(0) != 0, EXIT_NOW_EXE, s, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    const box_limits lim;
    {
        box_pool pool(s, 1);
        for (auto _ : state) {
            run_outcome o;
            if (!pool_start(pool, 0, lim, s.program, "", "", &err) ||
                (pool_take_over(pool), !pool_end(pool, 0, o, &err)) || o.end != run_exited)
                state.SkipWithError(err.c_str());
        }
    }
    box_finish(s);
}

// A box alone (box_run): its slot, cgroup and maker made for it.
void one_run_alone(benchmark::State& state) {
    box_setup s;
    std::string err;
    if (!box_prepare(true, EXIT_NOW_EXE, s, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    const box_limits lim;
    for (auto _ : state) {
        run_outcome o;
        if (!box_run(s, lim, "", "", o, &err) || o.end != run_exited)
            state.SkipWithError(err.c_str());
    }
    box_finish(s);
}

long jobs_of(const benchmark::State& state) {
    return state.range(0) != 0 ? state.range(0) : sysconf(_SC_NPROCESSORS_ONLN);
}

// grade with -j N (0: the machine's cores).
void grade_tests(benchmark::State& state) {
    const std::string dir = test_set();
    const long jobs = jobs_of(state);
    for (auto _ : state) {
        const std::string reports = scratch() + "/reports";
        std::filesystem::remove_all(reports);
        benchmark::DoNotOptimize(run_tool(GRADE_EXE,
                                          {SOLVER_EXE, dir, "--reports", reports, "--checker",
                                           CHECKER_EXE, "-j", std::to_string(jobs)},
                                          scratch())
                                     .status);
    }
}

// The same work by hand: the solver in a scratch folder, its answer and the
// expected one copied beside the reports, the checker there.
void bare_loop(benchmark::State& state) {
    const std::string dir = test_set();
    const std::string work = scratch() + "/work";
    const std::string reports = scratch() + "/reports";
    for (auto _ : state) {
        std::filesystem::remove_all(reports);
        std::filesystem::create_directory(reports);
        for (int k = 1; k <= tests; ++k) {
            const std::string t = dir + "/" + std::to_string(k);
            std::filesystem::remove_all(work);
            std::filesystem::create_directory(work);
            std::filesystem::copy_file(t + "/tesmara.in", work + "/tesmara.in");
            run_tool(SOLVER_EXE, {}, work);
            std::filesystem::copy_file(work + "/tesmara.out", reports + "/tesmara.out",
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::copy_file(t + "/tesmara.ok", reports + "/tesmara.ok",
                                       std::filesystem::copy_options::overwrite_existing);
            benchmark::DoNotOptimize(
                run_tool(CHECKER_EXE, {"tesmara", std::to_string(k)}, reports).status);
        }
    }
}

// The floor: one C worker per core forking the solver and the checker per
// test (0: the machine's cores); with `mode` "namespaces", each solver run
// in the namespaces and mounts the kernel makes for a box of grade's kind,
// and nothing of grade's (root only); "mounts", the same without the
// network namespace.
void run_bare_parallel(benchmark::State& state, const std::string& mode) {
    if (!mode.empty() && geteuid() != 0) {
        state.SkipWithError("only root makes the namespaces without a user namespace");
        return;
    }
    const std::string dir = test_set();
    const std::string work = scratch() + "/work";
    std::vector<std::string> args = {
        SOLVER_EXE, CHECKER_EXE, dir, work, std::to_string(tests), std::to_string(jobs_of(state))};
    if (!mode.empty())
        args.push_back(mode);
    for (auto _ : state) {
        std::filesystem::remove_all(work);
        std::filesystem::create_directory(work);
        if (run_tool(BARE_PARALLEL_EXE, args, scratch()).status != 0)
            state.SkipWithError("the bare loop failed");
    }
}

void bare_parallel(benchmark::State& state) {
    run_bare_parallel(state, "");
}

void namespace_floor(benchmark::State& state) {
    run_bare_parallel(state, "namespaces");
}

void namespace_floor_but_network(benchmark::State& state) {
    run_bare_parallel(state, "mounts");
}

}  // namespace

BENCHMARK(one_run)->ArgName("contained")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(one_run_alone)->Unit(benchmark::kMillisecond);
BENCHMARK(grade_tests)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bare_loop)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_parallel)->ArgName("jobs")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(namespace_floor)->ArgName("jobs")->Arg(1)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(namespace_floor_but_network)->ArgName("jobs")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
