// validate: a table of good and bad test inputs with the exact message for
// each, then the program's files, standard input, output and exit status.
#include "case_name.h"
#include "examples.h"
#include "files.h"
#include "run.h"
#include "tree.h"
#include "validate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// One row of input_cases or strict_cases: the bytes to read and the verdict they must get. Rows
// are filled by position, so a new field belongs at the end, with a default, or every row and
// invalid() must change with it.
struct input_case {
    const char* name;
    std::string data;
    std::string error;  // empty: valid
    // Compared as a whole list for the rows of input_cases, so a missing, repeated or reordered
    // warning fails the row.
    std::vector<std::string> warnings;
    // Values count as one colour when their low 8 bits agree: -5, 300, 255 and 0 leave 251, 44,
    // 255 and 0, so 4 colours, while 0, 256, 1 and 1 leave only 0 and 1, so 2.
    long colours = 0;  // for a valid input
};

// googletest finds this by the argument's type and shows the row's name in its messages, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const input_case& c, std::ostream* os) {
    *os << c.name;
}

// A row for an input that must be refused. It expects no warnings beside the error, and its 0
// colours are never compared, since the tests look at colours only where `error` is empty.
input_case invalid(const char* name, const std::string& data, const std::string& error) {
    return {name, data, error, {}, 0};
}

// This and the message parts below are built at start-up in the order they stand here, so they
// must stay above the tables that join them into their rows.
const std::string worked = worked_input();
// The end that every low-8-bits warning shares; the rows spell out the two values and their places
// before it.
const std::string same_colour = "; the solver takes them as one colour";
const std::string no_side =
    "the data ends where the side was expected, a decimal integer from 1 to 239";
const std::string run_together = "a carriage return without a line feed after it; the solver drops "
                                 "carriage returns, so the text on "
                                 "either side of it would run together";

