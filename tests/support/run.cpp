#include "run.h"
#include "os.h"

#include "files.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using steady = std::chrono::steady_clock;

// Standard input as `how` asks, prepared in the parent: a descriptor, or -1
// for none at all.
int prepare_input(const run_options& how) {
    if (how.stdin_closed)
        return -1;
    if (!how.stdin_file.empty()) {
        const int fd = open(how.stdin_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            support_fail(errno_text("cannot open " + how.stdin_file));
        return fd;
    }
    const int fd = memfd_create("stdin", MFD_CLOEXEC);
    if (fd < 0 || !write_all(fd, how.input) || lseek(fd, 0, SEEK_SET) != 0)
        support_fail(errno_text("cannot prepare standard input"));
    return fd;
}

// The program's environment: the caller's, with `how.env` and $TMPDIR on top.
std::vector<std::string> environment(const run_options& how) {
    std::vector<std::string> set = how.env;
    if (!how.tmpdir.empty())
        set.push_back("TMPDIR=" + how.tmpdir);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view have = *e;
        bool replaced = false;
        for (const std::string& s : set)
            replaced |= have.substr(0, have.find('=') + 1) == s.substr(0, s.find('=') + 1);
        if (!replaced)
            env.emplace_back(have);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// In the child: standard output as `out` asks. `pipe_end` is the writing end
// of the caller's pipe for out_to::pipe.
bool set_output(out_to out, int pipe_end) {
    if (out == out_to::pipe)
        return dup2(pipe_end, 1) == 1;
    if (out == out_to::dev_full) {
        const int full = open("/dev/full", O_WRONLY);
        return full >= 0 && dup2(full, 1) == 1;
    }
    if (out == out_to::broken_pipe) {
        int q[2];
        if (pipe(q) != 0 || dup2(q[1], 1) != 1)
            return false;
        close(q[0]);
        if (q[1] != 1)
            close(q[1]);
        return true;
    }
    close(1);
    return true;
}

// The steps of a forked child before the program runs. One that fails
// sends its step and errno back through a close-on-exec pipe, so that a
// failure of the test's own setup is never taken for the program's status.
enum child_step {
    child_folder,
    child_input,
    child_output,
    child_file_limit,
    child_user,
    child_exec
};

const char* const child_step_names[] = {
    "change to its folder", "set its standard input", "set its standard output or error",
    "limit its file size",  "take the other user",    "execute it",
};

struct child_report {
    int step;
    int error;
};

[[noreturn]] void child_failed(int report, child_step step) {
    const child_report r{step, errno};
    ssize_t ignored = write(report, &r, sizeof r);
    (void)ignored;
    _exit(127);
}

// In the child, between fork and exec: system calls only, so that it is
// safe in a process with threads (a fuzzer's, say).
[[noreturn]] void forked_child(const char* exe, char* const* argv, char* const* envp,
                               const std::string& cwd, const run_options& how, int in, int out,
                               int err, int report) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    if (chdir(cwd.c_str()) != 0)
        child_failed(report, child_folder);
    if (in < 0)
        close(0);
    else if (dup2(in, 0) != 0)
        child_failed(report, child_input);
    if (!set_output(how.out, out) || (err >= 0 && dup2(err, 2) != 2))
        child_failed(report, child_output);
    if (how.file_size_limit >= 0) {
        signal(SIGXFSZ, SIG_IGN);
        const auto n = static_cast<rlim_t>(how.file_size_limit);
        const rlimit lim{n, n};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
            child_failed(report, child_file_limit);
    }
    if (how.uid >= 0) {
        const auto id = static_cast<unsigned>(how.uid);
        if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0)
            child_failed(report, child_user);
    }
    execve(exe, argv, envp);
    child_failed(report, child_exec);
}

// Forks the child of forked_child and waits until it has executed the
// program; a step that failed before ends the test run with its reason.
pid_t fork_child(const char* exe, char* const* argv, char* const* envp, const std::string& cwd,
                 const run_options& how, int in, int out, int err) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        support_fail(errno_text("cannot make a pipe"));
    const pid_t pid = fork();
    if (pid < 0)
        support_fail(errno_text("cannot fork"));
    if (pid == 0)
        forked_child(exe, argv, envp, cwd, how, in, out, err, report[1]);
    close(report[1]);
    child_report r{};
    ssize_t got;
    while ((got = read(report[0], &r, sizeof r)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof r)) {
        wait_child(pid, nullptr, nullptr);
        support_fail(std::string("cannot start ") + exe + ": cannot " + child_step_names[r.step] +
                     ": " + std::strerror(r.error));
    }
    return pid;
}

