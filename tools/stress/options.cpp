/*
 * Turns the command line into a stress_options that the search can use as it stands.
 * stress_command builds the table of options, whose entries write straight into the options object
 * they were built for, through the small list and range parsers above it. stress_parse fills in
 * the defaults, lets the table overwrite them, then works out the values that depend on what was
 * given. stress_command_line builds the same table over an object of its own, for showing only.
 */
#include "stress.h"

#include "arg.h"
#include "options.h"
#include "shown.h"

#include <cstring>
#include <functional>
#include <iterator>

namespace {

// Cuts at each comma and keeps empty items: "a,,b" gives "a", "" and "b", and an empty text gives
// one empty item. The list is therefore never empty, and refusing an empty item is left to the
// parser of the items.
std::vector<std::string> split_list(const char* text) {
    std::vector<std::string> items;
    std::string item;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            items.push_back(item);
            item.clear();
            if (*p == '\0')
                return items;
        } else {
            item += *p;
        }
    }
}

// Replaces the default list rather than adding to it. On false the list holds the items before the
// bad one, so it must not be used. A kind named twice is kept twice and takes two places among the
// tests of each side.
bool parse_kinds(const char* text, std::vector<gen_kind>& kinds) {
    kinds.clear();
    for (const std::string& item : split_list(text)) {
        gen_kind k = gen_uniform;
        if (!gen_kind_named(item, k))
            return false;
        kinds.push_back(k);
    }
    return true;
}

bool parse_colours(const char* text, std::vector<long>& colours) {
    colours.clear();
    for (const std::string& item : split_list(text)) {
        long k = 0;
        if (!arg_int(item.c_str(), 1, 256, k))
            return false;
        colours.push_back(k);
    }
    return true;
}

// With "5-20", lo becomes 5 and hi may then be 5 to 239; "20-5" is refused because 5 is below the
// lo just read. The left part must be read first, which the order of && ensures.
bool parse_sides(const char* text, long& lo, long& hi) {
    const char* dash = std::strchr(text, '-');
    // A single side is read into both ends, so "7" sweeps side 7 alone.
    if (dash == nullptr)
        return arg_int(text, 1, 239, lo) && arg_int(text, 1, 239, hi);
    const std::string first(text, dash);
    return arg_int(first.c_str(), 1, 239, lo) && arg_int(dash + 1, lo, 239, hi);
}

