// The solver as judges run a submission: the test input on standard input,
// the answer on standard output, as its decimal digits and a line end. The
// reading and the code length are the solver's own; only the two ends differ.
// Exit status 1 when the answer cannot be written, or when the side does not
// fit in the grid.
//
// Standard input is read through descriptor 0 itself, never through a name
// such as /dev/stdin: a judge's chroot may hold no such file.
#include "citire.h"
#include "dimensiune.h"
#include "dosread.h"
#include "doswrite.h"

#include <charconv>

constexpr int exit_answered = 0;
constexpr int exit_failed = 1;

int main() {
    static dos_reader in;  // its buffer kept off the stack
    in.drop_cr = true;
    dos_open_fd(in, 0);
    citire_reader(in);
    if (l > latura_max)
        return exit_failed;
    char text[16];
    const auto r = std::to_chars(text, text + sizeof text - 1, dimensiune(1, 1, l));
    *r.ptr = '\n';
    int err = 0;
    return dos_write_all(1, text, static_cast<std::size_t>(r.ptr + 1 - text), &err) ? exit_answered
                                                                                    : exit_failed;
}
