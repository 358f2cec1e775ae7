#pragma once
#include <cstddef>
#include <string_view>
#include <sys/types.h>

// A DOS text file written through a 128-byte buffer: text waits there until
// the buffer is full or the file is flushed or closed; ending a line does not
// write it out. Nothing is written out at exit: a run that ends without
// closing the file leaves the buffered text unwritten.
struct dos_text {
    int fd = -1;  // -1 while the file is not open
    std::size_t n = 0;
    char buf[128];
};

// Opens the existing file `name` (found whatever its letter case) for
// appending. If byte 26, the DOS end-of-file mark, occurs among its last 128
// bytes, the file is cut at the first such byte there; writing goes at the
// end. False when it cannot be opened: it does not exist, or it cannot be
// read and written (a directory, for one).
bool dos_text_append(dos_text& f, const char* name);

// Where the first byte 26 among the last 128 bytes of the regular file
// open as `fd` is: its offset in `at`, or -1 when there is none there or
// `fd` is not a regular file. False when the file cannot be read.
bool dos_tail_mark(int fd, off_t& at);

// Creates `name` new and empty (see dos_create). False when it cannot.
bool dos_text_create(dos_text& f, const char* name);

// True when the directory holds an entry of `name` (whatever its letter
// case), file or not.
bool dos_exists(const char* name);

// Each returns 0 or the DOS code of the failure: 105 when the file is not
// open, the write code of a failed write.
int dos_text_write(dos_text& f, std::string_view text);
int dos_text_line(dos_text& f, std::string_view text);  // text and CR LF
// Writes the buffer out; it is empty afterwards, whatever happened.
int dos_text_flush(dos_text& f);
// Flushes and closes; the file is released (not open) whatever happened.
int dos_text_close(dos_text& f);

// The length a file has at one moment, kept so that it can be given back to
// it later, even once the file is closed.
struct dos_mark {
    int fd = -1;
    off_t len = 0;
};

// Marks the open file's length now; an empty mark when it is not open.
dos_mark dos_text_mark(const dos_text& f);
// Cuts the marked file back to its marked length and drops the mark. A best
// effort: a file that cannot be cut (a device) stays as it is.
void dos_mark_restore(dos_mark& m);
