#include "checker_run.h"
#include "os.h"
#include "signals.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static volatile sig_atomic_t checker_pid = 0;

pid_t running_checker() {
    return checker_pid;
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

// The checker's standard streams, folder, process group and signals, set
// up by posix_spawn in the new process before it runs the checker.
struct spawn_setup {
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attr;

    spawn_setup(const checker_call& c, int out) {
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDWR, 0);
        if (!c.keep_stderr)
            posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&files, out, 1);
        posix_spawn_file_actions_addchdir_np(&files, c.dir.c_str());
        posix_spawnattr_init(&attr);
        sigset_t defaults, mask;
        spawn_signals(defaults, mask);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setsigmask(&attr, &mask);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr,
                                 static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                    (c.own_group ? POSIX_SPAWN_SETPGROUP : 0)));
    }
    spawn_setup(const spawn_setup&) = delete;
    spawn_setup& operator=(const spawn_setup&) = delete;
    ~spawn_setup() {
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&files);
    }
};

checker_started checker_start(const checker_call& c) {
    checker_started s;
    owned_fd out_write;
    if (!make_pipe(s.out, out_write, O_CLOEXEC)) {
        s.why = errno_text("cannot make a pipe");
        return s;
    }
    std::string zeroth = c.name.empty() ? c.exe : c.name;
    std::string first = "tesmara";
    std::string second = c.test;
    char* argv[] = {zeroth.data(), first.data(), second.data(), nullptr};
    const spawn_setup setup(c, out_write.get());
    // Held until a handler can know the checker's process id.
    hold_signals();
    pid_t pid = -1;
    // Without copying grade's memory: the new process runs the checker, or
    // posix_spawn says why it could not.
    const int e = posix_spawn(&pid, c.exe.c_str(), &setup.files, &setup.attr, argv, environ);
    if (e == 0)
        checker_pid = pid;
    release_signals();
    if (e != 0) {
        s.why = "cannot start the checker " + c.exe + ": " + std::strerror(e);
        return s;
    }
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

checker_run checker_finish(checker_started& s) {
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
    const int st = wait_checker(s.pid);
    s.pid = -1;
    r.started = true;
    if (WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    else if (WIFSIGNALED(st))
        r.signal = WTERMSIG(st);
    return r;
}

checker_run run_checker(const checker_call& c) {
    checker_started s = checker_start(c);
    return checker_finish(s);
}
