#include "scratch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

static std::string failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool make_scratch(std::string& dir, std::string* err) {
    const char* base = std::getenv("TMPDIR");
    const std::string in = base != nullptr && *base != '\0' ? base : "/tmp";
    std::string tmpl = in + "/tesmara-judge-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        *err = failure("cannot make a scratch directory in", in);
        return false;
    }
    dir = tmpl;
    return true;
}

void remove_scratch(const std::string& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

static bool write_bytes(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool write_all(int fd, const std::string& text) {
    return write_bytes(fd, text.data(), text.size());
}

bool copy_into(int from, const std::string& from_name, const std::string& to, std::string* err) {
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        *err = failure("cannot create", to);
        return false;
    }
    static char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *err = failure("cannot read", from_name);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!write_bytes(out, buf, static_cast<std::size_t>(n))) {
            *err = failure("cannot write", to);
            ok = false;
            break;
        }
    }
    if (close(out) != 0 && ok) {
        *err = failure("cannot write", to);
        ok = false;
    }
    return ok;
}

bool write_whole_file(const std::string& path, const std::string& text, std::string* err) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *err = failure("cannot create", path);
        return false;
    }
    const bool ok = write_bytes(fd, text.data(), text.size());
    if (!ok)
        *err = failure("cannot write", path);
    if (close(fd) != 0 && ok) {
        *err = failure("cannot write", path);
        return false;
    }
    return ok;
}
