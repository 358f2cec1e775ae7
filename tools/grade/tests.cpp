/*
 * Finds the numbered test folders of a directory, checks that the checker could read each expected
 * answer, and reads the start of a file for display or as raw bytes. list_tests fills the sorted
 * list that keys_readable then walks, building each path from the folder's own name, since the
 * number alone loses leading zeros. Both stop at the first problem and put it in *err, while
 * file_bytes gives back whatever it could read.
 */
#include "doserror.h"
#include "dosline.h"
#include "dosread.h"
#include "grade.h"
#include "os.h"
#include "valoare.h"

#include "shown.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name of decimal digits, whatever its leading zeros, is a test's.
bool test_number(const std::string& name, long& n) {
    // Nine digits at most keep the value within 999999999, which fits even a 32-bit long.
    if (name.empty() || name.size() > 9)
        return false;
    for (const char c : name)
        if (c < '0' || c > '9')
            return false;
    // from_chars alone would take "-3", or read "12a" as 12, so the loop above must come first.
    return std::from_chars(name.data(), name.data() + name.size(), n).ec == std::errc();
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

bool list_tests(const std::string& dir, std::vector<test_case>& tests,
                std::vector<std::string>& skipped, std::string* err) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        *err = errno_text("cannot read the test directory " + dir);
        return false;
    }
    // Cleared only once the directory is open: when opendir fails, the caller's lists stay as they
    // were.
    tests.clear();
    skipped.clear();
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        long n = 0;
        if (test_number(name, n) && is_dir(dir + "/" + name))
            tests.push_back({n, name});
        else
            skipped.push_back(name);
    }
    closedir(d);
    // Sorted by value, so 2 comes before 10, and equal numbers end up side by side for the
    // duplicate check below.
    std::sort(tests.begin(), tests.end(),
              [](const test_case& a, const test_case& b) { return a.number < b.number; });
    std::sort(skipped.begin(), skipped.end());
    if (tests.empty()) {
        *err = dir + " holds no test folder (a folder named by a number, such as 1/)";
        return false;
    }
    // Folders "1" and "01" both give number 1, and are refused here.
    for (std::size_t k = 1; k < tests.size(); ++k)
        if (tests[k].number == tests[k - 1].number) {
            *err = dir + ": the folders " + tests[k - 1].folder + " and " + tests[k].folder +
                   " are both test " + std::to_string(tests[k].number);
            return false;
        }
    for (const test_case& t : tests)
        for (const char* name : {"tesmara.in", "tesmara.ok"})
            if (!is_file(dir + "/" + t.folder + "/" + name)) {
                *err = dir + "/" + t.folder + ": no file " + name;
                return false;
            }
    return true;
}

bool keys_readable(const std::string& dir, const std::vector<test_case>& tests, std::string* err) {
    for (const test_case& t : tests) {
        const std::string path = dir + "/" + t.folder + "/tesmara.ok";
        // As the checker takes it before it looks at any answer: opened,
        // its value read, the rest of its line skipped.
        dos_reader r;
        std::string why;
        int code = 0;
        if (!dos_open_read(r, path.c_str())) {
            code = dos_code_open(r.err);
            why = std::strerror(r.err);
        } else {
            int32_t v = 0;
            code = citeste_valoare(r, v);
            if (code == 0)
                dos_skip_line(r);
            if (code == dos_invalid_number)
                why = "its value is no number";
            else if (code != 0 || r.err != 0)
                why = std::strerror(r.err);
            // The value was read but a read still failed, perhaps in skipping the line: the code
            // comes from r.err, and `why` is already set.
            if (code == 0 && r.err != 0)
                code = dos_code_read(r.err);
            dos_close(r);
        }
        if (code != 0) {
            *err = "the checker cannot read " + path + ", the expected answer of test " +
                   std::to_string(t.number) + ": " + why + " (it would stop with Runtime error " +
                   std::to_string(code) + "); the test is at fault, not a program";
            return false;
        }
    }
    return true;
}

std::string file_head(const std::string& path, std::size_t max) {
    // Without a line end find_first_of gives npos, and substr keeps the whole start.
    const std::string start = file_start(path, max);
    return printable(std::string_view(start).substr(0, start.find_first_of("\r\n")));
}

std::string file_bytes(const std::string& path, std::size_t max) {
    std::string bytes;
    const owned_fd fd(retry_eintr([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!fd.valid())
        return bytes;
    char buf[65536];
    while (bytes.size() < max) {
        // Asks for no more than is still wanted: with max 100000, a full first read of 65536
        // leaves 34464 for the next.
        const ssize_t n = retry_eintr(
            [&] { return read(fd.get(), buf, std::min(sizeof buf, max - bytes.size())); });
        if (n <= 0)
            break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return bytes;
}
