#include "dosread.h"

#include "dosname.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

void dos_open_fd(dos_reader& r, int fd) {
    r.fd = fd;
    r.err = 0;
    r.ended = false;
    r.marked = false;
    r.pos = r.len = 0;
    r.buf[0] = 0;
}

bool dos_open_read(dos_reader& r, const char* name) {
    dos_open_fd(r, -1);
    const std::string path = dos_resolve(name);
    int fd;
    do
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        r.err = errno;
        r.ended = true;
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        r.err = EISDIR;
        r.ended = true;
        return false;
    }
    r.fd = fd;
    return true;
}

// Takes the carriage returns out of [p, end); returns the new end.
static unsigned char* drop_cr(unsigned char* p, unsigned char* end) {
    auto find_cr = [&end](unsigned char* from) {
        void* cr = std::memchr(from, dos_cr, static_cast<std::size_t>(end - from));
        return cr != nullptr ? static_cast<unsigned char*>(cr) : end;
    };
    unsigned char* q = find_cr(p);
    for (p = q; p != end;) {
        unsigned char* const run = p + 1;
        p = find_cr(run);
        std::memmove(q, run, static_cast<std::size_t>(p - run));
        q += p - run;
    }
    return q;
}

// The first `n` bytes of the buffer as the reader's user sees them: cut at
// the end-of-file mark, carriage returns taken out when asked. Returns their
// new length.
static std::size_t as_seen(dos_reader& r, std::size_t n) {
    unsigned char* end = r.buf + n;
    if (auto* mark = static_cast<unsigned char*>(std::memchr(r.buf, dos_eof_mark, n))) {
        end = mark;
        r.marked = true;
    }
    if (r.drop_cr)
        end = drop_cr(r.buf, end);
    return static_cast<std::size_t>(end - r.buf);
}

// Reads the next block of the file into the buffer as the reader's user sees
// it: cut at the end-of-file mark, carriage returns taken out when asked.
static void refill(dos_reader& r) {
    r.pos = r.len = 0;
    while (r.len == 0 && !r.marked) {
        ssize_t n;
        do
            n = read(r.fd, r.buf, dos_buffer_size);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            if (n < 0)
                r.err = errno;
            r.ended = true;
            break;
        }
        r.len = as_seen(r, static_cast<std::size_t>(n));
    }
    r.buf[r.len] = 0;
}

void dos_open_bytes(dos_reader& r, const unsigned char* data, std::size_t n) {
    r.fd = -1;
    r.err = 0;
    r.ended = false;
    r.pos = 0;
    n = n < dos_buffer_size ? n : dos_buffer_size;
    std::memcpy(r.buf, data, n);
    r.len = as_seen(r, n);
    r.buf[r.len] = 0;
    r.marked = true;  // nothing follows these bytes
}

int dos_peek_slow(dos_reader& r) {
    if (r.pos < r.len)
        return r.buf[r.pos];
    if (r.ended || r.marked) {
        r.ended = true;
        return dos_end;
    }
    refill(r);
    return r.pos < r.len ? r.buf[r.pos] : dos_end;
}

void dos_close(dos_reader& r) {
    if (r.fd >= 0)
        close(r.fd);
    r.fd = -1;
    r.ended = true;
    r.pos = r.len = 0;
    r.buf[0] = 0;
}
