// Reading the test input: each rule of the value syntax, the DOS text
// conventions, and how a failed read leaves the grid.
#include "case_name.h"
#include "citeste.h"
#include "citire.h"
#include "files.h"
#include "text.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Every value `citeste` returns from `text` until the first failed read.
std::vector<uint32_t> read_all(const std::string& text) {
    // Declared before the cwd_guard, so destroyed after it: the process has left the directory by
    // the time it is removed.
    temp_dir dir;
    write_file(dir / "tesmara.in", text);
    cwd_guard cd(dir.path);
    dos_reader in;
    in.drop_cr = true;
    std::vector<uint32_t> got;
    if (!dos_open_read(in, "tesmara.in"))
        return got;
    // The start value is in no row's expected list, so a first read that reports success without
    // storing anything is noticed. `v` lives through the whole loop, and a failed read ends it
    // before the push.
    for (uint32_t v = 0xDEADBEEF; citeste(in, v);)
        got.push_back(v);
    dos_close(in);
    return got;
}

// `values` are compared as unsigned 32-bit numbers, so a negative input is written with neg().
struct value_case {
    const char* name;
    std::string text;
    std::vector<uint32_t> values;
};

void PrintTo(const value_case& c, std::ostream* os) {
    *os << c.name;
}

// Unsigned subtraction wraps modulo 2^32: neg(5) is 4294967291, the bit pattern of -5.
uint32_t neg(uint32_t v) {
    return 0u - v;
}

// In "018" the 8 is no octal digit, so 1 is returned and 8 starts the next value. Octal
// 40000000001 is 4 x 8^10 + 1 = 2^32 + 1, hence 1. With 4094 blanks in front, the digits 1 and 2
// take offsets 4094 and 4095 and the 3 opens the next fill. Literals are split after \x1a where a
// hex digit follows, since the escape would otherwise swallow it.
const value_case value_cases[] = {
    {"decimal", "7 123\n4294967295", {7, 123, 4294967295u}},
    {"signs", "+5 -5 -0", {5, neg(5), 0}},
    {"octal after a leading zero", "010 0777 00", {8, 511, 0}},
    {"octal ends at 8", "018", {1, 8}},
    {"hexadecimal", "0x10 0X1f 0xFF", {16, 31, 255}},
    {"hexadecimal ends at a non-digit", "0x1g", {1}},
    {"0x without a hex digit fails", "3 0xg 4", {3}},
    {"0x at the end fails", "3 0x", {3}},
    {"08 is 0 then 8", "08", {0, 8}},
    {"09 is 0 then 9", "-09", {0, 9}},
    {"a lone zero at the end", "0", {0}},
    {"minus needs no blank before it", "1-2", {1, neg(2)}},
    {"plus needs no blank before it", "1+2", {1, 2}},
    {"a sign alone fails", "4 - 5", {4}},
    {"a letter fails", "4 abc 5", {4}},
    {"modulo 2^32", "4294967297 4294967296", {1, 0}},
    {"modulo 2^32 before the sign", "-4294967297", {neg(1)}},
    {"octal modulo 2^32", "040000000001", {1}},
    {"every kind of white space", "\t1\v2\f3 \n4", {1, 2, 3, 4}},
    {"a carriage return is dropped", "1\r2 3\r\n4", {12, 3, 4}},
    {"byte 26 ends the data", "1 2\x1a 3 4", {1, 2}},
    {"byte 26 ends a number",
     "12\x1a"
     "34",
     {12}},
    {"the end of the data ends a number", "1 99", {1, 99}},
    {"only blanks", " \r\n\t ", {}},
    // The reader's buffer holds 4096 bytes.
    {"a number across two buffer fills", std::string(4094, ' ') + "12345 6", {12345, 6}},
    {"a carriage return at the end of a fill", std::string(4094, ' ') + "1\r2", {12}},
    {"a fill holding only carriage returns", "1" + std::string(9000, '\r') + "2 3", {12, 3}},
    {"byte 26 in a later fill",
     std::string(5000, ' ') + "7 8\x1a"
                              "9",
     {7, 8}},
    {"byte 26 right after a fill of carriage returns",
     "5" + std::string(4095, '\r') +
         "\x1a"
         "6",
     {5}},
    {"empty", "", {}},
};

