// The keeper's side of the box: makes it, watches the clock, the CPU time of
// the whole tree and grade's own signals, and does the accounting.
#include "box_parts.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Nonzero makes watch() return watch_stop at its next round, and the run then ends as
// run_interrupted. Nothing in this file sets it back to zero.
volatile std::sig_atomic_t box_stop_signal = 0;

namespace {

using clock_type = std::chrono::steady_clock;

// Takes its text from errno as it stands at this moment, so another call made in between can
// change the message.
std::string failure(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string in_scratch(const box_setup& s, const char* name) {
    return s.scratch + "/" + name;
}

// O_TRUNC matters because runs reuse the same paths: each run starts with an empty file.
int open_for_writing(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// The program's own file is copied once, so nothing it does can change it
// between tests; its permission bits come along, less any set-id bit.
bool copy_program(const std::string& program, const std::string& to, std::string* err) {
    const int in = open(program.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
        *err = failure("cannot read " + program);
        if (in >= 0)
            close(in);
        return false;
    }
    // The type and mode come from the open descriptor, so they belong to the very file that is
    // copied.
    if (!S_ISREG(st.st_mode)) {
        close(in);
        *err = "cannot run " + program + ": " +
               (S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file");
        return false;
    }
    // The mask drops the write bits too: mode 0755 becomes 0555. The mode binds later opens only,
    // so this descriptor can still write. O_EXCL refuses a file that is already there.
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0555);
    // The close counts as part of the copy, since a write error may show up only there.
    const bool ok = out >= 0 && copy_fd(in, out, LLONG_MAX) == copy_done && close(out) == 0;
    if (!ok)
        *err = failure("cannot copy " + program + " to " + to);
    close(in);
    return ok;
}

// Expects the file to exist and the text to go out in a single write, as the id maps under /proc
// require; a short write counts as a failure.
bool write_text(const std::string& path, const std::string& text, std::string* err) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool ok =
        fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!ok)
        *err = failure("cannot write " + path);
    if (fd >= 0)
        close(fd);
    return ok;
}

// In a user namespace the box's ids stand for the keeper's own.
bool map_ids(pid_t pid, std::string* err) {
    const std::string proc = "/proc/" + std::to_string(pid);
    // The order matters: without privileges, gid_map can be written only after setgroups has been
    // denied. Each map line reads inside id, outside id, count, so exactly one id is mapped.
    return write_text(proc + "/setgroups", "deny", err) &&
           write_text(proc + "/uid_map",
                      std::to_string(box_uid) + " " + std::to_string(getuid()) + " 1", err) &&
           write_text(proc + "/gid_map",
                      std::to_string(box_gid) + " " + std::to_string(getgid()) + " 1", err);
}

// Why watch() came back. After anything but watch_done the process may still be running, and the
// caller has to kill it.
enum watch_end { watch_done, watch_wall, watch_cpu, watch_stop };

// Waits for the process behind `pidfd` to end, within the limits.
watch_end watch(int pidfd, const box_limits& lim, const box_cgroup& g, clock_type::time_point t0) {
    for (;;) {
        if (box_stop_signal != 0)
            return watch_stop;
        const long spent = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t0).count());
        // A run may use the limit in full: with wall_ms at 1000, 1000 ms goes on and 1001 ms ends
        // it.
        if (spent > lim.wall_ms)
            return watch_wall;
        // Without a cgroup, CPU time isn't checked here; the limit per process and judge_end()
        // have to catch it.
        if (g.version != 0 && cgroup_cpu_ms(g) > lim.time_ms)
            return watch_cpu;
        // The tree's CPU time is looked at every few milliseconds; a signal
        // to grade cuts the wait short.
        const long slice = g.version != 0 ? 10 : 100;
        struct pollfd p = {pidfd, POLLIN, 0};
        // The wait never reaches far past the wall limit: at 995 ms of 1000, min(10, 6) wakes it
        // at about 1001. A pidfd turns readable when its process ends. A timeout (0) and an
        // interrupted poll (-1) both lead back to the checks above.
        if (poll(&p, 1, static_cast<int>(std::min(slice, lim.wall_ms - spent + 1))) > 0)
            return watch_done;
    }
}

long since_ms(clock_type::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t0).count());
}

