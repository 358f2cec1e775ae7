#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

void fuzz_fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    if (!detail.empty())
        std::fprintf(stderr, "%s\n", detail.c_str());
    std::abort();
}

static std::string temp_path;

static void remove_temp_dir() {
    std::error_code ec;
    std::filesystem::remove_all(temp_path, ec);
}

const std::string& fuzz_temp_dir() {
    if (!temp_path.empty())
        return temp_path;
    struct stat st;
    std::string base = "/dev/shm";
    if (stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        const char* t = std::getenv("TMPDIR");
        base = t != nullptr && *t != '\0' ? t : "/tmp";
    }
    std::string tmpl = base + "/tesmara-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr)
        fuzz_fail("cannot make a temporary directory", tmpl);
    temp_path = tmpl;
    std::atexit(remove_temp_dir);
    return temp_path;
}

void fuzz_write_file(const std::string& path, const uint8_t* data, std::size_t n) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fuzz_fail("cannot create", path);
    while (n > 0) {
        const ssize_t w = write(fd, data, n);
        if (w <= 0)
            fuzz_fail("cannot write", path);
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    close(fd);
}

std::string fuzz_show(const uint8_t* data, std::size_t n) {
    std::string s;
    char hex[8];
    for (std::size_t i = 0; i < n && i < 400; ++i) {
        const uint8_t c = data[i];
        if (c >= 32 && c < 127 && c != '\\') {
            s += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        }
    }
    if (n > 400)
        s += "...";
    return s;
}