class value_rules : public testing::TestWithParam<value_case> {};

TEST_P(value_rules, reads_values_until_the_first_failure) {
    const value_case& c = GetParam();
    // Shows the input with a failure, which matters for rows that differ in control characters.
    SCOPED_TRACE(show_bytes(c.text));
    EXPECT_EQ(read_all(c.text), c.values);
}

INSTANTIATE_TEST_SUITE_P(citeste, value_rules, testing::ValuesIn(value_cases), row_name());

// "x" can start no number, so the read fails at once and 77 has to survive. citire relies on this
// when the last value read fills the remaining cells.
TEST(citeste, a_failed_read_leaves_the_value_unchanged) {
    temp_dir dir;
    write_file(dir / "tesmara.in", "x");
    cwd_guard cd(dir.path);
    dos_reader in;
    ASSERT_TRUE(dos_open_read(in, "tesmara.in"));
    uint32_t v = 77;
    EXPECT_FALSE(citeste(in, v));
    EXPECT_EQ(v, 77u);
    dos_close(in);
}

TEST(dos_reader, keeps_carriage_returns_unless_told_to_drop_them) {
    temp_dir dir;
    // The literal is split because 'c' is a hex digit and would become part of the \x1a escape.
    write_file(dir / "f", "a\r\nb\x1a"
                          "c");
    dos_reader in;
    ASSERT_TRUE(dos_open_read(in, (dir / "f").c_str()));
    std::string got;
    // Peeking does not consume, so each byte needs its dos_skip. Byte 26 gives dos_end just as the
    // real end does, which is why "c" is missing from the expected text.
    for (int c; (c = dos_peek(in)) != dos_end; dos_skip(in))
        got += static_cast<char>(c);
    dos_close(in);
    EXPECT_EQ(got, "a\r\nb");
}

// --- The whole reader: side, grid, and what a failed read leaves there.

struct cell {
    // Row and column count from 1. `v` is the cell as a signed 8-bit value, so an input of 255 is
    // expected as -1.
    int i, j, v;
};

// `present` is separate from `text` because a missing file and an empty one are different cases.
// `cells` lists just the positions worth checking, not the whole grid.
struct grid_case {
    const char* name;
    std::string text;  // the bytes of "tesmara.in"
    bool present;      // false: there is no "tesmara.in" at all
    int16_t side;
    std::vector<cell> cells;
};

void PrintTo(const grid_case& c, std::ostream* os) {
    *os << c.name;
}

