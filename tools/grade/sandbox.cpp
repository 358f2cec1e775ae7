/*
 * Runs one program under time, memory and file-size limits and reports how it ended. run_limited
 * forks; the child goes through start_child, which sets up its folder, streams and limits before
 * exec, while the parent polls for its end and kills it once the wall-clock limit has passed. The
 * child leads a process group of its own, which lets the parent end its descendants along with it.
 * The wait status and resource usage are then sorted into a run_outcome, which withheld and
 * describe read.
 */
#include "grade.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Reaches the parent as an ordinary exit, so such a run comes back as run_exited with status 127,
// not as a false return.
constexpr int exit_no_start = 127;  // the child could not set itself up

void set_limit(int resource, rlim_t soft, rlim_t hard) {
    struct rlimit r;
    r.rlim_cur = soft;
    r.rlim_max = hard;
    setrlimit(resource, &r);
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void start_child(const char* exe, const char* cwd, const grade_limits& lim) {
    setpgid(0, 0);
    if (chdir(cwd) != 0)
        _exit(exit_no_start);
    const int null_in = open("/dev/null", O_RDONLY);
    const int null_out = open("/dev/null", O_WRONLY);
    if (null_in < 0 || null_out < 0)
        _exit(exit_no_start);
    dup2(null_in, 0);
    dup2(null_out, 1);
    dup2(null_out, 2);
    // An ignored signal stays ignored across exec, so the default is restored in case the parent
    // ignores SIGPIPE.
    signal(SIGPIPE, SIG_DFL);
    // CPU time is limited in whole seconds: the soft limit sends SIGXCPU,
    // the hard one a second later SIGKILL. A finer limit is checked
    // afterwards from the time used.
    const auto cpu_s = static_cast<rlim_t>((lim.time_ms + 999) / 1000);
    set_limit(RLIMIT_CPU, cpu_s, cpu_s + 1);
    if (lim.memory_mb > 0) {
        const auto bytes = static_cast<rlim_t>(lim.memory_mb) * 1024 * 1024;
        set_limit(RLIMIT_AS, bytes, bytes);
    }
    const auto file_bytes = static_cast<rlim_t>(grade_file_limit_mb) * 1024 * 1024;
    set_limit(RLIMIT_FSIZE, file_bytes, file_bytes);
    set_limit(RLIMIT_CORE, 0, 0);
    char* argv[] = {const_cast<char*>(exe), nullptr};
    // The path is resolved after chdir, while run_limited tested it from the parent's folder, so a
    // relative exe would have to hold from both. execv returns only when it fails.
    execv(exe, argv);
    _exit(exit_no_start);
}

long millis(const struct timeval& t) {
    return static_cast<long>(t.tv_sec) * 1000 + static_cast<long>(t.tv_usec) / 1000;
}

}  // namespace

bool run_limited(const std::string& exe, const std::string& cwd, const grade_limits& lim,
                 run_outcome& o, std::string* err) {
    if (access(exe.c_str(), X_OK) != 0) {
        *err = "cannot run " + exe + ": " + std::strerror(errno);
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        *err = std::string("fork failed: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0)
        start_child(exe.c_str(), cwd.c_str(), lim);
    setpgid(pid, pid);  // also here, so the group exists whichever runs first

    int st = 0;
    struct rusage ru;
    std::memset(&ru, 0, sizeof ru);
    bool timed_out = false;
    for (;;) {
        // Polls until the deadline; after the kill it can block, since the child is certain to
        // end.
        const pid_t r = wait4(pid, &st, timed_out ? 0 : WNOHANG, &ru);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR) {
            *err = std::string("wait failed: ") + std::strerror(errno);
            return false;
        }
        const auto spent = std::chrono::steady_clock::now() - start;
        if (!timed_out && spent > std::chrono::milliseconds(lim.wall_ms())) {
            kill(-pid, SIGKILL);
            timed_out = true;
            continue;
        }
        const struct timespec pause = {0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    // What the program left running in its group ends with it.
    kill(-pid, SIGKILL);
    // Clears what an earlier run may have left in the caller's object.
    o = run_outcome();
    o.wall_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
    o.cpu_ms = millis(ru.ru_utime) + millis(ru.ru_stime);
    o.memory_kb = ru.ru_maxrss;
    const bool killed = WIFSIGNALED(st);
    const int sig = killed ? WTERMSIG(st) : 0;
    // The order matters. A run killed at the deadline also looks like a death by SIGKILL, so the
    // timeout is tested first. CPU time comes before the other signals because SIGXCPU is one too,
    // and it also catches a program that exited normally after 1700 ms under a limit of 1500.
    if (timed_out) {
        o.end = run_wall_limit;
    } else if (sig == SIGXCPU || o.cpu_ms > lim.time_ms) {
        o.end = run_cpu_limit;
    } else if (killed) {
        o.end = run_signal;
        o.signal = sig;
    } else {
        o.end = run_exited;
        o.status = WEXITSTATUS(st);
    }
    return true;
}

// A nonzero exit status does not count here; only a run cut short by a limit or a signal does.
bool withheld(const run_outcome& o) {
    return o.end != run_exited;
}

std::string describe(const run_outcome& o) {
    switch (o.end) {
    case run_exited:
        return "exit " + std::to_string(o.status);
    case run_signal: {
        // Gives null for a number with no known name, and then the number stands alone; signal 11
        // on Linux reads "signal 11 (SIGSEGV)".
        const char* name = sigabbrev_np(o.signal);
        return "signal " + std::to_string(o.signal) +
               (name != nullptr ? std::string(" (SIG") + name + ")" : "");
    }
    case run_cpu_limit:
        return "time limit (CPU)";
    case run_wall_limit:
        return "time limit (wall clock)";
    }
    return "";
}
