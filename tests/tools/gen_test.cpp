// gen: the same arguments give the same bytes, the layout of a test input,
// and images whose answers are known from the task's own figures.
#include "case_name.h"
#include "citire.h"
#include "dimensiune.h"
#include "files.h"
#include "gen.h"
#include "rng.h"
#include "run.h"
#include "text.h"

#include <gtest/gtest.h>

namespace {

// ---- the draws

// The first output of std::mt19937_64 seeded with its default 5489 is fixed
// by the language as 14514284786278117030; modulo 256 that is 166 (its last
// hexadecimal digits are a6), and 256 divides 2^64, so nothing is redrawn.
TEST(gen_draws, below_takes_the_raw_output_modulo_n) {
    std::mt19937_64 g(5489);
    EXPECT_EQ(below(g, 256), 166u);
}

// For n = 3 x 2^62, 2^64 mod n is 2^62: raw outputs below 2^62 are drawn
// again. The engine itself, which the language fixes, says which they are.
TEST(gen_draws, below_redraws_outputs_under_two_to_the_64_mod_n) {
    const uint64_t n = 3ull << 62;
    int redrawn = 0;
    for (uint64_t seed = 0; seed < 40; ++seed) {
        std::mt19937_64 raw(seed);
        uint64_t r = raw();
        while (r < (1ull << 62)) {
            r = raw();
            ++redrawn;
        }
        std::mt19937_64 g(seed);
        EXPECT_EQ(below(g, n), r % n) << "seed " << seed;
    }
    EXPECT_GT(redrawn, 0) << "no seed exercised a redraw";
}

TEST(gen_draws, between_covers_both_ends_and_nothing_outside) {
    std::mt19937_64 g(1);
    bool low = false, high = false;
    for (int k = 0; k < 1000; ++k) {
        const long v = between(g, -2, 2);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 2);
        low |= v == -2;
        high |= v == 2;
    }
    EXPECT_TRUE(low && high);
}

// ---- the program's bytes

