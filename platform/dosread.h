#pragma once
#include <cstddef>

// A file read through one fixed-size buffer: memory stays the same whatever
// the file's size, and the file is read no further than its reader asks.
//
// Byte 26, the DOS end-of-file mark, ends the data exactly as the end of the
// file does; it and whatever follows it are never handed out. With `drop_cr`
// set, carriage returns are dropped as if they were not in the file.
//
// The byte after the data in the buffer, buf[len], is always 0: a loop over
// bytes of one kind (digits, white space) that 0 is not stops there as at
// any other byte, and only where it stops need it compare its place with the
// end of the buffer.
constexpr std::size_t dos_buffer_size = 4096;

struct dos_reader {
    int fd = -1;
    int err = 0;  // errno of the failed open or read; 0 when none
    bool drop_cr = false;
    bool ended = false;   // end of file, end-of-file mark or a failed read
    bool marked = false;  // the buffer holds the data up to the end-of-file mark
    std::size_t pos = 0;
    std::size_t len = 0;
    unsigned char buf[dos_buffer_size + 1] = {};
};

constexpr int dos_end = -1;
constexpr unsigned char dos_eof_mark = 26;
constexpr unsigned char dos_cr = 13;
constexpr unsigned char dos_lf = 10;

// Opens the fixed name `name` (found whatever its letter case) for reading.
// False when it cannot be opened; then r.err holds the reason, and a
// directory in place of the file gives EISDIR.
bool dos_open_read(dos_reader& r, const char* name);

// Reads the descriptor `fd`, already open (standard input, say), by the same
// rules; dos_close closes it.
void dos_open_fd(dos_reader& r, int fd);

// Reads `n` bytes held in memory (at most the size of the buffer; any more
// are left out) by the same rules as a file: for the tools that show how the
// solver's reader takes a piece of text.
void dos_open_bytes(dos_reader& r, const unsigned char* data, std::size_t n);

// Refills the buffer when it is used up; the buffer only ever holds data as
// the reader's user sees it (no mark, no dropped CR), so the inline
// dos_peek below needs no call for the common case.
int dos_peek_slow(dos_reader& r);

// The next byte (0 to 255) without consuming it, or dos_end. A failed read
// ends the data and sets r.err.
inline int dos_peek(dos_reader& r) {
    return r.pos < r.len ? r.buf[r.pos] : dos_peek_slow(r);
}

// Consumes the byte that dos_peek returned.
inline void dos_skip(dos_reader& r) {
    if (r.pos < r.len)
        ++r.pos;
}

void dos_close(dos_reader& r);
