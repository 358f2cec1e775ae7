// 10,000 graded runs of the checker, one after another in one directory, with
// varied test numbers, answers, number forms and faults: a missing answer
// file, texts that are no number, a missing expected answer, a byte 26 at the
// end of a report file, a report whose last line lost its line end. Each run
// must give the console line and status its inputs call for; at the end the
// report files must hold exactly what the completed verdicts wrote, the
// header once, the points adding up to what the test planned.
#include "files.h"
#include "run.h"
#include "text.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A sanitized checker takes several milliseconds to start: the sanitized
// build soaks 3,000 runs, the ordinary one 10,000.
#ifdef ROBUST_SANITIZED
constexpr int runs = 3000;
#else
constexpr int runs = 10000;
#endif
const std::string header = "Problema TESMARA\r\n";

enum class plan { correct, wrong, absent, empty, bad_out, bad_ok, no_ok };

struct run_plan {
    plan p;
    std::vector<std::string> args;
    std::string ok, out;
    int nrtest = 0;
    bool nr_test_line = false;
};

std::mt19937 rng(20261222);

unsigned pick(unsigned n) {
    return static_cast<unsigned>(rng() % n);
}

std::string hex(uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[v % 16]);
        v /= 16;
    } while (v != 0);
    return s;
}

// The value `v` written in one of the forms the checker reads as `v`.
std::string written(int v) {
    const std::string d = std::to_string(v);
    switch (pick(8)) {
    case 0:
        return d + "\r\n";
    case 1:
        return "+" + std::string(pick(5), '0') + d;
    case 2:
        return "$" + hex(static_cast<uint32_t>(v));
    case 3:
        return "\r\n\r\n \t" + d + "\r\n";
    case 4:
        return d + " 17 junk\r\nmore lines\r\n";
    case 5:
        return "-$" + hex(0u - static_cast<uint32_t>(v));
    case 6:
        return d + "\x1a trailing after the mark";
    default:
        return d;
    }
}

const char* const bad_numbers[] = {
    "16abc",      "1.5",        "0x10",           "$",  "-",   "+",
    "2147483648", "$1FFFFFFFF", "\357\273\27716", "$G", "1,5", "--5"};

run_plan make_plan() {
    run_plan r;
    const unsigned w = pick(100);
    r.p = w < 35   ? plan::correct
          : w < 60 ? plan::wrong
          : w < 70 ? plan::absent
          : w < 75 ? plan::empty
          : w < 90 ? plan::bad_out
          : w < 97 ? plan::bad_ok
                   : plan::no_ok;
    const int v = 2 + static_cast<int>(pick(38228));
    r.ok = written(v);
    switch (r.p) {
    case plan::correct:
        r.out = written(v);
        break;
    case plan::wrong:
        r.out = written(v + 1 + static_cast<int>(pick(1000)));
        break;
    case plan::absent:
        if (pick(2) == 0)
            r.ok = bad_numbers[pick(std::size(bad_numbers))];  // never read
        break;
    case plan::empty:
        r.out = pick(2) == 0 ? "" : " \r\n\t\r\n";
        break;
    case plan::bad_out:
        r.out = bad_numbers[pick(std::size(bad_numbers))];
        break;
    case plan::bad_ok:
        r.ok = bad_numbers[pick(std::size(bad_numbers))];
        r.out = written(v);
        break;
    case plan::no_ok:
        r.out = written(v);
        break;
    }
    r.args = {"tesmara"};
    const unsigned a = pick(20);
    if (a < 16) {
        r.nrtest = static_cast<int>(pick(10));
        r.args.push_back(std::to_string(r.nrtest));
    } else if (a == 16) {
        r.nrtest = 1;
        r.args.push_back("12");
    } else {
        r.nr_test_line = true;
        if (a == 17)
            r.args.push_back("x");
        else if (a == 18)
            r.args.push_back("+5");
    }
    return r;
}

