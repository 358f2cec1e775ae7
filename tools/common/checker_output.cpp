#include "checker_output.h"

#include "doserror.h"
#include "locuri.h"

#include <cstring>
#include <string_view>

namespace {

struct known_verdict {
    std::string_view message;
    std::string_view points_text;
    long points;  // in hundredths
    checker_verdict verdict;
};

// The checker's three verdicts, with the points each one carries.
constexpr known_verdict verdicts[] = {
    {"Corect", "4.50", 450, checker_verdict::correct},
    {"Numar de biti incorect", "0.00", 0, checker_verdict::wrong_number},
    {"Fisier de iesire absent", "0.00", 0, checker_verdict::no_output},
};

// Where the checker reads the contestant's "tesmara.out": a stop with 106
// there is the contestant's doing; the same code at the reading of the
// expected "tesmara.ok" is the jury's.
constexpr std::string_view reading_answer = locuri[pas_citeste_out];

bool is_upper_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// "Test T MESSAGE POINTS puncte"; the verdict it names, or nullptr.
const known_verdict* verdict_line(std::string_view line, char test) {
    const std::string prefix = std::string("Test ") + test + " ";
    if (!line.starts_with(prefix))
        return nullptr;
    line.remove_prefix(prefix.size());
    for (const known_verdict& v : verdicts)
        if (line == std::string(v.message) + " " + std::string(v.points_text) + " puncte")
            return &v;
    return nullptr;
}

// "Runtime error NNN at SSSS:OOOO."; false when the line is not of that form.
bool stop_line(std::string_view line, int& code, std::string_view& at) {
    constexpr std::string_view head = "Runtime error ";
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
        if (end == std::string_view::npos || n == max)
            return false;
        lines[n++] = out.substr(0, end);
        out.remove_prefix(end + 2);
    }
    return true;
}

std::string with_lf(const std::string_view lines[], int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += lines[i];
        s += '\n';
    }
    return s;
}

}  // namespace

checker_report read_checker(const checker_run& run, const std::string& test) {
    checker_report r;
    if (run.signal != 0) {
        r.why = "the checker was ended by signal " + std::to_string(run.signal) + " (" +
                strsignal(run.signal) + ")";
        return r;
    }
    std::string_view lines[2];
    int n = 0;
    if (!split_lines(run.out, lines, 2, n) || n == 0) {
        r.why = run.out.empty() ? "the checker printed nothing"
                                : "the checker printed something other than a verdict or a stop";
        r.lines = run.out;
        return r;
    }
    r.lines = with_lf(lines, n);
    const known_verdict* v = verdict_line(lines[0], test.empty() ? '0' : test[0]);
    if (run.status == 0) {
        if (n != 1 || v == nullptr) {
            r.why = "the checker ended normally without a verdict";
            return r;
        }
        r.said = checker_said::verdict;
        r.verdict = v->verdict;
        r.points = v->points;
        r.line = std::string(lines[0]);
        return r;
    }
    int code = 0;
    std::string_view at;
    if ((n == 2 && v == nullptr) || !stop_line(lines[n - 1], code, at) || code != run.status) {
        r.why =
            "the checker ended with status " + std::to_string(run.status) + " without a stop line";
        return r;
    }
    r.said = n == 1 ? checker_said::stop : checker_said::late_stop;
    r.code = code;
    r.at = std::string(at);
    r.at_answer = n == 1 && code == dos_invalid_number && at == reading_answer;
    r.at_key = n == 1 && (at == locuri[pas_deschide_ok] || at == locuri[pas_citeste_ok] ||
                          at == locuri[pas_linie_ok]);
    r.line = std::string(lines[n - 1]);
    return r;
}
