// Skipping the rest of a line: what stays unread afterwards.
#include "dosline.h"

#include "files.h"
#include "text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct line_row {
    const char* name;
    std::string bytes;
    std::string rest;  // what the reader hands out after the skip
};

// Everything the reader still hands out.
std::string rest_of(dos_reader& r) {
    std::string s;
    for (int c; (c = dos_peek(r)) != dos_end; dos_skip(r))
        s += static_cast<char>(c);
    return s;
}

const std::string block(4095, 'x');  // a CR after it is the buffer's last byte

const line_row line_rows[] = {
    {"CR LF ends the line", "abc\r\nnext", "next"},
    {"a lone CR ends the line", "abc\rnext", "next"},
    {"the byte after a lone CR stays", "abc\r\r\nnext", "\r\nnext"},
    {"LF alone does not end it", "abc\nstill\r\nnext", "next"},
    {"only the first line end", "\r\n\r\nnext", "\r\nnext"},
    {"no line end", "abc", ""},
    {"empty", "", ""},
    {"the end-of-file mark ends it",
     "ab\x1a"
     "cd\r\nnext",
     ""},
    {"the mark right after a CR", "ab\r\x1a\nnext", ""},
    {"a line longer than the buffer", std::string(10000, 'x') + "\r\nnext", "next"},
    {"CR and LF in different buffers", block + "\r\nnext", "next"},
    {"a lone CR at a buffer's end", block + "\rnext", "next"},
    {"NUL bytes are part of the line", std::string("a\0\0\r\nnext", 9), "next"},
};

TEST(dos_skip_line, leaves_the_next_line_unread) {
    for (const line_row& r : line_rows) {
        SCOPED_TRACE(r.name);
        temp_dir dir;
        write_file(dir / "f", r.bytes);
        dos_reader in;
        ASSERT_TRUE(dos_open_read(in, (dir / "f").c_str()));
        dos_skip_line(in);
        EXPECT_EQ(in.err, 0);
        EXPECT_EQ(show_bytes(rest_of(in)), show_bytes(r.rest));
        dos_close(in);
    }
}

}  // namespace
