// validate: checks a test input against the task's format, strictly.
#include "opening.h"
#include "validate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int exit_valid = 0;
constexpr int exit_invalid = 1;
constexpr int exit_usage = 2;

// Set while tool_opened takes the options, so it has its final value only after that call.
bool strict = false;

const command_line validate_command = {
    "validate",
    "[--strict] [FILE]",
    "Checks that a test input (FILE, or standard input when none is named or\n"
    "FILE is -) respects the task's format strictly: the side, a plain decimal\n"
    "integer from 1 to 239, then exactly side x side plain decimal integers (an\n"
    "optional minus sign; no plus sign, leading zero, -0 or hexadecimal),\n"
    "separated by blanks, tabs and line ends (LF or CR LF), and nothing after\n"
    "the last value but white space. A rejection names the line, the column\n"
    "and the rule broken; reading stops there. Values outside 0 to 255 are\n"
    "allowed, but two different values with the same low 8 bits get a warning\n"
    "(one per colour): the solver takes them as one colour. Every message and\n"
    "the summary go to standard error.\n",
    {{"strict", 0, nullptr,
      "the layout a judge's statement promises, exactly: the\n"
      "side alone on the first line, then side lines of side\n"
      "values from 0 to 255, a single space between values, each\n"
      "line ended by one LF (no CR), and nothing after the last\n"
      "line. Values are digits alone, without a leading zero. A\n"
      "problem package's inputs are checked this way.",
      take_flag(strict)}},
    "-- ends the options.\n"
    "\n"
    "exit status: 0 valid (warnings or not), 1 invalid, 2 usage error or an\n"
    "unreadable file\n"};

// Keeps 1 for an input that was read and found invalid, so a caller can tell it from a run that
// judged nothing.
const tool_ends validate_ends = {exit_valid, exit_usage, exit_usage};

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> files;
    int status = exit_valid;
    if (!tool_opened(validate_command, argc, argv, files, validate_ends, status))
        return status;
    if (files.size() > 1)
        return usage_error(validate_command,
                           "expected at most one FILE, got '" + std::string(files[0]) + "' and '" +
                               files[1] + "'",
                           validate_ends);
    const char* file = files.empty() ? nullptr : files[0];
    // The null test comes first because strcmp needs a string. A file really named - has to be
    // given as ./-.
    const bool from_stdin = file == nullptr || std::strcmp(file, "-") == 0;
    const char* name = from_stdin ? "standard input" : file;
    const int fd = from_stdin ? 0 : open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "validate: cannot read %s: %s\n", name, std::strerror(errno));
        return exit_usage;
    }
    // Both fill the same report, but the strict check never adds warnings: it accepts only 0 to
    // 255, where two different values cannot share their low 8 bits.
    const validate_report rep = strict ? validate_strict_fd(fd) : validate_fd(fd);
    // Looked at before rep.ok: a failed read also leaves ok false, but with rep.error empty, and
    // would pass for an invalid input without a reason.
    if (rep.read_error != 0) {
        std::fprintf(stderr, "validate: cannot read %s: %s\n", name, std::strerror(rep.read_error));
        return exit_usage;
    }
    // Printed ahead of the verdict, so warnings gathered before a rejection are shown too. They do
    // not change the exit status.
    for (const std::string& w : rep.warnings)
        std::fprintf(stderr, "%s: %s\n", name, w.c_str());
    if (!rep.ok) {
        std::fprintf(stderr, "%s: %s\n", name, rep.error.c_str());
        return exit_invalid;
    }
    // Colours are counted by low 8 bits, not by distinct numbers: a side of 2 with values 1, 257,
    // 1 and 1 gives one warning above, then "valid, side 2, 1 colour".
    std::fprintf(stderr, "%s: valid, side %ld, %ld colour%s\n", name, rep.side, rep.colours,
                 rep.colours == 1 ? "" : "s");
    return exit_valid;
}
