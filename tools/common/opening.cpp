/*
 * Turns the outcome of command-line parsing into a go-ahead or an exit status. True lets the tool
 * run on with `status` untouched; false means it should end with `status`. Usage errors go to
 * standard error, requested help to standard output.
 */
#include "opening.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool tool_opened(const command_line& c, parse_end end, const std::string& err,
                 const tool_ends& ends, int& status) {
    if (end == parse_ok)
        return true;
    if (end == parse_error) {
        status = usage_error(c, err, ends);
        return false;
    }
    const std::string text = usage_text(c);
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // Buffered text may fail to be written only at the flush, as on a full disk, so fwrite's count
    // alone proves nothing.
    if (std::fflush(stdout) == 0 && written) {
        status = ends.help_written;
        return false;
    }
    std::fprintf(stderr, "%s: cannot write the usage text to standard output: %s\n", c.program,
                 std::strerror(errno));
    status = ends.help_unwritten;
    return false;
}

bool tool_opened(const command_line& c, int argc, char** argv, std::vector<const char*>& operands,
                 const tool_ends& ends, int& status) {
    std::string err;
    return tool_opened(c, parse_command_line(c, argc, argv, operands, &err), err, ends, status);
}

int usage_error(const command_line& c, const std::string& err, const tool_ends& ends) {
    const std::string words = ends.usage_words(c, err);
    std::fwrite(words.data(), 1, words.size(), stderr);
    return ends.usage;
}
