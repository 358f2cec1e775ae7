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

int usage_error(const std::string& what) {
    std::fprintf(stderr, "validate: %s\n(validate --help tells more)\n", what.c_str());
    return exit_usage;
}

}  // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    bool options = true;
    bool strict = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--help") {
            std::fputs(validate_usage, stdout);
            return std::fflush(stdout) == 0 ? exit_valid : exit_usage;
        }
        if (options && arg == "--strict") {
            strict = true;
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option '" + arg + "'");
        } else if (file != nullptr) {
            return usage_error("expected at most one FILE, got '" + std::string(file) + "' and '" +
                               arg + "'");
        } else {
            file = argv[i];
        }
    }
    const bool from_stdin = file == nullptr || std::strcmp(file, "-") == 0;
    const char* name = from_stdin ? "standard input" : file;
    const int fd = from_stdin ? 0 : open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "validate: cannot read %s: %s\n", name, std::strerror(errno));
        return exit_usage;
    }
    const validate_report rep = strict ? validate_strict_fd(fd) : validate_fd(fd);
    if (rep.read_error != 0) {
        std::fprintf(stderr, "validate: cannot read %s: %s\n", name, std::strerror(rep.read_error));
        return exit_usage;
    }
    for (const std::string& w : rep.warnings)
        std::fprintf(stderr, "%s: %s\n", name, w.c_str());
    if (!rep.ok) {
        std::fprintf(stderr, "%s: %s\n", name, rep.error.c_str());
        return exit_invalid;
    }
    std::fprintf(stderr, "%s: valid, side %ld, %ld colour%s\n", name, rep.side, rep.colours,
                 rep.colours == 1 ? "" : "s");
    return exit_valid;
}
