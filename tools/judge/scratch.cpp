#include "scratch.h"
#include "os.h"

#include "checker_run.h"
#include "signals.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// What the handler cleans up, kept where it can read it without allocating:
// the scratch directory ("" when there is none). It changes only while the
// signals are held.
static char scratch_dir[PATH_MAX];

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
    const pid_t pid = running_checker();
    if (pid > 0) {
        kill(pid, SIGKILL);
        wait_child(pid);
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
    catch_ending_signals(on_ending_signal, false);
}

// Makes a fresh scratch directory in `in` and notes it for the handler;
// false with errno set when `in` takes none.
static bool make_in(const std::string& in, std::string& made) {
    made = in + "/tesmara-judge-XXXXXX";
    if (made.size() >= sizeof scratch_dir) {
        errno = ENAMETOOLONG;
        return false;
    }
    // Held, so that a signal cannot come between making it and noting it.
    hold_signals();
    const bool ok = make_fresh_folder(made);
    const int e = errno;
    if (ok) {
        made.copy(scratch_dir, made.size());
        scratch_dir[made.size()] = '\0';
    }
    release_signals();
    errno = e;
    return ok;
}

bool make_scratch(std::string& dir, std::string* err) {
    // Each place tried, as the failure names it: a judge may start the
    // adapter with a $TMPDIR of its own host that its sandbox lacks, or with
    // no /tmp at all.
    struct place {
        std::string folder;
        std::string named;
    };
    std::vector<place> places;
    std::string why = "cannot make a scratch directory: ";
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir != '\0')
        places.push_back({tmpdir, std::string("in $TMPDIR (") + tmpdir + ")"});
    else
        why += "$TMPDIR is not set; ";
    if (places.empty() || places[0].folder != "/tmp")
        places.push_back({"/tmp", "in /tmp"});
    char cwd[PATH_MAX];
    const bool have_cwd = getcwd(cwd, sizeof cwd) != nullptr;
    const int cwd_error = errno;
    if (have_cwd)
        places.push_back({cwd, std::string("in the working folder (") + cwd + ")"});
    for (const place& p : places) {
        std::string made;
        if (make_in(p.folder, made)) {
            dir = made;
            return true;
        }
        why += p.named + ": " + std::strerror(errno) + "; ";
    }
    if (!have_cwd)
        why += std::string("in the working folder: ") + std::strerror(cwd_error) + "; ";
    why.resize(why.size() - 2);
    *err = why;
    return false;
}

void remove_scratch(const std::string& dir) {
    hold_signals();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    scratch_dir[0] = '\0';
    release_signals();
}

copy_end copy_into(int from, const std::string& from_name, const std::string& to,
                   std::uint64_t limit, std::string* err, bool* blank) {
    if (blank != nullptr)
        *blank = true;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        *err = errno_text("cannot create " + to);
        return copy_end::write_failed;
    }
    copy_end end = copy_fd(from, out, limit, blank);
    if (end == copy_end::read_failed)
        *err = errno_text("cannot read " + from_name);
    else if (end == copy_end::write_failed)
        *err = errno_text("cannot write " + to);
    if (close(out) != 0 && end == copy_end::all) {
        *err = errno_text("cannot write " + to);
        end = copy_end::write_failed;
    }
    return end;
}
