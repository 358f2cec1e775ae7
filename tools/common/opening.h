#pragma once
#include "options.h"

#include <string>

// The opening every tool's main makes once its command line has been read
// (by parse_command_line, or a tool's own reader built on it): --help is
// answered with the usage text on standard output, written in full and
// flushed, and a usage error with its message and the hint to --help on
// standard error. Each tool ends those two ways with exit statuses of its
// own.
struct tool_ends {
    int help_written = 0;  // --help answered
    int help_unwritten;    // its text could not be written in full
    int usage;             // a usage error
    // The words of a usage error: usage_error_text, unless a judge's
    // convention says them another way.
    std::string (*usage_words)(const command_line& c, const std::string& err) = usage_error_text;
};

// Whether the tool goes on to its work: `end` is parse_ok. Otherwise
// `status` is how it ends, --help or the usage error `err` answered as
// above.
bool tool_opened(const command_line& c, parse_end end, const std::string& err,
                 const tool_ends& ends, int& status);

// The same, reading argv by `c` first: the operands go to `operands`.
bool tool_opened(const command_line& c, int argc, char** argv, std::vector<const char*>& operands,
                 const tool_ends& ends, int& status);

// A usage error that the tool finds after its command line was read (too
// many operands, say), said as above; returns ends.usage.
int usage_error(const command_line& c, const std::string& err, const tool_ends& ends);
