/*
 * Creates output files under the spelling that dos_resolve finds and writes whole buffers to a
 * descriptor, starting again after an interrupted call.
 */
#include "doswrite.h"

#include "dosname.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int dos_create(const char* name, int* err) {
    const std::string path = dos_resolve(name);
    int fd;
    do
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        *err = errno;
    return fd;
}

bool dos_write_all(int fd, const void* data, std::size_t n, int* err) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0) {
            *err = errno;
            return false;
        }
        // A zero return sets no errno, so one is supplied; going round again could loop without
        // end.
        if (w == 0) {
            *err = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}
