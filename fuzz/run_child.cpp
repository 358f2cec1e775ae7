/*
 * Starts a program with its standard output on a pipe, gathers that output until the pipe ends,
 * then collects the exit status or signal.
 */
#include "run_child.h"

#include "fuzz_check.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

spawn_result spawn_program(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& cwd) {
    int p[2];
    // Close-on-exec keeps both ends out of the program; the copy made on descriptor 1 below lacks
    // the flag and stays open.
    if (pipe2(p, O_CLOEXEC) != 0)
        fuzz_fail("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int e = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // While the parent held this end, read would never report the end of the data and the loop
    // would hang.
    close(p[1]);
    if (e != 0)
        fuzz_fail("cannot start", exe);
    spawn_result r;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(p[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        r.out.append(buf, static_cast<std::size_t>(n));
    }
    close(p[0]);
    int st = 0;
    // Waits only after the reading, as a child blocked on a full pipe would never exit.
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    else if (WIFSIGNALED(st))
        r.signal = WTERMSIG(st);
    return r;
}
