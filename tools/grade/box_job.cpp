// Running boxes: each a job of the keeper's, started, watched with the
// others (the clocks, the CPU time of each tree, grade's own signals) and
// collected with its accounting.
#include "box_parts.h"
#include "io.h"
#include "signals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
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
#include <vector>

// Once this is nonzero, look_at stops each running job it is given, not just one.
volatile std::sig_atomic_t box_stop_signal = 0;

namespace {

void on_signal(int sig) {
    box_stop_signal = sig;
}

}  // namespace

void box_catch_signals() {
    catch_ending_signals(on_signal, true);
}

namespace {

// Why the watch over a job ended. watch_done is set when the job's pidfd becomes readable; the
// three after it are set by stop, along with a SIGKILL.
enum watch_end { watch_running, watch_done, watch_wall, watch_cpu, watch_stop };

// The keeper's descriptors of one job, where -1 means not open. Whoever closes one early must set
// it to -1, or close_all would close a number that may by then belong to another file.
struct box_fds {
    int go[2] = {-1, -1}, report[2] = {-1, -1};
    int input = -1, answer = -1, out = -1, err = -1, result = -1;
    void close_all() {
        for (int* fd :
             {&go[0], &go[1], &report[0], &report[1], &input, &answer, &out, &err, &result})
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
    }
};

// Reads errno, so it must be called before anything else that can change it, such as the closes
// that clean up.
std::string failure(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

long since_ms(std::chrono::steady_clock::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count());
}

int open_for_writing(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// The text goes out in a single write, because the kernel takes an id map only whole and only
// once. There is no O_CREAT: the file must exist already.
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
    // denied. Each map covers a single id, so a keeper with uid 1000 writes box_uid, 1000 and the
    // length 1.
    return write_text(proc + "/setgroups", "deny", err) &&
           write_text(proc + "/uid_map",
                      std::to_string(box_uid) + " " + std::to_string(getuid()) + " 1", err) &&
           write_text(proc + "/gid_map",
                      std::to_string(box_gid) + " " + std::to_string(getgid()) + " 1", err);
}

// Returns twice, like fork: 0 in the child, the child's pid in the keeper. SIGCHLD among the flags
// lets waitpid collect the child as an ordinary one. Memory is copied, not shared, so pointers set
// up before the call stay valid in the child.
pid_t clone_box(bool user_ns) {
    unsigned long flags =
        CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS | SIGCHLD;
    if (user_ns)
        flags |= CLONE_NEWUSER;
    // Without a stack of its own the child goes on like a forked one.
    return static_cast<pid_t>(syscall(SYS_clone, flags, nullptr, nullptr, nullptr, nullptr));
}

std::string start_failure(const box_report& r) {
    const std::string why = std::strerror(r.error);
    if (r.step != step_exec)
        return std::string("cannot ") + step_name(r.step) + ": " + why;
    // exec gives ENOENT for a missing interpreter too, even when the script itself is there, hence
    // the hint.
    if (r.error == ENOENT)
        return "cannot start the program: " + why +
               " (a script whose interpreter is not in the box?)";
    return "cannot start the program: " + why;
}

// The outcome of a program that ran to its end; `r` is what its init, or
// the keeper in a bare run, saw.
void judge_end(const box_report& r, const box_limits& lim, run_outcome& o) {
    // o.cpu_ms must be filled in before the call. The order of the cases decides: an output limit
    // comes before a CPU limit, and that before a plain signal or exit. With time_ms 2000, a
    // program that exits with status 0 after 2100 ms of CPU time is still run_cpu_limit.
    const int st = r.wait_status;
    const int sig = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    o.answer = static_cast<answer_state>(r.answer);
    if (sig == SIGXFSZ || o.answer == answer_too_long)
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

}  // namespace

// One run from box_start to box_end, which deletes it. `lim` points to the caller's limits, so
// these must outlive the job.
struct box_job {
    bool bare = false;
    bool trial = false;
    const box_limits* lim = nullptr;
    pid_t pid = -1;
    // Becomes readable in poll when the process `pid` ends, which is how box_wait learns of it.
    int pidfd = -1;
    std::chrono::steady_clock::time_point t0;
    box_fds f;
    box_cgroup g;
    std::string work;  // a bare run's folder
    std::string base;  // the scratch's files of the slot: base + ".stdout", ".stderr"
    box_command cmd;   // with "{path}" filled in
    // Pointers into the strings of cmd.argv, closed by a null; changing those strings after
    // fill_command would leave them dangling.
    std::vector<char*> argv;
    watch_end end = watch_running;
    bool started = false;
    std::string why;          // a failure of the keeper's own while starting
    bool clear_keys = false;  // the box user's keyrings are emptied at the end
};

namespace {

// On failure the descriptors opened so far stay in `f`, and box_start closes them with close_all.
bool open_fds(const box_setup& s, int slot, const std::string& input, const std::string& answer,
              box_fds& f, std::string* err) {
    if (pipe2(f.go, O_CLOEXEC) != 0 || pipe2(f.report, O_CLOEXEC) != 0) {
        *err = failure("cannot make a pipe");
        return false;
    }
    // No input leaves -1, and then no tesmara.in is made for the program.
    f.input = input.empty() ? -1 : open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (!input.empty() && f.input < 0) {
        *err = failure("cannot read " + input);
        return false;
    }
    const std::string base = s.scratch + "/" + std::to_string(slot);
    // With no answer wanted, /dev/null stands in, so that take_answer has a descriptor to write to
    // in either case.
    f.answer = answer.empty() ? open("/dev/null", O_WRONLY | O_CLOEXEC) : open_for_writing(answer);
    f.out = open_for_writing(base + ".stdout");
    f.err = open_for_writing(base + ".stderr");
    if (f.answer < 0 || f.out < 0 || f.err < 0) {
        *err = failure("cannot make the files of a run in " + s.scratch);
        return false;
    }
    return true;
}

// A compile's sources go into the working folder of a bare run.
bool copy_folder(const std::string& from, const std::string& to, const box_limits& lim,
                 std::string* err) {
    const int a = open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int b = open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The shift turns mebibytes into bytes: a box_mb of 64 gives 67108864, as the cap for each
    // file.
    const bool ok = a >= 0 && b >= 0 && copy_files(a, b, lim.box_mb << 20, false);
    if (!ok)
        *err = failure("cannot copy " + from + " into " + to);
    for (const int fd : {a, b})
        if (fd >= 0)
            close(fd);
    return ok;
}

// The command with the place of its files filled in, kept by the job for
// the program's start.
void fill_command(const box_setup& s, const box_command& cmd, box_job& j) {
    j.cmd = cmd;
    // Must agree with where the files are put: program_files copies them into /box for a compile
    // and into /prog otherwise. A bare compile works on the copy in its working folder, and a bare
    // run uses the files where they lie.
    const std::string place =
        s.contained ? (cmd.compile ? "/box" : "/prog") : (cmd.compile ? j.work : cmd.files);
    for (std::string& a : j.cmd.argv)
        for (std::size_t at = 0; (at = a.find("{path}", at)) != std::string::npos;) {
            // The 6 is the length of "{path}". The search goes on behind the inserted place, so a
            // place that itself contains "{path}" cannot make the loop endless. With /prog,
            // "{path}/a:{path}/b" becomes "/prog/a:/prog/b".
            a.replace(at, 6, place);
            at += place.size();
        }
    // A second loop, after all replacements: replace can move a string's characters, and a pointer
    // taken earlier would be lost.
    for (std::string& a : j.cmd.argv)
        j.argv.push_back(a.data());
    j.argv.push_back(nullptr);
}

bool open_result(box_job& j, std::string* err) {
    // Other runs keep result at -1, which box_init and collect_bare take to mean that no files are
    // to be copied back.
    if (!j.cmd.compile)
        return true;
    j.f.result = open(j.cmd.result.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (j.f.result < 0)
        *err = failure("cannot open " + j.cmd.result);
    return j.f.result >= 0;
}

bool start_boxed(const box_setup& s, box_job& j, std::string* err) {
    // The cgroup is made before the clone, because the child needs its descriptors in
    // prog.cgroup_fds.
    if (!j.trial && s.cgroup != 0 && !cgroup_make(s.cgroup, *j.lim, j.g, err))
        return false;
    // Boxes can share this one mount point, since each mounts its root in a mount namespace of its
    // own.
    const std::string root = s.scratch + "/root";
    init_start is;
    is.root = root.c_str();
    is.files = j.cmd.files.empty() ? nullptr : j.cmd.files.c_str();
    is.files_in_box = j.cmd.compile;
    is.result_fd = j.f.result;
    is.go_fd = j.f.go[0];
    is.input_fd = j.f.input;
    is.answer_fd = j.f.answer;
    is.report_fd = j.f.report[1];
    // A null argv makes box_init build the box, report and exit without starting a program.
    is.prog.argv = j.trial ? nullptr : j.argv.data();
    is.prog.merge_output = j.cmd.compile;
    is.prog.workdir = "/box";
    is.prog.out_fd = j.f.out;
    is.prog.err_fd = j.f.err;
    for (int k = 0; k < 3; ++k)
        is.prog.cgroup_fds[k] = j.g.procs_fds[k];
    is.prog.lim = j.lim;
    // With no cgroup to hold the whole tree to the memory limit, each process is limited instead.
    is.prog.rlimit_memory = s.cgroup == 0;
    is.prog.identity = s.user_ns ? 2 : 1;
    is.prog.contained = true;
    is.prog.filter = &s.filter;
    // As root the box user is a real user, whose keyrings outlive the box.
    j.clear_keys = !s.user_ns && !j.trial;

    // The child goes into box_init, which ends in _exit, so only the keeper reaches the lines
    // below.
    j.pid = clone_box(s.user_ns);
    if (j.pid == 0)
        box_init(is);
    if (j.pid < 0) {
        *err = failure("cannot make a box");
        return false;
    }
    // The keeper lets go of the child's ends. With its own copy of report[1] open, the report pipe
    // would not come to its end when the box dies silently, and boxes cloned later would inherit
    // the copy too.
    close(j.f.go[0]);
    close(j.f.report[1]);
    j.f.go[0] = j.f.report[1] = -1;
    j.pidfd = static_cast<int>(syscall(SYS_pidfd_open, j.pid, 0));
    bool ok = j.pidfd >= 0;
    if (!ok)
        *err = failure("cannot watch the box");
    ok = ok && (!s.user_ns || map_ids(j.pid, err));
    // box_init waits for this byte before it mounts anything. Sending it only now ensures that the
    // ids are mapped and the pidfd is open before the box is built.
    if (ok && write(j.f.go[1], "g", 1) != 1) {
        *err = failure("cannot start the box");
        ok = false;
    }
    // This clock also counts the building of the box, whereas the wall_ms that the init reports
    // begins just before the program is started.
    j.t0 = std::chrono::steady_clock::now();
    return ok;
}

// A bare run: the program as a child of grade in a session of its own,
// limited per process, in a folder of the scratch.
bool start_bare(box_job& j, std::string* err) {
    // Leftovers of an earlier run in this slot go first. The error code is not looked at, because
    // mkdir fails if the folder is still there.
    std::error_code ec;
    std::filesystem::remove_all(j.work, ec);
    if (mkdir(j.work.c_str(), 0700) != 0) {
        *err = failure("cannot make " + j.work);
        return false;
    }
    if (j.f.input >= 0) {
        const int in =
            open((j.work + "/tesmara.in").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const bool placed = in >= 0 && copy_fd(j.f.input, in, no_limit) == copy_end::all;
        if (in >= 0)
            close(in);
        if (!placed) {
            *err = failure("cannot copy tesmara.in into " + j.work);
            return false;
        }
    }
    if (j.cmd.compile && !copy_folder(j.cmd.files, j.work, *j.lim, err))
        return false;
    program_start p;
    p.argv = j.argv.data();
    p.merge_output = j.cmd.compile;
    p.workdir = j.work.c_str();
    p.out_fd = j.f.out;
    p.err_fd = j.f.err;
    p.report_fd = j.f.report[1];
    p.lim = j.lim;
    p.rlimit_memory = true;
    j.t0 = std::chrono::steady_clock::now();
    j.pid = fork();
    if (j.pid == 0)
        start_program(p);
    close(j.f.report[1]);
    j.f.report[1] = -1;
    box_report r;
    // The child's end of the pipe is closed by a successful exec (O_CLOEXEC), so a report that
    // arrives here means the program could not be started.
    if (j.pid < 0 || read_report(j.f.report[0], r)) {
        *err = j.pid < 0 ? failure("cannot start the program") : start_failure(r);
        // The failed child is reaped here, and pid goes back to -1 so that box_start neither kills
        // nor waits for it again.
        if (j.pid > 0)
            waitpid(j.pid, nullptr, 0);
        j.pid = -1;
        return false;
    }
    // The child has not been waited for yet, so its pid cannot have passed to another process,
    // even if the program has already ended.
    j.pidfd = static_cast<int>(syscall(SYS_pidfd_open, j.pid, 0));
    if (j.pidfd < 0) {
        *err = failure("cannot watch the program");
        return false;
    }
    return true;
}

// Only records the reason and kills; reaping is left to the collecting functions. For a box, `pid`
// is the init of its pid namespace, and the kernel ends all the processes of a namespace with its
// init.
void stop(box_job& j, watch_end why) {
    j.end = why;
    if (j.pid > 0)
        kill(j.pid, SIGKILL);
}

// Ends what is over its limits; true when `j` is over.
bool look_at(box_job& j) {
    // The first reason found stands: a job that is over is not judged again. The CPU clock is
    // checked only with a cgroup, whose version is otherwise 0.
    if (j.end != watch_running)
        return true;
    if (box_stop_signal != 0)
        stop(j, watch_stop);
    else if (since_ms(j.t0) > j.lim->wall_ms)
        stop(j, watch_wall);
    else if (j.g.version != 0 && cgroup_cpu_ms(j.g) > j.lim->time_ms)
        stop(j, watch_cpu);
    return j.end != watch_running;
}

// What a finished box's init reported, and the outcome of the run.
bool collect_boxed(box_job& j, run_outcome& o, std::string* err) {
    while (waitpid(j.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    box_report r;
    // The report stays in the pipe after its writer has gone, so it can still be read after the
    // wait.
    const bool heard = read_report(j.f.report[0], r);
    // An init killed by stop has reported no end of the program, so the keeper's own clock is
    // used.
    o.wall_ms = heard && r.ended ? r.wall_ms : since_ms(j.t0);
    o.cpu_ms = j.g.version != 0 ? cgroup_cpu_ms(j.g) : r.cpu_ms;
    o.memory_kb = j.g.peak_fd >= 0 ? cgroup_peak_kb(j.g) : r.memory_kb;
    const long oom_kills = j.g.version != 0 ? cgroup_oom_kills(j.g) : 0;
    // A process killed for memory is the cause of whatever came after.
    if (j.end == watch_stop)
        o.end = run_interrupted;
    else if (oom_kills > 0)
        o.end = run_memory_limit;
    else if (j.end == watch_wall)
        o.end = run_wall_limit;
    else if (j.end == watch_cpu)
        o.end = run_cpu_limit;
    else if (heard && r.step != step_none) {
        *err = start_failure(r);
        return false;
    } else if (j.trial) {
        if (!heard)
            *err = "the box ended without a word";
        return heard;
    } else if (!heard || !r.ended) {
        *err = "the box ended without a word about the program";
        return false;
    } else {
        judge_end(r, *j.lim, o);
    }
    return true;
}

bool collect_bare(box_job& j, run_outcome& o, std::string* err) {
    // Reaches what the program left running in its process group, before its files are read. It
    // must come before the wait: until the child is reaped, its pid cannot be given to another
    // process or group.
    kill(-j.pid, SIGKILL);
    int st = 0;
    struct rusage ru;
    std::memset(&ru, 0, sizeof ru);
    while (wait4(j.pid, &st, 0, &ru) < 0 && errno == EINTR) {
    }
    o.wall_ms = since_ms(j.t0);
    // Microseconds are added before the division, so 1.0006 s of user and 0.0006 s of system time
    // give 1001 ms, not 1000.
    o.cpu_ms = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000L +
               (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000L;
    o.memory_kb = ru.ru_maxrss;
    box_report r;
    r.wait_status = st;
    const int dir = open(j.work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only a program that ended by itself has its answer taken, not one stopped by a signal to
    // grade or by the wall clock.
    if (j.end == watch_done && dir >= 0)
        r.answer = take_answer(dir, j.f.answer, static_cast<long long>(j.lim->answer_mb) << 20);
    // True as well when there is nothing to copy back, that is, when result is -1.
    const bool taken =
        j.f.result < 0 || (dir >= 0 && copy_files(dir, j.f.result, j.lim->box_mb << 20, false));
    if (!taken)
        *err = failure("cannot take the files of " + j.work);
    if (dir >= 0)
        close(dir);
    if (!taken)
        return false;
    if (j.end == watch_stop)
        o.end = run_interrupted;
    else if (j.end == watch_wall)
        o.end = run_wall_limit;
    else
        judge_end(r, *j.lim, o);
    return true;
}

// What the program wrote to its standard output and error, from the slot's
// files.
void take_output(box_job& j, run_outcome& o) {
    struct stat st;
    if (stat((j.base + ".stdout").c_str(), &st) == 0)
        o.out_bytes = st.st_size;
    const int fd = open((j.base + ".stderr").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // One read of at most 4096 bytes: longer error output is cut to its beginning, while for
    // standard output just the size is kept.
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
    }
    if (n > 0)
        o.err_head.assign(buf, static_cast<std::size_t>(n));
    close(fd);
}

}  // namespace

// Returns a job that must go to box_end, or null with the reason in *err and everything released.
// The slot names the job's files in the scratch, so jobs running at the same time need different
// slots.
box_job* box_start(const box_setup& s, const box_limits& lim, const box_command& cmd, int slot,
                   const std::string& input, const std::string& answer, std::string* err) {
    box_job* j = new box_job;
    j->bare = !s.contained;
    // In a contained setup, an empty command asks for a trial of the box alone.
    j->trial = s.contained && cmd.argv.empty();
    j->lim = &lim;
    j->work = s.scratch + "/" + std::to_string(slot) + ".work";
    j->base = s.scratch + "/" + std::to_string(slot);
    fill_command(s, cmd, *j);
    // The order is fixed: the descriptors must be open before the start, which hands them to the
    // child.
    const bool ok = open_fds(s, slot, input, answer, j->f, err) && open_result(*j, err) &&
                    (j->bare ? start_bare(*j, err) : start_boxed(s, *j, err));
    if (!ok) {
        // The child is killed and reaped before cgroup_remove, since a cgroup that still holds
        // processes cannot be removed.
        if (j->pid > 0) {
            kill(j->pid, SIGKILL);
            while (waitpid(j->pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (j->pidfd >= 0)
            close(j->pidfd);
        cgroup_remove(j->g);
        j->f.close_all();
        delete j;
        return nullptr;
    }
    return j;
}

// Returns once at least one job is over; box_over then tells which. The others run on and can be
// passed in again.
void box_wait(box_job* const* jobs, int n) {
    for (;;) {
        std::vector<pollfd> fds;
        bool any_over = false, watch_cpu_time = false;
        long wait_ms = 100;
        for (int k = 0; k < n; ++k) {
            box_job& j = *jobs[k];
            any_over |= look_at(j);
            watch_cpu_time |= j.g.version != 0;
            // The wait ends 1 ms past the nearest wall limit, because look_at needs the time to
            // exceed it. With wall_ms 2000 and 1950 ms gone this gives 51, cut to 10 when a cgroup
            // is watched.
            wait_ms = std::min(wait_ms, j.lim->wall_ms - since_ms(j.t0) + 1);
            fds.push_back({j.pidfd, POLLIN, 0});
        }
        if (any_over || n == 0)
            return;
        // The trees' CPU time is looked at every few milliseconds; a signal
        // to grade cuts the wait short.
        if (watch_cpu_time)
            wait_ms = std::min(wait_ms, 10L);
        // At least 1 ms: a limit passed since look_at could make the wait negative, and poll takes
        // a negative timeout as no timeout. A job found ended here is marked done, and the next
        // round returns.
        if (poll(fds.data(), fds.size(), static_cast<int>(std::max(wait_ms, 1L))) > 0) {
            for (int k = 0; k < n; ++k)
                if (fds[static_cast<std::size_t>(k)].revents != 0 && jobs[k]->end == watch_running)
                    jobs[k]->end = watch_done;
        }
    }
}

bool box_over(const box_job* j) {
    return j->end != watch_running;
}

// Deletes the job whatever it returns, so `j` must not be used afterwards. False means that the
// run could not be judged, with the reason in *err.
bool box_end(box_job* j, run_outcome& o, std::string* err) {
    // A job still running is ended first, as stopped: collecting it must not
    // wait for it to end by itself.
    if (j->end == watch_running)
        stop(*j, watch_stop);
    o = run_outcome();
    const bool ok = j->bare ? collect_bare(*j, o, err) : collect_boxed(*j, o, err);
    // Read after collecting, when the program has ended and its output files hold what it wrote.
    take_output(*j, o);
    if (j->clear_keys)
        clear_box_user_keys();
    // Comes after collecting, which reads the CPU time, peak memory and memory kills from the
    // cgroup.
    cgroup_remove(j->g);
    if (j->pidfd >= 0)
        close(j->pidfd);
    j->f.close_all();
    delete j;
    return ok;
}
