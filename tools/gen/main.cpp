// gen: writes one test input, drawn from a seed, to standard output.
#include "gen.h"
#include "io.h"

#include <cstdio>

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;  // standard output could not be written
constexpr int exit_usage = 2;

}  // namespace

int main(int argc, char** argv) {
    gen_options o;
    std::string err;
    const parse_end end = gen_parse(argc, argv, o, &err);
    if (end == parse_help)
        return write_all(1, gen_usage()) ? exit_ok : exit_failed;
    if (end == parse_error) {
        std::fprintf(stderr, "gen: %s\n(gen --help tells more)\n", err.c_str());
        return exit_usage;
    }
    if (!write_all(1, gen_text(o.side, gen_image(o)))) {
        std::perror("gen: cannot write standard output");
        return exit_failed;
    }
    return exit_ok;
}
