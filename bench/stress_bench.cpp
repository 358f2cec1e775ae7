// stress: tests a second through the box for a right program, one box and
// four at once; and the time to shrink each planted fault from the first
// failure drawn at sides 40 to 60.
#include "stress.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>

namespace {

const std::string faulty = FAULTY_DIR;

// Boxes stay here from their first use until main finishes them, so benchmarks that share a
// program share its box.
std::map<std::string, box_setup> boxes;

// Prepares the box at the first request for a program and returns the stored one afterwards. The
// reference stays valid while other boxes are added, because a std::map does not move its
// elements.
const box_setup& box_for(const std::string& program) {
    auto it = boxes.find(program);
    if (it == boxes.end()) {
        box_setup s;
        std::string err;
        if (!box_prepare(true, program, s, &err))
            std::abort();
        it = boxes.emplace(program, s).first;
    }
    return it->second;
}

// Builds the options through the command-line parser, so what is not set below is as the parser
// leaves it. The job count and limits are assigned after parsing and so override its values.
stress_options options_for(const std::string& program, long jobs) {
    stress_options o;
    char* argv[] = {const_cast<char*>("stress"), const_cast<char*>(program.c_str())};
    std::string err;
    if (stress_parse(2, argv, o, &err) != parse_ok)
        std::abort();
    o.jobs = jobs;
    o.lim.time_ms = 200;
    o.lim.wall_ms = 1400;
    return o;
}

void search(benchmark::State& state) {
    const std::string program = faulty + "/correct";
    const stress_options o = options_for(program, state.range(0));
    const box_setup& box = box_for(program);
    constexpr long tests = 200;
    for (auto _ : state) {
        long found = -1, runs = 0;
        trial t;
        std::string err;
        const bool ok = first_failing(
            place_of(o, box), box.program,
            [&o](long n, image& img) {
                // Ends the supply after tests 0 to 199.
                if (n >= tests)
                    return false;
                img = planned_image(o, n);
                return true;
            },
            [](const trial& c) { return c.kind != fail_none; }, &found, t, runs, &err);
        // A failure found would end the search early, and the 200 tests counted per iteration
        // would then be wrong.
        if (!ok || found >= 0)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * tests);
}
// Rates use wall time, since the default CPU time covers only the benchmark's main thread.
BENCHMARK(search)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first failure of sides 40 to 60 (side 20 to 30 for the slow one, and
// the default sides for the crash, which shows only on a side of 1).
void shrink_fault(benchmark::State& state, const char* name, long lo, long hi) {
    const std::string program = faulty + "/" + name;
    stress_options o = options_for(program, 4);
    o.side_min = lo;
    o.side_max = hi;
    const box_setup& box = box_for(program);
    long found = -1, runs = 0;
    trial first;
    std::string err;
    // The search runs before the timed loop, so only shrinking is measured.
    const bool ok = first_failing(
        place_of(o, box), box.program,
        [&o](long n, image& img) {
            img = planned_image(o, n);
            return n < 3000;
        },
        [](const trial& c) { return c.kind != fail_none; }, &found, first, runs, &err);
    if (!ok || found < 0)
        std::abort();
    // Drawn again from its number with the same options; this must give the image that failed.
    const image start = planned_image(o, found);
    long steps = 0;
    for (auto _ : state) {
        // A fresh job each iteration, so every shrink starts from the same unshrunk image.
        std::vector<shrink_job> jobs(1);
        shrink_job& r = jobs[0];
        r.program = &box.program;
        // Supplies one image: number 0 is accepted, any later number ends the supply.
        r.start = [&start](long n, image& img) {
            img = start;
            return n == 0;
        };
        // The kind and trial belong to the image that start hands out; the three must stay
        // together.
        r.kind = first.kind;
        r.known = true;
        r.t = first;
        if (!shrink_all(place_of(o, box), jobs, &err))
            std::abort();
        // Overwritten each time, so the counter shows the last iteration's steps, not a sum.
        steps = r.steps;
        state.counters["side"] = static_cast<double>(r.img.side);
    }
    state.counters["from"] = static_cast<double>(start.side);
    state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK_CAPTURE(shrink_fault, odd_side, "odd_side", 40, 60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shrink_fault, signed_clamp, "signed_clamp", 40, 60)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shrink_fault, last_column, "last_column", 40, 60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shrink_fault, side_one, "side_one", 1, 239)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shrink_fault, slow_uniform, "slow_uniform", 20, 30)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Reached only when no benchmark aborted, since std::abort skips this loop.
    for (auto& [program, box] : boxes)
        box_finish(box);
    return 0;
}