const input_case input_cases[] = {
    // Valid layouts.
    {"worked example", worked, "", {}, 2},
    {"line feeds only", "4\n0 0 1 1\n0 0 1 1\n0 1 1 1\n1 1 1 1\n", "", {}, 2},
    {"all on one line", "2 1 2 3 4", "", {}, 4},
    {"tabs and blank lines", "2\t\r\n\r\n1\t2\n3 4\n\n\n", "", {}, 4},
    {"white space before the side", "  \r\n 1\r\n5\r\n", "", {}, 1},
    {"no final line end", "1\r\n7", "", {}, 1},
    {"values outside 0 to 255 that do not meet", "2\r\n-5 300\r\n255 0\r\n", "", {}, 4},
    // Valid, with a warning for values that the solver takes as one.
    {"0 and 256",
     "2\r\n0 256\r\n1 1\r\n",
     "",
     {"line 2, column 3: warning: 256 and 0 (line 2, column 1) have the same low 8 bits" +
      same_colour},
     2},
    {"-1 and 255 warned once",
     "2 -1 255 255 -1",
     "",
     {"line 1, column 6: warning: 255 and -1 (line 1, column 3) have the same low 8 bits" +
      same_colour},
     1},
    // 10^21 = 2^21 x 5^21 is a multiple of 256.
    {"a huge multiple of 256 and 0",
     "2 1000000000000000000000 0 0 7",
     "",
     {"line 1, column 26: warning: 0 and 1000000000000000000000 (line 1, column 3) have the same "
      "low 8 bits" +
      same_colour},
     2},
    {"three texts of one colour warned once",
     "2 0 256 512 0",
     "",
     {"line 1, column 5: warning: 256 and 0 (line 1, column 3) have the same low 8 bits" +
      same_colour},
     1},
    // 10^5000 is a multiple of 256; past the bytes held, the digits still count.
    {"a value longer than the reader's buffer",
     "2 0 1" + std::string(5000, '0') + " 0 7",
     "",
     {"line 1, column 5: warning: 100000000000000000000000... and 0 (line 1, column 3) have the "
      "same low 8 bits" +
      same_colour},
     2},
    // The side.
    invalid("empty file", "", "line 1, column 1: " + no_side),
    invalid("only white space", "\r\n  ", "line 2, column 3: " + no_side),
    invalid("side 0", "0\r\n", "line 1, column 1: the side 0 is below 1"),
    invalid("negative side", "-3\r\n1 2 3\r\n", "line 1, column 1: the side -3 is below 1"),
    invalid("side 240", "240\r\n",
            "line 1, column 1: the side 240 is above 239, the largest the solver's grid holds"),
    invalid("side 65539, read as 3", "65539 1 1 1 1 1 1 1 1 1",
            "line 1, column 1: the side 65539 is above 239, the largest the solver's grid holds"),
    invalid(
        "octal side", "010\r\n",
        "line 1, column 1: the side 010 has a leading zero; the solver would read it as octal 8"),
    invalid("hexadecimal side", "0x3\r\n",
            "line 1, column 1: the side 0x3 is hexadecimal; the solver would read it as 3"),
    invalid(
        "side that is no number", "abc\r\n",
        "line 1, column 1: the side abc is not a decimal integer; the solver's read fails on it"),
    invalid("byte-order mark",
            "\xEF\xBB\xBF"
            "2 1 1 1 1",
            "line 1, column 1: the side \\xEF\\xBB\\xBF2 is not a decimal integer; the solver's "
            "read fails on it"),
    // The values.
    invalid("octal value", "3\r\n1 2 3\r\n4  5  010\r\n7 8 9\r\n",
            "line 3, column 7: 010 has a leading zero; the solver would read it as octal 8"),
    invalid("08 read as two values", "2 1 08 1 1",
            "line 1, column 5: 08 has a leading zero; the solver would read it as 0 then 8"),
    invalid("negative octal", "1 -010",
            "line 1, column 3: -010 has a leading zero; the solver would read it as octal -8"),
    invalid("hexadecimal value", "2 0x1F 1 1 1",
            "line 1, column 3: 0x1F is hexadecimal; the solver would read it as 31"),
    invalid("0X without digits", "1 0X",
            "line 1, column 3: 0X is hexadecimal; the solver's read fails on it"),
    invalid("plus sign", "1\r\n+5\r\n",
            "line 2, column 1: +5 has a plus sign, and only a minus sign may come before the "
            "digits; the solver would "
            "read it as 5"),
    invalid("a sign alone", "1 -",
            "line 1, column 3: - is a sign without digits; the solver's read fails on it"),
    invalid("minus zero", "1 -0", "line 1, column 3: -0 is zero with a minus sign; write 0"),
    invalid("1-2", "2 1-2 3 4",
            "line 1, column 3: 1-2 is not a decimal integer: '-' at its byte 2 cannot be part of "
            "one; the solver would "
            "read it as 1 then -2"),
    invalid("a decimal point", "2 1.5 1 1 1",
            "line 1, column 3: 1.5 is not a decimal integer: '.' at its byte 2 cannot be part of "
            "one; the solver would "
            "read it as 1, then fail"),
    invalid("letters after digits", "1\r\n12abc\r\n",
            "line 2, column 1: 12abc is not a decimal integer: 'a' at its byte 3 cannot be part of "
            "one; the solver "
            "would read it as 12, then fail"),
    invalid("a long word is cut short", "1 " + std::string(30, 'x'),
            "line 1, column 3: xxxxxxxxxxxxxxxxxxxxxxxx... is not a decimal integer; the solver's "
            "read fails on it"),
    invalid("a rejected value longer than the reader's buffer", "1 0x" + std::string(5000, '0'),
            "line 1, column 3: 0x0000000000000000000000... is hexadecimal; the solver would read "
            "it as 0 (from its first 4096 bytes)"),
    invalid("a value the solver reads as many", "1 1-2-3-4-5-6",
            "line 1, column 3: 1-2-3-4-5-6 is not a decimal integer: '-' at its byte 2 cannot be "
            "part of one; the solver would read it as 1 then -2 then -3 then -4 then more"),
    // The separators.
    invalid("a carriage return at the very end", "1 5\r", "line 1, column 4: " + run_together),
    invalid("a carriage return alone", "2\r\n1\r2 3 4 5", "line 2, column 2: " + run_together),
    invalid("end-of-file mark after the last value", "1\r\n5\r\n\x1a",
            "line 3, column 1: byte 26, the DOS end-of-file mark; the solver stops reading there, "
            "and a test holds "
            "nothing but values and white space"),
    invalid("form feed", "2 1\f2 3 4",
            "line 1, column 4: control byte 12; only blanks, tabs and line ends (LF or CR LF) may "
            "separate values"),
    invalid("NUL byte", std::string("1 5\0", 4),
            "line 1, column 4: control byte 0; only blanks, tabs and line ends (LF or CR LF) may "
            "separate values"),
    // Places past the reader's first 4096 bytes: a CR as the last byte of
    // the first block, a value and a line that go on across it.
    invalid("a carriage return alone at the end of a block", "1\n" + std::string(4093, ' ') + "\r5",
            "line 2, column 4094: " + run_together),
    invalid("a bad byte on a line that began a block before", "1\n" + std::string(5000, ' ') + "\f",
            "line 2, column 5001: control byte 12; only blanks, tabs and line ends (LF or CR LF) "
            "may separate values"),
    invalid("a bad byte on a line that crosses a block",
            "2\r\n" + std::string(4092, ' ') + "1 2\r\n3 4\f",
            "line 3, column 4: control byte 12; only blanks, tabs and line ends (LF or CR LF) may "
            "separate values"),
    invalid("a bad value that crosses a block", "1\r\n\t" + std::string(4090, ' ') + "12ab",
            "line 2, column 4092: 12ab is not a decimal integer: 'a' at its byte 3 cannot be part "
            "of one; the solver would read it as 12, then fail"),
    // The count.
    invalid("too few values", "2\r\n1 2\r\n3\r\n",
            "line 4, column 1: the data ends after 3 of the 4 values a side of 2 takes"),
    invalid("too many values", "2\r\n1 2\r\n3 4\r\n5\r\n",
            "line 4, column 1: 5 comes after the 4 values a side of 2 takes; only white space may "
            "follow the last value"),
    invalid("text after the last value", "1 1 end",
            "line 1, column 5: end comes after the 1 value a side of 1 takes; only white space may "
            "follow the last value"),
};

