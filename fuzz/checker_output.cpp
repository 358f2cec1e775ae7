// The reading of what the checker says (tools/common/checker_output.cpp,
// which grade and the judge adapters share) over arbitrary output, exit
// statuses and signals, against a plain model of the checker's lines
// written here on its own: one verdict line "Test T MESSAGE POINTS puncte"
// with status 0; a stop line "Runtime error CCC at SSSS:OOOO." alone, or
// after a verdict line, with CCC as the status; each line ended by CR LF;
// anything else is neither, with a reason. The first byte of the input is
// the exit status (255: ended by a signal), the second the test's first
// digit, the rest the output.
#include "checker_output.h"
#include "fuzz_check.h"

#include <string>
#include <vector>

namespace {

struct model_result {
    checker_said said = checker_said::neither;
    checker_verdict verdict = checker_verdict::none;
    long points = 0;
    int code = 0;
    std::string at, line;
};

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

checker_verdict model_verdict(const std::string& line, char test, long& points) {
    const std::string head = std::string("Test ") + test + " ";
    if (line == head + "Corect 4.50 puncte") {
        points = 450;
        return checker_verdict::correct;
    }
    points = 0;
    if (line == head + "Numar de biti incorect 0.00 puncte")
        return checker_verdict::wrong_number;
    if (line == head + "Fisier de iesire absent 0.00 puncte")
        return checker_verdict::no_output;
    return checker_verdict::none;
}

// "Runtime error CCC at SSSS:OOOO."
bool model_stop(const std::string& line, int& code, std::string& at) {
    if (line.size() != 31 || line.compare(0, 14, "Runtime error ") != 0 ||
        line.compare(17, 4, " at ") != 0 || line[25] != ':' || line[30] != '.')
        return false;
    code = 0;
    for (int k = 14; k < 17; ++k) {
        if (line[k] < '0' || line[k] > '9')
            return false;
        code = code * 10 + (line[k] - '0');
    }
    for (int k = 21; k < 30; ++k)
        if (k != 25 && !is_hex(line[k]))
            return false;
    at = line.substr(21, 9);
    return true;
}

model_result model_read(const std::string& out, int status, int signal, char test) {
    model_result m;
    if (signal != 0)
        return m;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find("\r\n", at);
        if (end == std::string::npos)
            return m;
        lines.push_back(out.substr(at, end - at));
        at = end + 2;
    }
    if (lines.empty() || lines.size() > 2)
        return m;
    long points = 0;
    const checker_verdict v = model_verdict(lines[0], test, points);
    if (status == 0) {
        if (lines.size() == 1 && v != checker_verdict::none) {
            m.said = checker_said::verdict;
            m.verdict = v;
            m.points = points;
            m.line = lines[0];
        }
        return m;
    }
    int code = 0;
    std::string at;
    if ((lines.size() == 2 && v == checker_verdict::none) || !model_stop(lines.back(), code, at) ||
        code != status)
        return m;
    m.said = lines.size() == 1 ? checker_said::stop : checker_said::late_stop;
    m.code = code;
    m.at = at;
    m.line = lines.back();
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    checker_run run;
    run.started = true;
    run.status = data[0] == 255 ? -1 : data[0];
    run.signal = data[0] == 255 ? 9 : 0;
    const std::string test(1, static_cast<char>(data[1]));
    run.out.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
    const checker_report r = read_checker(run, test);
    const model_result m = model_read(run.out, run.status, run.signal, test[0]);
    const auto shown = [&] {
        return std::string(fuzz_show(data, size) + "\nread as " +
                           std::to_string(static_cast<int>(r.said)) + " '" + r.line + "' (" +
                           r.why + "), the model " + std::to_string(static_cast<int>(m.said)) +
                           " '" + m.line + "'");
    };
    fuzz_expect_lazy(r.said == m.said, "what the checker said is read otherwise than the model",
                     shown);
    fuzz_expect_lazy(r.verdict == m.verdict && r.points == m.points && r.line == m.line,
                     "the verdict, its points or the line differ from the model", shown);
    fuzz_expect_lazy(r.code == m.code && r.at == m.at, "the stop differs from the model", shown);
    fuzz_expect_lazy((r.said == checker_said::neither) == !r.why.empty(),
                     "a reason given with a reading, or none without one", shown);
    fuzz_expect_lazy(r.why.find('\n') == std::string::npos, "a reason of more than one line",
                     shown);
    return 0;
}
