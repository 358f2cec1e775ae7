#include "checker_run.h"
#include "os.h"
#include "signals.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static volatile sig_atomic_t checker_pid = 0;

pid_t running_checker() {
    return checker_pid;
}

// In the child, between fork and exec: only async-signal-safe calls. A
// failure is sent back through `report` as the errno value.
[[noreturn]] static void start_child(const checker_call& c, char* const argv[], int out,
                                     int report) {
    if (c.own_group)
        setpgid(0, 0);
    const int null = retry_eintr([&] { return open("/dev/null", O_RDWR); });
    int e = 0;
    if (null < 0 || dup2(null, 0) < 0 || (!c.keep_stderr && dup2(null, 2) < 0) ||
        dup2(out, 1) < 0 || chdir(c.dir.c_str()) != 0)
        e = errno;
    else {
        signal(SIGPIPE, SIG_DFL);
        default_signals();
        execv(c.exe.c_str(), argv);
        e = errno;
    }
    retry_eintr([&] { return write(report, &e, sizeof e); });
    _exit(127);
}

// Reads `fd` once, keeping the first checker_out_cap bytes; false at its
// end (or a failed read).
static bool read_capped(int fd, std::string& out) {
    char buf[4096];
    const ssize_t n = retry_eintr([&] { return read(fd, buf, sizeof buf); });
    if (n <= 0)
        return false;
    const std::size_t room = checker_out_cap - out.size();
    out.append(buf, std::min(room, static_cast<std::size_t>(n)));
    return true;
}

// Waits for `pid` without reaping it first: while its process id is noted,
// it must stay the checker's, not be free for another process.
static int wait_checker(pid_t pid) {
    siginfo_t ended;
    retry_eintr([&] { return waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT); });
    hold_signals();
    int st = 0;
    wait_child(pid, &st);
    if (checker_pid == pid)
        checker_pid = 0;
    release_signals();
    return st;
}

checker_started checker_start(const checker_call& c) {
    checker_started s;
    owned_fd out_write, report_write;
    if (!make_pipe(s.out, out_write, O_CLOEXEC) || !make_pipe(s.report, report_write, O_CLOEXEC)) {
        s.why = errno_text("cannot make a pipe");
        return s;
    }
    std::string zeroth = c.name.empty() ? c.exe : c.name;
    std::string first = "tesmara";
    std::string second = c.test;
    char* argv[] = {zeroth.data(), first.data(), second.data(), nullptr};
    // Held until a handler can know the checker's process id.
    hold_signals();
    const pid_t pid = fork();
    if (pid == 0)
        start_child(c, argv, out_write.get(), report_write.get());
    if (pid > 0)
        checker_pid = pid;
    release_signals();
    if (pid < 0)
        s.why = errno_text("cannot start the checker");
    else
        s.ended.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    s.pid = pid;
    return s;
}

bool checker_ended(const checker_started& s) {
    siginfo_t ended;
    ended.si_pid = 0;
    return s.pid > 0 &&
           waitid(P_PID, static_cast<id_t>(s.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == s.pid;
}

void checker_wake_fds(const checker_started& s, std::vector<int>& fds) {
    if (s.ended.valid())
        fds.push_back(s.ended.get());
    if (s.out.valid() && !s.out_closed)
        fds.push_back(s.out.get());
}

void checker_read_ready(checker_started& s) {
    if (!s.out.valid() || s.out_closed)
        return;
    pollfd p = {s.out.get(), POLLIN, 0};
    if (retry_eintr([&] { return poll(&p, 1, 0); }) == 1)
        s.out_closed = !read_capped(s.out.get(), s.said);
}

checker_run checker_finish(checker_started& s, const checker_call& c) {
    checker_run r;
    if (s.pid < 0) {
        r.why = s.why;
        return r;
    }
    while (!s.out_closed)
        s.out_closed = !read_capped(s.out.get(), s.said);
    r.out = std::move(s.said);
    s.out.reset();
    s.ended.reset();
    int e = 0;
    const ssize_t got = retry_eintr([&] { return read(s.report.get(), &e, sizeof e); });
    s.report.reset();
    const int st = wait_checker(s.pid);
    s.pid = -1;
    if (got == static_cast<ssize_t>(sizeof e)) {
        r.why = "cannot start the checker " + c.exe + ": " + std::strerror(e);
        return r;
    }
    r.started = true;
    if (WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    else if (WIFSIGNALED(st))
        r.signal = WTERMSIG(st);
    return r;
}

checker_run run_checker(const checker_call& c) {
    checker_started s = checker_start(c);
    return checker_finish(s, c);
}
