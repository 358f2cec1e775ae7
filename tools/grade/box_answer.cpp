#include "box_parts.h"
#include "dosname.h"
#include "io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

answer_state take_answer(int dir, int out, long long cap) {
    const std::string name = dos_resolve_in(dir, "tesmara.out");
    // A link, a FIFO, a device or a folder is no answer; nothing may block.
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return answer_none;
    struct stat st;
    answer_state got = answer_none;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        switch (copy_fd(fd, out, static_cast<std::uint64_t>(cap))) {
        case copy_end::all:
            got = answer_taken;
            break;
        case copy_end::over_limit:
            got = answer_too_long;
            break;
        case copy_end::read_failed:
        case copy_end::write_failed:
            break;
        }
    close(fd);
    return got;
}