// Starts the program through posix_spawn, whose cost does not grow with the
// caller's memory as fork's copy of its page tables does: a fuzz target's
// sanitized process is large, and starts the checker thousands of times.
// Returns its process id; one that cannot be started ends the test run with
// the reason.
pid_t spawn(const char* exe, char* const* argv, char* const* envp, const std::string& cwd,
            out_to out, int in, int out_end, int err) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&fa, in, 0);
    else
        posix_spawn_file_actions_addclose(&fa, 0);
    int broken[2] = {-1, -1};
    if (out == out_to::pipe) {
        posix_spawn_file_actions_adddup2(&fa, out_end, 1);
    } else if (out == out_to::dev_full) {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/full", O_WRONLY, 0);
    } else if (out == out_to::broken_pipe) {
        if (pipe2(broken, O_CLOEXEC) != 0)
            support_fail(errno_text("cannot make a pipe"));
        close(broken[0]);
        posix_spawn_file_actions_adddup2(&fa, broken[1], 1);
    } else {
        posix_spawn_file_actions_addclose(&fa, 1);
    }
    if (err >= 0)
        posix_spawn_file_actions_adddup2(&fa, err, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, exe, &fa, &attr, argv, envp);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (broken[1] >= 0)
        close(broken[1]);
    if (failed != 0)
        support_fail(std::string("cannot start ") + exe + ": " + std::strerror(failed));
    return pid;
}

// Milliseconds until `end`, at least 0; -1 (no end) when there is no deadline.
int ms_left(bool deadline, steady::time_point end) {
    if (!deadline)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - steady::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The program behind `pidfd` as the deadline sees it: killed once it is
// past. Through its pidfd, so that no other process can be hit in its place.
struct watch {
    int pidfd = -1;
    steady::time_point end;
    bool fired = false;

    bool on() const { return pidfd >= 0 && !fired; }
    void fire() {
        syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        fired = true;
    }
};

// Reads the open ones of `out` and `err` to their ends, into `r`; kills the
// program at the deadline meanwhile.
void drain(int out, int err, watch& w, run_result& r) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* into[2] = {&r.out, &r.err};
    int open_ends = (out >= 0) + (err >= 0);
    while (open_ends > 0) {
        const int n = poll(fds, 2, ms_left(w.on(), w.end));
        if (n == 0)
            w.fire();
        if (n <= 0)
            continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0)
                continue;
            char buf[4096];
            const ssize_t got = read(fds[k].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR)
                continue;
            if (got > 0) {
                into[k]->append(buf, static_cast<std::size_t>(got));
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open_ends;
            }
        }
    }
}

// Waits for the program's end, killing it at the deadline.
void wait_end(pid_t pid, watch& w, run_result& r) {
    if (w.on()) {
        pollfd p{w.pidfd, POLLIN, 0};
        int n;
        while ((n = poll(&p, 1, ms_left(true, w.end))) < 0 && errno == EINTR) {
        }
        if (n == 0)
            w.fire();
    }
    int st = 0;
    struct rusage ru = {};
    wait_child(pid, &st, &ru);
    r.max_rss_kb = ru.ru_maxrss;
    if (WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    else if (WIFSIGNALED(st))
        r.signal = WTERMSIG(st);
}

}  // namespace

run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& cwd, const run_options& how) {
    std::vector<std::string> argv_strings = {exe};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = environment(how);
    const std::vector<char*> argv = pointers(argv_strings);
    const std::vector<char*> envp = pointers(env_strings);
    const int in = prepare_input(how);
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if ((how.out == out_to::pipe && pipe2(out, O_CLOEXEC) != 0) ||
        (how.capture_err && pipe2(err, O_CLOEXEC) != 0))
        support_fail(errno_text("cannot make a pipe"));
    // A file size limit and another user need a step between fork and exec.
    const pid_t pid =
        how.file_size_limit >= 0 || how.uid >= 0
            ? fork_child(exe.c_str(), argv.data(), envp.data(), cwd, how, in, out[1], err[1])
            : spawn(exe.c_str(), argv.data(), envp.data(), cwd, how.out, in, out[1], err[1]);
    run_result r;
    watch w;
    w.end = steady::now() + std::chrono::milliseconds(how.deadline_ms);
    if (how.deadline_ms > 0)
        w.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    for (const int fd : {in, out[1], err[1]})
        if (fd >= 0)
            close(fd);
    if (how.meanwhile)
        how.meanwhile(pid);
    drain(out[0], err[0], w, r);
    wait_end(pid, w, r);
    if (w.pidfd >= 0)
        close(w.pidfd);
    return r;
}

run_result run_tool(const std::string& exe, const std::vector<std::string>& args,
                    const std::string& cwd, const std::string& input) {
    run_options how;
    how.capture_err = true;
    how.input = input;
    return run_program(exe, args, cwd, how);
}

std::string no_other_user() {
    if (geteuid() != 0)
        return "only root can start grade as another user";
    std::ifstream max_ns("/proc/sys/user/max_user_namespaces");
    long allowed = 0;
    if (!(max_ns >> allowed) || allowed == 0)
        return "this kernel allows no user namespaces";
    return "";
}
