// judge-testlib: the checker as a checker of the testlib convention.
//   judge-testlib [--checker PATH] [--test N] [--output-limit MIB] [--testset T] [--group G]
//                 input output answer [result_file [-appes]]
// Exit 0 accepted, 1 wrong answer (also an output over the limit, without
// running the checker), 2 wrong output format (an output that is missing,
// empty or blank, or that the checker cannot read as a number), 3 failure of
// the judge's own setup. The verdict and the message go to standard error;
// the message alone into the result file when one is named, or with -appes
// an XML document holding it. --testset and --group, passed by the judges
// that run such checkers, change nothing. An output that is not a regular
// file counts as no output.
#include "adapter.h"
#include "io.h"

#include <string_view>

constexpr int exit_ok = 0;
constexpr int exit_wrong_answer = 1;
constexpr int exit_presentation = 2;
constexpr int exit_fail = 3;

// Each verdict: its exit status, its word on standard error and its outcome
// in the XML result file.
struct testlib_verdict {
    int status;
    std::string_view word;
    std::string_view outcome;
};

constexpr testlib_verdict verdicts[] = {
    {exit_ok, "ok", "accepted"},
    {exit_wrong_answer, "wrong answer", "wrong-answer"},
    {exit_presentation, "wrong output format", "presentation-error"},
    {exit_fail, "FAIL", "fail"},
};

static const testlib_verdict& verdict_for(int status) {
    for (const testlib_verdict& v : verdicts)
        if (v.status == status)
            return v;
    return verdicts[exit_fail];
}

// What the result file is, by the fifth argument.
enum class result_form { none, message, xml };

static int fail(const std::string& why) {
    write_all(2, "FAIL " + why + "\n");
    return exit_fail;
}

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

// `text` as XML character data. The bytes XML 1.0 cannot hold at all,
// control characters but tab, LF and CR, become '?'.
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
        else if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' && c != '\r')
            s += '?';
        else
            s += c;
    }
    return s;
}

static std::string xml_result(const testlib_verdict& v, std::string_view message) {
    if (message.ends_with('\n'))
        message.remove_suffix(1);
    return std::string(R"(<?xml version="1.0" encoding="utf-8"?><result outcome = ")") +
           std::string(v.outcome) + "\">" + xml_escaped(message) + "</result>\n";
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
    arg_rules rules;
    rules.ignored = {"--testset", "--group"};
    if (!start_adapter(argc, argv, a, &err, rules))
        return fail(err);
    const std::string usage = std::string("usage: judge-testlib ") + adapter_options +
                              " [--testset T] [--group G] input output answer [result_file "
                              "[-appes]]";
    if (a.rest.size() < 3 || a.rest.size() > 5)
        return fail(usage);
    result_form form = result_form::none;
    if (!form_of(a, form, &err))
        return fail(err + "; " + usage);
    judge_job job;
    if (!job_of(a, job, &err))
        return fail(err);
    job.output = a.rest[1];
    job.expected = a.rest[2];
    const grading g = grade(job);

    const int status = status_of(g);
    const testlib_verdict& v = verdict_for(status);
    const std::string message = g.what == outcome::jury_fault ? g.why + "\n" + g.lines : g.lines;
    const std::string said = std::string(v.word) + " " + message;
    if (form != result_form::none &&
        !write_file(a.rest[3], form == result_form::xml ? xml_result(v, message) : message, &err)) {
        write_all(2, "FAIL " + err + "\n" + said);
        return exit_fail;
    }
    write_all(2, said);
    return status;
}