bool is_location_stop(const std::string& s, std::size_t at, int code) {
    char want[32];
    std::snprintf(want, sizeof want, "Runtime error %03d at ", code);
    const std::string w = want;
    if (s.size() != at + w.size() + 12 || s.compare(at, w.size(), w) != 0)
        return false;
    const std::string loc = s.substr(at + w.size());
    for (std::size_t i = 0; i < 9; ++i) {
        const char c = loc[i];
        if (i == 4 ? c != ':' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return loc.substr(9) == ".\r\n";
}

// Opening a report for appending drops a byte 26 among its last 128 bytes and
// what follows.
std::string cut(std::string s) {
    for (std::size_t i = s.size() > 128 ? s.size() - 128 : 0; i < s.size(); ++i)
        if (s[i] == '\x1a') {
            s.resize(i);
            break;
        }
    return s;
}

// Empty when `got` is `want`; otherwise where they part, with some context.
std::string first_difference(const std::string& got, const std::string& want) {
    if (got == want)
        return "";
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    const std::size_t from = i > 40 ? i - 40 : 0;
    return "byte " + std::to_string(i) + " of " + std::to_string(got.size()) + " (" +
           std::to_string(want.size()) + " expected): " + show_bytes(got.substr(from, 80)) +
           " against " + show_bytes(want.substr(from, 80));
}

// The faults go into the files themselves, never rewriting what the checker
// wrote from the test's own copy.
void append_file(const char* name, const std::string& bytes) {
    const int fd = open(name, O_WRONLY | O_APPEND);
    const bool done = fd >= 0 && write_all(fd, bytes);
    if (fd >= 0)
        close(fd);
    ASSERT_TRUE(done) << "cannot append to " << name;
}

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    std::size_t p = 0;
    for (std::size_t q; (q = s.find("\r\n", p)) != std::string::npos; p = q + 2)
        v.push_back(s.substr(p, q - p));
    if (p < s.size())
        v.push_back(s.substr(p));
    return v;
}

TEST(soak, thousands_of_graded_runs_keep_the_reports_whole) {
    // A sanitized checker's leak search at exit finds nothing in a program
    // that ends by exit() and doubles the cost of each run.
    const char* old = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(old != nullptr ? old : "") + ":detect_leaks=0").c_str(), 1);

    temp_dir dir;
    cwd_guard in_dir(dir.path);
    std::string punctaj, borderou;  // what the report files must hold
    bool made = false;              // the reports exist
    int verdicts = 0, correct = 0, joins = 0;
    bool joined = false;  // the next verdict line joins the last one
    for (int i = 0; i < runs; ++i) {
        const run_plan r = make_plan();
        SCOPED_TRACE("run " + std::to_string(i) + " ok " + show_bytes(r.ok) + " out " +
                     show_bytes(r.out));
        if (r.p == plan::no_ok)
            std::remove("tesmara.ok");
        else
            write_file("tesmara.ok", r.ok);
        if (r.p == plan::absent)
            std::remove("tesmara.out");
        else
            write_file("tesmara.out", r.out);

        // Faults in the reports between runs: a byte 26 and junk at the end
        // (the next opening cuts it), or a last line without its line end
        // (the next line is joined to it).
        if (made && pick(30) == 0) {
            const std::string junk = "\x1a" + std::string(pick(128), 'z');
            const bool in_punctaj = pick(2) == 0;
            (in_punctaj ? punctaj : borderou) += junk;
            append_file(in_punctaj ? "PUNCTAJ.TXT" : "borderou.rez", junk);
        }
        if (made && pick(40) == 0 && borderou.ends_with("\r\n")) {
            borderou.resize(borderou.size() - 2);
            ASSERT_EQ(truncate("borderou.rez", static_cast<off_t>(borderou.size())), 0);
            joined = true;
        }

        const run_result got = run_program(CHECKER_EXE, r.args, dir.path);
        ASSERT_EQ(got.signal, 0);
        const std::string first = r.nr_test_line ? "nr test\r\n" : "";
        ASSERT_EQ(got.out.substr(0, first.size()), first);
        const std::string n = std::to_string(r.nrtest);
        if (r.p == plan::no_ok) {
            ASSERT_TRUE(is_location_stop(got.out, first.size(), 2)) << show_bytes(got.out);
            ASSERT_EQ(got.status, 2);
            continue;
        }
        if (!made) {
            borderou = header;
            made = true;
        }
        punctaj = cut(punctaj);
        borderou = cut(borderou);
        if (r.p == plan::bad_out || r.p == plan::bad_ok) {
            ASSERT_TRUE(is_location_stop(got.out, first.size(), 106)) << show_bytes(got.out);
            ASSERT_EQ(got.status, 106);
            continue;
        }
        const char* mesaj = r.p == plan::correct  ? "Corect"
                            : r.p == plan::absent ? "Fisier de iesire absent"
                                                  : "Numar de biti incorect";
        const std::string p = r.p == plan::correct ? "4.50" : "0.00";
        const std::string line = "Test " + n + " " + mesaj + " " + p + " puncte\r\n";
        ASSERT_EQ(got.out, first + line);
        ASSERT_EQ(got.status, 0);
        borderou += line;
        punctaj += p + " " + n + "\r\n";
        joins += joined ? 1 : 0;
        joined = false;
        ++verdicts;
        correct += r.p == plan::correct ? 1 : 0;
    }

    const std::string b = read_file("borderou.rez");
    const std::string pt = read_file("PUNCTAJ.TXT");
    EXPECT_EQ(first_difference(b, borderou), "") << "borderou.rez";
    EXPECT_EQ(first_difference(pt, punctaj), "") << "PUNCTAJ.TXT";

    // The same seen line by line: the header once, one line per verdict
    // (less the ones joined on purpose), points adding up.
    const std::vector<std::string> bl = lines_of(cut(b));
    int headers = 0;
    for (const std::string& s : bl)
        headers += s == "Problema TESMARA" ? 1 : 0;
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(bl.front(), "Problema TESMARA");
    EXPECT_EQ(static_cast<int>(bl.size()), 1 + verdicts - joins);
    const std::vector<std::string> pl = lines_of(cut(pt));
    EXPECT_EQ(static_cast<int>(pl.size()), verdicts);
    long hundredths = 0;
    for (const std::string& s : pl) {
        ASSERT_TRUE(s.starts_with("4.50 ") || s.starts_with("0.00 ")) << s;
        ASSERT_EQ(s.size(), 6u) << s;
        hundredths += s[0] == '4' ? 450 : 0;
    }
    EXPECT_EQ(hundredths, 450L * correct);
    EXPECT_GT(correct, runs / 5);
    EXPECT_GT(joins, 10);
}

}  // namespace