// A fixture of its own for each table, although validate_strict takes the same row type:
// googletest runs every test of a fixture on every row given to it, and the two layouts disagree
// on many inputs, such as CR LF.
class validate_input : public testing::TestWithParam<input_case> {};

// The verdict on `data`, read from a file as the program reads one.
validate_report validate_text(const std::string& data, bool strict = false) {
    // A new folder for each call, so no row can see the file of another.
    temp_dir dir;
    write_file(dir / "t.in", data);
    // Close-on-exec keeps the descriptor out of any program started while it is open. The reader
    // starts at the file's first byte, so places in the messages match places in `data`.
    const int fd = open((dir / "t.in").c_str(), O_RDONLY | O_CLOEXEC);
    // Both readers give the same kind of report, which lets the two tests check it alike.
    const validate_report rep = strict ? validate_strict_fd(fd) : validate_fd(fd);
    // The report is compared only after this, so it cannot depend on the open file.
    close(fd);
    return rep;
}

// Each row goes through the lenient reader, and its error text must match to the byte, place
// included. Changing the wording of a message in the validator therefore means changing the rows
// here.
TEST_P(validate_input, gives_the_exact_verdict) {
    const input_case& c = GetParam();
    const validate_report rep = validate_text(c.data);
    // An empty `error` in the row means valid, so the flag and the message must agree: a refusal
    // without a reason fails here, as does a reason given for a valid input.
    EXPECT_EQ(rep.ok, c.error.empty());
    EXPECT_EQ(rep.error, c.error);
    // Checked for refused inputs too, which must come with no warnings. Rows such as "2 0 256 512
    // 0" rest on the list's length: 256 is warned about against 0, and 512, of the same colour,
    // adds nothing.
    EXPECT_EQ(rep.warnings, c.warnings);
    // A refused input has no colour count to hold it to.
    if (c.error.empty()) {
        EXPECT_EQ(rep.colours, c.colours);
    }
}

// row_name() gives each test its name, and googletest wants those names unique within a suite, so
// two rows of one table must not share a name.
INSTANTIATE_TEST_SUITE_P(validate, validate_input, testing::ValuesIn(input_cases), row_name());

