#include "run.h"

#include <fcntl.h>
#include <signal.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& cwd, out_to out) {
    return run_program(exe, args, cwd, out, nullptr);
}

run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& cwd, out_to out,
                       const std::function<void(int pid)>& meanwhile) {
    int p[2] = {-1, -1};
    if (out == out_to::pipe && pipe(p) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        if (out == out_to::pipe) {
            dup2(p[1], 1);
            close(p[0]);
            close(p[1]);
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
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    run_result r;
    if (out == out_to::pipe)
        close(p[1]);
    if (meanwhile)
        meanwhile(pid);
    if (out == out_to::pipe) {
        char buf[4096];
        for (ssize_t n; (n = read(p[0], buf, sizeof buf)) != 0;) {
            if (n < 0)
                break;
            r.out.append(buf, static_cast<std::size_t>(n));
        }
        close(p[0]);
    }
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
