// The solver as judges run a submission: the test input on standard input,
// the answer on standard output, as its decimal digits and a line end. The
// reading and the code length are the solver's own; only the two ends differ.
// Exit status 1 when the answer cannot be written, or when the side does not
// fit in the grid.
#include "dimensiune.h"
#include "doswrite.h"
#include "grid.h"

#include <charconv>

int main() {
    citire_din("/dev/stdin");
    if (l > latura_max)
        return 1;
    char text[16];
    const auto r = std::to_chars(text, text + sizeof text - 1, dimensiune(1, 1, l));
    *r.ptr = '\n';
    int err = 0;
    return dos_write_all(1, text, static_cast<std::size_t>(r.ptr + 1 - text), &err) ? 0 : 1;
}
