// Reading a value from an answer file and skipping the rest of its line, as
// the checker does for "tesmara.ok" and "tesmara.out".
#include "valoare.h"

#include "dosline.h"
#include "files.h"
#include "text.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

struct value_row {
    const char* name;
    std::string bytes;
    int code;  // 0, 106, or the code of a failed read
    int32_t v;
    // A failed value is followed by no line skip, so "16abc\r\n" leaves its line end here.
    std::string rest;  // what stays unread after the value and, when it was read, the line skip
};

// With one more character these make 32, the longest run taken as one value. In zeros31 + "16" the
// run ends at the 1, giving 1, and the line skip drops the 6.
const std::string zeros31(31, '0');

// Literals are split after \x1a because a hexadecimal escape would take the digits that follow as
// its own. The row with NUL bytes gives its length, 10, since the string would otherwise end at
// the first NUL.
const value_row value_rows[] = {
    {"a bare value", "16", 0, 16, ""},
    {"a value and its line end", "16\r\nnext", 0, 16, "next"},
    {"the rest of the line is skipped", "16 17\r\n18", 0, 16, "18"},
    {"a lone CR ends the line", "16\r17", 0, 16, "17"},
    {"blank lines before the value", "\r\n\r\n  16\r\nnext", 0, 16, "next"},
    {"tabs and control bytes before it", "\t\x01\x1f 16", 0, 16, ""},
    {"NUL bytes end the value", std::string("16\0\0\r\nnext", 10), 0, 16, "next"},
    {"an empty file reads as 0", "", 0, 0, ""},
    {"only blanks and line ends read as 0", "  \r\n\t\r\n", 0, 0, ""},
    {"a mark before the value reads as 0",
     "\x1a"
     "16",
     0, 0, ""},
    {"a mark after blanks reads as 0",
     " \r\n\x1a"
     "16",
     0, 0, ""},
    {"a mark ends the value",
     "16\x1a"
     "7\r\n",
     0, 16, ""},
    {"a plus sign", "+16", 0, 16, ""},
    {"leading zeros", "0016", 0, 16, ""},
    {"hexadecimal", "$10\r\n", 0, 16, ""},
    {"a 32-character value", "+" + zeros31.substr(2) + "16", 0, 16, ""},
    {"31 zeros and 16 read as 1", zeros31 + "16\r\nnext", 0, 1, "next"},
    {"32 zeros and 16 read as 0", zeros31 + "016\r\nnext", 0, 0, "next"},
    {"the cut run is no number", zeros31 + "x16", 106, 0, "16"},
    {"letters after the digits", "16abc\r\n", 106, 0, "\r\n"},
    {"a decimal point", "1.5", 106, 0, ""},
    {"a C hexadecimal prefix", "0x10", 106, 0, ""},
    {"beyond the 32-bit range", "2147483648", 106, 0, ""},
    {"a byte-order mark before it",
     "\xef\xbb\xbf"
     "16",
     106, 0, ""},
    {"a byte above 127 alone", "\x80", 106, 0, ""},
};

TEST(citeste_valoare, reads_the_first_value_of_the_file) {
    for (const value_row& r : value_rows) {
        SCOPED_TRACE(r.name);
        temp_dir dir;
        write_file(dir / "tesmara.out", r.bytes);
        dos_reader f;
        ASSERT_TRUE(dos_open_read(f, (dir / "tesmara.out").c_str()));
        // A start value that no row expects shows that v is set on failure as well.
        int32_t v = 12345;
        const int code = citeste_valoare(f, v);
        EXPECT_EQ(code, r.code);
        EXPECT_EQ(v, r.v);
        if (code == 0)
            dos_skip_line(f);
        std::string rest;
        // Reading stops at dos_end, which a \x1a mark also brings about: for "16\x1a7\r\n" the
        // rest is empty although bytes follow in the file.
        for (int c; (c = dos_peek(f)) != dos_end; dos_skip(f))
            rest += static_cast<char>(c);
        EXPECT_EQ(show_bytes(rest), show_bytes(r.rest));
        dos_close(f);
    }
}

// Reading a process's own memory at address 0 fails with EIO.
TEST(citeste_valoare, a_failed_read_gives_its_code) {
    temp_dir dir;
    const std::string path = dir / "tesmara.out";
    // The link gives the reader an ordinary path that opens without error, so the first failure
    // comes from the read itself.
    ASSERT_EQ(symlink("/proc/self/mem", path.c_str()), 0);
    dos_reader f;
    ASSERT_TRUE(dos_open_read(f, path.c_str()));
    int32_t v = 12345;
    // A failed read must not pass for an empty file, which gives code 0 and the same value 0; only
    // the code tells them apart.
    EXPECT_EQ(citeste_valoare(f, v), 162);
    EXPECT_EQ(v, 0);
    dos_close(f);
}

}  // namespace
