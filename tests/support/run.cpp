#include "run.h"

#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Standard input as `how` asks, prepared in the parent: a descriptor, or -1
// for none at all.
int prepare_input(const run_options& how) {
    if (how.stdin_closed)
        return -1;
    if (!how.stdin_file.empty()) {
        const int fd = open(how.stdin_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("cannot open " + how.stdin_file);
        return fd;
    }
    const int fd = memfd_create("stdin", MFD_CLOEXEC);
    if (fd < 0 ||
        write(fd, how.input.data(), how.input.size()) != static_cast<ssize_t>(how.input.size()) ||
        lseek(fd, 0, SEEK_SET) != 0)
        throw std::runtime_error("cannot prepare standard input");
    return fd;
}

// In the child: standard output as `out` asks. `pipe_end` is the writing end
// of the caller's pipe for out_to::pipe.
void set_output(out_to out, int pipe_end) {
    if (out == out_to::pipe) {
        dup2(pipe_end, 1);
    } else if (out == out_to::dev_full) {
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, 1);
    } else if (out == out_to::broken_pipe) {
        int q[2];
        if (pipe(q) != 0)
            _exit(126);
        close(q[0]);
        dup2(q[1], 1);
        close(q[1]);
    } else {
        close(1);
    }
}

[[noreturn]] void child(const std::string& exe, const std::vector<std::string>& args,
                        const std::string& cwd, const run_options& how, int in, int out, int err) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    if (chdir(cwd.c_str()) != 0)
        _exit(126);
    if (in >= 0)
        dup2(in, 0);
    else
        close(0);
    set_output(how.out, out);
    if (err >= 0)
        dup2(err, 2);
    for (const std::string& e : how.env)
        putenv(const_cast<char*>(e.c_str()));
    if (how.file_size_limit >= 0) {
        signal(SIGXFSZ, SIG_IGN);
        const auto n = static_cast<rlim_t>(how.file_size_limit);
        const rlimit lim{n, n};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
            _exit(126);
    }
    if (how.uid >= 0) {
        const auto id = static_cast<unsigned>(how.uid);
        if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0)
            _exit(126);
    }
    execv(exe.c_str(), argv.data());
    _exit(127);
}

// Reads the open ones of `fds` to their ends, into the matching strings.
void drain(int out, int err, run_result& r) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* into[2] = {&r.out, &r.err};
    int open_ends = (out >= 0) + (err >= 0);
    while (open_ends > 0) {
        if (poll(fds, 2, -1) < 0)
            continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0)
                continue;
            char buf[4096];
            const ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                into[k]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open_ends;
            }
        }
    }
}

}  // namespace

run_result run_with(const std::string& exe, const std::vector<std::string>& args,
                    const std::string& cwd, const run_options& how) {
    const int in = prepare_input(how);
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (how.out == out_to::pipe && pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (how.capture_err && pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        child(exe, args, cwd, how, in, out[1], err[1]);
    if (in >= 0)
        close(in);
    if (out[1] >= 0)
        close(out[1]);
    if (err[1] >= 0)
        close(err[1]);
    run_result r;
    if (how.meanwhile)
        how.meanwhile(pid);
    drain(out[0], err[0], r);
    int st = 0;
    struct rusage ru = {};
    while (wait4(pid, &st, 0, &ru) < 0) {
    }
    r.max_rss_kb = ru.ru_maxrss;
    if (WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    else if (WIFSIGNALED(st))
        r.signal = WTERMSIG(st);
    return r;
}

run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& cwd, out_to out) {
    run_options how;
    how.out = out;
    return run_with(exe, args, cwd, how);
}

run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& cwd, out_to out,
                       const std::function<void(int pid)>& meanwhile) {
    run_options how;
    how.out = out;
    how.meanwhile = meanwhile;
    return run_with(exe, args, cwd, how);
}
