/*
 * Names the steps of a start for error messages and carries a box_report over a pipe as raw bytes,
 * which works because both ends are the same program.
 */
#include "box_parts.h"

#include <cerrno>
#include <unistd.h>

namespace {

// Indexed by step number, so the order must match the step constants; an entry left out would
// shift the names after it.
const char* const step_names[step_count] = {
    "",
    "hear from the keeper",
    "start a session",
    "make the mounts private",
    "mount the box's root",
    "bind the system folders",
    "bind the loader's cache",
    "make /etc",
    "bind a --bind path",
    "make /dev",
    "mount /proc",
    "mount /box",
    "mount /tmp and /dev/shm",
    "copy tesmara.in into the box",
    "copy the program's files",
    "change to the box's root",
    "make the box's root read-only",
    "set the host name",
    "bring up the loopback",
    "start the program's process",
    "join the cgroup",
    "set a resource limit",
    "set the stack limit (above the hard limit here? --stack-limit sets a lower one)",
    "set the standard descriptors",
    "change to /box",
    "become the box user",
    "drop the capabilities",
    "set no_new_privs",
    "make a cgroup namespace",
    "join a session keyring of its own",
    "load the system-call filter",
    "start the program",
};

}  // namespace

const char* step_name(int step) {
    // step_none and numbers out of range get a general phrase instead of a bad index.
    return step > step_none && step < step_count ? step_names[step] : "set up the box";
}

void send_report(int fd, const box_report& r) {
    while (write(fd, &r, sizeof r) < 0 && errno == EINTR) {
    }
}

bool read_report(int fd, box_report& r) {
    for (;;) {
        const ssize_t n = read(fd, &r, sizeof r);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file gives 0 and so false: the writer closed without reporting.
        return n == static_cast<ssize_t>(sizeof r);
    }
}
