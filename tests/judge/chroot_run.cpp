/*
 * Runs one program in a chroot with three processes: the caller lays out mount points on disk, a
 * child mounts onto them in its own namespace, and a grandchild becomes the program. The list of
 * binds filled during the layout tells the child what to mount, and a second list records what was
 * mounted so that it can be undone. The child's exit status is the only thing passed back, so
 * setup failures and the program's own end share its range of values.
 */
#include "chroot_run.h"
#include "os.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The host's top folders a program needs to start: bound when folders,
// copied as links when links (as in a merged /usr).
constexpr const char* system_dirs[] = {"/usr",   "/bin",   "/sbin",  "/lib",
                                       "/lib32", "/lib64", "/libx32"};
constexpr const char* devices[] = {"/dev/null", "/dev/random", "/dev/urandom"};

// The child's exit statuses for a failed step: above any the program gives
// in these tests.
constexpr int failed_namespace = 120;
constexpr int failed_mount = 121;
constexpr int failed_fork = 122;
constexpr int failed_unmount = 123;
constexpr int failed_exec = 127;

// Makes the mount points and links of `root`, and the system folders' when
// `system`; false with *why on failure.
bool prepare(const std::string& root, bool system, std::vector<std::string>& binds,
             std::string* why) {
    // The folder must not exist yet, so a root can serve only one job: nothing here removes what
    // was made in it.
    const std::string dev = root + "/dev";
    if (mkdir(dev.c_str(), 0755) != 0) {
        *why = errno_text("cannot make " + dev);
        return false;
    }
    for (const char* d : devices) {
        const std::string at = root + d;
        // A bind mount of a file needs an existing file as its target; this empty one is covered
        // by the device later.
        const int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            *why = errno_text("cannot make " + at);
            return false;
        }
        close(fd);
        binds.push_back(d);
    }
    for (const char* d : system_dirs) {
        if (!system)
            break;
        // lstat looks at the link itself; stat would follow it and report a folder. A name the
        // host lacks is skipped.
        struct stat st;
        if (lstat(d, &st) != 0)
            continue;
        const std::string at = root + d;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = readlink(d, target, sizeof target - 1);
            // The link's text is copied unchanged, so it resolves inside the chroot: usr/bin leads
            // to the root's own /usr/bin.
            if (n <= 0 || symlink(std::string(target, static_cast<std::size_t>(n)).c_str(),
                                  at.c_str()) != 0) {
                *why = errno_text("cannot copy the link " + std::string(d));
                return false;
            }
        } else if (S_ISDIR(st.st_mode)) {
            if (mkdir(at.c_str(), 0755) != 0) {
                *why = errno_text("cannot make " + at);
                return false;
            }
            binds.push_back(d);
        }
    }
    return true;
}

// In the child: binds `from` read-only at `at`.
bool bind_read_only(const std::string& from, const std::string& at,
                    std::vector<std::string>& mounted) {
    if (mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    // Recorded before the remount, so that a failure there still gets this mount undone.
    mounted.push_back(at);
    // The first mount call can't make a bind read-only; that takes this second one, a remount.
    return mount(nullptr, at.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// In the child: binds each of `binds` read-only into `root`, then makes each
// of `read_only` (inside the root) read-only in place.
bool mount_all(const std::string& root, const std::vector<std::string>& binds,
               const std::vector<std::string>& read_only, std::vector<std::string>& mounted) {
    for (const std::string& b : binds)
        if (!bind_read_only(b, root + b, mounted))
            return false;
    // Binding a folder onto itself makes it a mount of its own, which can turn read-only while the
    // rest of the root stays writable.
    for (const std::string& f : read_only)
        if (!bind_read_only(root + f, root + f, mounted))
            return false;
    return true;
}

bool unmount_all(const std::vector<std::string>& mounted) {
    bool ok = true;
    // Newest first, since a later mount may lie on an earlier one. A failure doesn't stop the
    // loop, so the others are still tried.
    for (auto it = mounted.rbegin(); it != mounted.rend(); ++it)
        if (umount2(it->c_str(), 0) != 0)
            ok = false;
    return ok;
}

[[noreturn]] void start_program(const chroot_job& job) {
    // The three files are opened before the chroot because their paths are outside it.
    const int in = open(job.stdin_file.c_str(), O_RDONLY);
    const int out = open(job.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(job.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chroot(job.root.c_str()) != 0 || chdir(job.cwd.c_str()) != 0)
        _exit(failed_exec);
    std::vector<char*> argv{const_cast<char*>(job.program.c_str())};
    for (const std::string& a : job.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The timer survives execve, and zero seconds would set none. A program stopped by it ends
    // with signal 14, which the child passes on as 142.
    alarm(static_cast<unsigned>(job.seconds));
    std::vector<char*> env;
    for (const std::string& e : job.env)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    execve(job.program.c_str(), argv.data(), env.data());
    _exit(failed_exec);
}

// The child: its own mounts, the program, then no mount left.
[[noreturn]] void in_namespace(const chroot_job& job, const std::vector<std::string>& binds) {
    // Without the private setting, mounts made here could spread to the host's namespace where its
    // root is shared.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        _exit(failed_namespace);
    std::vector<std::string> mounted;
    if (!mount_all(job.root, binds, job.read_only, mounted)) {
        unmount_all(mounted);
        _exit(failed_mount);
    }
    const std::string proc = job.root + "/proc";
    if (job.proc) {
        // A root that already has the folder is accepted.
        if ((mkdir(proc.c_str(), 0555) != 0 && errno != EEXIST) ||
            mount("proc", proc.c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
            unmount_all(mounted);
            _exit(failed_mount);
        }
        mounted.push_back(proc);
    }
    const pid_t pid = fork();
    if (pid == 0)
        start_program(job);
    int st = 0;
    if (pid > 0)
        wait_child(pid, &st);
    // The program must have ended first: a process still using a mount makes it busy, and the
    // unmount fails. This also runs when the fork failed.
    if (!unmount_all(mounted))
        _exit(failed_unmount);
    if (pid < 0)
        _exit(failed_fork);
    // The program's end, passed on: a signal as 128 plus its number.
    _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
}

}  // namespace

chroot_result run_in_chroot(const chroot_job& job) {
    chroot_result r;
    std::vector<std::string> binds;
    if (!prepare(job.root, job.system, binds, &r.why))
        return r;
    const pid_t pid = fork();
    if (pid < 0) {
        r.why = errno_text("cannot fork");
        return r;
    }
    if (pid == 0)
        in_namespace(job, binds);
    int st = 0;
    wait_child(pid, &st);
    // A child that was itself killed by a signal becomes -1 and counts as a failed setup.
    const int code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (code == failed_namespace || code == failed_mount || code == failed_fork ||
        code == failed_unmount || code == failed_exec || code < 0) {
        r.why = "the chroot failed (child status " + std::to_string(code) + ")";
        return r;
    }
    r.ran = true;
    // 139, for example, is reported as signal 11, and `status` keeps its -1.
    if (code > 128) {
        r.signal = code - 128;
    } else {
        r.status = code;
    }
    return r;
}