// The outcome of a program that ran to its end; `r` is what its init, or
// the keeper in a bare run, saw.
void judge_end(const box_report& r, const box_limits& lim, long oom_kills, run_outcome& o) {
    // The tests below go from cause to symptom, and the first match wins. A program that exits
    // with 0 after 2005 ms of CPU under a 2000 ms limit is still run_cpu_limit, so the caller must
    // fill in o.cpu_ms first.
    const int st = r.wait_status;
    const int sig = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    // An answer that is too long turns even an ordinary exit into run_output_limit.
    o.answer = static_cast<answer_state>(r.answer);
    if (oom_kills > 0)
        o.end = run_memory_limit;
    else if (sig == SIGXFSZ || o.answer == answer_too_long)
        o.end = run_output_limit;
    else if (sig == SIGXCPU || o.cpu_ms > lim.time_ms)
        o.end = run_cpu_limit;
    else if (sig != 0) {
        o.end = run_signal;
        o.signal = sig;
    } else {
        o.end = run_exited;
        o.status = WEXITSTATUS(st);
    }
}

std::string start_failure(const box_report& r) {
    const std::string why = std::strerror(r.error);
    if (r.step != step_exec)
        return std::string("cannot ") + step_name(r.step) + ": " + why;
    // The program was copied beforehand, so ENOENT from exec more likely means that the
    // interpreter it names is missing.
    if (r.error == ENOENT)
        return "cannot start the program: " + why +
               " (a script whose interpreter is not in the box?)";
    return "cannot start the program: " + why;
}

pid_t clone_box(bool user_ns) {
    // The new PID namespace makes the child its init, so killing that one process ends everything
    // in the box. SIGCHLD lets plain waitpid() reap it. CLONE_NEWUSER is what allows the other
    // namespaces without root.
    unsigned long flags =
        CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS | SIGCHLD;
    if (user_ns)
        flags |= CLONE_NEWUSER;
    // Without a stack of its own the child goes on like a forked one.
    return static_cast<pid_t>(syscall(SYS_clone, flags, nullptr, nullptr, nullptr, nullptr));
}

// The descriptors of one run, with -1 for those not open. There is no destructor: each way out of
// a run has to call close_all(), which may be called again without harm.
struct box_fds {
    int go[2] = {-1, -1}, report[2] = {-1, -1};
    int input = -1, answer = -1, out = -1, err = -1;
    void close_all() {
        for (int* fd : {&go[0], &go[1], &report[0], &report[1], &input, &answer, &out, &err})
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
    }
};

// On failure the descriptors opened so far stay in `f`, for the caller to close.
bool open_fds(const box_setup& s, const std::string& input, const std::string& answer, box_fds& f,
              std::string* err) {
    if (pipe2(f.go, O_CLOEXEC) != 0 || pipe2(f.report, O_CLOEXEC) != 0) {
        *err = failure("cannot make a pipe");
        return false;
    }
    // An empty path stands for /dev/null, which gives the trial run valid descriptors as well.
    f.input = input.empty() ? open("/dev/null", O_RDONLY | O_CLOEXEC)
                            : open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.input < 0) {
        *err = failure("cannot read " + input);
        return false;
    }
    f.answer = answer.empty() ? open("/dev/null", O_WRONLY | O_CLOEXEC) : open_for_writing(answer);
    f.out = open_for_writing(in_scratch(s, "stdout"));
    f.err = open_for_writing(in_scratch(s, "stderr"));
    if (f.answer < 0 || f.out < 0 || f.err < 0) {
        *err = failure("cannot make the files of a run in " + s.scratch);
        return false;
    }
    return true;
}

