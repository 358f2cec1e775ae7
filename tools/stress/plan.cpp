/*
 * Maps a test number to its kind, colours, side and seed by arithmetic alone. No state is kept
 * between tests, so any test can be drawn again later from its number and the options.
 */
#include "stress.h"

namespace {

bool uses_colours(gen_kind k) {
    return k == gen_noise || k == gen_quadtree || k == gen_blocks;
}

// One test of each side: every kind, and for those with colours every count.
std::vector<gen_options> tests_of_a_side(const stress_options& o) {
    std::vector<gen_options> row;
    for (gen_kind k : o.kinds) {
        gen_options g;
        g.kind = k;
        if (!uses_colours(k)) {
            row.push_back(g);
            continue;
        }
        for (long c : o.colours) {
            g.colours = c;
            row.push_back(g);
        }
    }
    return row;
}

// splitmix64's finaliser: test seeds far apart for neighbouring numbers.
uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

gen_options planned_test(const stress_options& o, long n) {
    const std::vector<gen_options> row = tests_of_a_side(o);
    // Not 0 after stress_parse, whose lists hold at least one item; the divisions below need that.
    const long per_side = static_cast<long>(row.size());
    const long sides = o.side_max - o.side_min + 1;
    gen_options g = row[static_cast<std::size_t>(n % per_side)];
    // With the five kinds and four colour counts of the defaults a side has 2 + 3 * 4 = 14 tests:
    // test 30 is entry 2 of side 3, and test 14 * 239 = 3346 is back at side 1.
    g.side = o.side_min + n / per_side % sides;
    // The multiplication wraps, and spreads the run seeds; with a plain sum, seed 2 would repeat
    // seed 1's sequence one test on.
    g.seed = mix(o.seed * 0x9e3779b97f4a7c15ULL + static_cast<uint64_t>(n));
    return g;
}

image planned_image(const stress_options& o, long n) {
    const gen_options g = planned_test(o, n);
    return {g.side, gen_image(g)};
}

std::string gen_args(const gen_options& g) {
    std::string s = std::string(gen_kind_names[g.kind]) + " " + std::to_string(g.side) + " " +
                    std::to_string(g.seed);
    if (uses_colours(g.kind))
        s += " --colours " + std::to_string(g.colours);
    return s;
}

run_place place_of(const stress_options& o, const box_setup& box) {
    run_place at;
    // Only the address is kept, so the box must outlive the place.
    at.box = &box;
    at.lim = o.lim;
    at.jobs = static_cast<int>(o.jobs);
    return at;
}
