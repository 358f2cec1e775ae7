// The quadtree code length against figures worked out by hand.
#include "case_name.h"
#include "dimensiune.h"
#include "grid.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Puts rows of cell values into the grid from (1, 1) and sets the side.
void load(const std::vector<std::vector<int>>& rows) {
    std::memset(a, 0, sizeof a);
    l = static_cast<int16_t>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j)
            a[i + 1][j + 1] = static_cast<int8_t>(rows[i][j]);
}

void load_checkerboard(int side) {
    std::memset(a, 0, sizeof a);
    l = static_cast<int16_t>(side);
    for (int i = 1; i <= side; ++i)
        for (int j = 1; j <= side; ++j)
            a[i][j] = static_cast<int8_t>((i + j) % 2);
}

struct image_case {
    const char* name;
    std::vector<std::vector<int>> rows;
    int32_t bits;
};

void PrintTo(const image_case& c, std::ostream* os) {
    *os << c.name;
}

const image_case image_cases[] = {
    // Three uniform quarters at 2 bits, one mixed at 1 + 4 x 2: 1 + 2 + 2 + 9 + 2.
    {"worked example", {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}}, 16},
    {"one cell", {{5}}, 2},
    {"uniform 4 x 4", {{3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}}, 2},
    {"2 x 2 with one cell different", {{1, 1}, {1, 0}}, 9},
    // The quarters of a 3 x 3 block are its four top-left cells.
    {"3 x 3 differing at (3,3)", {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}}, 9},
    {"3 x 3 differing at (1,2)", {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}}, 9},
    {"3 x 3 differing at (3,1)", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, 9},
    // Last column differs: not uniform, but its 2 x 2 quarters are.
    {"5 x 5 with a different last column",
     {{0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}},
     9},
    // 5 x 5 whose quarters are 2 x 2: top-left mixed (9), the rest uniform.
    {"5 x 5 with a mixed quarter",
     {{1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
     1 + 9 + 2 + 2 + 2},
    // -1 and 255 are one 8-bit value.
    {"values equal in 8 bits", {{-1, 255}, {255, -1}}, 2},
};

class code_length : public testing::TestWithParam<image_case> {};

TEST_P(code_length, matches_the_hand_count) {
    load(GetParam().rows);
    EXPECT_EQ(dimensiune(1, 1, l), GetParam().bits);
}

INSTANTIATE_TEST_SUITE_P(dimensiune, code_length, testing::ValuesIn(image_cases), row_name());

// A checkerboard of side 2^k splits down to single cells: f(1) = 2 and
// f(d) = 1 + 4 f(d / 2). For 239 the sides go 239, 119, 59, 29, 14, 7, 3, 1.
TEST(dimensiune, checkerboards) {
    const std::pair<int, int32_t> boards[] = {
        {2, 9},     {4, 37},      {8, 149}, {16, 597}, {32, 2389},
        {64, 9557}, {128, 38229}, {3, 9},   {7, 37},   {239, 38229},
    };
    for (const auto& [side, bits] : boards) {
        SCOPED_TRACE(side);
        load_checkerboard(side);
        EXPECT_EQ(dimensiune(1, 1, l), bits);
    }
}

TEST(dimensiune, a_side_of_zero_or_less_costs_two_bits) {
    load_checkerboard(4);
    for (int16_t d : {0, -1, -239})
        EXPECT_EQ(dimensiune(1, 1, d), 2) << d;
}

TEST(dimensiune, leaves_the_grid_unchanged) {
    load_checkerboard(64);
    static int8_t before[latime][latime];
    std::memcpy(before, a, sizeof a);
    dimensiune(1, 1, l);
    EXPECT_EQ(std::memcmp(before, a, sizeof a), 0);
}

}  // namespace
