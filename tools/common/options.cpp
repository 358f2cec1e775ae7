/*
 * Turns one option table per tool into three things: parsed values, usage text and usage errors.
 * parse_command_line first scans for --help, then walks argv once, matching each option to its row
 * and passing its value to that row's taker, which writes to a variable the tool owns. The scan
 * and the walk share the tests for operands and rows, so they have to agree on which argument is
 * an option's value. An unknown long name goes through nearest_name for a suggestion. The take_
 * functions build the takers, and these keep references to the caller's variables.
 */
#include "options.h"

#include "arg.h"
#include "shown.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Edits (insert, delete, change, swap two neighbours) from `a` to `b`.
std::size_t distance(const std::string& a, const std::string& b) {
    // For "jbos" against "jobs", d(3, 3) finds the crossed pair "bo" and "ob" and takes d(1, 1) +
    // 1 = 1; the equal last letters carry that 1 to d(4, 4).
    const std::size_t n = a.size(), m = b.size();
    // The table of edits from each prefix of `a` to each of `b`, row by row
    // in one block.
    std::vector<std::size_t> table((n + 1) * (m + 1));
    const auto d = [&table, m](std::size_t i, std::size_t j) -> std::size_t& {
        return table[i * (m + 1) + j];
    };
    for (std::size_t i = 0; i <= n; ++i)
        d(i, 0) = i;
    for (std::size_t j = 0; j <= m; ++j)
        d(0, j) = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d(i, j) = std::min({d(i - 1, j) + 1, d(i, j - 1) + 1, d(i - 1, j - 1) + change});
            // A swap reaches back two rows and two columns, so both indexes must be above 1. It
            // costs one edit, where two changes would cost two.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d(i, j) = std::min(d(i, j), d(i - 2, j - 2) + 1);
        }
    return d(n, m);
}

// --help has no row in the table, so its name is added here by hand to be suggested like the
// others.
std::string nearest(const command_line& c, const std::string& name) {
    std::vector<std::string> names = {"help"};
    for (const option& o : c.options)
        names.emplace_back(o.name);
    return nearest_name(name, names);
}

// `name` is what a long option named, empty for a short one.
std::string unknown(const command_line& c, const char* arg, const std::string& name) {
    // A long option is shown without its value: --jbos=4 is reported as '--jbos'. A short one is
    // shown whole and gets no suggestion, as its name is empty.
    const std::string shown_arg = arg[1] == '-' ? "--" + name : std::string(arg);
    std::string err = "unknown option '" + printable(shown_arg) + "'";
    const std::string near = name.empty() ? std::string() : nearest(c, name);
    if (!near.empty())
        err += "; did you mean --" + near + "?";
    return err;
}

// The row an argument names: --name[=value], or -L[value] for a letter.
// `value` is set when the argument holds it.
const option* find(const command_line& c, const char* arg, const char*& value, std::string& name) {
    // The value has three states for the callers: null when the argument holds none, empty for
    // "--name=", and otherwise the text, which points into argv.
    value = nullptr;
    if (arg[1] == '-') {
        const char* eq = std::strchr(arg, '=');
        name = eq != nullptr ? std::string(arg + 2, eq) : std::string(arg + 2);
        if (eq != nullptr)
            value = eq + 1;
        for (const option& o : c.options)
            if (name == o.name)
                return &o;
        return nullptr;
    }
    name.clear();
    for (const option& o : c.options)
        if (o.letter != 0 && arg[1] == o.letter) {
            // "-j4" gives the value "4" and "-j" gives null. For a flag the rest also counts as a
            // value, so letters cannot be bundled: the parser then answers that it takes no value.
            if (arg[2] != '\0')
                value = arg + 2;
            name = o.name;
            return &o;
        }
    return nullptr;
}

// An argument that is no option: "-" and a negative number such as "-1"
// are operands.
bool is_operand(const char* arg) {
    // An empty argument is an operand too, since its first byte is not '-'. Because a digit after
    // '-' makes an operand, a digit cannot serve as an option's letter.
    return arg[0] != '-' || arg[1] == '\0' || (arg[1] >= '0' && arg[1] <= '9');
}

