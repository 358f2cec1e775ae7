// gen: writes one test input, drawn from a seed, to standard output.
#include "gen.h"
#include "io.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;  // standard output could not be written
constexpr int exit_usage = 2;

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0)
            return write_all(1, gen_usage) ? exit_ok : exit_failed;
    gen_options o;
    std::string err;
    if (!gen_parse(argc, argv, o, &err)) {
        std::fprintf(stderr, "gen: %s\n(gen --help tells more)\n", err.c_str());
        return exit_usage;
    }
    if (!write_all(1, gen_text(o.side, gen_image(o)))) {
        std::perror("gen: cannot write standard output");
        return exit_failed;
    }
    return exit_ok;
}