// One run in a box. An empty program path is a trial of the box alone.
bool run_boxed(const box_setup& s, const box_limits& lim, const std::string& input,
               const std::string& answer, bool trial, run_outcome& o, std::string* err) {
    box_fds f;
    box_cgroup g;
    if (!open_fds(s, input, answer, f, err) ||
        (s.cgroup != 0 && !trial && !cgroup_make(s.cgroup, lim, g, err))) {
        f.close_all();
        return false;
    }
    const std::string root = in_scratch(s, "root");
    const std::string program = in_scratch(s, "program");
    // The pointers set here refer to locals of this function. They hold in the child because a
    // clone without CLONE_VM gets its own copy of the memory.
    init_start is;
    is.root = root.c_str();
    is.program = program.c_str();
    is.go_fd = f.go[0];
    is.input_fd = f.input;
    is.answer_fd = f.answer;
    is.report_fd = f.report[1];
    // A null path marks the trial, which has no program to start.
    is.prog.path = trial ? nullptr : "/program";
    is.prog.workdir = "/box";
    is.prog.out_fd = f.out;
    is.prog.err_fd = f.err;
    for (int k = 0; k < 3; ++k)
        is.prog.cgroup_fds[k] = g.procs_fds[k];
    is.prog.lim = &lim;
    // With no cgroup to cap the whole tree, memory is limited for each process instead.
    is.prog.rlimit_memory = s.cgroup == 0;
    is.prog.identity = s.user_ns ? 2 : 1;

    // The child must not return from box_init(), or it would go on through the keeper's code
    // below.
    const pid_t pid = clone_box(s.user_ns);
    if (pid == 0)
        box_init(is);
    bool ok = pid > 0;
    if (!ok)
        *err = failure("cannot make a box");
    // The keeper drops the child's ends of the pipes. If it kept the report's write end,
    // read_report() would never see end of file after an init that died silently. The -1 keeps
    // close_all() from closing the numbers twice.
    close(f.go[0]);
    close(f.report[1]);
    f.go[0] = f.report[1] = -1;
    const int pidfd = ok ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (ok && pidfd < 0) {
        *err = failure("cannot watch the box");
        ok = false;
    }
    // The go byte is sent only after the pidfd is open and the ids are mapped, so the box doesn't
    // start ahead of them.
    if (ok && s.user_ns)
        ok = map_ids(pid, err);
    if (ok && write(f.go[1], "g", 1) != 1) {
        *err = failure("cannot start the box");
        ok = false;
    }
    const auto t0 = clock_type::now();
    // After a failed step there is nothing to watch; watch_done skips the first kill and the `!ok`
    // test makes the second.
    const watch_end w = ok ? watch(pidfd, lim, g, t0) : watch_done;
    if (pid > 0 && w != watch_done)
        kill(pid, SIGKILL);
    if (!ok && pid > 0)
        kill(pid, SIGKILL);
    // The child is reaped on the failure paths too. A signal to grade can interrupt the wait,
    // hence the retry.
    if (pid > 0)
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    box_report r;
    // Init is gone and its write end with it, so this read finds either a report or end of file
    // and doesn't block.
    const bool heard = pid > 0 && read_report(f.report[0], r);
    o = run_outcome();
    // Init's own time is preferred; the keeper's clock also counts the setting up of the box.
    o.wall_ms = heard && r.ended ? r.wall_ms : since_ms(t0);
    o.cpu_ms = g.version != 0 ? cgroup_cpu_ms(g) : r.cpu_ms;
    o.memory_kb = g.peak_fd >= 0 ? cgroup_peak_kb(g) : r.memory_kb;
    // The figures are read before cgroup_remove(), which takes their source away. The box's
    // processes have ended by then, as a cgroup must be empty to be removed.
    const long oom_kills = g.version != 0 ? cgroup_oom_kills(g) : 0;
    cgroup_remove(g);
    if (pidfd >= 0)
        close(pidfd);
    f.close_all();
    if (!ok)
        return false;
    // A process killed for memory is the cause of whatever came after.
    if (w == watch_stop)
        o.end = run_interrupted;
    else if (oom_kills > 0)
        o.end = run_memory_limit;
    else if (w == watch_wall)
        o.end = run_wall_limit;
    else if (w == watch_cpu)
        o.end = run_cpu_limit;
    else if (heard && r.step != step_none) {
        *err = start_failure(r);
        return false;
    } else if (trial) {
        // For the trial, a report without a failed step is all that is asked.
        if (!heard)
            *err = "the box ended without a word";
        return heard;
    } else if (!heard || !r.ended) {
        *err = "the box ended without a word about the program";
        return false;
    } else {
        // `oom_kills` is 0 here, since a memory kill was handled above.
        judge_end(r, lim, oom_kills, o);
    }
    // True means that `o` holds an outcome, even a limit or a signal; false means that the run
    // itself could not be made and *err says why.
    return true;
}