// Whether --help stands where an option may: before "--" (and with
// options_first, before the first operand), and not as an option's value.
bool asks_for_help(const command_line& c, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0)
            return true;
        if (std::strcmp(arg, "--") == 0 || (c.options_first && is_operand(arg)))
            return false;
        const char* value = nullptr;
        std::string name;
        const option* o = is_operand(arg) ? nullptr : find(c, arg, value, name);
        // Steps over the value just as parse_command_line does, so in "--name --help" the second
        // word is the value of --name when that option takes one. An unknown option is passed by
        // alone, and a later --help still wins over its error.
        if (o != nullptr && o->value != nullptr && value == nullptr)
            ++i;
    }
    return false;
}

std::string form(const option& o) {
    std::string f = o.letter != 0 ? std::string("-") + o.letter + ", --" : "--";
    f += o.name;
    if (o.value != nullptr)
        f += std::string(" ") + o.value;
    return f;
}

// One option's entry: its form, then its help from `column` on.
void add_entry(std::string& out, std::size_t column, const std::string& f,
               const std::string& help) {
    out += "  " + f;
    std::size_t at = 0;
    bool first = true;
    // The body runs at least once, so an empty help text still gets its line. A '\n' at the very
    // end of the help adds no blank line, because `at` has then reached the size.
    do {
        const std::size_t end = std::min(help.find('\n', at), help.size());
        // The form shares its line with the help only if at least one space fits between them; a
        // longer form stands alone and the help starts on the next line.
        if (first && f.size() + 2 < column)
            out += std::string(column - 2 - f.size(), ' ');
        else
            out += "\n" + std::string(column, ' ');
        out.append(help, at, end - at);
        at = end + 1;
        first = false;
    } while (at < help.size());
    out += "\n";
}

}  // namespace

std::string nearest_name(const std::string& name, const std::vector<std::string>& known) {
    std::string best;
    // Starting at 3 lets in distances up to 2. Each better name lowers the bound, and the strict
    // comparison below keeps the earlier of two equally near names.
    std::size_t best_d = 3;
    for (const std::string& k : known) {
        const bool starts = k.compare(0, name.size(), name) == 0 && !name.empty();
        // No fewer edits than the lengths differ by: a name far longer or
        // shorter is not measured.
        const std::size_t apart =
            name.size() > k.size() ? name.size() - k.size() : k.size() - name.size();
        if (!starts && apart >= best_d)
            continue;
        // A name that `name` starts counts as one edit however much is missing: "rec" finds
        // "rects", and "q" would find "quadtree".
        const std::size_t d = starts ? 1 : distance(name, k);
        if (d < best_d) {
            best_d = d;
            best = k;
        }
    }
    return best;
}

parse_end parse_command_line(const command_line& c, int argc, char** argv,
                             std::vector<const char*>& operands, std::string* err) {
    // Done before any taker runs, so a request for help leaves the tool's variables untouched,
    // even beside a faulty option.
    if (asks_for_help(c, argc, argv))
        return parse_help;
    std::vector<bool> seen(c.options.size(), false);
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // This test comes before the one for "--", so once the options have ended a further "--"
        // is kept as an operand. The operands are pointers into argv, not copies.
        if (options_ended || is_operand(arg)) {
            operands.push_back(arg);
            options_ended = options_ended || c.options_first;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_ended = true;
            continue;
        }
        const char* value = nullptr;
        std::string name;
        const option* o = find(c, arg, value, name);
        if (o == nullptr) {
            *err = unknown(c, arg, name);
            return parse_error;
        }
        const std::string shown_name = std::string("--") + o->name;
        // find returns a pointer into c.options, so its distance from the start is the row's index
        // in `seen`. The long and the letter form of an option thus count as the same one.
        const std::size_t row = static_cast<std::size_t>(o - c.options.data());
        if (seen[row] && !o->repeated) {
            *err = shown_name + " is given twice";
            return parse_error;
        }
        seen[row] = true;
        if (o->value == nullptr && value != nullptr) {
            *err = shown_name + " takes no value";
            return parse_error;
        }
        if (o->value != nullptr && value == nullptr) {
            if (i + 1 == argc) {
                *err = shown_name + " needs a value";
                return parse_error;
            }
            // The next argument is the value whatever it looks like, even "--" or another option's
            // name.
            value = argv[++i];
        }
        std::string why;
        // Takers run as the walk goes on, so values taken before an error stay written. A caller
        // should use them only after parse_ok.
        if (!o->take(value, &why)) {
            *err = shown_name + " must be " + why +
                   (value != nullptr ? ", found '" + printable(value) + "'" : std::string());
            return parse_error;
        }
    }
    return parse_ok;
}

