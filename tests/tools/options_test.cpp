// The tools' one option parser, driven by a small table of its own.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Where the table's options store what they read. The defaults differ from the values that
// values_reach_their_places passes in, so an option that stored nothing would show there.
struct parsed {
    long jobs = 1;
    // Held in milliseconds though the option is given in seconds: 2.5 is stored as 2500, and the
    // table's bounds 1 and 3600000 read as 0.001 and 3600 in the error text.
    long time_ms = 1000;
    bool quiet = false;
    // Starts true because its option, --no-colour, can only turn it off.
    bool colour = true;
    std::string out;
    std::vector<std::string> binds;
};

// The entries write into the fields of `p`, so `p` must outlive the command_line returned and each
// parse made with it.
command_line table(parsed& p) {
    return {"tool",
            "[options] INPUT...",
            "Does one thing.\n",
            {
                {"jobs", 'j', "N", "runs at once, 1 to 64", take_int(1, 64, p.jobs)},
                {"time-limit", 0, "S", "seconds a run", take_seconds(1, 3600000, p.time_ms)},
                {"quiet", 0, nullptr, "says nothing", take_flag(p.quiet)},
                {"no-colour", 0, nullptr, "plain text", take_flag_off(p.colour)},
                {"out", 0, "DIR", "where it writes\nand a second line", take_text(p.out)},
                {"bind", 0, "PATH", "a folder", take_each(p.binds), true},
            },
            "exit status: 0 done\n"};
}

struct parse_case {
    std::vector<const char*> args;
    parse_end end;
    const char* err;  // for parse_error
    std::vector<std::string> operands;
    bool options_first = false;  // the table read with options only before the first operand
};

// Lets a row end in a word instead of a bare true for options_first.
constexpr bool first = true;

// Operands come back as char pointers; as strings they compare by content, not by address.
std::vector<std::string> texts(const std::vector<const char*>& v) {
    return {v.begin(), v.end()};
}

TEST(options, reads_each_form_and_names_each_usage_error) {
    // The rows also fix which rule wins where two could apply: --help beats an earlier bad value
    // (--jobs=x), but is itself a plain value right after --out and an operand after --. Options
    // may follow operands, unless options_first is set: then `-j 2 in -x` leaves -x as an operand
    // instead of an unknown option.
    const parse_case cases[] = {
        {{"a", "b"}, parse_ok, "", {"a", "b"}},
        {{"--jobs", "4", "a"}, parse_ok, "", {"a"}},
        {{"--jobs=4", "a"}, parse_ok, "", {"a"}},
        {{"-j", "4", "a"}, parse_ok, "", {"a"}},
        {{"-j4", "a"}, parse_ok, "", {"a"}},
        {{"--", "--jobs", "-"}, parse_ok, "", {"--jobs", "-"}},
        {{"-", "--quiet", "-1"}, parse_ok, "", {"-", "-1"}},
        {{"--bind", "/x", "--bind=/y"}, parse_ok, "", {}},
        {{"--jobs", "2", "--help"}, parse_help, "", {}},
        {{"--jobs=x", "--help"}, parse_help, "", {}},
        {{"--", "--help"}, parse_ok, "", {"--help"}},
        {{"--out", "--help"}, parse_ok, "", {}},
        {{"--quiet", "in", "--jobs", "x", "--", "--help"},
         parse_ok,
         "",
         {"in", "--jobs", "x", "--", "--help"},
         first},
        {{"-j", "2", "in", "-x", "-appes"}, parse_ok, "", {"in", "-x", "-appes"}, first},
        {{"--", "-x", "in"}, parse_ok, "", {"-x", "in"}, first},
        {{"-", "--quiet"}, parse_ok, "", {"-", "--quiet"}, first},
        {{"--quiet", "--help", "in"}, parse_help, "", {}, first},
        {{"--jobs", "in"},
         parse_error,
         "--jobs must be a decimal integer from 1 to 64, found 'in'",
         {},
         first},
        {{"--quiet", "--quiet", "in"}, parse_error, "--quiet is given twice", {}, first},
        {{"--jobs=0"}, parse_error, "--jobs must be a decimal integer from 1 to 64, found '0'", {}},
        {{"--jobs"}, parse_error, "--jobs needs a value", {}},
        {{"--jobs", "2", "-j3"}, parse_error, "--jobs is given twice", {}},
        {{"--quiet=yes"}, parse_error, "--quiet takes no value", {}},
        {{"--jbos", "2"}, parse_error, "unknown option '--jbos'; did you mean --jobs?", {}},
        {{"--time"}, parse_error, "unknown option '--time'; did you mean --time-limit?", {}},
        {{"--hlep"}, parse_error, "unknown option '--hlep'; did you mean --help?", {}},
        {{"--colour=2"}, parse_error, "unknown option '--colour'", {}},
        {{"-x"}, parse_error, "unknown option '-x'", {}},
        {{"--out="}, parse_error, "--out must be a text that is not empty, found ''", {}},
        {{"--time-limit", "0.0005"},
         parse_error,
         "--time-limit must be seconds from 0.001 to 3600, at most three decimals, found '0.0005'",
         {}},
        {{"--jobs", "\x1b"},
         parse_error,
         "--jobs must be a decimal integer from 1 to 64, found '\\x1B'",
         {}},
    };
    for (const parse_case& c : cases) {
        std::string trace;
        for (const char* a : c.args)
            trace += std::string(a) + " ";
        // Rows have no names, so a failure is told apart by its arguments.
        SCOPED_TRACE(trace + (c.options_first ? "(options first)" : ""));
        parsed p;
        // Element 0 stands for the program's name, which the parser must skip: no row expects it
        // among the operands. The casts give main's argument type to string literals, so the
        // parser must not write through these pointers.
        std::vector<char*> argv = {const_cast<char*>("tool")};
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        std::vector<const char*> operands;
        std::string err;
        command_line t = table(p);
        t.options_first = c.options_first;
        // No null pointer ends this argv, so the parser has to stop by the count: for a lone
        // --jobs the count is 2, and the missing value must be noticed from that.
        const parse_end end =
            parse_command_line(t, static_cast<int>(argv.size()), argv.data(), operands, &err);
        EXPECT_EQ(end, c.end);
        // Checked for each row, so a parse that ends in parse_ok or parse_help must leave the text
        // empty.
        EXPECT_EQ(err, c.err);
        // After help or an error the operands are left unchecked; callers get no promise about
        // them.
        if (end == parse_ok) {
            EXPECT_EQ(texts(operands), c.operands);
        }
    }
}

