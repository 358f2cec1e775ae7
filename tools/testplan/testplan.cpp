// The reading of a test plan: lines, comments, words.
#include "testplan.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The white space a description is trimmed of (the C locale's, less the
// line ends that cannot be in a line by then).
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words)
        s += (s.empty() ? "" : " ") + w;
    return s;
}

// One line of the plan, its carriage returns already dropped, as a test:
// its words and its note (no words: no test).
void split_line(std::string_view line, plan_test& t) {
    const std::size_t hash = line.find('#');
    const std::string_view body = line.substr(0, hash);
    for (std::size_t at = 0; at < body.size();) {
        if (is_blank(body[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < body.size() && !is_blank(body[end]))
            ++end;
        t.words.emplace_back(body.substr(at, end - at));
        at = end;
    }
    if (hash == std::string_view::npos || t.words.empty())
        return;
    std::size_t from = hash + 1, to = line.size();
    while (from < to && is_space(line[from]))
        ++from;
    while (to > from && is_space(line[to - 1]))
        --to;
    t.note = line.substr(from, to - from);
}

}  // namespace

bool read_plan(std::string_view text, std::vector<plan_test>& tests, long& bad_line,
               std::string* err) {
    tests.clear();
    const std::size_t zero = text.find('\0');
    long line_no = 0;
    std::string cleaned;  // a line without its carriage returns, when it has some
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        ++line_no;
        if (zero < end) {
            bad_line = line_no;
            *err = "the line holds a zero byte; a plan is text";
            return false;
        }
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.find('\r') != std::string_view::npos) {
            cleaned.clear();
            for (const char c : line)
                if (c != '\r')
                    cleaned += c;
            line = cleaned;
        }
        plan_test& t = tests.emplace_back();
        split_line(line, t);
        if (t.words.empty()) {
            tests.pop_back();
            continue;
        }
        t.line = line_no;
        if (t.words[0] == "file" && t.words.size() != 2) {
            bad_line = line_no;
            *err = "expected 'file PATH', found '" + joined(t.words) + "'";
            return false;
        }
    }
    if (tests.empty()) {
        bad_line = line_no + 1;
        *err = "the plan holds no test";
        return false;
    }
    return true;
}

std::string plan_listing(const std::vector<plan_test>& tests) {
    std::string out;
    for (const plan_test& t : tests)
        out += std::to_string(t.line) + " " + joined(t.words) + "\n" + t.note + "\n";
    return out;
}
