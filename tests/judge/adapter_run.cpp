#include "adapter_run.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

// Waits for the process behind `pidfd` to end, and kills it at the deadline.
// Through its pidfd, so that no other process can be hit in its place. (The
// system calls directly: the C library's header for them declares no C
// linkage.)
static void watch(int pidfd, int deadline_ms) {
    pollfd p{pidfd, POLLIN, 0};
    int n;
    while ((n = poll(&p, 1, deadline_ms)) < 0 && errno == EINTR) {
    }
    if (n == 0)
        syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
}

adapter_result run_adapter(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& cwd, const adapter_start& how) {
    run_options o = how;
    o.capture_err = true;
    if (!how.tmpdir.empty())
        o.env.push_back("TMPDIR=" + how.tmpdir);
    int pidfd = -1;
    std::thread watchdog;
    o.meanwhile = [&](int pid) {
        if (how.deadline_ms > 0)
            pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd >= 0)
            watchdog = std::thread(watch, pidfd, how.deadline_ms);
        if (how.meanwhile)
            how.meanwhile(pid);
    };
    const adapter_result r = run_with(exe, args, cwd, o);
    if (watchdog.joinable())
        watchdog.join();
    if (pidfd >= 0)
        close(pidfd);
    return r;
}
