// show: draws a test input as a PNG, with the quadtree's blocks outlined as
// the solver splits them.
#include "arg.h"
#include "citire.h"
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
    "colour, as for the solver), and an outline around every block the solver\n"
    "decides about, as it splits the image: black for the whole image, lighter\n"
    "with each level. Cells that no quarter of their split block holds (the\n"
    "last row and column of an odd side) are hatched. Below the image: the\n"
    "side, the answer and a legend. The solver's own reading and splitting\n"
    "code is used. The picture's text entries hold the input's name (Title),\n"
    "its side (Side) and the solver's answer (Answer).\n"
    "\n"
    "  --scale N   pixels per cell, 2 to 1000, the image at most 8001 pixels a\n"
    "              side (default: about 1440 pixels, at least 6 a cell);\n"
    "              also --scale=N\n"
    "  --help      this text\n"
    "\n"
    "exit status: 0 drawn, 1 nothing to draw (a side below 1 or above 239),\n"
    "2 usage error, unreadable input or unwritable picture\n";

namespace {

constexpr int exit_ok = 0;
constexpr int exit_nothing = 1;
constexpr int exit_usage = 2;
constexpr long max_side_px = 8001;  // about 190 MB of pixels, written in seconds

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
        const bool joined = std::strncmp(argv[i], "--scale=", 8) == 0;
        if (joined || std::strcmp(argv[i], "--scale") == 0) {
            if (scale != 0)
                return usage("--scale is given twice");
            const char* value = joined ? argv[i] + 8 : (i + 1 < argc ? argv[++i] : nullptr);
            if (value == nullptr || !arg_int(value, 2, 1000, scale))
                return usage("--scale needs a decimal integer from 2 to 1000");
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
    if (l == 0) {
        std::fprintf(stderr,
                     "show: %s: no side to draw: the solver reads the side as 0 (the file is "
                     "empty, holds 0, or does not start with a number)\n",
                     files[0]);
        return exit_nothing;
    }
    if (l < 1 || l > latura_max) {
        std::fprintf(stderr, "show: %s: the side is %d; only a side from 1 to %d can be drawn\n",
                     files[0], l, latura_max);
        return exit_nothing;
    }
    if (scale == 0)
        scale = legible_scale(l);
    const long side_px = l * scale + 1;
    if (side_px > max_side_px) {
        std::fprintf(stderr,
                     "show: --scale %ld makes an image of %ld pixels a side; at most %ld (--scale "
                     "%ld or less for a side of %d)\n",
                     scale, side_px, max_side_px, (max_side_px - 1) / l, l);
        return exit_usage;
    }
    std::string err;
    show_drawn d;
    if (!show_draw(files[1], static_cast<int>(scale), files[0], d, &err)) {
        std::fprintf(stderr, "show: cannot write %s: %s\n", files[1], err.c_str());
        return exit_usage;
    }
    std::printf("%s: side %d, %d bits, %zu block%s, %d x %d pixels\n", files[1], l, d.bits,
                d.blocks, d.blocks == 1 ? "" : "s", d.width, d.height);
    return exit_ok;
}
