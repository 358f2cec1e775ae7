/*
 * Reads what the checker printed, together with its exit status, as a grading. split_lines cuts
 * the output into at most two lines, and verdict_line and stop_line match them exactly, so text of
 * any other shape ends with a reason in g.why. On those paths g.what keeps the value a new grading
 * starts with.
 */
#include "judge.h"
#include "stops.h"

#include <string_view>

namespace {

struct verdict_kind {
    std::string_view mesaj;
    std::string_view puncte;
    outcome what;
};

// The checker's three verdicts, with the points each one carries.
constexpr verdict_kind verdicts[] = {
    {"Corect", "4.50", outcome::accepted},
    {"Numar de biti incorect", "0.00", outcome::wrong},
    {"Fisier de iesire absent", "0.00", outcome::wrong},
};

bool is_upper_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// "Test T MESAJ PUNCTE puncte"; the verdict it names, or nullptr.
const verdict_kind* verdict_line(std::string_view line, char test) {
    // For test '1' the first row needs exactly "Test 1 Corect 4.50 puncte"; a known message with
    // other points matches nothing.
    const std::string prefix = std::string("Test ") + test + " ";
    if (!line.starts_with(prefix))
        return nullptr;
    line.remove_prefix(prefix.size());
    for (const verdict_kind& v : verdicts)
        if (line == std::string(v.mesaj) + " " + std::string(v.puncte) + " puncte")
            return &v;
    return nullptr;
}

// "Runtime error NNN at SSSS:OOOO."; false when the line is not of that form.
bool stop_line(std::string_view line, int& code, std::string_view& at) {
    constexpr std::string_view head = "Runtime error ";
    // The length is 14 + 3 + 4 + 9 + 1 = 31, checked first so that the fixed positions below
    // exist. In "Runtime error 201 at 0001:00AF." code is 201 and at is "0001:00AF", a view into
    // line.
    if (line.size() != head.size() + 3 + 4 + 9 + 1 || !line.starts_with(head))
        return false;
    line.remove_prefix(head.size());
    code = 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        code = code * 10 + (line[i] - '0');
    }
    if (line.substr(3, 4) != " at " || line[11] != ':' || line[16] != '.')
        return false;
    at = line.substr(7, 9);
    for (int i = 0; i < 9; ++i)
        if (i != 4 && !is_upper_hex(at[i]))
            return false;
    return true;
}

// Splits `out` into lines ended by CR LF; false when it does not end with one.
bool split_lines(std::string_view out, std::string_view lines[], int max, int& n) {
    n = 0;
    while (!out.empty()) {
        const std::size_t end = out.find("\r\n");
        // Text left over after max lines fails too. An empty out succeeds with n at 0, so the
        // caller tests n itself.
        if (end == std::string_view::npos || n == max)
            return false;
        lines[n++] = out.substr(0, end);
        out.remove_prefix(end + 2);
    }
    return true;
}

std::string with_lf(std::string_view lines[], int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += lines[i];
        s += '\n';
    }
    return s;
}

}  // namespace

grading classify(int status, const std::string& out, char test) {
    grading g;
    std::string_view lines[2];
    int n = 0;
    if (!split_lines(out, lines, 2, n) || n == 0) {
        g.why = out.empty() ? "the checker printed nothing"
                            : "the checker printed something other than a verdict or a stop";
        if (!out.empty())
            g.lines = out;
        return g;
    }
    g.lines = with_lf(lines, n);
    const verdict_kind* v = verdict_line(lines[0], test);
    if (status == 0) {
        if (n == 1 && v != nullptr)
            g.what = v->what;
        else
            g.why = "the checker ended normally without a verdict";
        return g;
    }
    int code = 0;
    std::string_view at;
    // Two lines must be a verdict and then a stop, and the stop's code must equal the exit status.
    if ((n == 2 && v == nullptr) || !stop_line(lines[n - 1], code, at) || code != status) {
        g.why = "the checker ended with status " + std::to_string(status) + " without a stop line";
        return g;
    }
    // A stop with no verdict before it, at the place where the answer is read, is put down to the
    // output and not to the jury.
    if (n == 1 && code == code_not_a_number && at == stop_at_reading_out) {
        g.what = outcome::unreadable;
        return g;
    }
    g.why = "the checker stopped with code " + std::to_string(code) + " at " + std::string(at);
    return g;
}
