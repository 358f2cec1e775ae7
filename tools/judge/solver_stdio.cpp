// The solver as judges run a submission: the test input on standard input,
// the answer on standard output, as its decimal digits and a line end. The
// reading and the code length are the solver's own; only the two ends differ.
// Exit status 1 when the answer cannot be written, or when the side does not
// fit in the grid.
//
// Standard input is read through descriptor 0 itself, never through a name
// such as /dev/stdin: a judge's chroot may hold no such file.
#include "citeste.h"
#include "dimensiune.h"
#include "doswrite.h"
#include "grid.h"

#include <charconv>

constexpr int exit_answered = 0;
constexpr int exit_failed = 1;

// The reading of citire_din, from a reader already open on standard input.
static void citire_stdin() {
    dos_reader in;
    in.fd = 0;
    in.drop_cr = true;
    // Once a read has failed, the stream stays failed: no later read of the
    // run changes anything.
    uint32_t v = 0;
    bool bun = citeste(in, v);
    if (bun)
        l = static_cast<int16_t>(v);
    const int16_t n = l;
    if (n > latura_max)
        return;
    int16_t x = 0;  // the pixel value before any was read
    for (int16_t i = 1; i <= n; ++i)
        for (int16_t j = 1; j <= n; ++j) {
            bun = bun && citeste(in, v);
            if (bun)
                x = static_cast<int16_t>(v);
            a[i][j] = static_cast<int8_t>(x);
        }
}

int main() {
    citire_stdin();
    if (l > latura_max)
        return exit_failed;
    char text[16];
    const auto r = std::to_chars(text, text + sizeof text - 1, dimensiune(1, 1, l));
    *r.ptr = '\n';
    int err = 0;
    return dos_write_all(1, text, static_cast<std::size_t>(r.ptr + 1 - text), &err) ? exit_answered
                                                                                    : exit_failed;
}
