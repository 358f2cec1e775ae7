/*
 * Runs the checker as a child process and reports what it printed and how it ended. Two pipes join
 * parent and child: one carries the checker's standard output, the other carries an errno if the
 * child fails before its program begins. Signals are held around the fork and around the reaping,
 * so the process id noted for the signal handler matches a child not yet reaped.
 */
#include "runchecker.h"
#include "scratch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// In the child, between fork and exec: only async-signal-safe calls. A
// failure is sent back through `report` as the errno value.
[[noreturn]] static void start_child(const char* exe, char* const argv[], const char* dir, int out,
                                     int report) {
    // dup2 leaves its new descriptors open across exec, while both pipes' own ends carry O_CLOEXEC
    // and vanish there.
    const int null = open("/dev/null", O_RDWR);
    int e = 0;
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 2) < 0 || dup2(out, 1) < 0 || chdir(dir) != 0)
        e = errno;
    else {
        signal(SIGPIPE, SIG_DFL);
        default_signals();
        execv(exe, argv);
        e = errno;
    }
    while (write(report, &e, sizeof e) < 0 && errno == EINTR) {
    }
    // _exit skips the atexit handlers and stdio buffers copied from the parent, which are the
    // parent's to run and flush.
    _exit(127);
}

static void read_capped(int fd, std::string& out) {
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        // Reading goes on past the cap, with the excess dropped, so that a talkative checker never
        // blocks on a full pipe. With 4000 bytes held and 200 read, 96 are kept; after that room
        // is 0.
        const std::size_t room = out_cap - out.size();
        out.append(buf, std::min(room, static_cast<std::size_t>(n)));
    }
}

checker_run run_checker(const std::string& exe, const std::string& name, const std::string& dir,
                        const std::string& test) {
    checker_run r;
    int out[2];
    int report[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        r.why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return r;
    }
    if (pipe2(report, O_CLOEXEC) != 0) {
        r.why = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return r;
    }
    // Writable copies, since execv takes non-const pointers, made before the fork because the
    // child may not allocate.
    std::string zeroth = name;
    std::string first = "x";
    std::string second = test;
    char* argv[] = {zeroth.data(), first.data(), second.data(), nullptr};
    // Held until the handler knows the checker's process id.
    hold_signals();
    const pid_t pid = fork();
    if (pid == 0)
        start_child(exe.c_str(), argv, dir.c_str(), out[1], report[1]);
    if (pid > 0)
        note_checker(pid);
    release_signals();
    // The parent's write ends must go before it reads: while one stays open, the reads below never
    // see the end of the pipe.
    close(out[1]);
    close(report[1]);
    if (pid < 0) {
        r.why = std::string("cannot start the checker: ") + std::strerror(errno);
        close(out[0]);
        close(report[0]);
        return r;
    }
    read_capped(out[0], r.out);
    close(out[0]);
    int e = 0;
    ssize_t got;
    // A successful exec closes the child's end, so this reads 0 bytes; a full int means the start
    // failed.
    while ((got = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    // Waited for without reaping it first: while its process id is noted,
    // it must stay the checker's, not be free for another process.
    siginfo_t ended;
    while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    // Held so that the handler cannot run between the reaping and the clearing of the noted id,
    // when that id could already belong to another process.
    hold_signals();
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    note_checker(0);
    release_signals();
    if (got == static_cast<ssize_t>(sizeof e)) {
        r.why = "cannot start the checker " + exe + ": " + std::strerror(e);
        return r;
    }
    r.started = true;
    if (WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    else if (WIFSIGNALED(st))
        r.signal = WTERMSIG(st);
    return r;
}

void fill_std_fds() {
    // Ascending order matters: open returns the lowest free descriptor, so with 0 in use and 1
    // closed it normally returns 1 itself and needs no dup2.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0) {
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0 && null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
}