// A bare run: the program as a child of grade in a session of its own,
// limited per process, in a folder of the scratch.
bool run_bare(const box_setup& s, const box_limits& lim, const std::string& input,
              const std::string& answer, run_outcome& o, std::string* err) {
    const std::string work = in_scratch(s, "work");
    std::error_code ec;
    // Clears what the previous run left, so one test can't see another's files. The error code can
    // be ignored because mkdir() fails if the folder is still there.
    std::filesystem::remove_all(work, ec);
    if (mkdir(work.c_str(), 0700) != 0) {
        *err = failure("cannot make " + work);
        return false;
    }
    box_fds f;
    if (!open_fds(s, input, answer, f, err)) {
        f.close_all();
        return false;
    }
    const int in =
        open((work + "/tesmara.in").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool placed = in >= 0 && copy_fd(f.input, in, LLONG_MAX) == copy_done;
    if (in >= 0)
        close(in);
    if (!placed) {
        *err = failure("cannot copy " + input + " into " + work);
        f.close_all();
        return false;
    }
    const std::string program = in_scratch(s, "program");
    program_start p;
    p.path = program.c_str();
    p.workdir = work.c_str();
    p.out_fd = f.out;
    p.err_fd = f.err;
    p.report_fd = f.report[1];
    p.lim = &lim;
    p.rlimit_memory = true;
    const auto t0 = clock_type::now();
    const pid_t pid = fork();
    if (pid == 0)
        start_program(p);
    // Only the child may hold the write end now. It is close-on-exec, so a successful exec closes
    // it and read_report() returns false at end of file; a report that does arrive means the start
    // failed.
    close(f.report[1]);
    f.report[1] = -1;
    box_report r;
    if (pid < 0 || read_report(f.report[0], r)) {
        *err = pid < 0 ? failure("cannot start the program") : start_failure(r);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        f.close_all();
        return false;
    }
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const watch_end w = pidfd >= 0 ? watch(pidfd, lim, box_cgroup(), t0) : watch_done;
    // A negative pid addresses the whole process group, so children left behind in it go too. This
    // comes before wait4(): until the leader is reaped, its number can't pass to another process.
    // A program that has already ended keeps its status.
    kill(-pid, SIGKILL);
    int st = 0;
    struct rusage ru;
    std::memset(&ru, 0, sizeof ru);
    while (wait4(pid, &st, 0, &ru) < 0 && errno == EINTR) {
    }
    if (pidfd >= 0)
        close(pidfd);
    o = run_outcome();
    o.wall_ms = since_ms(t0);
    // Microseconds are added before the division so their fractions carry: 1.7 s user and 0.6 s
    // system give 1000 + 1300000 / 1000 = 2300 ms.
    o.cpu_ms = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000L +
               (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000L;
    o.memory_kb = ru.ru_maxrss;
    r.wait_status = st;
    const int dir = open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // An answer is taken only from a program that wasn't cut off. The size is widened before the
    // shift: 2048 MB is 2147483648 bytes, too many for a 32-bit int.
    if (w == watch_done && dir >= 0)
        r.answer = take_answer(dir, f.answer, static_cast<long long>(lim.answer_mb) << 20);
    if (dir >= 0)
        close(dir);
    f.close_all();
    if (w == watch_stop)
        o.end = run_interrupted;
    else if (w == watch_wall)
        o.end = run_wall_limit;
    else
        judge_end(r, lim, 0, o);
    return true;
}

}  // namespace

// After a failure past mkdtemp(), s.scratch stays set, so box_finish() is still needed to remove
// the folder.
bool box_prepare(bool contained, const std::string& program, box_setup& s, std::string* err) {
    s = box_setup();
    s.contained = contained;
    const char* tmp = std::getenv("TMPDIR");
    s.scratch =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tesmara-grade.XXXXXX";
    // mkdtemp() replaces the X's in place, so s.scratch holds the real path afterwards.
    if (mkdtemp(s.scratch.data()) == nullptr) {
        *err = failure("cannot make a scratch folder " + s.scratch);
        s.scratch.clear();
        return false;
    }
    if (!copy_program(program, in_scratch(s, "program"), err))
        return false;
    if (!contained)
        return true;
    if (mkdir(in_scratch(s, "root").c_str(), 0700) != 0) {
        *err = failure("cannot make " + in_scratch(s, "root"));
        return false;
    }
    s.user_ns = geteuid() != 0;
    if (s.user_ns)
        s.cgroup_why = "grade does not run as root";
    else
        s.cgroup = cgroup_version(&s.cgroup_why);
    // A cgroup is made and removed once as a test. Failure isn't fatal: the box falls back to
    // limits per process, and box_note() gives the reason kept in cgroup_why.
    box_cgroup g;
    if (s.cgroup != 0 && !cgroup_make(s.cgroup, box_limits(), g, &s.cgroup_why))
        s.cgroup = 0;
    cgroup_remove(g);
    run_outcome o;
    std::string why;
    // The trial run shows before the first test whether a box can be made at all.
    if (!run_boxed(s, box_limits(), "", "", true, o, &why)) {
        *err = "cannot make a box here: " + why +
               "\n(--no-sandbox runs the program without one, uncontained)";
        return false;
    }
    return true;
}

bool box_run(const box_setup& s, const box_limits& lim, const std::string& input,
             const std::string& answer, run_outcome& o, std::string* err) {
    return s.contained ? run_boxed(s, lim, input, answer, false, o, err)
                       : run_bare(s, lim, input, answer, o, err);
}

// Clearing the path makes a second call do nothing.
void box_finish(box_setup& s) {
    if (s.scratch.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(s.scratch, ec);
    s.scratch.clear();
}

// Empty text means there is no reduced protection to report.
std::string box_note(const box_setup& s) {
    if (!s.contained)
        return "--no-sandbox: the program is not contained: it runs as this user, with this "
               "machine's files, network and processes in its reach, limited per process only";
    if (s.cgroup == 0)
        return "no cgroup for the box (" + s.cgroup_why +
               "): memory, CPU time and the number of processes are limited per process only";
    return "";
}