TEST(options, values_reach_their_places) {
    parsed p;
    // Mixes the separate and the = forms, and puts options after the operand `in`, which must not
    // end the reading of options here.
    const char* args[] = {"tool",    "-j",          "7",      "--time-limit=2.5",
                          "--quiet", "--no-colour", "in",     "--out=dir",
                          "--bind",  "/a b",        "--bind", "/c"};
    std::vector<const char*> operands;
    std::string err;
    // The 12 counts the entries of args, the program's name included; change both together. The
    // assertion stops the test on a failed parse, since the values below would then mean nothing.
    ASSERT_EQ(parse_command_line(table(p), 12, const_cast<char**>(args), operands, &err), parse_ok)
        << err;
    EXPECT_EQ(p.jobs, 7);
    EXPECT_EQ(p.time_ms, 2500);
    EXPECT_TRUE(p.quiet);
    EXPECT_FALSE(p.colour);
    EXPECT_EQ(p.out, "dir");
    // A repeatable option keeps its values in the order given, with the space inside the first one
    // intact.
    EXPECT_EQ(p.binds, (std::vector<std::string>{"/a b", "/c"}));
    EXPECT_EQ(texts(operands), std::vector<std::string>{"in"});
}

TEST(options, usage_text_comes_from_the_table) {
    parsed p;
    // The help column follows the longest entry: two spaces, the 14 characters of `--time-limit S`
    // and two more put it after 18, where second lines start too. The --help line is not in the
    // table, and the note on --bind comes from the true that ends its entry.
    EXPECT_EQ(usage_text(table(p)),
              "usage: tool [options] INPUT...\n"
              "Does one thing.\n"
              "\n"
              "options:\n"
              "  -j, --jobs N    runs at once, 1 to 64\n"
              "  --time-limit S  seconds a run\n"
              "  --quiet         says nothing\n"
              "  --no-colour     plain text\n"
              "  --out DIR       where it writes\n"
              "                  and a second line\n"
              "  --bind PATH     a folder (may be given more than once)\n"
              "  --help          this text\n"
              "Each option is given as --name VALUE or --name=VALUE, at most once unless\n"
              "it says so.\n"
              "\n"
              "exit status: 0 done\n");
    EXPECT_EQ(usage_error_text(table(p), "--jobs needs a value"),
              "tool: --jobs needs a value\n(tool --help tells more)\n");
    // The same hint that closes the error text above, here without its line break.
    EXPECT_EQ(usage_hint(table(p)), "(tool --help tells more)");
}

}  // namespace
