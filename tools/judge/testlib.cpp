// judge-testlib: the checker as a checker of the testlib convention.
//   judge-testlib [options] input output answer [result_file [-appes]]
// Exit 0 accepted, 1 wrong answer (also an output over the limit, without
// running the checker), 2 wrong output format (an output that is missing,
// empty or blank, or that the checker cannot read as a number), 3 failure of
// the judge's own setup. What it writes is byte for byte what a checker
// built on testlib writes for the same outcome and message: without a
// result file, the verdict and the message on standard error; with one, the
// message alone in it (with -appes, an XML document holding it) and only
// testlib's pointer to it on standard error. A command line it cannot take
// is answered on standard error alone, as testlib does before it knows the
// result file. --testset and --group, passed by the judges that run such
// checkers, change nothing. An output that is not a regular file counts as
// no output.
#include "adapter.h"
#include "io.h"
#include "shown.h"

#include <string_view>

constexpr int exit_ok = 0;
constexpr int exit_wrong_answer = 1;
constexpr int exit_presentation = 2;
constexpr int exit_fail = 3;

// Each verdict: its exit status, the words before the message on standard
// error and its outcome in the XML result file.
struct testlib_verdict {
    int status;
    std::string_view words;
    std::string_view outcome;
};

constexpr testlib_verdict verdicts[] = {
    {exit_ok, "ok ", "accepted"},
    {exit_wrong_answer, "wrong answer ", "wrong-answer"},
    {exit_presentation, "wrong output format ", "presentation-error"},
    {exit_fail, "FAIL ", "fail"},
};

// testlib's own bytes around the message: the XML result file's start (the
// encoding it names by default, whatever the bytes are), and all it writes
// on standard error once a result file holds the message, its line end
// after the message that it leaves out included.
constexpr std::string_view xml_declaration = R"(<?xml version="1.0" encoding="windows-1251"?>)";
constexpr std::string_view see_result_file = "\nSee file to check exit message\n";

static const testlib_verdict& verdict_for(int status) {
    for (const testlib_verdict& v : verdicts)
        if (v.status == status)
            return v;
    return verdicts[exit_fail];
}

// What the result file is, by the fifth argument.
enum class result_form { none, message, xml };

// The message as testlib's quit shows it: a C string, so cut at a NUL; the
// blanks and line ends at either end trimmed; and the one pair of brackets
// that testlib writes as bytes 11 and 17, when a message holds exactly one
// of each in that order, shown as '(' and ')'. (It also cuts a message past
// 32000 bytes; the checker's output is capped far below that.)
static std::string as_testlib_shows(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t from = text.find_first_not_of(blanks);
    if (from == std::string_view::npos)
        return "";
    std::string s(text.substr(from, text.find_last_not_of(blanks) + 1 - from));
    const std::size_t open = s.find('\x0b');
    const std::size_t close = s.find('\x11');
    if (open != std::string::npos && close != std::string::npos && open < close &&
        s.find('\x0b', open + 1) == std::string::npos &&
        s.find('\x11', close + 1) == std::string::npos) {
        s[open] = '(';
        s[close] = ')';
    }
    return s;
}

// A failure before the result file is known: on standard error.
static int fail(const std::string& why) {
    write_all(2, "FAIL " + as_testlib_shows(why) + "\n");
    return exit_fail;
}

static arg_rules rules() {
    arg_rules r;
    r.program = "judge-testlib";
    r.synopsis = "[options] input output answer [result_file [-appes]]";
    r.about = "Judges output with the task's checker, as a checker built on testlib\n"
              "does: the verdict and the message on standard error, or the message in\n"
              "result_file (with -appes, an XML document holding it). The options come\n"
              "before input.\n";
    r.after = "exit status: 0 ok, 1 wrong answer, 2 wrong output format, 3 FAIL: the\n"
              "judge's own setup is broken (a usage error included)\n";
    r.ignored = {{"testset", "T"}, {"group", "G"}};
    return r;
}

