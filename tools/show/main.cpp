// show: draws a test input as a PNG, with the quadtree's blocks outlined as
// the solver splits them.
#include "citire.h"
#include "opening.h"
#include "show.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int exit_ok = 0;
constexpr int exit_nothing = 1;
constexpr int exit_usage = 2;
constexpr long max_side_px = 8001;  // about 190 MB of pixels, written in seconds

// 0 stands for no --scale given; main then picks a scale once the side is known.
long scale = 0;

const command_line show_command = {
    "show",
    "[--scale N] INPUT OUTPUT.png",
    "Draws the test input INPUT as a PNG picture: a square of N pixels per\n"
    "cell, one colour per cell value (values with the same low 8 bits are one\n"
    "colour, as for the solver), and an outline around every block the solver\n"
    "decides about, as it splits the image: black for the whole image, lighter\n"
    "with each level. Cells that no quarter of their split block holds (the\n"
    "last row and column of an odd side) are hatched. Below the image: the\n"
    "side, the answer and a legend. The solver's own reading and splitting\n"
    "code is used. The picture's text entries hold the input's name (Title),\n"
    "its side (Side) and the solver's answer (Answer).\n",
    {{"scale", 0, "N",
      "pixels per cell, 2 to 1000, the image at most 8001 pixels a\n"
      "side (default: about 1440 pixels, at least 6 a cell)",
      take_int(2, 1000, scale)}},
    "exit status: 0 drawn, 1 nothing to draw (a side below 1 or above 239),\n"
    "2 usage error, unreadable input or unwritable picture\n"};

// A picture unwritten is exit 2, standard output with --help too.
const tool_ends show_ends = {exit_ok, exit_usage, exit_usage};

int usage(const std::string& what) {
    return usage_error(show_command, what, show_ends);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> files;
    int status = exit_ok;
    if (!tool_opened(show_command, argc, argv, files, show_ends, status))
        return status;
    // Too many files and too few get different messages, so this test has to come before the
    // general one.
    if (files.size() > 2)
        return usage("expected INPUT and OUTPUT.png only");
    if (files.size() != 2)
        return usage("expected INPUT and OUTPUT.png");
    // Opened only to learn whether the input can be read and, if not, to report the reason from
    // errno. Nothing is read through this descriptor: citire_din is given the path again.
    const int probe = open(files[0], O_RDONLY | O_CLOEXEC);
    if (probe < 0) {
        std::fprintf(stderr, "show: cannot read %s: %s\n", files[0], std::strerror(errno));
        return exit_usage;
    }
    close(probe);

    // The side that was read arrives in l, not as a return value, so the checks on l must follow
    // this call.
    citire_din(files[0]);
    if (l == 0) {
        std::fprintf(stderr,
                     "show: %s: no side to draw: the solver reads the side as 0 (the file is "
                     "empty, holds 0, or does not start with a number)\n",
                     files[0]);
        return exit_nothing;
    }
    // A side of 0 has had its own message above, so this catches negative sides and those over
    // latura_max. After it l is at least 1, which the division by l further down relies on.
    if (l < 1 || l > latura_max) {
        std::fprintf(stderr, "show: %s: the side is %d; only a side from 1 to %d can be drawn\n",
                     files[0], l, latura_max);
        return exit_nothing;
    }
    if (scale == 0)
        scale = legible_scale(l);
    // For a side of 239, --scale 33 gives 239 * 33 + 1 = 7888 pixels and passes; 34 gives 8127 and
    // is refused, and the message offers (8001 - 1) / 239 = 33, the largest scale that fits.
    const long side_px = l * scale + 1;
    if (side_px > max_side_px) {
        std::fprintf(stderr,
                     "show: --scale %ld makes an image of %ld pixels a side; at most %ld (--scale "
                     "%ld or less for a side of %d)\n",
                     scale, side_px, max_side_px, (max_side_px - 1) / l, l);
        return exit_usage;
    }
    show_drawn d;
    std::string err;
    // The limit just checked, with l at least 1, keeps scale at 8000 or less, so the cast to int
    // loses nothing.
    if (!show_draw(files[1], static_cast<int>(scale), files[0], d, &err)) {
        std::fprintf(stderr, "show: cannot write %s: %s\n", files[1], err.c_str());
        return exit_usage;
    }
    // The size printed comes from d, as show_draw filled it in, and not from side_px: the text
    // below the image adds to the height.
    std::printf("%s: side %d, %d bits, %zu block%s, %d x %d pixels\n", files[1], l, d.bits,
                d.blocks, d.blocks == 1 ? "" : "s", d.width, d.height);
    return exit_ok;
}
