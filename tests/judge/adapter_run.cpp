#include "adapter_run.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void child(const std::string& exe, const std::vector<std::string>& args,
                        const std::string& cwd, const adapter_start& how, int out, int err) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (chdir(cwd.c_str()) != 0)
        _exit(126);
    if (how.stdin_closed) {
        close(0);
    } else {
        const int in = open(how.stdin_file.empty() ? "/dev/null" : how.stdin_file.c_str(), O_RDONLY);
        if (in < 0)
            _exit(126);
        dup2(in, 0);
    }
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    if (!how.tmpdir.empty())
        setenv("TMPDIR", how.tmpdir.c_str(), 1);
    for (const std::string& e : how.env)
        putenv(const_cast<char*>(e.c_str()));
    if (how.file_size_limit >= 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{static_cast<rlim_t>(how.file_size_limit), static_cast<rlim_t>(how.file_size_limit)};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
            _exit(126);
    }
    execv(exe.c_str(), argv.data());
    _exit(127);
}

// Reads both pipes to their ends.
void drain(int out, int err, adapter_result& r) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* into[2] = {&r.out, &r.err};
    int open_ends = 2;
    while (open_ends > 0) {
        if (poll(fds, 2, -1) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_ends;
            }
        }
    }
}

}  // namespace

adapter_result run_adapter(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& cwd, const adapter_start& how) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(out[0]);
        close(err[0]);
        child(exe, args, cwd, how, out[1], err[1]);
    }
    close(out[1]);
    close(err[1]);
    adapter_result r;
    drain(out[0], err[0], r);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0) {
    }
    if (WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    else if (WIFSIGNALED(st))
        r.signal = WTERMSIG(st);
    return r;
}
