// The tools' one option parser (tools/common/options.cpp) over arbitrary
// command lines: the fuzz input split at its zero bytes into arguments,
// read by a table of every kind of option the tools have (a flag, a flag
// that turns a default off, integers, seconds, texts, a repeated text, a
// one-letter form, a checked value). Checked against what the table
// promises: --help answers parse_help exactly where the help's rule puts it;
// a usage error is one line naming an option or the operands; and a command
// line that is read is read again to the same values when it is written
// back as --name=VALUE options and the operands after "--", whatever the
// order it came in.
#include "options.h"
#include "fuzz_check.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct values {
    bool flag = false, on = true;
    long count = 0, ms = 0;
    std::string text, checked;
    std::vector<std::string> each;
    std::vector<std::string> operands;
};

NOT_STEERING bool operator==(const values& a, const values& b) {
    return a.flag == b.flag && a.on == b.on && a.count == b.count && a.ms == b.ms &&
           a.text == b.text && a.checked == b.checked && a.each == b.each &&
           a.operands == b.operands;
}

command_line table(values& v, bool options_first) {
    command_line c = {
        "tool",
        "OPERAND... [options]",
        "A tool of every kind of option.\n",
        {
            {"flag", 0, nullptr, "a flag", take_flag(v.flag)},
            {"no-box", 0, nullptr, "a default turned off", take_flag_off(v.on)},
            {"jobs", 'j', "N", "a count", take_int(1, 64, v.count)},
            {"time", 0, "S", "seconds", take_seconds(1, 3600000, v.ms)},
            {"out", 'o', "DIR", "a text", take_text(v.text)},
            {"bind", 0, "PATH", "texts", take_each(v.each), true},
            {"kinds", 0, "LIST", "a checked value",
             take_checked("letters only",
                          [&v](const char* s) {
                              for (const char* p = s; *p != '\0'; ++p)
                                  if (*p < 'a' || *p > 'z')
                                      return false;
                              v.checked = s;
                              return true;
                          })},
        },
        "exit status: 0\n",
    };
    c.options_first = options_first;
    return c;
}

// The values the tables' takers fill in, and the tables, made once: without
// and with options_first.
values taken;
std::vector<command_line> tables;

parse_end parse(const std::vector<std::string>& args, bool options_first, values& v,
                std::string* err) {
    taken = values();
    // The parser takes the arguments as a program's, writable; they are
    // copied once for it.
    std::vector<std::string> own;
    own.reserve(args.size() + 1);
    own.emplace_back("tool");
    own.insert(own.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(own.size() + 1);
    for (std::string& a : own)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<const char*> operands;
    const parse_end end = parse_command_line(
        tables[options_first ? 1 : 0], static_cast<int>(own.size()), argv.data(), operands, err);
    v = taken;
    v.operands.assign(operands.begin(), operands.end());
    return end;
}

// The values written back as a command line of the table's own.
NOT_STEERING std::vector<std::string> written_back(const values& v) {
    std::vector<std::string> a;
    if (v.flag)
        a.emplace_back("--flag");
    if (!v.on)
        a.emplace_back("--no-box");
    if (v.count != 0)
        a.push_back("--jobs=" + std::to_string(v.count));
    if (v.ms != 0)
        a.push_back("--time=" + std::to_string(v.ms / 1000) + "." +
                    std::to_string(v.ms % 1000 + 1000).substr(1));
    if (!v.text.empty())
        a.push_back("--out=" + v.text);
    for (const std::string& e : v.each)
        a.push_back("--bind=" + e);
    if (!v.checked.empty())
        a.push_back("--kinds=" + v.checked);
    a.emplace_back("--");
    a.insert(a.end(), v.operands.begin(), v.operands.end());
    return a;
}

NOT_STEERING bool is_operand(const std::string& a) {
    return a.empty() || a[0] != '-' || a.size() == 1 || (a[1] >= '0' && a[1] <= '9');
}

// Whether --help stands where an option may, by the help's own rule: before
// "--" (and, with options_first, before the first operand), and not as the
// value of an option that takes one as the next argument.
NOT_STEERING bool asks_for_help(const std::vector<std::string>& args, bool options_first) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help")
            return true;
        if (a == "--" || (options_first && is_operand(a)))
            return false;
        if (is_operand(a))
            continue;
        const bool takes_value = a == "--jobs" || a == "--time" || a == "--out" || a == "--bind" ||
                                 a == "--kinds" || a == "-j" || a == "-o";
        if (takes_value)
            ++i;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tables = {table(taken, false), table(taken, true)};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const bool options_first = size > 0 && (data[0] & 1) != 0;
    std::vector<std::string> args;
    if (size > 1)
        for (const uint8_t* at = data + 1;;) {
            const uint8_t* const zero = std::find(at, data + size, 0);
            args.emplace_back(at, zero);
            if (zero == data + size)
                break;
            at = zero + 1;
        }
    values v;
    std::string err;
    const parse_end end = parse(args, options_first, v, &err);
    const auto shown = [&] {
        return std::string(fuzz_show(data, size) + "\nend " + std::to_string(end) + ": " + err);
    };
    fuzz_expect_lazy((end == parse_help) == asks_for_help(args, options_first),
                     "--help is answered where the rule does not put it, or not where it does",
                     shown);
    if (end == parse_error) {
        fuzz_expect_lazy(!err.empty() && err.find('\n') == std::string::npos,
                         "a usage error that is not one line", shown);
        const std::string text = usage_error_text(tables[options_first ? 1 : 0], err);
        fuzz_expect_lazy(text == "tool: " + err + "\n(tool --help tells more)\n",
                         "the usage error is not of the tools' form",
                         [&] { return shown() + "\n" + text; });
    }
    if (end != parse_ok)
        return 0;
    fuzz_expect_lazy(v.count == 0 || (v.count >= 1 && v.count <= 64), "a count out of its range",
                     shown);
    fuzz_expect_lazy(v.ms == 0 || (v.ms >= 1 && v.ms <= 3600000), "seconds out of their range",
                     shown);
    values again;
    std::string err2;
    const parse_end end2 = parse(written_back(v), false, again, &err2);
    fuzz_expect_lazy(end2 == parse_ok && again == v,
                     "the values written back are not read to the same values",
                     [&] { return shown() + "\nagain: " + std::to_string(end2) + ": " + err2; });
    return 0;
}