// The strict layout a package's statement promises: each way a text that
// the lenient rules take can still break it.
const std::string side_expected = "expected the side, a decimal integer from 1 to 239";
// The strict range: 256 and -1 are refused here, while the lenient reader takes both and warns
// only when another value has the same low 8 bits.
const std::string value_expected = "expected a pixel value, a decimal integer from 0 to 255";
// At each byte the strict layout allows one kind of thing, and the error names what stood there
// and what was expected. In "2\n0  1\n" the 0 is at column 1 and its separator at column 2, so the
// second space, at column 3, stands where a value should. What must follow a value depends on its
// place in the row: with side 2, a space after the first and a line feed after the second. A
// number out of range is reported at its first digit, so 256 in "2 256" is at column 3.
const input_case strict_cases[] = {
    {"layout exactly", "2\n0 1\n255 3\n", "", {}, 4},
    {"one cell", "1\n7\n", "", {}, 1},
    invalid("CR LF", "2\r\n0 1\n2 3\n",
            "line 1, column 2: found a carriage return (byte 13; line ends are LF alone), "
            "expected a line feed ending the side's line"),
    invalid("leading space", " 2\n0 1\n2 3\n", "line 1, column 1: found a space, " + side_expected),
    invalid("doubled space", "2\n0  1\n2 3\n",
            "line 2, column 3: found a space, " + value_expected),
    invalid("tab", "2\n0\t1\n2 3\n",
            "line 2, column 2: found a tab, expected a single space before the next value"),
    invalid("trailing space", "2\n0 1 \n2 3\n",
            "line 2, column 4: found a space, expected a line feed ending the row"),
    invalid("no last line end", "2\n0 1\n2 3",
            "line 3, column 4: found the end of the data, expected a line feed ending the row"),
    invalid("trailing blank line", "2\n0 1\n2 3\n\n",
            "line 4, column 1: found a line feed, expected the end of the data after the last row"),
    invalid("value above 255", "2\n0 1\n2 256\n",
            "line 3, column 3: found 256 (out of range), " + value_expected),
    invalid("minus sign", "2\n0 -1\n2 3\n", "line 2, column 3: found '-', " + value_expected),
    invalid("leading zero", "2\n0 01\n2 3\n",
            "line 2, column 3: found 01 (a leading zero), " + value_expected),
    invalid("side 0", "0\n", "line 1, column 1: found 0 (out of range), " + side_expected),
    invalid("side 240", "240\n", "line 1, column 1: found 240 (out of range), " + side_expected),
    invalid("row too short", "2\n0\n2 3\n",
            "line 2, column 2: found a line feed, expected a single space before the next value"),
    invalid("byte 26 at the end", "1\n7\n\x1a",
            "line 3, column 1: found byte 26 (the DOS end-of-file mark), expected the end of the "
            "data after the last row"),
    invalid("empty", "", "line 1, column 1: found the end of the data, " + side_expected),
};

// Runs strict_cases alone, apart from the lenient table.
class validate_strict : public testing::TestWithParam<input_case> {};

// Differs from the lenient test in the reader used and in leaving warnings uncompared: values held
// to 0 to 255 share their low 8 bits only when they are equal.
TEST_P(validate_strict, gives_the_exact_verdict) {
    const input_case& c = GetParam();
    const validate_report rep = validate_text(c.data, true);
    EXPECT_EQ(rep.ok, c.error.empty());
    EXPECT_EQ(rep.error, c.error);
    // The count has a meaning only for a text that was accepted.
    if (c.error.empty()) {
        EXPECT_EQ(rep.colours, c.colours);
    }
}

// The prefix and the test's name are those of the lenient suite; the fixture's name keeps the two
// apart in the full test names.
INSTANTIATE_TEST_SUITE_P(validate, validate_strict, testing::ValuesIn(strict_cases), row_name());

// ---- the program

struct program_case {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the folder of the case
    // Laid out in the case's folder before the program starts; empty when the case needs no files.
    tree files;
    // Given to the program on standard input in every case; it matters where `args` names no file,
    // or names "-".
    std::string input;
    // 0 for a valid input, 1 for an invalid one, 2 when the command line is wrong or the input
    // cannot be read.
    int status;
    // Empty in every row: verdicts, warnings and errors all belong on standard error.
    std::string out;
    // The whole of standard error, last line feed included, not just its first line.
    std::string err;
};

// Needed for this type as well, so that a failure shows the row's name.
void PrintTo(const program_case& c, std::ostream* os) {
    *os << c.name;
}