std::string gen(const std::vector<std::string>& args) {
    temp_dir dir;
    const run_result r = run_tool(GEN_EXE, args, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
}

TEST(gen_bytes, a_checkerboard_written_out_by_hand) {
    EXPECT_EQ(gen({"checker", "3", "0"}), "3\r\n0 1 0\r\n1 0 1\r\n0 1 0\r\n");
}

// 166 is the value drawn from seed 5489 (see above).
TEST(gen_bytes, a_uniform_image_takes_its_value_from_the_seed) {
    EXPECT_EQ(gen({"uniform", "2", "5489"}), "2\r\n166 166\r\n166 166\r\n");
}

struct fingerprint {
    const char* name;
    std::vector<std::string> args;
    std::size_t size;
    unsigned long long fnv;
};

void PrintTo(const fingerprint& f, std::ostream* os) {
    *os << f.name;
}

// Recorded once from gen and checked by eye. The sizes follow from the
// layout: the side's line, then per row side values of one digit (three for
// 214), side - 1 blanks and CR LF; 239 rows of 479 bytes after "239\r\n"
// make 114486.
const fingerprint fingerprints[] = {
    {"uniform 7 42", {"uniform", "7", "42"}, 206, 0x7c519e9b026a456full},
    {"checker 239", {"checker", "239", "0"}, 114486, 0x74d008a84c84f71bull},
    {"noise 20 in 5 colours", {"noise", "20", "7", "--colours", "5"}, 824, 0xe19e034fa670f3afull},
    {"quadtree 64", {"quadtree", "64", "4", "--split", "60"}, 8260, 0x43b19e6d5b3ea30cull},
    {"quadtree 239 in 4 colours",
     {"quadtree", "239", "5", "--split", "80", "--colours", "4"},
     114486,
     0x12db7f1cfba83c67ull},
    {"blocks 100",
     {"blocks", "100", "9", "--rects", "12", "--colours", "5"},
     20105,
     0x3b778696f0e560ecull},
    {"quadtree 16 two levels",
     {"quadtree", "16", "2", "--split", "100", "--depth", "2", "--colours", "3"},
     532,
     0x4aab7eb02a3760e9ull},
};

class gen_fingerprint : public testing::TestWithParam<fingerprint> {};

TEST_P(gen_fingerprint, same_arguments_same_bytes) {
    const fingerprint& f = GetParam();
    const std::string out = gen(f.args);
    EXPECT_EQ(out.size(), f.size);
    EXPECT_EQ(fnv1a(out), f.fnv) << std::hex << "got 0x" << fnv1a(out);
}

INSTANTIATE_TEST_SUITE_P(gen, gen_fingerprint, testing::ValuesIn(fingerprints), row_name());

struct usage_case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

void PrintTo(const usage_case& c, std::ostream* os) {
    *os << c.name;
}

const usage_case usage_cases[] = {
    {"no arguments", {}, "gen: expected KIND SIDE SEED"},
    {"unknown kind",
     {"stripes", "4", "1"},
     "gen: unknown kind 'stripes'; expected uniform, checker, noise, quadtree or blocks"},
    {"side 0", {"noise", "0", "1"}, "gen: SIDE must be a decimal integer from 1 to 239, found '0'"},
    {"side 240",
     {"noise", "240", "1"},
     "gen: SIDE must be a decimal integer from 1 to 239, found '240'"},
    {"side with a plus",
     {"noise", "+4", "1"},
     "gen: SIDE must be a decimal integer from 1 to 239, found '+4'"},
    {"negative seed",
     {"noise", "4", "-1"},
     "gen: SEED must be a decimal integer from 0 to 18446744073709551615, found '-1'"},
    {"seed past 64 bits",
     {"noise", "4", "18446744073709551616"},
     "gen: SEED must be a decimal integer from 0 to 18446744073709551615, found "
     "'18446744073709551616'"},
    {"option of another kind",
     {"noise", "4", "1", "--rects", "3"},
     "gen: --rects does not apply to kind noise"},
    {"split above 100",
     {"quadtree", "4", "1", "--split", "101"},
     "gen: --split must be a decimal integer from 0 to 100, found '101'"},
    {"no colours",
     {"blocks", "4", "1", "--colours", "0"},
     "gen: --colours must be a decimal integer from 1 to 256, found '0'"},
    {"an empty value after =",
     {"quadtree", "4", "1", "--split="},
     "gen: --split must be a decimal integer from 0 to 100, found ''"},
};

class gen_usage_error : public testing::TestWithParam<usage_case> {};

TEST_P(gen_usage_error, exits_2_with_the_reason) {
    const usage_case& c = GetParam();
    temp_dir dir;
    const run_result r = run_tool(GEN_EXE, c.args, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(first_line(r.err), c.message);
}

INSTANTIATE_TEST_SUITE_P(gen, gen_usage_error, testing::ValuesIn(usage_cases), row_name());

// Both spellings of an option give the same bytes.
TEST(gen_bytes, an_option_with_an_equals_sign) {
    EXPECT_EQ(gen({"quadtree", "16", "3", "--split=70", "--colours=5"}),
              gen({"quadtree", "16", "3", "--split", "70", "--colours", "5"}));
}

TEST(gen_bytes, a_full_standard_output_exits_1) {
    temp_dir dir;
    run_options how;
    how.out = out_to::dev_full;
    how.capture_err = true;
    const run_result r = run_program(GEN_EXE, {"checker", "4", "0"}, dir.path, how);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gen: cannot write standard output: No space left on device\n");
}

// ---- answers known by hand, through the solver's own reader and code

int32_t solve(const std::string& text) {
    temp_dir dir;
    write_file(dir / "tesmara.in", text);
    citire_din((dir / "tesmara.in").c_str());
    return dimensiune(1, 1, l);
}

gen_options options(gen_kind kind, long side, uint64_t seed) {
    gen_options o;
    o.kind = kind;
    o.side = side;
    o.seed = seed;
    o.colours = 2;
    return o;
}

int32_t solve(const gen_options& o) {
    return solve(gen_text(o.side, gen_image(o)));
}

// A checkerboard of side 2, 4, ... 128 codes in 9, 37, 149, 597, 2389, 9557
// and 38229 bits; a 239 checkerboard also in 38229, the most there is.
TEST(gen_answers, checkerboards_give_the_known_code_lengths) {
    const std::pair<long, int32_t> known[] = {{2, 9},     {4, 37},    {8, 149},     {16, 597},
                                              {32, 2389}, {64, 9557}, {128, 38229}, {239, 38229}};
    for (const auto& [side, bits] : known)
        EXPECT_EQ(solve(options(gen_checker, side, 0)), bits) << "side " << side;
}

// Images that gen makes uniform code in 2 bits whatever their side and seed.
TEST(gen_answers, uniform_images_give_2) {
    for (const long side : {1L, 2L, 7L, 239L})
        for (const uint64_t seed : {0ull, 1ull, 99ull}) {
            gen_options shallow = options(gen_quadtree, side, seed);
            shallow.depth = 0;
            gen_options one = options(gen_noise, side, seed);
            one.colours = 1;
            gen_options bare = options(gen_blocks, side, seed);
            bare.rects = 0;
            for (const gen_options& o : {options(gen_uniform, side, seed), shallow, one, bare})
                EXPECT_EQ(solve(o), 2) << "kind " << o.kind << " side " << side << " seed " << seed;
        }
}

// The whole image always splits, whatever the chance: with --split 0 its
// four quarters are uniform, so 1 + 4 x 2 = 9 bits unless all four drew the
// same value, and never the 2 of a uniform image. With the default chance
// not one seed of a hundred gives 2.
TEST(gen_answers, a_quadtree_splits_its_whole_image) {
    for (uint64_t seed = 0; seed < 100; ++seed) {
        gen_options never = options(gen_quadtree, 239, seed);
        never.split = 0;
        const int32_t bits = solve(never);
        EXPECT_TRUE(bits == 9 || bits == 2) << "seed " << seed;
        gen_options o = options(gen_quadtree, 239, seed);
        EXPECT_GT(solve(o), 2) << "seed " << seed;
    }
}

// Always split, one level deep: the four quarters are uniform, so the code
// is 1 + 4 x 2 = 9 bits unless all four drew the same value.
TEST(gen_answers, a_quadtree_one_level_deep_has_uniform_quarters) {
    for (uint64_t seed = 0; seed < 20; ++seed) {
        gen_options o = options(gen_quadtree, 8, seed);
        o.split = 100;
        o.depth = 1;
        const std::vector<int> img = gen_image(o);
        for (int q = 0; q < 4; ++q) {
            const int top = q / 2 * 4, left = q % 2 * 4;
            for (int i = top; i < top + 4; ++i)
                for (int j = left; j < left + 4; ++j)
                    ASSERT_EQ(img[static_cast<std::size_t>(i * 8 + j)],
                              img[static_cast<std::size_t>(top * 8 + left)])
                        << "seed " << seed << " cell " << i << "," << j;
        }
        const int32_t bits = solve(o);
        EXPECT_TRUE(bits == 9 || bits == 2) << "seed " << seed << ": " << bits;
    }
}

// With every block split down to single cells in two colours, the answer
// still ranges over what the task allows.
TEST(gen_answers, a_full_quadtree_reaches_high_code_lengths) {
    gen_options o = options(gen_quadtree, 64, 3);
    o.split = 100;
    const int32_t bits = solve(o);
    EXPECT_GT(bits, 2000);
    EXPECT_LE(bits, 9557);
}

}  // namespace
