// validate: checks a test input against the task's format, strictly.
#include "validate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int exit_valid = 0;
constexpr int exit_invalid = 1;
constexpr int exit_usage = 2;

bool read_all(int fd, std::string& data) {
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            data.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(validate_usage, stdout);
        return exit_valid;
    }
    if (argc > 2 || (argc == 2 && argv[1][0] == '-' && argv[1][1] != '\0')) {
        std::fprintf(stderr, "validate: expected at most one FILE\n(validate --help tells more)\n");
        return exit_usage;
    }
    const bool from_stdin = argc < 2 || std::strcmp(argv[1], "-") == 0;
    const char* name = from_stdin ? "standard input" : argv[1];
    const int fd = from_stdin ? 0 : open(argv[1], O_RDONLY | O_CLOEXEC);
    std::string data;
    if (fd < 0 || !read_all(fd, data)) {
        std::fprintf(stderr, "validate: cannot read %s: %s\n", name, std::strerror(errno));
        return exit_usage;
    }
    const validate_report rep = validate_text(data);
    for (const std::string& w : rep.warnings)
        std::fprintf(stderr, "%s: %s\n", name, w.c_str());
    if (!rep.ok) {
        std::fprintf(stderr, "%s: %s\n", name, rep.error.c_str());
        return exit_invalid;
    }
    std::printf("%s: valid, side %ld, %ld colour%s\n", name, rep.side, rep.colours,
                rep.colours == 1 ? "" : "s");
    return std::fflush(stdout) == 0 ? exit_valid : exit_usage;
}
