#pragma once
#include <functional>
#include <string>
#include <vector>

// The tools' command lines, read by one parser from one table per tool.
// An option is given as --name VALUE or --name=VALUE (a flag as --name),
// at most once unless its row says it may be repeated; "--" ends the
// options; every other argument is an operand, in order (with
// options_first, so is every argument after the first operand). The usage
// text is made from the same table, so --help and the parser cannot
// disagree.
//
// Written by hand: Debian's option libraries (CLI11, cxxopts) report usage
// errors by throwing, or by printing and exit(1), where the tools need their
// own exit status, words and hint; the README tells the whole reason.

// Takes an option's value (nullptr for a flag); false with *why, which
// completes "--name must be ...", when the value is not one it accepts.
using option_take = std::function<bool(const char* value, std::string* why)>;

struct option {
    const char* name;   // "jobs", given as --jobs
    char letter;        // a one-letter form ('j' for -j N), or 0
    const char* value;  // the value's name in the usage text ("N"); nullptr for a flag
    const char* help;   // its text in the usage, lines split by '\n'
    option_take take;
    bool repeated = false;  // may be given more than once
};

struct command_line {
    const char* program;   // "grade"
    const char* synopsis;  // what follows the name on the usage line
    const char* about;     // the text between the usage line and the options
    std::vector<option> options;
    const char* after;  // the text after the options: exit status, notes
    // Options stand only before the first operand: every argument after it
    // is an operand, "--" and "--help" included (a judge's arguments, which
    // may start with '-', follow an adapter's options).
    bool options_first = false;
};

enum parse_end { parse_ok, parse_help, parse_error };

// Reads argv[1..argc) by the table: every option's take is called in the
// order given, and the operands are gathered. parse_help when --help stands
// where an option may (nothing else is then read); parse_error with *err
// on a usage error.
parse_end parse_command_line(const command_line& c, int argc, char** argv,
                             std::vector<const char*>& operands, std::string* err);

// The usage text: the usage line, the about text, one entry per option
// (with --help last), and the after text.
std::string usage_text(const command_line& c);

// The message a tool prints on a usage error: "PROGRAM: ERR" and the
// usage_hint, each ended by a line feed.
std::string usage_error_text(const command_line& c, const std::string& err);

// What points to --help after a usage error: "(PROGRAM --help tells more)".
std::string usage_hint(const command_line& c);

// The name of `known` nearest to `name`, when one is near enough to be
// meant: a name it starts, or one within two edits (an insert, a delete, a
// change, two neighbours swapped); empty for none.
std::string nearest_name(const std::string& name, const std::vector<std::string>& known);

// ---- takers for the common kinds of value

// A flag: sets `on`.
option_take take_flag(bool& on);
// A flag that turns a default off: clears `on` (--no-sandbox).
option_take take_flag_off(bool& on);
// A decimal integer from `lo` to `hi`.
option_take take_int(long lo, long hi, long& v);
// Seconds with at most three decimals, as milliseconds from `lo` to `hi`.
option_take take_seconds(long lo, long hi, long& ms);
// Any text that is not empty.
option_take take_text(std::string& v);
// Texts, one for each time the option is given (a repeated option).
option_take take_each(std::vector<std::string>& v);
// A value that `take` accepts; `what` completes "--name must be ..." when
// it does not.
option_take take_checked(const char* what, std::function<bool(const char* value)> take);
