/*
 * Moves bytes between memory, descriptors and files, and reports failures through errno or a
 * message with the path. write_all does all the writing here, for write_file and for the copies;
 * copy_file opens both files and leaves the loop to copy_fd. Error texts are built before any
 * later close, which may change errno.
 */
#include "io.h"
#include "os.h"

#include "doswrite.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool write_all(int fd, std::string_view text) {
    int e = 0;
    if (dos_write_all(fd, text.data(), text.size(), &e))
        return true;
    // dos_write_all hands its error back in e; it goes into errno because callers build their
    // message with errno_text.
    errno = e;
    return false;
}

bool write_file(const std::string& path, std::string_view text, std::string* err) {
    const int fd = retry_eintr(
        [&] { return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); });
    if (fd < 0) {
        *err = errno_text("cannot create " + path);
        return false;
    }
    const bool ok = write_all(fd, text);
    if (!ok)
        *err = errno_text("cannot write " + path);
    // close can report a write error that no write did, so it counts too, but only when nothing
    // failed before: the first message stays.
    if (close(fd) != 0 && ok) {
        *err = errno_text("cannot write " + path);
        return false;
    }
    return ok;
}

static bool all_blank(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r' && p[i] != '\n')
            return false;
    return true;
}

copy_end copy_fd(int from, int to, std::uint64_t limit, bool* blank) {
    if (blank != nullptr)
        *blank = true;
    char buf[65536];
    for (std::uint64_t total = 0;;) {
        const ssize_t n = retry_eintr([&] { return read(from, buf, sizeof buf); });
        if (n < 0)
            return copy_end::read_failed;
        if (n == 0)
            return copy_end::all;
        const auto got = static_cast<std::size_t>(n);
        // total never exceeds limit, so the subtraction cannot wrap, while total + got could with
        // no_limit. With limit 100 and total 90, a read of 20 is over, and none of it is written.
        if (got > limit - total)
            return copy_end::over_limit;
        total += got;
        if (blank != nullptr && *blank)
            *blank = all_blank(buf, got);
        if (!write_all(to, std::string_view(buf, got)))
            return copy_end::write_failed;
    }
}

bool copy_file(const std::string& from, const std::string& to, std::string* err) {
    const int in = retry_eintr([&] { return open(from.c_str(), O_RDONLY | O_CLOEXEC); });
    if (in < 0) {
        *err = errno_text("cannot read " + from);
        return false;
    }
    const int out = retry_eintr(
        [&] { return open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); });
    if (out < 0) {
        *err = errno_text("cannot create " + to);
        close(in);
        return false;
    }
    bool ok = copy_fd(in, out, no_limit) == copy_end::all;
    if (!ok)
        *err = errno_text("cannot copy " + from + " to " + to);
    close(in);
    if (close(out) != 0 && ok) {
        *err = errno_text("cannot write " + to);
        ok = false;
    }
    return ok;
}

std::string temp_root() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

bool make_fresh_folder(std::string& pattern) {
    return mkdtemp(pattern.data()) != nullptr;
}

void fill_std_fds() {
    // open returns the lowest free descriptor, so going up from 0 it normally lands on fd itself;
    // dup2 covers the other case.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0) {
            const int null = retry_eintr([&] { return open("/dev/null", O_RDWR); });
            if (null >= 0 && null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
}
