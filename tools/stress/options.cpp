#include "stress.h"

#include "arg.h"

#include <cstring>
#include <iterator>

const char stress_usage[] =
    "usage: stress PROGRAM [options]\n"
    "Runs PROGRAM in the box on tests drawn from gen, small sides first and\n"
    "growing, and compares each answer with the solver's as the checker reads\n"
    "it. A wrong answer, a text that is no number, no answer, a crash (a\n"
    "signal or an exit status other than 0) and a limit are failures. The\n"
    "first failure is shrunk to the smallest test that still fails the same\n"
    "way, which is written as a test folder: tesmara.in, tesmara.ok, NAME and\n"
    "tesmara.png, the picture show draws.\n"
    "\n"
    "options:\n"
    "  --kinds LIST        gen kinds, comma-separated (default: uniform,\n"
    "                      checker,noise,quadtree,blocks)\n"
    "  --sides A-B         sides from A to B, 1 to 239 (or one side: --sides N;\n"
    "                      default 1-239)\n"
    "  --colours LIST      colour counts for noise, quadtree and blocks, each 1\n"
    "                      to 256, comma-separated (default 2,3,16,256)\n"
    "  --runs N            try at most N tests\n"
    "  --time S            search for at most S seconds (default 60 when no\n"
    "                      --runs is given)\n"
    "  --seed S            the run's seed, 0 to 18446744073709551615 (default 1)\n"
    "  -j N                boxes at once, 1 to 64 (default 1)\n"
    "  --out DIR           the folder to write, new or empty (default: a new\n"
    "                      folder stress-XXXXXX in the current directory)\n"
    "  --time-limit S      CPU time per run (default 1; wall clock twice that\n"
    "                      plus 1 s)\n"
    "  --memory-limit MB   memory per run (default 64; 0 for none)\n"
    "  --no-sandbox        run PROGRAM as a plain child process\n"
    "  --help              this text\n"
    "\n"
    "The same PROGRAM and options find and shrink the same test.\n"
    "\n"
    "exit status: 0 no failure found, 1 a failure found and written, 2 usage\n"
    "error or a program, box or folder that cannot be used\n";

namespace {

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

bool parse_sides(const char* text, long& lo, long& hi) {
    const char* dash = std::strchr(text, '-');
    if (dash == nullptr)
        return arg_int(text, 1, 239, lo) && arg_int(text, 1, 239, hi);
    const std::string first(text, dash);
    return arg_int(first.c_str(), 1, 239, lo) && arg_int(dash + 1, lo, 239, hi);
}

struct option_rule {
    const char* name;
    const char* what;  // what its value must be, for the message
    bool (*take)(const char* value, stress_options& o);
};

const option_rule rules[] = {
    {"--kinds", "a comma-separated list of uniform, checker, noise, quadtree, blocks",
     [](const char* v, stress_options& o) { return parse_kinds(v, o.kinds); }},
    {"--sides", "A-B or N, sides from 1 to 239, A at most B",
     [](const char* v, stress_options& o) { return parse_sides(v, o.side_min, o.side_max); }},
    {"--colours", "a comma-separated list of counts from 1 to 256",
     [](const char* v, stress_options& o) { return parse_colours(v, o.colours); }},
    {"--runs", "a decimal integer from 1 to 1000000000",
     [](const char* v, stress_options& o) { return arg_int(v, 1, 1000000000, o.runs); }},
    {"--time", "seconds from 0.001 to 86400, at most three decimals",
     [](const char* v, stress_options& o) { return arg_millis(v, 1, 86400000, o.time_ms); }},
    {"--seed", "a decimal integer from 0 to 18446744073709551615",
     [](const char* v, stress_options& o) { return arg_u64(v, o.seed); }},
    {"-j", "a decimal integer from 1 to 64",
     [](const char* v, stress_options& o) { return arg_int(v, 1, 64, o.jobs); }},
    {"--out", "a folder",
     [](const char* v, stress_options& o) {
         o.out = v;
         return *v != '\0';
     }},
    {"--time-limit", "seconds from 0.001 to 3600, at most three decimals",
     [](const char* v, stress_options& o) { return arg_millis(v, 1, 3600000, o.lim.time_ms); }},
    {"--memory-limit", "megabytes from 0 to 65536",
     [](const char* v, stress_options& o) { return arg_int(v, 0, 65536, o.lim.memory_mb); }},
};

}  // namespace

bool stress_parse(int argc, char** argv, stress_options& o, std::string* err) {
    o = stress_options();
    for (int k = 0; k < static_cast<int>(std::size(gen_kind_names)); ++k)
        o.kinds.push_back(static_cast<gen_kind>(k));
    o.colours = {2, 3, 16, 256};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-sandbox") == 0) {
            o.contained = false;
            continue;
        }
        const option_rule* rule = nullptr;
        for (const option_rule& r : rules)
            if (std::strcmp(argv[i], r.name) == 0)
                rule = &r;
        if (rule != nullptr) {
            if (i + 1 == argc || !rule->take(argv[i + 1], o)) {
                *err = std::string(rule->name) + " needs " + rule->what +
                       (i + 1 == argc ? "" : std::string(", found '") + argv[i + 1] + "'");
                return false;
            }
            ++i;
        } else if (argv[i][0] == '-') {
            *err = std::string("unknown option '") + argv[i] + "'";
            return false;
        } else if (o.program.empty()) {
            o.program = argv[i];
        } else {
            *err = std::string("expected one PROGRAM, found '") + argv[i] + "' as well";
            return false;
        }
    }
    if (o.program.empty()) {
        *err = "expected PROGRAM";
        return false;
    }
    if (o.runs == 0 && o.time_ms == 0)
        o.time_ms = 60000;
    o.lim.wall_ms = 2 * o.lim.time_ms + 1000;
    return true;
}