std::string usage_text(const command_line& c) {
    std::string out = std::string("usage: ") + c.program + " " + c.synopsis + "\n";
    out += c.about;
    out += "\noptions:\n";
    // The help column is the widest form plus four (two of indent, two of gap), kept from 16 to
    // 24. "-j, --jobs N" has 12 characters and gives 16; a form of 22 or more has its help start
    // on the line below.
    std::size_t column = 16;
    for (const option& o : c.options)
        column = std::max(column, std::min<std::size_t>(form(o).size() + 4, 24));
    bool any_repeated = false;
    for (const option& o : c.options) {
        std::string help = o.help;
        if (o.repeated) {
            help += " (may be given more than once)";
            any_repeated = true;
        }
        add_entry(out, column, form(o), help);
    }
    add_entry(out, column, "--help", "this text");
    out += any_repeated
               ? "Each option is given as --name VALUE or --name=VALUE, at most once unless\n"
                 "it says so.\n"
               : "Each option is given at most once, as --name VALUE or --name=VALUE.\n";
    if (c.after != nullptr && c.after[0] != '\0')
        out += std::string("\n") + c.after;
    return out;
}

std::string usage_error_text(const command_line& c, const std::string& err) {
    return std::string(c.program) + ": " + err + "\n" + usage_hint(c) + "\n";
}

std::string usage_hint(const command_line& c) {
    return std::string("(") + c.program + " --help tells more)";
}

// The taker holds a reference, here and in the takers below, so the variable must outlive the
// option table that uses it.
option_take take_flag(bool& on) {
    return [&on](const char*, std::string*) {
        on = true;
        return true;
    };
}

option_take take_flag_off(bool& on) {
    return [&on](const char*, std::string*) {
        on = false;
        return true;
    };
}

option_take take_int(long lo, long hi, long& v) {
    // The reason is written before the value is tried, also when it is accepted; the parser reads
    // it only after a false.
    return [lo, hi, &v](const char* value, std::string* why) {
        *why = "a decimal integer from " + std::to_string(lo) + " to " + std::to_string(hi);
        return arg_int(value, lo, hi, v);
    };
}

namespace {

// Milliseconds as seconds the way an option's value writes them, with the
// fewest decimals and no unit: "3600", "0.001", "1.5".
std::string option_seconds(long ms) {
    std::string t = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 keeps the leading zeros: for 1050 ms the rest 50 becomes "1050", then "050",
        // then "05", and the result is "1.05". The rest is not 0 here, so a digit remains after
        // the zeros are cut. `ms` must not be negative.
        std::string part = std::to_string(ms % 1000 + 1000).substr(1);
        part.erase(part.find_last_not_of('0') + 1);
        t += "." + part;
    }
    return t;
}

}  // namespace

option_take take_seconds(long lo, long hi, long& ms) {
    return [lo, hi, &ms](const char* value, std::string* why) {
        *why = "seconds from " + option_seconds(lo) + " to " + option_seconds(hi) +
               ", at most three decimals";
        return arg_millis(value, lo, hi, ms);
    };
}

option_take take_text(std::string& v) {
    return [&v](const char* value, std::string* why) {
        *why = "a text that is not empty";
        // Reads the value without a null test, so the row must name a value: only then does the
        // parser make sure there is one.
        if (value[0] == '\0')
            return false;
        v = value;
        return true;
    };
}

option_take take_each(std::vector<std::string>& v) {
    return [&v](const char* value, std::string* why) {
        *why = "a text that is not empty";
        if (value[0] == '\0')
            return false;
        // Appends, so the texts stay in the order given. The row needs `repeated`, or the parser
        // refuses the second one.
        v.emplace_back(value);
        return true;
    };
}

option_take take_checked(const char* what, std::function<bool(const char* value)> take) {
    // Only the pointer `what` is kept, so its text must live as long as the taker; a string
    // literal does.
    return [what, take = std::move(take)](const char* value, std::string* why) {
        *why = what;
        return take(value);
    };
}
