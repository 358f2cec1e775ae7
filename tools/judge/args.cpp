/*
 * Reads an adapter's command line and finds what it may leave open, the checker's path and the
 * test's number. parse_args fills adapter_args through the option table of adapter_command, whose
 * entries write straight into it, and then makes a relative checker path absolute. test_number
 * needs the input's path as well, and looks in turn at --test, a table keyed by the input's
 * SHA-256 and the digits in the input's name. The lookups of the running program prefer
 * /proc/self/exe and fall back on argv[0].
 */
#include "args.h"
#include "os.h"
#include "sha256.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

static bool digits_only(const std::string& s) {
    if (s.empty())
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The last character is kept even when it is 0, so "007" gives "7" and "000" gives "0". A number
// that was given is thus not empty, and test_number can take an empty one to mean no --test.
static std::string without_leading_zeros(const std::string& s) {
    std::size_t i = 0;
    while (i + 1 < s.size() && s[i] == '0')
        ++i;
    return s.substr(i);
}

// A whole number of mebibytes from 1 to output_limit_max, digits only.
static bool mebibytes(const std::string& s, std::uint64_t& mib) {
    if (!digits_only(s))
        return false;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number too big for 64 bits shows up in ec. mib is set on success alone, so 0 or 4097
    // leaves the caller's value as it was.
    if (ec != std::errc() || end != s.data() + s.size() || v < 1 || v > output_limit_max)
        return false;
    mib = v;
    return true;
}

static bool current_dir(std::string& cwd, std::string* err) {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) == nullptr) {
        *err = errno_text("cannot find the current directory");
        return false;
    }
    cwd = buf;
    return true;
}

static option_take take_path(std::string& path) {
    return take_checked("a path that is not empty", [&path](const char* v) {
        path = v;
        return !path.empty();
    });
}

// The usage text below names these.
static_assert(output_limit_default == 64 && output_limit_max == 4096);

// The entries hold references into a, so a must outlive the command_line while options are read.
// write_usage and usage_error pass a local one, since they need the text alone.
command_line adapter_command(adapter_args& a, const arg_rules& rules) {
    command_line c{
        rules.program,
        rules.synopsis,
        rules.about,
        {
            {"checker", 0, "PATH",
             rules.checker_within ? "the checker to run (default: the one within this\n"
                                    "program)"
                                  : "the checker to run (default: the \"checker\" beside\n"
                                    "this program)",
             take_path(a.checker)},
            {"test", 0, "N",
             "the test number for the checker (default: the\n"
             "number the table of tests gives the input, else\n"
             "the first digits of the input's name, else 0)",
             take_checked("decimal digits",
                          [&a](const char* v) {
                              a.test = without_leading_zeros(v);
                              return digits_only(v);
                          })},
            {"output-limit", 0, "MIB",
             "the output's size limit, 1 to 4096 MiB (default\n"
             "64); a longer output is wrong, without running\n"
             "the checker",
             take_checked("a whole number of MiB from 1 to 4096",
                          [&a](const char* v) { return mebibytes(v, a.output_limit); })},
            {"strict-output", 0, nullptr,
             "the output must be one decimal integer between white\n"
             "space, else it is wrong, without running the checker",
             take_flag(a.strict_output)},
            {"tests", 0, "FILE",
             "the table of tests: lines of an input's SHA-256\n"
             "in hex, a blank and its number (default: the\n"
             "table carried at the end of this program, if any)",
             take_path(a.tests)},
        },
        rules.after};
    for (const judge_option& o : rules.ignored)
        c.options.push_back({o.name, 0, o.value, "given by the judge; ignored",
                             [](const char*, std::string*) { return true; }, true});
    c.options_first = true;
    return c;
}

parse_end parse_args(int argc, char** argv, adapter_args& a, std::string* err,
                     const arg_rules& rules) {
    std::vector<const char*> rest;
    const parse_end end = parse_command_line(adapter_command(a, rules), argc, argv, rest, err);
    if (end != parse_ok)
        return end;
    a.rest.assign(rest.begin(), rest.end());
    std::string cwd;
    if (!a.checker.empty() && a.checker[0] != '/') {
        if (!current_dir(cwd, err))
            return parse_error;
        a.checker = cwd + "/" + a.checker;
    }
    if (a.checker.empty() && !rules.checker_within &&
        !checker_beside_self(argc > 0 ? argv[0] : nullptr, a.checker, err))
        return parse_error;
    return parse_ok;
}

// For "set2/test-007b15.in" the folder is dropped, b stops at 5 and e at 8, and "007" gives "7".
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

