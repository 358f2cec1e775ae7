// gen: writes one test input, drawn from a seed, to standard output.
#include "gen.h"
#include "io.h"
#include "opening.h"

#include <cstdio>

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;  // standard output could not be written
constexpr int exit_usage = 2;

}  // namespace

int main(int argc, char** argv) {
    gen_options o;
    std::string err;
    int status = exit_ok;
    if (!tool_opened(gen_command_line(), gen_parse(argc, argv, o, &err), err,
                     {exit_ok, exit_failed, exit_usage}, status))
        return status;
    if (!write_all(1, gen_text(o.side, gen_image(o)))) {
        std::perror("gen: cannot write standard output");
        return exit_failed;
    }
    return exit_ok;
}
