#include "dosread.h"

#include "dosname.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool dos_open_read(dos_reader& r, const char* name) {
    r.fd = -1;
    r.err = 0;
    r.ended = false;
    r.pos = r.len = 0;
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

static bool refill(dos_reader& r) {
    ssize_t n;
    do
        n = read(r.fd, r.buf, sizeof r.buf);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n < 0)
            r.err = errno;
        r.ended = true;
        return false;
    }
    r.pos = 0;
    r.len = static_cast<std::size_t>(n);
    return true;
}

int dos_peek(dos_reader& r) {
    for (;;) {
        if (r.ended)
            return dos_end;
        if (r.pos == r.len && !refill(r))
            return dos_end;
        const unsigned char c = r.buf[r.pos];
        if (c == dos_eof_mark) {
            r.ended = true;
            return dos_end;
        }
        if (c == dos_cr && r.drop_cr) {
            ++r.pos;
            continue;
        }
        return c;
    }
}

void dos_skip(dos_reader& r) {
    if (!r.ended && r.pos < r.len)
        ++r.pos;
}

void dos_close(dos_reader& r) {
    if (r.fd >= 0)
        close(r.fd);
    r.fd = -1;
    r.ended = true;
}
