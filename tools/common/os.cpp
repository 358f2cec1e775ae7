/*
 * Carries out the system calls behind owned_fd, pipes, error texts and waiting for a child.
 */
#include "os.h"

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

void owned_fd::reset(int fd) {
    // When fd is already held it must stay open, or fd_ would name a closed descriptor.
    if (fd_ >= 0 && fd_ != fd)
        close(fd_);
    fd_ = fd;
}

bool make_pipe(owned_fd& read_end, owned_fd& write_end, int flags) {
    int fds[2];
    if (pipe2(fds, flags) != 0)
        return false;
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

std::string errno_text(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

pid_t wait_child(pid_t pid, int* status, struct rusage* usage) {
    int st = 0;
    const pid_t got = retry_eintr([&] { return wait4(pid, &st, 0, usage); });
    // On failure *status keeps what it had.
    if (got >= 0 && status != nullptr)
        *status = st;
    return got;
}
