// The form of a contestant's output, before the checker reads it: white
// space (blanks and line ends), one decimal integer, white space, nothing
// else. The checker's own reading is more lenient (it stops after the
// number); this leaves "2 hello" or "2\n42" no way through.
#include "judge.h"
#include "os.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Where reading the output has got to: before the number, in its sign or
// digits, or after it.
enum class part { before, sign, digits, after };

std::string byte_named(unsigned char c) {
    if (c >= 33 && c < 127)
        return std::string("'") + static_cast<char>(c) + "'";
    return "byte " + std::to_string(c);
}

}  // namespace

form_check output_form(const std::string& path) {
    form_check f;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        f.why = errno_text("cannot open " + path);
        return f;
    }
    unsigned char buf[4096];
    part at = part::before;
    std::uint64_t offset = 0;
    for (;;) {
        const ssize_t n = retry_eintr([&] { return read(fd, buf, sizeof buf); });
        if (n < 0) {
            f.why = errno_text("cannot read " + path);
            close(fd);
            return f;
        }
        if (n == 0)
            break;
        for (ssize_t i = 0; i < n; ++i, ++offset) {
            const unsigned char c = buf[i];
            const bool fits = at == part::before   ? is_space(c) || c == '-' || is_digit(c)
                              : at == part::sign   ? is_digit(c)
                              : at == part::digits ? is_digit(c) || is_space(c)
                                                   : is_space(c);
            if (!fits) {
                f.read = true;
                f.problem = "byte " + std::to_string(offset + 1) + ": found " + byte_named(c) +
                            ", expected " +
                            (at == part::after ? "nothing but white space after the number"
                                               : "a decimal integer");
                close(fd);
                return f;
            }
            if (at == part::before && !is_space(c))
                at = c == '-' ? part::sign : part::digits;
            else if (at == part::digits && is_space(c))
                at = part::after;
        }
    }
    close(fd);
    f.read = true;
    if (at == part::before || at == part::sign)
        f.problem = "the output ends before a decimal integer";
    return f;
}