// The entries hold references to the fields of o, so o must outlive the returned command line.
command_line stress_command(stress_options& o) {
    return {
        "stress",
        "PROGRAM [options]",
        "Runs PROGRAM in the box on tests drawn from gen, small sides first and\n"
        "growing, and compares each answer with the solver's as the checker reads\n"
        "it. A wrong answer, a text that is no number, no answer, a crash (a\n"
        "signal or an exit status other than 0) and a limit are failures. The\n"
        "first failure is shrunk to the smallest test that still fails the same\n"
        "way, which is written as a test folder: tesmara.in, tesmara.ok, NAME and\n"
        "tesmara.png, the picture show draws.\n"
        "\n"
        "PROGRAM is an executable, a source file or a folder of one program's\n"
        "sources, as grade takes it: sources are compiled once, in a box of their\n"
        "own, before the first test (the compile limits are grade's defaults);\n"
        "one that does not compile is reported as grade reports it, with the\n"
        "compiler's first lines.\n",
        {
            {"kinds", 0, "LIST",
             "gen kinds, comma-separated (default: uniform,\nchecker,noise,quadtree,blocks)",
             take_checked("a comma-separated list of uniform, checker, noise, quadtree, blocks",
                          [&o](const char* v) { return parse_kinds(v, o.kinds); })},
            {"sides", 0, "A-B",
             "sides from A to B, 1 to 239 (or one side: --sides N;\ndefault 1-239)",
             take_checked("A-B or N, sides from 1 to 239, A at most B",
                          [&o](const char* v) { return parse_sides(v, o.side_min, o.side_max); })},
            {"colours", 0, "LIST",
             "colour counts for noise, quadtree and blocks, each 1\nto 256, comma-separated "
             "(default 2,3,16,256)",
             take_checked("a comma-separated list of counts from 1 to 256",
                          [&o](const char* v) { return parse_colours(v, o.colours); })},
            {"runs", 0, "N", "try at most N tests", take_int(1, 1000000000, o.runs)},
            {"time", 0, "S", "search for at most S seconds (default 60 when no\n--runs is given)",
             take_seconds(1, 86400000, o.time_ms)},
            {"seed", 0, "S", "the run's seed, 0 to 18446744073709551615 (default 1)",
             take_checked("a decimal integer from 0 to 18446744073709551615",
                          [&o](const char* v) { return arg_u64(v, o.seed); })},
            {"jobs", 'j', "N",
             "boxes at once, 1 to 64 (default: the CPUs stress\nmay use, as grade's)",
             take_int(1, 64, o.jobs)},
            {"out", 0, "DIR",
             "the folder to write, new or empty (default: a new\nfolder stress-XXXXXX in the "
             "current directory)",
             take_text(o.out)},
            {"time-limit", 0, "S", "CPU time per run (default 1; wall clock twice that\nplus 1 s)",
             take_seconds(1, 3600000, o.lim.time_ms)},
            {"memory-limit", 0, "MB", "memory per run (default 64; 0 for none)",
             take_int(0, 65536, o.lim.memory_mb)},
            {"languages", 0, "FILE",
             "the table of languages (default: grade's own,\ntools/grade/languages.yaml)",
             take_text(o.languages)},
            {"no-sandbox", 0, nullptr, "run PROGRAM as a plain child process",
             take_flag_off(o.contained)},
        },
        "The same PROGRAM and options find and shrink the same test.\n"
        "\n"
        "exit status: 0 no failure found, 1 a failure found and written, 2 usage\n"
        "error, a source that does not compile, or a program or folder that\n"
        "cannot be used, 3 judge error: no box to be had, or a step of a box or\n"
        "of stress's own files that failed\n"};
}

}  // namespace

const command_line& stress_command_line() {
    // Static like the table, and declared before it, because the table's entries refer to it for
    // as long as the program runs.
    static stress_options o;
    static const command_line c = stress_command(o);
    return c;
}

parse_end stress_parse(int argc, char** argv, stress_options& o, std::string* err) {
    // The defaults have to be in place before the parse, since an option given replaces its whole
    // list and one left out leaves the default standing.
    o = stress_options();
    // Counts through the table of names, so it relies on the kinds being numbered from 0 in step
    // with that table.
    for (int k = 0; k < static_cast<int>(std::size(gen_kind_names)); ++k)
        o.kinds.push_back(static_cast<gen_kind>(k));
    o.colours = {2, 3, 16, 256};
    std::vector<const char*> programs;
    const parse_end end = parse_command_line(stress_command(o), argc, argv, programs, err);
    // Leaves before the dependent values below are set: o is complete only when parse_ok is
    // returned.
    if (end != parse_ok)
        return end;
    if (programs.size() != 1) {
        *err = programs.empty() ? std::string("expected PROGRAM")
                                : std::string("expected one PROGRAM, found '") +
                                      printable(programs[1]) + "' as well";
        return parse_error;
    }
    o.program = programs[0];
    // The clock is a default only when neither bound was given. With --runs alone time_ms stays 0,
    // so the count by itself ends the search.
    if (o.runs == 0 && o.time_ms == 0)
        o.time_ms = 60000;
    // Worked out after the parse so that it follows --time-limit: 1000 ms of CPU time gives 3000
    // ms of wall clock.
    o.lim.wall_ms = 2 * o.lim.time_ms + 1000;
    // The option accepts 1 to 64, so 0 can only mean that it was not given.
    if (o.jobs == 0)
        o.jobs = default_jobs(64);
    return parse_ok;
}
