// show: draws a test input as a PNG, with the quadtree's blocks outlined as
// the solver splits them.
#include "arg.h"
#include "dimensiune.h"
#include "grid.h"
#include "show.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

const char show_usage[] =
    "usage: show [--scale N] INPUT OUTPUT.png\n"
    "Draws the test input INPUT as a PNG picture: a square of N pixels per\n"
    "cell, one colour per cell value (values with the same low 8 bits are one\n"
    "colour, as for the solver), and a black outline around every block the\n"
    "solver decides about, as it splits the image. The solver's own reading\n"
    "and splitting code is used. The picture's text entries hold the input's\n"
    "name (Title), its side (Side) and the solver's answer (Answer).\n"
    "\n"
    "  --scale N   pixels per cell, 2 to 1000, the picture at most 20001\n"
    "              pixels a side (default: a picture of about 720 pixels)\n"
    "  --help      this text\n"
    "\n"
    "exit status: 0 drawn, 1 nothing to draw (a side below 1 or above 239),\n"
    "2 usage error, unreadable input or unwritable picture\n";

namespace {

constexpr int exit_ok = 0;
constexpr int exit_nothing = 1;
constexpr int exit_usage = 2;
constexpr long max_side_px = 20001;

int usage(const char* what) {
    std::fprintf(stderr, "show: %s\n(show --help tells more)\n", what);
    return exit_usage;
}

}  // namespace

int main(int argc, char** argv) {
    long scale = 0;
    const char* files[2] = {nullptr, nullptr};
    int n_files = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(show_usage, stdout);
            return exit_ok;
        }
        if (std::strcmp(argv[i], "--scale") == 0) {
            if (i + 1 == argc || !arg_int(argv[i + 1], 2, 1000, scale))
                return usage("--scale needs a decimal integer from 2 to 1000");
            ++i;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage((std::string("unknown option '") + argv[i] + "'").c_str());
        } else if (n_files < 2) {
            files[n_files++] = argv[i];
        } else {
            return usage("expected INPUT and OUTPUT.png only");
        }
    }
    if (n_files != 2)
        return usage("expected INPUT and OUTPUT.png");
    const int probe = open(files[0], O_RDONLY | O_CLOEXEC);
    if (probe < 0) {
        std::fprintf(stderr, "show: cannot read %s: %s\n", files[0], std::strerror(errno));
        return exit_usage;
    }
    close(probe);

    citire_din(files[0]);
    if (l < 1 || l > latura_max) {
        std::fprintf(stderr, "show: %s: the side is %d; only a side from 1 to %d can be drawn\n",
                     files[0], l, latura_max);
        return exit_nothing;
    }
    if (scale == 0)
        scale = default_scale(l);
    const long side_px = l * scale + 1;
    if (side_px > max_side_px) {
        std::fprintf(stderr,
                     "show: --scale %ld makes a picture of %ld pixels a side; at most %ld\n", scale,
                     side_px, max_side_px);
        return exit_usage;
    }
    std::vector<show_block> blocks;
    const int32_t bits = show_blocks(1, 1, l, blocks);
    if (bits != dimensiune(1, 1, l)) {
        std::fprintf(stderr, "show: the blocks give %d bits but the solver says %d\n", bits,
                     dimensiune(1, 1, l));
        return exit_usage;
    }
    std::string err;
    if (!write_png(files[1], static_cast<int>(side_px),
                   show_pixels(l, static_cast<int>(scale), blocks), files[0], l, bits, &err)) {
        std::fprintf(stderr, "show: cannot write %s: %s\n", files[1], err.c_str());
        return exit_usage;
    }
    std::printf("%s: side %d, %d bits, %zu block%s, %ld x %ld pixels\n", files[1], l, bits,
                blocks.size(), blocks.size() == 1 ? "" : "s", side_px, side_px);
    return exit_ok;
}