// A usage error, said on one line as testlib's own failures are.
static std::string usage_words(const command_line& c, const std::string& err) {
    return "FAIL " + as_testlib_shows(err + " " + usage_hint(c)) + "\n";
}

constexpr tool_ends testlib_ends = {exit_ok, exit_fail, exit_fail, usage_words};

static int status_of(const grading& g) {
    switch (g.what) {
    case outcome::accepted:
        return exit_ok;
    case outcome::wrong:
        // The checker takes no output, or a blank one, for a wrong number;
        // testlib finds no number to read there, nor in a badly formed one.
        return g.output_blank || g.badly_formed ? exit_presentation : exit_wrong_answer;
    case outcome::unreadable:
        return exit_presentation;
    case outcome::jury_fault:
        break;
    }
    return exit_fail;
}

// `text` as testlib writes XML character data: the four markup characters
// escaped, and every byte below 32 (line ends and tabs too) as '.'.
static std::string xml_escaped(std::string_view text) {
    std::string s;
    for (const char c : text) {
        if (c == '&')
            s += "&amp;";
        else if (c == '<')
            s += "&lt;";
        else if (c == '>')
            s += "&gt;";
        else if (c == '"')
            s += "&quot;";
        else if (static_cast<unsigned char>(c) < 32)
            s += '.';
        else
            s += c;
    }
    return s;
}

static std::string xml_result(const testlib_verdict& v, std::string_view message) {
    return std::string(xml_declaration) + "<result outcome = \"" + std::string(v.outcome) + "\">" +
           xml_escaped(message) + "</result>\n";
}

// Reports the outcome `status` with `text` as testlib does, in the result
// file `path` when the form names one; a result file that cannot be written
// is a failure, said on standard error alone.
static int report(int status, const std::string& text, result_form form, const std::string& path) {
    const testlib_verdict& v = verdict_for(status);
    const std::string message = as_testlib_shows(text);
    if (form == result_form::none) {
        write_all(2, std::string(v.words) + message + "\n");
        return status;
    }
    std::string err;
    if (!write_file(path, form == result_form::xml ? xml_result(v, message) : message, &err))
        return fail(err);
    write_all(2, see_result_file);
    return status;
}

// False with *err when the fifth argument is none of the two spellings.
static bool form_of(const adapter_args& a, result_form& form, std::string* err) {
    form = a.rest.size() < 4 ? result_form::none : result_form::message;
    if (a.rest.size() < 5)
        return true;
    if (a.rest[4] != "-appes" && a.rest[4] != "-APPES") {
        *err = "the argument after the result file must be -appes, not '" + a.rest[4] + "'";
        return false;
    }
    form = result_form::xml;
    return true;
}

int main(int argc, char** argv) {
    adapter_args a;
    std::string err;
    int status = exit_ok;
    const command_line c = adapter_command(a, rules());
    if (!tool_opened(c, start_adapter(argc, argv, a, &err, rules()), err, testlib_ends, status))
        return status;
    const char* const operands = "input output answer [result_file [-appes]]";
    if (a.rest.size() < 3)
        return usage_error(c, std::string("expected ") + operands, testlib_ends);
    if (a.rest.size() > 5)
        return usage_error(c,
                           std::string("expected ") + operands + " only, found '" +
                               printable(a.rest[5]) + "' after them",
                           testlib_ends);
    result_form form = result_form::none;
    if (!form_of(a, form, &err))
        return usage_error(c, err, testlib_ends);
    const std::string result_file = form == result_form::none ? "" : a.rest[3];
    judge_job job;
    if (!job_of(a, job, &err))
        return report(exit_fail, err, form, result_file);
    job.output = a.rest[1];
    job.expected = a.rest[2];
    const grading g = judge_answer(job);
    return report(status_of(g), g.what == outcome::jury_fault ? g.why + "\n" + g.lines : g.lines,
                  form, result_file);
}
