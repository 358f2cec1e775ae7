// The reader of test plans (tools/testplan/testplan.cpp, testset.sh's)
// over arbitrary text, against a plain model of the rules that reads the
// text a byte at a time: the same tests, or the same refusal on the same
// line. A plan that is read must survive the way to the shell: its listing,
// split into lines and at single spaces as testset.sh's `read` and word
// splitting do, gives every test back unchanged.
#include "testplan.h"
#include "fuzz_check.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

NOT_STEERING bool same(const plan_test& a, const plan_test& b) {
    return a.line == b.line && a.words == b.words && a.note == b.note;
}

NOT_STEERING bool same(const std::vector<plan_test>& a, const std::vector<plan_test>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!same(a[k], b[k]))
            return false;
    return true;
}

NOT_STEERING bool trimmed_space(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// What the reader should make of `text`: a byte at a time, a test ended at
// each line feed and at the end.
struct model_end {
    bool ok = true;
    long bad_line = 0;
    std::string why;  // "zero", "file" or "none"
};

NOT_STEERING model_end model(std::string_view text, std::vector<plan_test>& tests) {
    model_end m;
    tests.clear();
    long line = 1;
    bool in_note = false, in_word = false, any_byte = false;
    plan_test cur;
    std::string word, note;
    const auto end_line = [&]() -> bool {
        if (in_word)
            cur.words.push_back(word);
        std::size_t to = note.size();
        while (to > 0 && trimmed_space(note[to - 1]))
            --to;
        cur.note = note.substr(0, to);
        if (!cur.words.empty()) {
            if (cur.words[0] == "file" && cur.words.size() != 2)
                return false;
            cur.line = line;
            tests.push_back(cur);
        }
        cur = plan_test();
        word.clear();
        note.clear();
        in_note = in_word = false;
        return true;
    };
    for (const char c : text) {
        any_byte = true;
        if (c == '\0')
            return {false, line, "zero"};
        if (c == '\n') {
            if (!end_line())
                return {false, line, "file"};
            ++line;
            any_byte = false;
            continue;
        }
        if (c == '\r')
            continue;
        if (in_note) {
            if (!note.empty() || !trimmed_space(c))
                note += c;
        } else if (c == '#') {
            if (in_word)
                cur.words.push_back(word);
            in_word = false;
            in_note = true;
        } else if (c == ' ' || c == '\t') {
            if (in_word)
                cur.words.push_back(word);
            in_word = false;
            word.clear();
        } else {
            if (!in_word)
                word.clear();
            word += c;
            in_word = true;
        }
    }
    if (any_byte) {
        if (!end_line())
            return {false, line, "file"};
        ++line;
    }
    if (tests.empty())
        return {false, line, "none"};
    return m;
}

NOT_STEERING std::string why_of(const std::string& err) {
    if (err == "the line holds a zero byte; a plan is text")
        return "zero";
    if (err.rfind("expected 'file PATH'", 0) == 0)
        return "file";
    if (err == "the plan holds no test")
        return "none";
    return "?";
}

// Whether the listing, read as testset.sh reads it (two lines a test, the
// first split at single spaces into the line's number and the words), gives
// back `tests` exactly.
NOT_STEERING bool reads_back(std::string_view listing, const std::vector<plan_test>& tests) {
    std::size_t at = 0;
    const auto next_line = [&](std::string_view& line) {
        const std::size_t end = listing.find('\n', at);
        if (end == std::string_view::npos)
            return false;  // every line of the listing is ended
        line = listing.substr(at, end - at);
        at = end + 1;
        return true;
    };
    for (const plan_test& t : tests) {
        std::string_view head, note;
        if (!next_line(head) || !next_line(note) || note != t.note)
            return false;
        std::size_t from = 0, field = 0;
        for (;; ++field) {
            std::size_t end = head.find(' ', from);
            if (end == std::string_view::npos)
                end = head.size();
            const std::string_view f = head.substr(from, end - from);
            if (field == 0 ? f != std::to_string(t.line)
                           : field > t.words.size() || f != t.words[field - 1] ||
                                 f.find_first_of(" \t\r\n#") != std::string_view::npos)
                return false;
            if (end == head.size())
                break;
            from = end + 1;
        }
        if (field != t.words.size())
            return false;
    }
    return at == listing.size();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static std::vector<plan_test> tests, expected;
    long line = 0;
    std::string err;
    const bool ok = read_plan(text, tests, line, &err);
    const model_end m = model(text, expected);
    const auto shown = [&] {
        return fuzz_show(text) + "\n" + (ok ? "read" : std::to_string(line) + ": " + err);
    };
    fuzz_expect_lazy(ok == m.ok, "read where the model refuses, or the other way", shown);
    if (!ok) {
        fuzz_expect_lazy(line == m.bad_line && why_of(err) == m.why,
                         "a refusal of another line or rule than the model's", shown);
        return 0;
    }
    fuzz_expect_lazy(same(tests, expected), "tests other than the model's", shown);
    fuzz_expect_lazy(reads_back(plan_listing(tests), tests),
                     "a listing that the shell does not read back to the tests", shown);
    return 0;
}