// Verdicts begin with the input's name, failures to run with "validate: ". Some rows also fix an
// order of work: neither a nor b exists, so the complaint about two files must come before any
// attempt to open one, and /dev/zero has no end, so the row finishes only if the first bad byte
// stops the reading. In "2 1 2 3", 7 bytes long, the missing value is reported just past the end,
// at column 8.
const program_case program_cases[] = {
    {"a valid file", {"t.in"}, {{"t.in", worked}}, "", 0, "", "t.in: valid, side 4, 2 colours\n"},
    {"standard input", {}, {}, worked, 0, "", "standard input: valid, side 4, 2 colours\n"},
    {"a dash for standard input",
     {"-"},
     {},
     "1 5",
     0,
     "",
     "standard input: valid, side 1, 1 colour\n"},
    {"-- ends the options",
     {"--", "-x.in"},
     {{"-x.in", "1 5"}},
     "",
     0,
     "",
     "-x.in: valid, side 1, 1 colour\n"},
    {"an endless input stops at its first bad byte",
     {"/dev/zero"},
     {},
     "",
     1,
     "",
     "/dev/zero: line 1, column 1: control byte 0; only blanks, tabs and line ends (LF or CR LF) "
     "may separate values\n"},
    {"an invalid file",
     {"t.in"},
     {{"t.in", "2 1 2 3"}},
     "",
     1,
     "",
     "t.in: line 1, column 8: the data ends after 3 of the 4 values a side of 2 takes\n"},
    {"warnings go to standard error",
     {},
     {},
     "2\r\n0 256\r\n1 1\r\n",
     0,
     "",
     "standard input: line 2, column 3: warning: 256 and 0 (line 2, column 1) have the same low 8 "
     "bits" +
         same_colour + "\nstandard input: valid, side 2, 2 colours\n"},
    {"a missing file",
     {"none.in"},
     {},
     "",
     2,
     "",
     "validate: cannot read none.in: No such file or directory\n"},
    {"a directory",
     {"d"},
     {{"d", "", kind::dir}},
     "",
     2,
     "",
     "validate: cannot read d: Is a directory\n"},
    {"two files",
     {"a", "b"},
     {},
     "",
     2,
     "",
     "validate: expected at most one FILE, got 'a' and 'b'\n(validate --help tells more)\n"},
    {"an unknown short option",
     {"-x"},
     {},
     "",
     2,
     "",
     "validate: unknown option '-x'\n(validate --help tells more)\n"},
};

// These rows start the built program, whereas the two suites above call the reader inside the test
// process.
class validate_program : public testing::TestWithParam<program_case> {};

// Covers what the direct calls cannot: the choice between a file and standard input, the options,
// the channel of each message and the exit status.
TEST_P(validate_program, prints_and_exits_as_expected) {
    const program_case& c = GetParam();
    temp_dir dir;
    // Must come before the run, which looks for these files by name.
    lay_out(dir.path, c.files);
    // The program runs inside the case's folder, so the rows can use relative names, and messages
    // repeat "t.in" without a temporary path.
    const run_result r = run_tool(VALIDATE_EXE, c.args, dir.path, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
}

// Row names must be unique here too, as they become test names.
INSTANTIATE_TEST_SUITE_P(validate, validate_program, testing::ValuesIn(program_cases), row_name());

// The input is read through a fixed buffer: a file of 32 MB of blanks takes
// no more memory than a file of a few bytes (within a margin far below it).
TEST(validate_memory, does_not_grow_with_the_file) {
    temp_dir dir;
    // The yardstick: the same two numbers as in the big file, so both runs do the same work apart
    // from the blanks between.
    write_file(dir / "small.in", "1 5");
    // 32 << 20 is 33554432 blanks. The one value comes after them, so a correct verdict needs the
    // file read to its end.
    write_file(dir / "big.in", "1 " + std::string(32 << 20, ' ') + "5");
    run_options how;
    // The verdict checked below is printed on standard error.
    how.capture_err = true;
    const run_result small = run_program(VALIDATE_EXE, {"small.in"}, dir.path, how);
    const run_result big = run_program(VALIDATE_EXE, {"big.in"}, dir.path, how);
    // The small run must succeed, or its peak would be no measure to compare with.
    EXPECT_EQ(small.status, 0);
    // Shows that the big file was read through to its 5; a run that gave up early would use little
    // memory and prove nothing.
    EXPECT_EQ(big.err, "big.in: valid, side 1, 1 colour\n");
    // Peaks are in kB, so the margin is 4096 kB, an eighth of the 32768 kB of blanks: room for
    // chance differences between two runs, but far too little for a reader that held the whole
    // file.
    EXPECT_LT(big.max_rss_kb, small.max_rss_kb + 4 * 1024) << "small input: " << small.max_rss_kb;
}

}  // namespace
