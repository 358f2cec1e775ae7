// What the box costs: one run of a program that ends at once, boxed (in a
// slot kept from run to run, and alone) and as a plain child process; grade
// over one test against its solver and checker forked bare; and
// grade over 50 tests of 239 x 239 images, with -j 1, 2, 4, 8 and as many
// boxes as there are cores, against the solver and the checker run bare
// without it: test after test, and on every core (bare_parallel.c); and the
// same on every core with each solver run in the namespaces and mounts of
// a box, made by the kernel for a plain C loop: the floor under any box of
// this kind; and what running again the runs at the time limit costs, and
// what it does for a contest of identical programs near the limit.
#include "box.h"
#include "files.h"
#include "run.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <set>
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

// A test set of test 1 alone, for what grading one test costs.
std::string one_test_set() {
    const std::string dir = scratch() + "/one";
    const std::string from = test_set() + "/1";
    if (mkdir(dir.c_str(), 0755) == 0 && mkdir((dir + "/1").c_str(), 0755) == 0)
        for (const char* name : {"/tesmara.in", "/tesmara.ok"})
            std::filesystem::copy_file(from + name, dir + "/1" + name);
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
            if (!pool_run_one(pool, lim, s.program, "", "", o, &err) || o.end != run_exited)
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

// grade over one test, from its start to its end: everything it does
// before the first box (the trial box, or what a trial box made before
// left), the box, the checker and the reports. bare_one_test is the same
// test's solver and checker forked bare.
void grade_one_test(benchmark::State& state) {
    const std::string dir = one_test_set();
    for (auto _ : state) {
        const std::string reports = scratch() + "/reports";
        std::filesystem::remove_all(reports);
        benchmark::DoNotOptimize(
            run_tool(GRADE_EXE,
                     {SOLVER_EXE, dir, "--reports", reports, "--checker", CHECKER_EXE, "-j", "1"},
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
void run_bare_parallel(benchmark::State& state, const std::string& mode, bool one = false) {
    if (!mode.empty() && geteuid() != 0) {
        state.SkipWithError("only root makes the namespaces without a user namespace");
        return;
    }
    const std::string dir = one ? one_test_set() : test_set();
    const std::string work = scratch() + "/work";
    std::vector<std::string> args = {SOLVER_EXE,
                                     CHECKER_EXE,
                                     dir,
                                     work,
                                     std::to_string(one ? 1 : tests),
                                     std::to_string(one ? 1 : jobs_of(state))};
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

// Test 1's solver and checker forked bare, one after the other (with
// "namespaces", the solver in the kernel's floor of a box).
void bare_one_test(benchmark::State& state) {
    run_bare_parallel(state, state.range(0) != 0 ? "namespaces" : "", true);
}

void namespace_floor(benchmark::State& state) {
    run_bare_parallel(state, "namespaces");
}

void namespace_floor_but_network(benchmark::State& state) {
    run_bare_parallel(state, "mounts");
}

// ---- the runs at or near the time limit run again (grade's own figures,
// read from its JSON)

// A contest of `programs` copies of the timing fixture in accepted/, over
// one test for each entry of `words` (its tesmara.in: the 2 x 2 uniform
// image and the words, which tell the fixture its work); its folder.
std::string timing_contest(const std::string& name, int programs,
                           const std::vector<std::string>& words) {
    const std::string dir = scratch() + "/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/subs/accepted");
    for (int p = 0; p < programs; ++p)
        std::filesystem::copy_file(TIMING_SPIN_EXE,
                                   dir + "/subs/accepted/spin" + std::to_string(p));
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string t = dir + "/tests/" + std::to_string(k + 1);
        std::filesystem::create_directories(t);
        write_file(t + "/tesmara.in", "2\r\n5 5\r\n5 5\r\n " + words[k] + "\r\n");
        write_file(t + "/tesmara.ok", "2\r\n");
    }
    return dir;
}

// How many times `what` is in `text`.
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// grade over `dir` with --recheck `rechecks` on all cores; the JSON it wrote.
std::string grade_contest(const std::string& dir, long rechecks) {
    std::filesystem::remove_all(dir + "/reports");
    run_tool(GRADE_EXE,
             {"--submissions", dir + "/subs", dir + "/tests", "--reports", dir + "/reports",
              "--checker", CHECKER_EXE, "--json", dir + "/r.json", "--recheck",
              std::to_string(rechecks)},
             scratch());
    return read_file(dir + "/r.json");
}

// What the runs again cost: one program over 50 tests, every tenth of them
// a CPU time limit (3 s of work at the 1 s limit), the others 20 ms of CPU;
// with --recheck 0 and 1.
void recheck_cost(benchmark::State& state) {
    std::vector<std::string> words;
    for (int k = 1; k <= tests; ++k)
        words.push_back(k % 10 == 0 ? "spin=3000" : "spin=20");
    const std::string dir = timing_contest("cost", 1, words);
    int again = 0;
    for (auto _ : state)
        again = count_of(grade_contest(dir, state.range(0)), "}, {\"verdict\": ");
    state.counters["runs_again"] = again;
}

// The CPU time grade measures for one copy of the timing fixture alone over
// one test of `walk` steps: the median of three grades, in milliseconds.
long alone_cpu_ms(long walk) {
    const std::string dir = timing_contest("alone", 1, {"walk=" + std::to_string(walk)});
    std::vector<long> ms;
    for (int k = 0; k < 3; ++k) {
        const std::string j = grade_contest(dir, 0);
        const std::size_t at = j.find("\"cpu_ms\": ");
        long v = 0;
        if (at != std::string::npos)
            std::from_chars(j.data() + at + 10, j.data() + j.size(), v);
        ms.push_back(v);
    }
    std::sort(ms.begin(), ms.end());
    return ms[1];
}

// The walk that takes `target_ms` of CPU time alone as the machine is now:
// two steps of the secant from a walk well under the 1 s limit. The work of
// a fixed walk moves with the machine's load by half or more, so a walk
// chosen once is near the limit only some of the time.
long walk_for(long target_ms) {
    long n0 = 3000000;
    long t0 = alone_cpu_ms(n0);
    long n1 = t0 > 0 ? std::clamp(n0 * target_ms / t0, n0 / 2, n0 * 4) : n0;
    for (int step = 0; step < 2; ++step) {
        const long t1 = alone_cpu_ms(n1);
        if (t1 == t0)
            break;
        const long next = n1 + (target_ms - t1) * (n1 - n0) / (t1 - t0);
        n0 = n1;
        t0 = t1;
        // Each step within half and twice the last walk: two measurements
        // a noise apart would send the secant far off (once 103 M steps).
        n1 = std::clamp(next, n1 / 2, n1 * 2);
    }
    return n1;
}

// A contest of identical programs near the limit: as many copies as cores
// (all at once, as with the default -j), each over 4 tests of a random walk
// through 32 MB whose length is first chosen to take a share of the 1 s
// limit alone: 80 % (near, with room for the load) or 92 % (near enough
// that a correct first run runs again); with --recheck 0, 1 and 2. The
// counters: the walk's steps; how many different final verdicts the copies
// got (1 when the verdict does not depend on which copy ran when) and how
// many of them were correct (so that one verdict of the time limit for all
// is told apart); how many of their runs that stand ended at a time limit
// (CPU or wall); how many rows were marked as varying with load; and how
// many runs again there were.
void identical_near_limit(benchmark::State& state) {
    const auto copies = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    const long walk = walk_for(10 * state.range(1));
    const std::string dir = timing_contest(
        "identical", copies, std::vector<std::string>(4, "walk=" + std::to_string(walk)));
    int finals = 0, correct = 0, at_limit = 0, varying = 0, again = 0, runs = 0;
    for (auto _ : state) {
        const std::string j = grade_contest(dir, state.range(0));
        std::set<std::string> got;
        for (std::size_t at = j.find("\"final\": \""); at != std::string::npos;
             at = j.find("\"final\": \"", at + 1))
            got.insert(j.substr(at + 10, j.find('"', at + 10) - at - 10));
        finals += static_cast<int>(got.size());
        correct += count_of(j, "\"final\": \"correct\"");
        at_limit += count_of(j, "\"verdict\": \"CPU time limit\", \"detail\"") +
                    count_of(j, "\"verdict\": \"wall-time limit\", \"detail\"");
        varying += count_of(j, "\"varies\": true");
        again += count_of(j, "}, {\"verdict\": ");
        ++runs;
    }
    state.counters["walk"] = static_cast<double>(walk);
    state.counters["final_verdicts"] = static_cast<double>(finals) / runs;
    state.counters["correct_copies"] = static_cast<double>(correct) / runs;
    state.counters["at_limit"] = static_cast<double>(at_limit) / runs;
    state.counters["varying"] = static_cast<double>(varying) / runs;
    state.counters["runs_again"] = static_cast<double>(again) / runs;
}

}  // namespace

BENCHMARK(one_run)->ArgName("contained")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(one_run_alone)->Unit(benchmark::kMillisecond);
// Those that run grade or bare_parallel timed by the wall clock: nearly all
// their time is in other processes, so the benchmark's own CPU time would
// call for thousands of iterations.
BENCHMARK(grade_tests)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(grade_one_test)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bare_one_test)
    ->ArgName("namespaces")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bare_loop)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_parallel)->ArgName("jobs")->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(namespace_floor)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(8)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(namespace_floor_but_network)->ArgName("jobs")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(recheck_cost)->ArgName("recheck")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(identical_near_limit)
    ->ArgNames({"recheck", "alone_pct"})
    ->ArgsProduct({{0, 1, 2, 4}, {80, 92}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
