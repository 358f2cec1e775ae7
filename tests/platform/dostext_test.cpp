// Report files: appending with the cut at the end-of-file mark, the 128-byte
// buffer, the codes of failed writes, and giving a file its length back.
#include "dostext.h"

#include "files.h"
#include "text.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives the text-file functions on real files in a temporary directory and compares the bytes
// left on disk. A dos_text is opened by appending or creating, collects what is written in its
// buffer, and writes it out when the buffer overflows, on a flush or on closing. So the tests
// check both the returned codes and when the bytes arrive. The last one also takes a mark before
// writing and restores it after closing.
struct append_row {
    const char* name;
    std::string before;
    std::string after;  // once "new\r\n" is appended
};

// In a 200-byte file the last 128 bytes start at offset 72. Behind the whole filler a mark sits
// exactly there and is found; behind a filler one byte shorter it sits at offset 71, just outside,
// and stays as text.
const std::string filler(72, 'f');  // with 128 more bytes the file holds 200

const append_row append_rows[] = {
    {"an empty file", "", "new\r\n"},
    {"after the last line", "old\r\n", "old\r\nnew\r\n"},
    {"joined to a last line without its end", "old", "oldnew\r\n"},
    {"the mark at the end is replaced", "old\r\n\x1a", "old\r\nnew\r\n"},
    {"cut at the first of two marks",
     "old\r\n\x1a"
     "junk\x1a"
     "more",
     "old\r\nnew\r\n"},
    {"a mark at the start of a short file",
     "\x1a"
     "old",
     "new\r\n"},
    {"the mark as the 128th byte from the end", filler + "\x1a" + std::string(127, 'g'),
     filler + "new\r\n"},
    {"a mark before the last 128 bytes stays", filler.substr(1) + "\x1a" + std::string(128, 'g'),
     filler.substr(1) + "\x1a" + std::string(128, 'g') + "new\r\n"},
};

TEST(dos_text, appends_after_the_cut_at_the_mark) {
    for (const append_row& r : append_rows) {
        SCOPED_TRACE(r.name);
        temp_dir dir;
        cwd_guard in(dir.path);
        write_file("report.txt", r.before);
        dos_text f;
        ASSERT_TRUE(dos_text_append(f, "report.txt"));
        EXPECT_EQ(dos_text_line(f, "new"), 0);
        EXPECT_EQ(dos_text_close(f), 0);
        EXPECT_EQ(show_bytes(read_file("report.txt")), show_bytes(r.after));
    }
}

TEST(dos_text, appends_to_a_name_in_another_case) {
    temp_dir dir;
    cwd_guard in(dir.path);
    write_file("punctaj.txt", "old\r\n");
    dos_text f;
    ASSERT_TRUE(dos_text_append(f, "PUNCTAJ.TXT"));
    EXPECT_EQ(dos_text_line(f, "new"), 0);
    EXPECT_EQ(dos_text_close(f), 0);
    EXPECT_EQ(read_file("punctaj.txt"), "old\r\nnew\r\n");
    // Checked as well as the content, because a second file under the asked spelling would mean
    // that the lookup had missed the existing one.
    EXPECT_FALSE(file_exists("PUNCTAJ.TXT"));
}

TEST(dos_text, appending_needs_an_existing_file) {
    temp_dir dir;
    cwd_guard in(dir.path);
    dos_text f;
    EXPECT_FALSE(dos_text_append(f, "report.txt"));
    EXPECT_FALSE(file_exists("report.txt"));
    EXPECT_FALSE(dos_exists("report.txt"));
    // The directory's name differs in case too, so the two calls below show that the lookup finds
    // it: it counts as existing, yet it cannot be opened for appending.
    ASSERT_EQ(mkdir("REPORT.TXT", 0755), 0);
    EXPECT_FALSE(dos_text_append(f, "report.txt"));
    EXPECT_EQ(f.fd, -1);
    EXPECT_TRUE(dos_exists("report.txt")) << "a directory is an entry of that name";
}

