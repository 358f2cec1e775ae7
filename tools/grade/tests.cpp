#include "grade.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

bool test_number(const char* name, long& n) {
    const char* end = name + std::strlen(name);
    if (name == end || end - name > 9 || (name[0] == '0' && end - name > 1))
        return false;
    for (const char* p = name; p != end; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return std::from_chars(name, end, n).ec == std::errc();
}

bool is_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool list_tests(const std::string& dir, std::vector<long>& numbers, std::string* err) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        *err = "cannot read the test directory " + dir + ": " + std::strerror(errno);
        return false;
    }
    numbers.clear();
    while (const dirent* e = readdir(d)) {
        long n = 0;
        if (test_number(e->d_name, n) && is_dir(dir + "/" + e->d_name))
            numbers.push_back(n);
    }
    closedir(d);
    std::sort(numbers.begin(), numbers.end());
    if (numbers.empty()) {
        *err = dir + " holds no test folder (a folder named by a number, such as 1/)";
        return false;
    }
    for (const long n : numbers)
        for (const char* name : {"tesmara.in", "tesmara.ok"})
            if (!is_file(dir + "/" + std::to_string(n) + "/" + name)) {
                *err = dir + "/" + std::to_string(n) + ": no file " + name;
                return false;
            }
    return true;
}
