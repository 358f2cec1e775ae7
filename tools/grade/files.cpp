#include "grade.h"

#include "dosname.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool copy_file(const std::string& from, const std::string& to, std::string* err) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *err = "cannot read " + from + ": " + std::strerror(errno);
        return false;
    }
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        *err = "cannot create " + to + ": " + std::strerror(errno);
        close(in);
        return false;
    }
    bool ok = true;
    char buf[65536];
    for (ssize_t n; ok && (n = read(in, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = write(out, buf + done, static_cast<std::size_t>(n - done));
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    if (!ok)
        *err = "cannot copy " + from + " to " + to + ": " + std::strerror(errno);
    close(in);
    if (close(out) != 0 && ok) {
        *err = "cannot write " + to + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

void remove_dos_files(const std::string& dir, const char* name) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    std::vector<std::string> names;
    while (const dirent* e = readdir(d))
        if (dos_same_name(e->d_name, name))
            names.push_back(dir + "/" + e->d_name);
    closedir(d);
    for (const std::string& p : names)
        unlink(p.c_str());
}

std::string file_head(const std::string& path, std::size_t max) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "";
    char buf[256];
    const ssize_t n = read(fd, buf, std::min(max, sizeof buf));
    close(fd);
    std::string out;
    for (ssize_t k = 0; k < n; ++k) {
        const auto c = static_cast<unsigned char>(buf[k]);
        if (c == '\r' || c == '\n')
            break;
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}
