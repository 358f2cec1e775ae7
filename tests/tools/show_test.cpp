// show: the picture decoded back from its PNG, pixel by pixel: cell colours,
// the outlines of the blocks the solver decides about, and the text entries.
#include "case_name.h"
#include "examples.h"
#include "expect_tree.h"
#include "files.h"
#include "run.h"
#include "svg_pixels.h"

#include "citire.h"
#include "grid.h"
#include "show.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <png.h>

namespace {

struct picture {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // row after row, 3 bytes a pixel
    std::map<std::string, std::string> text;
};

// libpng's errors jump back here; nothing with a destructor lives in it.
bool read_all(std::FILE* f, png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

picture decode(const std::string& path) {
    picture p;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return p;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (read_all(f, png, info) && png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB &&
        png_get_bit_depth(png, info) == 8) {
        p.width = static_cast<int>(png_get_image_width(png, info));
        p.height = static_cast<int>(png_get_image_height(png, info));
        png_bytepp rows = png_get_rows(png, info);
        for (int r = 0; r < p.height; ++r)
            p.rgb.insert(p.rgb.end(), rows[r], rows[r] + 3 * p.width);
        png_textp text = nullptr;
        const int n = png_get_text(png, info, &text, nullptr);
        for (int k = 0; k < n; ++k)
            p.text[text[k].key] = text[k].text;
        p.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return p;
}

struct block {
    int x, y, d;
    int depth;  // 0 for the whole image
};

// The outline of a block at depth k is grey 40 k (0 black, at most 200).
int shade(int depth) {
    const int g = std::min(200, 40 * depth);
    return (g << 16) | (g << 8) | g;
}

struct picture_case {
    const char* name;
    std::string input;
    int scale;
    std::vector<std::vector<int>> cells;      // each cell's value as the solver keeps it
    std::vector<block> blocks;                // every block the solver decides about
    std::vector<std::pair<int, int>> strips;  // cells no quarter holds: hatched
    int answer;
};

void PrintTo(const picture_case& c, std::ostream* os) {
    *os << c.name;
}

const picture_case picture_cases[] = {
    // The whole image splits; of its quarters only the bottom-left one
    // splits again, into four cells: 1 + 2 + 2 + (1 + 4 x 2) + 2 = 16.
    {"worked example",
     worked_input(),
     4,
     {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}},
     {{1, 1, 4, 0},
      {1, 1, 2, 1},
      {1, 3, 2, 1},
      {3, 1, 2, 1},
      {3, 1, 1, 2},
      {3, 2, 1, 2},
      {4, 1, 1, 2},
      {4, 2, 1, 2},
      {3, 3, 2, 1}},
     {},
     16},
    // An odd side: the quarters are the four top-left cells, and the last
    // row and column lie only in the whole image's outline.
    {"3 x 3, the last cell differs",
     "3\r\n0 0 0\r\n0 0 0\r\n0 0 1\r\n",
     5,
     {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}},
     {{1, 1, 3, 0}, {1, 1, 1, 1}, {1, 2, 1, 1}, {2, 1, 1, 1}, {2, 2, 1, 1}},
     {{3, 1}, {3, 2}, {3, 3}, {1, 3}, {2, 3}},
     9},
    // 256 and 0 are one colour for the solver, and so are 257 and 1.
    {"values with the same low 8 bits",
     "2\r\n0 256\r\n1 257\r\n",
     3,
     {{0, 0}, {1, 1}},
     {{1, 1, 2, 0}, {1, 1, 1, 1}, {1, 2, 1, 1}, {2, 1, 1, 1}, {2, 2, 1, 1}},
     {},
     9},
    {"uniform 5 x 5",
     "5\r\n7 7 7 7 7\r\n7 7 7 7 7\r\n7 7 7 7 7\r\n7 7 7 7 7\r\n7 7 7 7 7\r\n",
     2,
     {{7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}},
     {{1, 1, 5, 0}},
     {},
     2},
};

class show_picture : public testing::TestWithParam<picture_case> {};

TEST_P(show_picture, decodes_to_the_cells_and_the_solver_blocks) {
    const picture_case& c = GetParam();
    temp_dir dir;
    write_file(dir / "t.in", c.input);
    const run_result r =
        run_tool(SHOW_EXE, {"--scale", std::to_string(c.scale), "t.in", "t.png"}, dir.path);
    const int l = static_cast<int>(c.cells.size());
    const int side = l * c.scale + 1;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const picture p = decode(dir / "t.png");
    ASSERT_TRUE(p.ok) << "not an 8-bit RGB PNG";
    EXPECT_EQ(r.out, "t.png: side " + std::to_string(l) + ", " + std::to_string(c.answer) +
                         " bits, " + std::to_string(c.blocks.size()) +
                         (c.blocks.size() == 1 ? " block, " : " blocks, ") +
                         std::to_string(p.width) + " x " + std::to_string(p.height) + " pixels\n");
    // The image at the top left, the legend's band below it.
    ASSERT_GE(p.width, side);
    ASSERT_GT(p.height, side);
    EXPECT_EQ(p.text, (std::map<std::string, std::string>{{"Title", "t.in"},
                                                          {"Side", std::to_string(l)},
                                                          {"Answer", std::to_string(c.answer)}}));

    auto at = [&](int row, int col) {
        const unsigned char* q = &p.rgb[static_cast<std::size_t>((row * p.width + col) * 3)];
        return (q[0] << 16) | (q[1] << 8) | q[2];
    };
    // Outlines: on the edges of the listed blocks, in the shade of the
    // shallowest block with that edge; no other pixel of the image is one.
    std::vector<int> edge(static_cast<std::size_t>(side * side), -1);
    for (const block& b : c.blocks) {
        const int top = (b.x - 1) * c.scale, bottom = (b.x - 1 + b.d) * c.scale;
        const int left = (b.y - 1) * c.scale, right = (b.y - 1 + b.d) * c.scale;
        for (int row = top; row <= bottom; ++row)
            for (int col = left; col <= right; ++col)
                if (row == top || row == bottom || col == left || col == right) {
                    int& e = edge[static_cast<std::size_t>(row * side + col)];
                    e = e < 0 ? b.depth : std::min(e, b.depth);
                }
    }
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col) {
            const int e = edge[static_cast<std::size_t>(row * side + col)];
            if (e >= 0) {
                ASSERT_EQ(at(row, col), shade(e)) << "pixel row " << row << " column " << col;
            } else {
                ASSERT_NE(at(row, col), 0) << "pixel row " << row << " column " << col;
            }
        }
    // Cells: the inside of a cell is one colour, the same for equal values
    // and different for different ones; a hatched cell holds its colour and
    // a darker one, in stripes.
    std::map<int, int> colour_of_value;
    std::map<int, int> value_of_colour;
    for (int i = 0; i < l; ++i)
        for (int j = 0; j < l; ++j) {
            const bool hatched = std::find(c.strips.begin(), c.strips.end(),
                                           std::make_pair(i + 1, j + 1)) != c.strips.end();
            std::map<int, int> seen;  // colour -> pixels
            for (int row = i * c.scale + 1; row < (i + 1) * c.scale; ++row)
                for (int col = j * c.scale + 1; col < (j + 1) * c.scale; ++col)
                    ++seen[at(row, col)];
            ASSERT_EQ(seen.size(), hatched ? 2u : 1u) << "cell " << i + 1 << "," << j + 1;
            // The colour of the cell is the lighter one, which fills most.
            const int colour = seen.rbegin()->first;
            const int v = c.cells[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            EXPECT_EQ(colour_of_value.emplace(v, colour).first->second, colour) << "value " << v;
            EXPECT_EQ(value_of_colour.emplace(colour, v).first->second, v)
                << "cell " << i + 1 << "," << j + 1;
        }
    // The legend's band holds text: black dots on white.
    std::map<int, int> band;
    for (int row = side; row < p.height; ++row)
        for (int col = 0; col < p.width; ++col)
            ++band[at(row, col)];
    EXPECT_GT(band[0], 100);
    EXPECT_GT(band[0xFFFFFF], band[0]);
}

INSTANTIATE_TEST_SUITE_P(show, show_picture, testing::ValuesIn(picture_cases), row_name());

// With no --scale a 4 x 4 image gets 360 pixels a cell, and a 239 x 239 one
// 6, its least: about 1440 pixels a side.
TEST(show_scale, the_default_makes_about_1440_pixels) {
    temp_dir dir;
    write_file(dir / "small.in", worked_input());
    write_file(dir / "large.in", "239 7");
    ASSERT_EQ(run_tool(SHOW_EXE, {"small.in", "small.png"}, dir.path).status, 0);
    ASSERT_EQ(run_tool(SHOW_EXE, {"large.in", "large.png"}, dir.path).status, 0);
    EXPECT_EQ(decode(dir / "small.png").width, 1441);
    EXPECT_EQ(decode(dir / "large.png").width, 1435);
}

TEST(show_scale, with_an_equals_sign) {
    temp_dir dir;
    write_file(dir / "t.in", "2 1 2 3 4");
    const run_result r = run_tool(SHOW_EXE, {"--scale=100", "t.in", "t.png"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 38), "t.png: side 2, 9 bits, 5 blocks, 376 x");
}

// Rows are written as they are drawn: a picture 15 times wider takes no
// more memory than a margin far below its pixels (about 50 MB here).
TEST(show_memory, does_not_grow_with_the_scale) {
    temp_dir dir;
    write_file(dir / "t.in", "239 7");
    run_options how;
    how.capture_err = true;
    const run_result small =
        run_program(SHOW_EXE, {"--scale", "2", "t.in", "s.png"}, dir.path, how);
    const run_result big = run_program(SHOW_EXE, {"--scale", "30", "t.in", "b.png"}, dir.path, how);
    ASSERT_EQ(small.status, 0) << small.err;
    ASSERT_EQ(big.status, 0) << big.err;
    EXPECT_LT(big.max_rss_kb, small.max_rss_kb + 4 * 1024) << "scale 2: " << small.max_rss_kb;
}

// The fast PNG (grade's pictures) holds the same pixels and text as the
// small one, whatever the pixels repeat: each row of a case as a function.
struct fast_case {
    const char* name;
    int width, height;
    rgb (*pixel)(int row, int col);
};

void PrintTo(const fast_case& c, std::ostream* os) {
    *os << c.name;
}

unsigned char noise_byte(int row, int col, int k) {
    std::uint32_t x = static_cast<std::uint32_t>(row * 7919 + col * 104729 + k * 15485863);
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    return static_cast<unsigned char>(x ^ (x >> 15));
}

const fast_case fast_cases[] = {
    {"one pixel", 1, 1,
     [](int, int) {
         return rgb{1, 2, 3};
     }},
    // A row of 4 bytes: the pixel above and to the right is the row's end.
    {"one column, every row new", 1, 40,
     [](int row, int) {
         return rgb{static_cast<unsigned char>(row), 9, 200};
     }},
    {"noise, nothing repeats", 37, 29,
     [](int row, int col) {
         return rgb{noise_byte(row, col, 0), noise_byte(row, col, 1), noise_byte(row, col, 2)};
     }},
    // Rows that do not compress are stored as they are; the repeated rows
    // after them are matched against the stored ones.
    {"noise rows, then the last of them repeated", 40, 50,
     [](int row, int col) {
         const int r = std::min(row, 19);
         return rgb{noise_byte(r, col, 0), noise_byte(r, col, 1), noise_byte(r, col, 2)};
     }},
    // Rows of 1500 bytes repeated: matches are cut at 258 bytes.
    {"rows repeated, longer than a match", 500, 12,
     [](int, int col) {
         return rgb{static_cast<unsigned char>(col / 7), 0, 0};
     }},
    {"runs of one colour along a row", 300, 5,
     [](int row, int col) {
         return rgb{static_cast<unsigned char>(row * 50 + col / 100), 4, 4};
     }},
    // As a hatched cell: the same pixel one row down and one to the left.
    {"stripes down to the left", 64, 64,
     [](int row, int col) {
         return (row + col) % 6 < 2 ? rgb{10, 20, 30} : rgb{200, 210, 220};
     }},
    {"blocks of 1 to 3 rows, each row a pixel off", 90, 33,
     [](int row, int col) {
         const int shift = row % 3 == 0 ? 0 : 1;
         return rgb{noise_byte(row / 3, (col + shift) / 4, 0), 5, 6};
     }},
};

std::string written(const std::string& path, const fast_case& c, png_speed speed) {
    std::string err;
    const bool ok = write_png_rows(
        path.c_str(), c.width, c.height,
        [&c](int row, unsigned char* out) {
            for (int col = 0; col < c.width; ++col) {
                const rgb v = c.pixel(row, col);
                out[col * 3] = v.r;
                out[col * 3 + 1] = v.g;
                out[col * 3 + 2] = v.b;
            }
        },
        "title", 7, 11, &err, speed);
    return ok ? "" : err.empty() ? "failed" : err;
}

class fast_png : public testing::TestWithParam<fast_case> {};

TEST_P(fast_png, holds_the_pixels_of_the_small_one) {
    const fast_case& c = GetParam();
    temp_dir dir;
    ASSERT_EQ(written(dir / "small.png", c, png_speed::small), "");
    ASSERT_EQ(written(dir / "fast.png", c, png_speed::fast), "");
    const picture small = decode(dir / "small.png"), fast = decode(dir / "fast.png");
    ASSERT_TRUE(fast.ok) << "not an 8-bit RGB PNG";
    EXPECT_EQ(fast.width, c.width);
    EXPECT_EQ(fast.height, c.height);
    ASSERT_TRUE(small.ok);
    EXPECT_TRUE(fast.rgb == small.rgb);
    for (int row = 0; row < c.height; ++row)
        for (int col = 0; col < c.width; ++col) {
            const rgb v = c.pixel(row, col);
            const unsigned char* q = &fast.rgb[static_cast<std::size_t>((row * c.width + col) * 3)];
            ASSERT_EQ((std::vector<int>{q[0], q[1], q[2]}), (std::vector<int>{v.r, v.g, v.b}))
                << "row " << row << " column " << col;
        }
    EXPECT_EQ(fast.text, small.text);
}

INSTANTIATE_TEST_SUITE_P(show, fast_png, testing::ValuesIn(fast_cases), row_name());

// A picture the device cannot hold is not written, at either speed, and
// says why: a small one that fails as the file is closed, and one of
// 1.2 MB that fails within its image data.
TEST(fast_png, a_full_device_is_said) {
    const fast_case large = {"noise, 2000 x 200", 2000, 200, fast_cases[2].pixel};
    for (const fast_case& c : {fast_cases[2], large})
        for (const png_speed speed : {png_speed::small, png_speed::fast}) {
            SCOPED_TRACE(std::string(c.name) + (speed == png_speed::fast ? ", fast" : ", small"));
            EXPECT_EQ(written("/dev/full", c, speed), "No space left on device");
        }
}

// A test of side 239 of 256 colours as grade draws it: every cell its own
// block, most of them hatched. The fast file is the same picture, and
// still compressed: under a third of its 6.6 MB of pixels.
TEST(fast_png, draws_a_full_test_as_show_does) {
    temp_dir dir;
    std::string in = "239\r\n";
    for (int i = 0; i < 239; ++i) {
        for (int j = 0; j < 239; ++j)
            in += std::to_string(noise_byte(i, j, 3)) + (j < 238 ? " " : "\r\n");
    }
    write_file(dir / "t.in", in);
    citire_din((dir / "t.in").c_str());
    ASSERT_EQ(l, 239);
    std::vector<show_block> blocks;
    const int32_t bits = show_blocks(1, 1, l, blocks);
    const show_scene scene = show_scene_for(l, legible_scale(l), blocks, bits);
    const auto row = [&scene](int r, unsigned char* out) { show_row(scene, r, out); };
    std::string err;
    for (const auto& [name, speed] :
         {std::pair{"small.png", png_speed::small}, std::pair{"fast.png", png_speed::fast}})
        ASSERT_TRUE(write_png_rows((dir / name).c_str(), scene.at.width, scene.at.height, row,
                                   "t.in", l, bits, &err, speed))
            << err;
    const picture small = decode(dir / "small.png"), fast = decode(dir / "fast.png");
    ASSERT_TRUE(small.ok && fast.ok);
    EXPECT_EQ(fast.width, 1435);
    EXPECT_TRUE(fast.rgb == small.rgb);
    EXPECT_EQ(fast.text, small.text);
    EXPECT_LT(std::filesystem::file_size(dir / "fast.png"), fast.rgb.size() / 3);
}

// A row drawn after the one before it (show_row_after, as show and grade
// draw) is the row drawn on its own, row by row down the picture and its
// text: hatched strips of many widths (odd sides at every level), blocks
// of several cells, and scales with no inner rows, one inner row, many.
struct after_case {
    const char* name;
    int side;
    int (*value)(int i, int j);
    int scale;
};

void PrintTo(const after_case& c, std::ostream* os) {
    *os << c.name;
}

const after_case after_cases[] = {
    {"side 239 of 256 colours, its legible scale", 239,
     [](int i, int j) { return static_cast<int>(noise_byte(i, j, 3)); }, 6},
    {"side 45, two colours in squares of 3, scale 3", 45,
     [](int i, int j) { return noise_byte(i / 3, j / 3, 1) % 2; }, 3},
    {"side 45, two colours in squares of 3, scale 9", 45,
     [](int i, int j) { return noise_byte(i / 3, j / 3, 1) % 2; }, 9},
    {"side 23, three colours, scale 4", 23, [](int i, int j) { return noise_byte(i, j, 2) % 3; },
     4},
    {"side 23, three colours, scale 2 (no inner rows)", 23,
     [](int i, int j) { return noise_byte(i, j, 2) % 3; }, 2},
    {"side 1", 1, [](int, int) { return 5; }, 7},
};

// The case's image, read by the solver's own reading into its grid.
void read_case(const after_case& c) {
    temp_dir dir;
    std::string in = std::to_string(c.side) + "\r\n";
    for (int i = 0; i < c.side; ++i)
        for (int j = 0; j < c.side; ++j)
            in += std::to_string(c.value(i, j)) + (j + 1 < c.side ? " " : "\r\n");
    write_file(dir / "t.in", in);
    citire_din((dir / "t.in").c_str());
}

class show_row_after_test : public testing::TestWithParam<after_case> {};

TEST_P(show_row_after_test, draws_each_row_as_show_row_does) {
    const after_case& c = GetParam();
    read_case(c);
    ASSERT_EQ(l, c.side);
    std::vector<show_block> blocks;
    const int32_t bits = show_blocks(1, 1, l, blocks);
    const show_scene scene = show_scene_for(l, c.scale, blocks, bits);
    const std::size_t bytes = static_cast<std::size_t>(scene.at.width) * 3;
    std::vector<unsigned char> alone(bytes), after(bytes);
    show_row(scene, 0, after.data());
    for (int r = 1; r < scene.at.height; ++r) {
        show_row(scene, r, alone.data());
        show_row_after(scene, r, after.data());
        ASSERT_TRUE(alone == after) << "row " << r << " of " << scene.at.height;
    }
}

INSTANTIATE_TEST_SUITE_P(show, show_row_after_test, testing::ValuesIn(after_cases), row_name());

// The picture as vectors (grade's full-size pictures) holds show_row's
// pixels, as a browser draws it at one pixel a unit, for the same scenes:
// hatching at every level, outlines of every depth meeting at shared
// edges, the legend's text and swatch, and a legend wider than the image;
// its title is escaped.
class show_svg_test : public testing::TestWithParam<after_case> {};

TEST_P(show_svg_test, holds_the_pixels_show_row_draws) {
    const after_case& c = GetParam();
    read_case(c);
    ASSERT_EQ(l, c.side);
    std::vector<show_block> blocks;
    const int32_t bits = show_blocks(1, 1, l, blocks);
    const show_scene scene = show_scene_for(l, c.scale, blocks, bits);
    std::string svg = "what was there before";
    show_svg(show_scene_for(l, c.scale, blocks, bits, false), "a <b> & \"c\"", bits, svg);
    EXPECT_NE(svg.find("<title>a &lt;b&gt; &amp; &quot;c&quot;</title>"), std::string::npos);
    EXPECT_NE(svg.find("<desc>Side " + std::to_string(l) + ", answer " + std::to_string(bits) +
                       " bits</desc>"),
              std::string::npos);
    const svg_picture drawn = svg_pixels(svg);
    ASSERT_TRUE(drawn.ok) << drawn.why;
    ASSERT_EQ(drawn.width, scene.at.width);
    ASSERT_EQ(drawn.height, scene.at.height);
    const std::size_t bytes = static_cast<std::size_t>(scene.at.width) * 3;
    std::vector<unsigned char> row(bytes);
    for (int r = 0; r < scene.at.height; ++r) {
        show_row(scene, r, row.data());
        const auto from = drawn.rgb.begin() + static_cast<std::ptrdiff_t>(r * bytes);
        ASSERT_TRUE(std::equal(row.begin(), row.end(), from)) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(show, show_svg_test, testing::ValuesIn(after_cases), row_name());

struct failure_case {
    const char* name;
    tree files;
    std::vector<std::string> args;
    int status;
    std::string err;
};

void PrintTo(const failure_case& c, std::ostream* os) {
    *os << c.name;
}

const std::string tiny = "1\r\n5\r\n";

const failure_case failure_cases[] = {
    {"missing input",
     {},
     {"none.in", "t.png"},
     2,
     "show: cannot read none.in: No such file or directory\n"},
    {"side 0",
     {{"t.in", "0\r\n"}},
     {"t.in", "t.png"},
     1,
     "show: t.in: no side to draw: the solver reads the side as 0 (the file is empty, holds 0, "
     "or does not start with a number)\n"},
    {"an empty file",
     {{"t.in", ""}},
     {"t.in", "t.png"},
     1,
     "show: t.in: no side to draw: the solver reads the side as 0 (the file is empty, holds 0, "
     "or does not start with a number)\n"},
    {"a negative side",
     {{"t.in", "-3"}},
     {"t.in", "t.png"},
     1,
     "show: t.in: the side is -3; only a side from 1 to 239 can be drawn\n"},
    {"side 300",
     {{"t.in", "300 1 2"}},
     {"t.in", "t.png"},
     1,
     "show: t.in: the side is 300; only a side from 1 to 239 can be drawn\n"},
    {"scale 1",
     {{"t.in", tiny}},
     {"--scale", "1", "t.in", "t.png"},
     2,
     "show: --scale must be a decimal integer from 2 to 1000, found '1'\n(show --help tells "
     "more)\n"},
    {"a picture too large",
     {{"t.in", "239 1"}},
     {"--scale", "34", "t.in", "t.png"},
     2,
     "show: --scale 34 makes an image of 8127 pixels a side; at most 8001 (--scale 33 or less "
     "for a side of 239)\n"},
    {"a directory in place of the picture",
     {{"t.in", tiny}, {"t.png", "", kind::dir}},
     {"t.in", "t.png"},
     2,
     "show: cannot write t.png: Is a directory\n"},
    {"one file only",
     {{"t.in", tiny}},
     {"t.in"},
     2,
     "show: expected INPUT and OUTPUT.png\n(show --help tells more)\n"},
};

class show_failure : public testing::TestWithParam<failure_case> {};

TEST_P(show_failure, says_why_and_writes_no_picture) {
    const failure_case& c = GetParam();
    temp_dir dir;
    lay_out(dir.path, c.files);
    const run_result r = run_tool(SHOW_EXE, c.args, dir.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    expect_tree(dir.path, c.files);
}

INSTANTIATE_TEST_SUITE_P(show, show_failure, testing::ValuesIn(failure_cases), row_name());

}  // namespace
