/*
 * Keeps an open text file as a descriptor and a small buffer, and reports failed writes as DOS
 * codes. Opening for appending first cuts the file at an end-of-file mark near its end, so that
 * new text follows the data before the mark; writes then gather in the buffer, and closing flushes
 * the rest. A dos_mark holds a descriptor of its own, so the old length can be restored after the
 * file is closed.
 */
#include "dostext.h"

#include "doserror.h"
#include "dosname.h"
#include "dosread.h"
#include "doswrite.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

constexpr off_t tail_len = 128;  // how far back from the end the mark cuts

bool dos_tail_mark(int fd, off_t& at) {
    at = -1;
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode))
        return true;
    // A 200-byte file is searched from offset 72, one of 128 bytes or fewer from its start.
    const off_t from = st.st_size > tail_len ? st.st_size - tail_len : 0;
    unsigned char tail[tail_len];
    const std::size_t want = static_cast<std::size_t>(st.st_size - from);
    std::size_t got = 0;
    while (got < want) {
        const ssize_t r = pread(fd, tail + got, want - got, from + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR)
            continue;
        // Zero means the file became shorter after fstat; that counts as a failure to read it.
        if (r <= 0)
            return false;
        got += static_cast<std::size_t>(r);
    }
    for (std::size_t i = 0; i < got; ++i)
        if (tail[i] == dos_eof_mark) {
            at = from + static_cast<off_t>(i);
            return true;
        }
    return true;
}

// Cuts a regular file at the first end-of-file mark among its last bytes.
static bool cut_at_mark(int fd) {
    off_t at = -1;
    if (!dos_tail_mark(fd, at))
        return false;
    return at < 0 || ftruncate(fd, at) == 0;
}

bool dos_text_append(dos_text& f, const char* name) {
    f.fd = -1;
    f.n = 0;
    const std::string path = dos_resolve(name);
    int fd;
    do
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    // A pipe or a terminal has no end to go to; writing goes there all the same.
    if (!cut_at_mark(fd) || (lseek(fd, 0, SEEK_END) < 0 && errno != ESPIPE)) {
        close(fd);
        return false;
    }
    f.fd = fd;
    return true;
}

bool dos_text_create(dos_text& f, const char* name) {
    int err = 0;
    f.n = 0;
    f.fd = dos_create(name, &err);
    return f.fd >= 0;
}

bool dos_exists(const char* name) {
    struct stat st;
    return lstat(dos_resolve(name).c_str(), &st) == 0;
}

int dos_text_flush(dos_text& f) {
    const std::size_t n = f.n;
    // Emptied before the write, so a failed flush leaves nothing for the close to send a second
    // time.
    f.n = 0;
    int err = 0;
    if (n > 0 && !dos_write_all(f.fd, f.buf, n, &err))
        return dos_code_write(err);
    return 0;
}

int dos_text_write(dos_text& f, std::string_view text) {
    if (f.fd < 0)
        return dos_not_open_output;
    for (const char ch : text) {
        // A full buffer waits for the next byte, so exactly 128 bytes cause no write yet.
        if (f.n == sizeof f.buf)
            if (const int e = dos_text_flush(f))
                return e;
        f.buf[f.n++] = ch;
    }
    return 0;
}

int dos_text_line(dos_text& f, std::string_view text) {
    if (const int e = dos_text_write(f, text))
        return e;
    return dos_text_write(f, "\r\n");
}

int dos_text_close(dos_text& f) {
    if (f.fd < 0)
        return dos_file_not_open;
    int e = dos_text_flush(f);
    // The close runs even after a failed flush, and the first error is the one returned.
    if (close(f.fd) != 0 && e == 0)
        e = dos_code_write(errno);
    f.fd = -1;
    return e;
}

dos_mark dos_text_mark(const dos_text& f) {
    dos_mark m;
    struct stat st;
    if (f.fd < 0 || fstat(f.fd, &st) != 0)
        return m;
    // The duplicate stays open after f.fd is closed; asking for 3 or more keeps it off the
    // standard descriptors.
    m.fd = fcntl(f.fd, F_DUPFD_CLOEXEC, 3);
    m.len = st.st_size;
    return m;
}

void dos_mark_restore(dos_mark& m) {
    if (m.fd < 0)
        return;
    if (ftruncate(m.fd, m.len) != 0) {
        // a device or a pipe keeps what it got
    }
    close(m.fd);
    m.fd = -1;
}
