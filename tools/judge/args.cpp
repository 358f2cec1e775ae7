#include "args.h"

#include <cerrno>
#include <cstring>
#include <limits.h>
#include <unistd.h>

static bool digits_only(const std::string& s) {
    if (s.empty())
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

static std::string without_leading_zeros(const std::string& s) {
    std::size_t i = 0;
    while (i + 1 < s.size() && s[i] == '0')
        ++i;
    return s.substr(i);
}

bool parse_args(int argc, char** argv, adapter_args& a, std::string* err) {
    int i = 1;
    for (; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--") {
            ++i;
            break;
        }
        if (opt != "--checker" && opt != "--test")
            break;
        if (i + 1 >= argc) {
            *err = opt + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        if (opt == "--checker") {
            if (value.empty()) {
                *err = "--checker needs a path";
                return false;
            }
            a.checker = value;
            if (value[0] != '/') {
                // The checker is started in its scratch directory.
                char cwd[PATH_MAX];
                if (getcwd(cwd, sizeof cwd) == nullptr) {
                    *err = std::string("cannot find the current directory: ") + std::strerror(errno);
                    return false;
                }
                a.checker = std::string(cwd) + "/" + value;
            }
        } else {
            if (!digits_only(value)) {
                *err = "--test takes decimal digits, not '" + value + "'";
                return false;
            }
            a.test = without_leading_zeros(value);
        }
    }
    for (; i < argc; ++i)
        a.rest.push_back(argv[i]);
    if (a.checker.empty())
        return checker_beside_self(a.checker, err);
    return true;
}

std::string test_from_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t b = 0;
    while (b < name.size() && (name[b] < '0' || name[b] > '9'))
        ++b;
    std::size_t e = b;
    while (e < name.size() && name[e] >= '0' && name[e] <= '9')
        ++e;
    return b == e ? "0" : without_leading_zeros(name.substr(b, e - b));
}

bool checker_beside_self(std::string& path, std::string* err) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        *err = std::string("cannot find this program's own path: ") + std::strerror(errno);
        return false;
    }
    std::string dir(self, static_cast<std::size_t>(n));
    dir.erase(dir.rfind('/') + 1);
    path = dir + "checker";
    return true;
}
