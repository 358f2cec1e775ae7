#include "scratch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// The signals a judge ends a run with.
constexpr int ending_signals[] = {SIGTERM, SIGINT, SIGHUP};

// What the handler cleans up, kept where it can read it without allocating:
// the scratch directory ("" when there is none) and the checker's process
// id (0 when none runs). Both change only while the signals are held.
static char scratch_dir[PATH_MAX];
static volatile sig_atomic_t checker_pid = 0;

static std::string failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

static sigset_t ending_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : ending_signals)
        sigaddset(&set, sig);
    return set;
}

void hold_signals() {
    const sigset_t set = ending_set();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void release_signals() {
    const sigset_t set = ending_set();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void note_checker(pid_t pid) {
    checker_pid = pid;
}

// Only async-signal-safe calls from here to the end of on_ending_signal.
static void remove_scratch_files() {
    char path[sizeof scratch_dir + 16];
    std::size_t n = 0;
    while (scratch_dir[n] != '\0') {
        path[n] = scratch_dir[n];
        ++n;
    }
    path[n++] = '/';
    for (const char* name : scratch_names) {
        std::size_t k = 0;
        for (; name[k] != '\0'; ++k)
            path[n + k] = name[k];
        path[n + k] = '\0';
        unlink(path);
    }
    rmdir(scratch_dir);
}

static void on_ending_signal(int sig) {
    const pid_t pid = checker_pid;
    if (pid > 0) {
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (scratch_dir[0] != '\0')
        remove_scratch_files();
    // Die of the signal itself, so that the judge sees what ended us.
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void clean_up_on_signals() {
    struct sigaction sa = {};
    sa.sa_handler = on_ending_signal;
    sa.sa_mask = ending_set();  // one cleanup at a time
    for (const int sig : ending_signals) {
        struct sigaction old = {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &sa, nullptr);
    }
}

void default_signals() {
    for (const int sig : ending_signals)
        signal(sig, SIG_DFL);
    release_signals();
}

bool make_scratch(std::string& dir, std::string* err) {
    const char* base = std::getenv("TMPDIR");
    const std::string in = base != nullptr && *base != '\0' ? base : "/tmp";
    std::string tmpl = in + "/tesmara-judge-XXXXXX";
    if (tmpl.size() >= sizeof scratch_dir) {
        errno = ENAMETOOLONG;
        *err = failure("cannot make a scratch directory in", in);
        return false;
    }
    // Held, so that a signal cannot come between making it and noting it.
    hold_signals();
    const bool made = mkdtemp(tmpl.data()) != nullptr;
    if (made) {
        tmpl.copy(scratch_dir, tmpl.size());
        scratch_dir[tmpl.size()] = '\0';
    } else
        *err = failure("cannot make a scratch directory in", in);
    release_signals();
    if (made)
        dir = tmpl;
    return made;
}

void remove_scratch(const std::string& dir) {
    hold_signals();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    scratch_dir[0] = '\0';
    release_signals();
}

static bool write_bytes(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool write_all(int fd, const std::string& text) {
    return write_bytes(fd, text.data(), text.size());
}

static bool all_blank(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r' && p[i] != '\n')
            return false;
    return true;
}

copied copy_into(int from, const std::string& from_name, const std::string& to, std::uint64_t limit,
                 std::string* err, bool* blank) {
    if (blank != nullptr)
        *blank = true;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        *err = failure("cannot create", to);
        return copied::failed;
    }
    static char buf[65536];
    std::uint64_t total = 0;
    copied end = copied::all;
    for (;;) {
        const ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *err = failure("cannot read", from_name);
            end = copied::failed;
            break;
        }
        if (n == 0)
            break;
        const auto got = static_cast<std::size_t>(n);
        if (got > limit - total) {
            end = copied::over_limit;
            break;
        }
        total += got;
        if (blank != nullptr && *blank)
            *blank = all_blank(buf, got);
        if (!write_bytes(out, buf, got)) {
            *err = failure("cannot write", to);
            end = copied::failed;
            break;
        }
    }
    if (close(out) != 0 && end == copied::all) {
        *err = failure("cannot write", to);
        end = copied::failed;
    }
    return end;
}

bool write_whole_file(const std::string& path, const std::string& text, std::string* err) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *err = failure("cannot create", path);
        return false;
    }
    const bool ok = write_bytes(fd, text.data(), text.size());
    if (!ok)
        *err = failure("cannot write", path);
    if (close(fd) != 0 && ok) {
        *err = failure("cannot write", path);
        return false;
    }
    return ok;
}