std::string checker_beside(const std::string& program, const std::string& cwd) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so dir is empty and cwd stands
    // in. With cwd /w, bin/judge gives /w/bin/checker.
    std::string dir = program.substr(0, program.rfind('/') + 1);
    if (dir.empty() || dir[0] != '/')
        dir = cwd + "/" + dir;
    return dir + "checker";
}

bool checker_beside_self(const char* argv0, std::string& path, std::string* err) {
    char self[PATH_MAX];
    // readlink adds no closing zero, so the string is built from n. The link's text is an absolute
    // path, so the "/" passed as cwd goes unused.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        path = checker_beside(std::string(self, static_cast<std::size_t>(n)), "/");
        return true;
    }
    // Without /proc (a judge's sandbox may have none), as the judge started us.
    std::string cwd;
    // A name without a slash may have been found through PATH, so it does not tell the directory.
    if (argv0 == nullptr || std::strchr(argv0, '/') == nullptr) {
        *err = "cannot find this program's own directory; give --checker";
        return false;
    }
    if (!current_dir(cwd, err))
        return false;
    path = checker_beside(argv0, cwd);
    return true;
}

bool own_program(const char* argv0, std::string& path, std::string* err) {
    // The link itself is returned, not its target: a forked child that still runs this program
    // reaches the same file through it.
    if (access("/proc/self/exe", X_OK) == 0) {
        path = "/proc/self/exe";
        return true;
    }
    if (argv0 == nullptr || std::strchr(argv0, '/') == nullptr) {
        *err = "cannot find this program's own file to run the checker within it; give --checker";
        return false;
    }
    std::string cwd;
    if (argv0[0] == '/')
        path = argv0;
    else if (current_dir(cwd, err))
        path = cwd + "/" + argv0;
    else
        return false;
    return true;
}

namespace {

// The number that `table` gives `digest`; empty when none.
std::string number_in(const std::string& table, const std::string& digest) {
    std::size_t at = 0;
    while (at < table.size()) {
        std::size_t end = table.find('\n', at);
        if (end == std::string::npos)
            end = table.size();
        const std::string line = table.substr(at, end - at);
        at = end + 1;
        // 64 hex digits, a blank and at least one digit make 66 characters or more. A line of any
        // other form is passed over, and the first match wins.
        if (line.size() > 65 && line.compare(0, 64, digest) == 0 && line[64] == ' ' &&
            digits_only(line.substr(65)))
            return without_leading_zeros(line.substr(65));
    }
    return "";
}

// Appends the end of the file to text. A file longer than max_tail is entered max_tail bytes
// before its end, so the first line read may be cut short.
bool read_text(const std::string& path, std::string& text, std::size_t max_tail) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) > max_tail)
        lseek(fd, st.st_size - static_cast<off_t>(max_tail), SEEK_SET);
    char buf[65536];
    for (ssize_t n; (n = retry_eintr([&] { return read(fd, buf, sizeof buf); })) != 0;) {
        if (n < 0) {
            close(fd);
            return false;
        }
        text.append(buf, static_cast<std::size_t>(n));
        // Bounds the read where the size from fstat does not, as with a pipe; text may pass
        // max_tail by up to one buffer.
        if (text.size() > max_tail)
            break;
    }
    close(fd);
    return true;
}

// The table carried at the end of this program's own file, if any.
std::string own_table() {
    std::string tail;
    if (!read_text("/proc/self/exe", tail, 1 << 20))
        return "";
    // The mark is also a constant within the executable, so the search runs from the end, where an
    // appended table comes after it. The mark ends with a newline, so what follows starts on a
    // fresh line.
    const std::size_t mark = tail.rfind(tests_table_mark);
    return mark == std::string::npos ? "" : tail.substr(mark + std::strlen(tests_table_mark));
}

}  // namespace

bool test_number(const adapter_args& a, const std::string& input, std::string& number,
                 std::string* err) {
    if (!a.test.empty()) {
        number = a.test;
        return true;
    }
    std::string table;
    if (!a.tests.empty() && !read_text(a.tests, table, 64u << 20)) {
        *err = errno_text("cannot read the table of tests " + a.tests);
        return false;
    }
    if (a.tests.empty())
        table = own_table();
    // The input is hashed only when there is a table to look in. An empty digest, or one the table
    // lacks, falls through to the name, so an unlisted input is no error.
    const std::string digest = table.empty() ? "" : sha256_of_file(input);
    number = digest.empty() ? "" : number_in(table, digest);
    if (number.empty())
        number = test_from_name(input);
    return true;
}
