// The solver: reads "tesmara.in", writes the quadtree code length of the
// image to "tesmara.out" as bare decimal digits with no line end.
// Exit status 0 when the answer was written, 1 when it could not be, or when
// the side does not fit in the grid (then "tesmara.out" is left empty, so
// no stale answer of an earlier test can be graded). Writes nothing to the
// console.
#include "citire.h"
#include "dimensiune.h"
#include "doswrite.h"

#include <charconv>
#include <unistd.h>

int main() {
    citire();
    int err = 0;
    const int out = dos_create("tesmara.out", &err);
    if (out < 0)
        return 1;
    bool bun = l <= latura_max;
    if (bun) {
        char text[16];
        const auto r = std::to_chars(text, text + sizeof text, dimensiune(1, 1, l));
        bun = dos_write_all(out, text, static_cast<std::size_t>(r.ptr - text), &err);
    }
    if (close(out) != 0)
        bun = false;
    return bun ? 0 : 1;
}