// The side is cut to 16 bits: 65539 = 65536 + 3 gives 3. Cells are cut to 8: 256 gives 0 and 255
// gives -1. In "2 1 x 3 4" the read stops at x for good, so the 1 fills all four cells and the 3
// and 4 are not used.
const grid_case grid_cases[] = {
    {"missing file", "", false, 0, {{1, 1, 0}}},
    {"empty file", "", true, 0, {{1, 1, 0}}},
    {"no number first", "abc 1 2", true, 0, {{1, 1, 0}}},
    {"row after row", "2\r\n1 2\r\n3 4\r\n", true, 2, {{1, 1, 1}, {1, 2, 2}, {2, 1, 3}, {2, 2, 4}}},
    {"the line structure carries no meaning",
     "2 1\n2\n3\n4",
     true,
     2,
     {{1, 1, 1}, {1, 2, 2}, {2, 1, 3}, {2, 2, 4}}},
    {"the last value read fills the rest", "2 1 2 3", true, 2, {{2, 1, 3}, {2, 2, 3}}},
    {"text after the values keeps the last value", "2 5 5 5 abc", true, 2, {{2, 2, 5}}},
    {"byte 26 after the third value",
     "2 1 2 3\x1a"
     "4",
     true,
     2,
     {{2, 1, 3}, {2, 2, 3}}},
    {"a stream once failed stays failed",
     "2 1 x 3 4",
     true,
     2,
     {{1, 1, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}}},
    {"no pixel value at all", "3", true, 3, {{1, 1, 0}, {3, 3, 0}}},
    {"side keeps the low 16 bits", "65539 1 2 3 4 5 6 7 8 9", true, 3, {{3, 3, 9}}},
    {"side of 4294967297 is 1", "4294967297 7", true, 1, {{1, 1, 7}}},
    {"cells keep the low 8 bits",
     "2 0 256 -1 255",
     true,
     2,
     {{1, 1, 0}, {1, 2, 0}, {2, 1, -1}, {2, 2, -1}}},
    {"a cell is cut through 16 bits", "1 65537", true, 1, {{1, 1, 1}}},
    {"values past the image are not read", "1 5 6", true, 1, {{1, 1, 5}, {1, 2, 0}, {2, 1, 0}}},
    {"negative side reads no pixel", "-2 1 2", true, -2, {{1, 1, 0}}},
    {"no line end after the last digit", "1\r\n42", true, 1, {{1, 1, 42}}},
};

class grid_reading : public testing::TestWithParam<grid_case> {};

TEST_P(grid_reading, fills_side_and_cells) {
    const grid_case& c = GetParam();
    SCOPED_TRACE(show_bytes(c.text));
    temp_dir dir;
    if (c.present)
        write_file(dir / "tesmara.in", c.text);
    cwd_guard cd(dir.path);
    // The grid and the side are globals shared by the tests of this program, so both are cleared;
    // otherwise cells left by an earlier case could decide the result.
    std::memset(a, 0, sizeof a);
    l = 0;
    citire();
    EXPECT_EQ(l, c.side);
    for (const cell& e : c.cells)
        EXPECT_EQ(a[e.i][e.j], e.v) << "cell (" << e.i << "," << e.j << ")";
}

INSTANTIATE_TEST_SUITE_P(citire, grid_reading, testing::ValuesIn(grid_cases), row_name());

TEST(citire, a_side_above_239_reads_no_pixel) {
    temp_dir dir;
    // The file holds all 57600 values a side of 240 calls for, so an empty grid can only come from
    // the side and not from a lack of data.
    std::string text = "240";
    for (int k = 0; k < 240 * 240; ++k)
        text += " 7";
    write_file(dir / "tesmara.in", text);
    cwd_guard cd(dir.path);
    std::memset(a, 0, sizeof a);
    l = 0;
    citire();
    // The side is stored even though it is too large for pixels to be read.
    EXPECT_EQ(l, 240);
    // Covers the whole array, row and column 0 included. ASSERT stops at the first wrong cell
    // instead of reporting thousands.
    for (int i = 0; i < latime; ++i)
        for (int j = 0; j < latime; ++j)
            ASSERT_EQ(a[i][j], 0) << "cell (" << i << "," << j << ")";
}

TEST(citire, row_and_column_zero_stay_untouched) {
    temp_dir dir;
    // The 9s make a stray write visible, since the grid starts as zeros.
    write_file(dir / "tesmara.in", "2 9 9 9 9");
    cwd_guard cd(dir.path);
    std::memset(a, 0, sizeof a);
    l = 0;
    citire();
    EXPECT_EQ(a[0][0], 0);
    EXPECT_EQ(a[0][1], 0);
    EXPECT_EQ(a[1][0], 0);
    // These two cells lie just past the right and bottom edges of the 2 x 2 image.
    EXPECT_EQ(a[1][3], 0);
    EXPECT_EQ(a[3][1], 0);
}

}  // namespace
