#include "box_parts.h"
#include "dosname.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char answer_name[] = "tesmara.out";

// The DOS programs' choice: the exact name, else the smallest other
// spelling by byte order. Empty when there is none.
bool find_answer(int dir, char (&name)[256]) {
    struct stat st;
    if (fstatat(dir, answer_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        std::strcpy(name, answer_name);
        return true;
    }
    const int d = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = d >= 0 ? fdopendir(d) : nullptr;
    if (listing == nullptr) {
        if (d >= 0)
            close(d);
        return false;
    }
    name[0] = '\0';
    while (const dirent* e = readdir(listing))
        if (dos_same_name(e->d_name, answer_name) &&
            (name[0] == '\0' || std::strcmp(e->d_name, name) < 0))
            std::strcpy(name, e->d_name);
    closedir(listing);
    return name[0] != '\0';
}

bool write_bytes(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

copy_result copy_fd(int from, int to, long long limit) {
    char buf[65536];
    for (long long done = 0;;) {
        const ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 ? copy_done : copy_failed;
        done += n;
        if (done > limit)
            return copy_over_limit;
        if (!write_bytes(to, buf, static_cast<std::size_t>(n)))
            return copy_failed;
    }
}

answer_state take_answer(int dir, int out, long long cap) {
    char name[256];
    if (!find_answer(dir, name))
        return answer_none;
    // A link, a FIFO, a device or a folder is no answer; nothing may block.
    const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return answer_none;
    struct stat st;
    answer_state got = answer_none;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        switch (copy_fd(fd, out, cap)) {
        case copy_done:
            got = answer_taken;
            break;
        case copy_over_limit:
            got = answer_too_long;
            break;
        case copy_failed:
            break;
        }
    close(fd);
    return got;
}