TEST(dos_text, creating_empties_the_file) {
    temp_dir dir;
    cwd_guard in(dir.path);
    write_file("Report.Txt", "old\r\n");
    dos_text f;
    ASSERT_TRUE(dos_text_create(f, "report.txt"));
    EXPECT_EQ(dos_text_close(f), 0);
    EXPECT_EQ(read_file("Report.Txt"), "");
    // The existing entry keeps its own spelling and is emptied in place; no second file appears
    // beside it.
    EXPECT_FALSE(file_exists("report.txt"));
}

TEST(dos_text, text_waits_in_the_buffer_until_it_is_full) {
    temp_dir dir;
    cwd_guard in(dir.path);
    dos_text f;
    ASSERT_TRUE(dos_text_create(f, "report.txt"));
    EXPECT_EQ(dos_text_line(f, "a line"), 0);
    EXPECT_EQ(read_file("report.txt"), "") << "ending a line does not write it out";
    // "a line" and its CR LF take 8 bytes, so this brings the total to 200: one full buffer of 128
    // goes to disk and 72 bytes wait for the flush.
    EXPECT_EQ(dos_text_write(f, std::string(200 - 8, 'x')), 0);
    EXPECT_EQ(read_file("report.txt").size(), 128u);
    EXPECT_EQ(dos_text_flush(f), 0);
    EXPECT_EQ(read_file("report.txt"), "a line\r\n" + std::string(192, 'x'));
    EXPECT_EQ(dos_text_close(f), 0);
}

TEST(dos_text, a_file_not_open_cannot_be_written_or_closed) {
    dos_text f;
    EXPECT_EQ(dos_text_write(f, "x"), 105);
    EXPECT_EQ(dos_text_line(f, ""), 105);
    EXPECT_EQ(dos_text_close(f), 103);
}

TEST(dos_text, a_full_disk_fails_the_write_that_meets_it) {
    temp_dir dir;
    cwd_guard in(dir.path);
    ASSERT_EQ(symlink("/dev/full", "report.txt"), 0);
    dos_text f;
    ASSERT_TRUE(dos_text_append(f, "report.txt"));
    // Exactly 128 bytes fill the buffer without overflowing it, so the device is not touched yet.
    // The next byte forces the write and gets the 101.
    EXPECT_EQ(dos_text_write(f, std::string(128, 'x')), 0) << "still in the buffer";
    EXPECT_EQ(dos_text_write(f, "y"), 101);
    // A failed write does not block later ones: this short line fits the buffer and returns 0, and
    // the close, which has to write it out, meets the full disk again.
    EXPECT_EQ(dos_text_line(f, "z"), 0);
    EXPECT_EQ(dos_text_close(f), 101);
    EXPECT_EQ(f.fd, -1) << "released all the same";
}

TEST(dos_text, a_mark_gives_the_length_back_after_closing) {
    temp_dir dir;
    cwd_guard in(dir.path);
    write_file("report.txt", "old\r\n");
    dos_text f;
    ASSERT_TRUE(dos_text_append(f, "report.txt"));
    // Taken before the new line is added, so it stands for the 5 bytes of "old" and its line end.
    // It has a descriptor of its own, which is why it can still be restored once f is closed.
    dos_mark m = dos_text_mark(f);
    EXPECT_EQ(dos_text_line(f, "new"), 0);
    EXPECT_EQ(dos_text_close(f), 0);
    EXPECT_EQ(read_file("report.txt"), "old\r\nnew\r\n");
    dos_mark_restore(m);
    EXPECT_EQ(read_file("report.txt"), "old\r\n");
    EXPECT_EQ(m.fd, -1);

    dos_text closed;
    dos_mark none = dos_text_mark(closed);
    EXPECT_EQ(none.fd, -1);
    dos_mark_restore(none);  // nothing to give back
}

}  // namespace
