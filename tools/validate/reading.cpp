#include "validate.h"

#include "citeste.h"
#include "dosread.h"

#include <string>
#include <sys/mman.h>
#include <unistd.h>

// The text is handed to the solver's reader through an in-memory file, so
// the explanation is the reader's own and never a copy of its rules.
std::string solver_reading(std::string_view token) {
    const int fd = memfd_create("value", MFD_CLOEXEC);
    if (fd < 0)
        return "the solver's reading is unknown";
    if (write(fd, token.data(), token.size()) != static_cast<ssize_t>(token.size())) {
        close(fd);
        return "the solver's reading is unknown";
    }
    dos_reader in;
    in.drop_cr = true;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::string said;
    if (dos_open_read(in, path.c_str())) {
        uint32_t v = 0;
        int n = 0;
        while (dos_peek(in) != dos_end) {
            if (!citeste(in, v)) {
                if (n > 0)
                    said += ", then fail";
                break;
            }
            if (n++ > 0)
                said += " then ";
            said += std::to_string(static_cast<int32_t>(v));
        }
        dos_close(in);
    }
    close(fd);
    return said.empty() ? "the solver's read fails on it" : "the solver would read it as " + said;
}
