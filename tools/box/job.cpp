// Running boxes: each a job of the keeper's, started, watched with the
// others (the clocks, the CPU time of each tree, the program's output pipes,
// grade's own signals) and collected with its accounting.
#include "io.h"
#include "os.h"
#include "parts.h"
#include "signals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t err_head_size = 4096;

long since_ms(std::chrono::steady_clock::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count());
}

int open_for_writing(const std::string& path) {
    return retry_eintr(
        [&] { return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); });
}

std::string start_failure(const box_report& r) {
    const std::string why = std::strerror(r.error);
    if (r.step != step_exec)
        return std::string("cannot ") + step_name(r.step) + ": " + why;
    if (r.error == ENOENT)
        return "cannot start the program: " + why +
               " (a script whose interpreter is not in the box?)";
    return "cannot start the program: " + why;
}

// Where memory is limited as address space, per process, running out of it
// shows only as a failure: a program that failed once one of its processes
// had come within a tenth of that limit (8 MB at least: the libraries
// mapped take address space the resident set does not show) is taken to
// have run out of it.
bool near_memory_limit(const box_limits& lim, long peak_kb) {
    if (lim.memory_mb == 0)
        return false;
    const long limit_kb = lim.memory_mb * 1024;
    return peak_kb >= limit_kb - std::max(limit_kb / 10, 8L * 1024);
}

// Without a cgroup: a process whose resident set is past the memory limit,
// which a data limit does not hold (memory written, then made read-only).
bool over_memory(const box_limits& lim, long rss_kb) {
    return lim.memory_mb != 0 && rss_kb > lim.memory_mb * 1024;
}

// The outcome of a program that ran to its end; `r` is what its init, or
// the keeper in a bare run, saw. `per_process`: memory was limited so.
void judge_end(const box_report& r, const box_limits& lim, bool per_process, run_outcome& o) {
    const int st = r.wait_status;
    const int sig = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    const int status = WIFEXITED(st) ? WEXITSTATUS(st) : 0;
    o.answer = static_cast<answer_state>(r.answer);
    const bool failed = sig == SIGSEGV || sig == SIGABRT || sig == SIGBUS || status != 0;
    if (sig == SIGXFSZ || o.answer == answer_too_long)
        o.end = run_output_limit;
    else if (sig == SIGXCPU || o.cpu_ms > lim.time_ms)
        o.end = run_cpu_limit;
    else if (per_process &&
             (over_memory(lim, o.memory_kb) || (failed && near_memory_limit(lim, o.memory_kb)))) {
        o.end = run_memory_limit;
        o.memory_per_process = true;
    } else if (sig != 0) {
        o.end = run_signal;
        o.signal = sig;
    } else {
        o.end = run_exited;
        o.status = status;
    }
}

// The nanoseconds a process of one thread has run, from
// /proc/PID/schedstat; -1 where there is none.
long long run_ns(pid_t pid) {
    char path[64], buf[128];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", pid);
    const owned_fd fd(retry_eintr([&] { return open(path, O_RDONLY | O_CLOEXEC); }));
    const ssize_t n =
        fd.valid() ? retry_eintr([&] { return read(fd.get(), buf, sizeof buf - 1); }) : -1;
    if (n <= 0)
        return -1;
    buf[n] = '\0';
    return std::strtoll(buf, nullptr, 10);
}

// What /proc says of a process: its own user and system time and that of
// the children it has reaped (in nanoseconds: clock ticks of /proc/PID/stat,
// and for a process of one thread its own to the nanosecond, so that many
// short ones lose nothing to the ticks), its parent, its number of threads
// and its resident set (in pages). False when it is gone.
bool stat_of(pid_t pid, seen_process& p, long& threads) {
    static const long ticks_per_s = sysconf(_SC_CLK_TCK);
    static const long long ns_per_tick = 1000000000LL / (ticks_per_s > 0 ? ticks_per_s : 100);
    char path[64], buf[1024];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    const owned_fd fd(retry_eintr([&] { return open(path, O_RDONLY | O_CLOEXEC); }));
    const ssize_t n =
        fd.valid() ? retry_eintr([&] { return read(fd.get(), buf, sizeof buf - 1); }) : -1;
    if (n <= 0)
        return false;
    buf[n] = '\0';
    const char* at = std::strrchr(buf, ')');
    if (at == nullptr)
        return false;
    // Fields from the state on, counted from 3.
    long long f[25] = {};
    at += 2;
    for (int k = 3; k <= 24 && *at != '\0'; ++k) {
        char* end = nullptr;
        f[k] = std::strtoll(at, &end, 10);
        at = std::strchr(at, ' ');
        if (at == nullptr)
            break;
        ++at;
    }
    p.own = (f[14] + f[15]) * ns_per_tick;
    p.reaped = (f[16] + f[17]) * ns_per_tick;
    p.parent = static_cast<pid_t>(f[4]);
    p.rss_pages = static_cast<long>(f[24]);
    threads = static_cast<long>(f[20]);
    if (threads == 1)
        if (const long long ns = run_ns(pid); ns >= 0)
            p.own = ns;
    return true;
}

// The pids that any thread of `pid` has as children.
void children_of(pid_t pid, long threads, std::vector<pid_t>& out) {
    std::vector<long> tids = {pid};
    if (threads > 1) {
        tids.clear();
        const std::string dir = "/proc/" + std::to_string(pid) + "/task";
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            tids.push_back(std::strtol(e.path().filename().c_str(), nullptr, 10));
    }
    for (const long tid : tids) {
        char path[96], buf[4096];
        std::snprintf(path, sizeof path, "/proc/%d/task/%ld/children", pid, tid);
        const owned_fd fd(retry_eintr([&] { return open(path, O_RDONLY | O_CLOEXEC); }));
        const ssize_t n =
            fd.valid() ? retry_eintr([&] { return read(fd.get(), buf, sizeof buf - 1); }) : -1;
        buf[n > 0 ? n : 0] = '\0';
        for (char* p = buf; *p != '\0';) {
            char* end = nullptr;
            const long child = std::strtol(p, &end, 10);
            if (end == p)
                break;
            out.push_back(static_cast<pid_t>(child));
            p = end;
        }
    }
}

// The processes of the tree under a box's init, as /proc shows them now
// (init's own time is no part of it). A pid is taken as a child only while
// its parent is the one it was found under.
std::map<pid_t, seen_process> tree_now(pid_t init) {
    std::map<pid_t, seen_process> now;
    std::vector<std::pair<pid_t, pid_t>> todo = {{init, 0}};
    for (int seen = 0; !todo.empty() && seen < 2000; ++seen) {
        const auto [pid, parent] = todo.back();
        todo.pop_back();
        seen_process p;
        long threads = 1;
        if (!stat_of(pid, p, threads) || (pid != init && p.parent != parent))
            continue;
        if (pid == init)
            p.own = 0;
        now[pid] = p;
        std::vector<pid_t> kids;
        children_of(pid, threads, kids);
        for (const pid_t k : kids)
            todo.emplace_back(k, pid);
    }
    return now;
}

// Adds to the job's count what the tree used since the keeper's last look,
// so that its CPU time never falls: each process's own time as it grew, and
// what a process reaped beyond the last time seen of those it reaped. A
// process gone since is owed to its parent (init, when the parent has gone
// too); one reaped by nobody (SIGCHLD ignored) keeps what it was last seen
// with, and hides at most what it used since. Also keeps the largest
// resident set seen.
void count_tree(box_job& j) {
    static const long page_kb = sysconf(_SC_PAGESIZE) / 1024;
    std::map<pid_t, seen_process> now = tree_now(j.pid);
    std::map<pid_t, long long> owed;
    for (const auto& [pid, p] : j.seen)
        if (now.count(pid) == 0)
            owed[now.count(p.parent) != 0 ? p.parent : j.pid] += p.own + p.reaped;
    for (const auto& [pid, p] : now) {
        const auto before = j.seen.find(pid);
        const seen_process last = before != j.seen.end() ? before->second : seen_process();
        j.cpu_ns +=
            std::max(0LL, p.own - last.own) + std::max(0LL, p.reaped - last.reaped - owed[pid]);
        // The box's init, a copy of the keeper, is no part of the program.
        if (pid != j.pid)
            j.rss_seen_kb = std::max(j.rss_seen_kb, p.rss_pages * page_kb);
    }
    j.seen = std::move(now);
    j.cpu_seen_ms = static_cast<long>(j.cpu_ns / 1000000);
}

int send_signal(const box_job& j, int sig) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, j.pidfd.get(), sig, nullptr, 0));
}

// Ends a box for `j.end`: past a limit its init ends the tree, then reports
// the tree's figures as for any end; one that grade stops, or whose init
// cannot be told, is killed.
void end_box(const box_job& j) {
    if (j.end == watch_stop || send_signal(j, box_end_signal) != 0)
        send_signal(j, SIGKILL);
}

// Waits for a box's init to end; its maker reaps it.
void wait_gone(box_job& j) {
    pollfd p = {j.pidfd.get(), POLLIN, 0};
    while (j.pidfd.valid() && retry_eintr([&] { return poll(&p, 1, -1); }) == 0) {
    }
}

// The maker's answer for a box asked for: from then on the box is watched
// through its pidfd. A box that the keeper ended before it was made is
// ended at once.
bool take_answer_of_maker(box_job& j, std::string* err) {
    if (!j.making)
        return true;
    j.making = false;
    if (!maker_answer(*j.maker, j.pid, j.pidfd, err)) {
        j.pid = -1;
        j.reaped = true;
        if (j.end == watch_running)
            j.end = watch_done;
        return false;
    }
    if (j.end != watch_running)
        end_box(j);
    return true;
}

}  // namespace

box_job::~box_job() {
    if (making) {
        std::string ignored;
        take_answer_of_maker(*this, &ignored);
    }
    if (pid > 0 && !reaped) {
        if (!bare) {
            send_signal(*this, SIGKILL);
            wait_gone(*this);
        } else {
            kill(pid, SIGKILL);
            wait_child(pid);
        }
    }
    cgroup_remove(g);
}

namespace {

bool open_fds(const box_setup& s, const std::string& input, const std::string& answer, box_fds& f,
              std::string* err) {
    if (!make_pipe(f.go_read, f.go_write, O_CLOEXEC) ||
        !make_pipe(f.report_read, f.report_write, O_CLOEXEC)) {
        *err = errno_text("cannot make a pipe");
        return false;
    }
    if (!input.empty()) {
        f.input.reset(retry_eintr([&] { return open(input.c_str(), O_RDONLY | O_CLOEXEC); }));
        if (!f.input.valid()) {
            *err = errno_text("cannot read " + input);
            return false;
        }
    }
    f.answer.reset(answer.empty()
                       ? retry_eintr([&] { return open("/dev/null", O_WRONLY | O_CLOEXEC); })
                       : open_for_writing(answer));
    if (!f.answer.valid()) {
        *err = errno_text("cannot make the files of a run in " + s.scratch);
        return false;
    }
    // The keeper's ends never block it; the program's do, as a file would.
    if (!make_pipe(f.out_read, f.out_write, O_CLOEXEC) ||
        !make_pipe(f.err_read, f.err_write, O_CLOEXEC) ||
        fcntl(f.out_read.get(), F_SETFL, O_NONBLOCK) != 0 ||
        fcntl(f.err_read.get(), F_SETFL, O_NONBLOCK) != 0) {
        *err = errno_text("cannot make a pipe");
        return false;
    }
    return true;
}

// A compile's sources go into the working folder of a bare run.
bool copy_folder(const std::string& from, const std::string& to, const box_limits& lim,
                 std::string* err) {
    const owned_fd a(
        retry_eintr([&] { return open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    const owned_fd b(
        retry_eintr([&] { return open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    const bool ok = a.valid() && b.valid() && copy_files(a.get(), b.get(), lim.box_mb << 20, false);
    if (!ok)
        *err = errno_text("cannot copy " + from + " into " + to);
    return ok;
}

// The command with the place of its files filled in, kept by the job for
// the program's start.
void fill_command(const box_setup& s, const box_command& cmd, box_job& j) {
    j.cmd = cmd;
    const std::string place = s.contained ? (cmd.compile ? box_work_place : box_program_place)
                                          : (cmd.compile ? j.work : cmd.files);
    for (std::string& a : j.cmd.argv)
        for (std::size_t at = 0; (at = a.find("{path}", at)) != std::string::npos;) {
            a.replace(at, 6, place);
            at += place.size();
        }
    for (std::string& a : j.cmd.argv)
        j.argv.push_back(a.data());
    j.argv.push_back(nullptr);
}

bool open_result(box_job& j, std::string* err) {
    if (!j.cmd.compile)
        return true;
    j.f.result.reset(retry_eintr(
        [&] { return open(j.cmd.result.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!j.f.result.valid())
        *err = errno_text("cannot open " + j.cmd.result);
    return j.f.result.valid();
}

// The slot's cgroup, set up for the job; a fresh one (on the slot's CPUs)
// when the one it kept cannot serve again.
bool ready_cgroup(const box_setup& s, const box_limits& lim, const std::vector<int>& cpus,
                  box_cgroup& kept, std::string* err) {
    if (cgroup_reusable(kept) && cgroup_ready(kept, lim, err))
        return true;
    return cgroup_make(s.cgroup, kept, err) && cgroup_pin(kept, cpus, err) &&
           cgroup_ready(kept, lim, err);
}

bool start_boxed(const box_setup& s, box_job& j, box_cgroup& kept, box_maker* maker,
                 std::string* err) {
    if (!j.trial && s.cgroup != 0) {
        if (!ready_cgroup(s, *j.lim, j.cpus, kept, err))
            return false;
        j.g = std::move(kept);
        kept = box_cgroup();
    }
    std::vector<char*> argv;
    if (!j.trial)
        argv = j.argv;
    if (!maker_ask(*maker, *j.lim, argv, j.cmd, j.trial, j.f, j.g, j.cpus, j.cpuset_fd, err))
        return false;
    j.maker = maker;
    j.making = true;
    // The box's ends of the pipes are the box's alone, and the go byte is
    // the maker's to write.
    for (owned_fd* fd :
         {&j.f.go_read, &j.f.go_write, &j.f.report_write, &j.f.out_write, &j.f.err_write})
        fd->reset();
    j.t0 = std::chrono::steady_clock::now();
    return true;
}

// A bare run: the program as a child of grade in a session of its own,
// limited per process, in a folder of the scratch.
bool start_bare(box_job& j, std::string* err) {
    std::error_code ec;
    std::filesystem::remove_all(j.work, ec);
    if (mkdir(j.work.c_str(), 0700) != 0) {
        *err = errno_text("cannot make " + j.work);
        return false;
    }
    if (j.f.input.valid()) {
        const owned_fd in(retry_eintr([&] {
            return open((j.work + "/tesmara.in").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        0644);
        }));
        if (!in.valid() || copy_fd(j.f.input.get(), in.get(), no_limit) != copy_end::all) {
            *err = errno_text("cannot copy tesmara.in into " + j.work);
            return false;
        }
        // As in a box: the copy on standard input, and no longer in the folder.
        if (j.cmd.stdio) {
            const std::string copy = j.work + "/tesmara.in";
            j.f.input.reset(retry_eintr([&] { return open(copy.c_str(), O_RDONLY | O_CLOEXEC); }));
            if (!j.f.input.valid() || unlink(copy.c_str()) != 0) {
                *err = errno_text("cannot open the copy of tesmara.in in " + j.work);
                return false;
            }
        }
    }
    if (j.cmd.compile && !copy_folder(j.cmd.files, j.work, *j.lim, err))
        return false;
    program_start p;
    p.argv = j.argv.data();
    p.merge_output = j.cmd.compile;
    p.workdir = j.work.c_str();
    p.in_fd = j.cmd.stdio ? j.f.input.get() : -1;
    p.out_fd = j.f.out_write.get();
    p.err_fd = j.f.err_write.get();
    p.report_fd = j.f.report_write.get();
    p.lim = j.lim;
    p.cpus = &j.cpus;
    p.rlimit_memory = true;
    j.t0 = std::chrono::steady_clock::now();
    j.pid = fork();
    if (j.pid == 0)
        start_program(p);
    for (owned_fd* fd : {&j.f.report_write, &j.f.out_write, &j.f.err_write})
        fd->reset();
    if (j.pid < 0) {
        *err = errno_text("cannot start the program");
        return false;
    }
    // A step that failed is told when the job is collected, as a box's is.
    if (read_report(j.f.report_read.get(), j.unstarted)) {
        wait_child(j.pid);
        j.reaped = true;
        j.end = watch_done;
        return true;
    }
    j.pidfd.reset(static_cast<int>(syscall(SYS_pidfd_open, j.pid, 0)));
    if (!j.pidfd.valid()) {
        *err = errno_text("cannot watch the program");
        return false;
    }
    return true;
}

// Ends a job for `why` (end_box); a bare run is killed.
void stop(box_job& j, watch_end why) {
    j.end = why;
    if (j.pid <= 0 || j.making)
        return;  // a box not made yet is ended once it is
    if (j.bare)
        kill(j.pid, SIGKILL);
    else
        end_box(j);
}

// Reads what a pipe of the program holds now, without waiting, into `c`;
// the pipe is closed at its end.
void drain(owned_fd& fd, capture& c) {
    char buf[65536];
    while (fd.valid()) {
        const ssize_t n = retry_eintr([&] { return read(fd.get(), buf, sizeof buf); });
        if (n <= 0) {
            if (n == 0 || errno != EAGAIN)
                fd.reset();
            return;
        }
        if (c.head.size() < c.keep)
            c.head.append(buf, std::min(static_cast<std::size_t>(n), c.keep - c.head.size()));
        c.bytes += n;
    }
}

// Standard output or error past the file size limit.
bool output_over(const box_job& j) {
    const long long cap = static_cast<long long>(j.lim->file_mb) << 20;
    return j.out.bytes > cap || j.err.bytes > cap;
}

void drain_all(box_job& j) {
    drain(j.f.out_read, j.out);
    drain(j.f.err_read, j.err);
}

// A box's CPU time, by its cgroup or else by /proc. A bare run has only
// its rlimits.
long cpu_now(box_job& j) {
    j.cpu_looked = std::chrono::steady_clock::now();
    if (j.g.version != 0)
        return cgroup_cpu_ms(j.g);
    count_tree(j);
    return j.cpu_seen_ms;
}

// Ends what is over its limits; true when `j` is over.
bool look_at(box_job& j) {
    if (j.end != watch_running)
        return true;
    drain_all(j);
    if (stop_signal != 0)
        stop(j, watch_stop);
    else if ((j.wall_seen_ms = since_ms(j.t0)) > j.lim->wall_ms)
        stop(j, watch_wall);
    else if (output_over(j))
        stop(j, watch_output);
    else if (!j.trial && !j.bare && since_ms(j.cpu_looked) >= 5 && cpu_now(j) > j.lim->time_ms)
        stop(j, watch_cpu);
    else if (j.g.version == 0 && over_memory(*j.lim, j.rss_seen_kb))
        stop(j, watch_memory);
    return j.end != watch_running;
}

// The program's standard output and error as the outcome carries them.
void take_output(box_job& j, run_outcome& o) {
    drain_all(j);
    o.err_head = j.err.head;
    o.out_head = j.out.head.substr(0, err_head_size);
    o.out_bytes = j.out.bytes;
}

// A stdio run's answer: its standard output, written to the answer file;
// none when it printed nothing.
bool answer_from_output(const box_job& j, answer_state& got) {
    got = answer_none;
    if (j.out.bytes == 0)
        return true;
    if (j.out.bytes > static_cast<long long>(j.out.keep)) {
        got = answer_too_long;
        return true;
    }
    if (!write_all(j.f.answer.get(), j.out.head))
        return false;
    got = answer_taken;
    return true;
}

// Waits for a box's init; one asked to end the tree has two seconds to
// report before it is killed itself.
void wait_init(box_job& j) {
    if (j.end != watch_done && j.end != watch_stop && j.pidfd.valid()) {
        pollfd p = {j.pidfd.get(), POLLIN, 0};
        if (retry_eintr([&] { return poll(&p, 1, 2000); }) == 0)
            send_signal(j, SIGKILL);
    }
    wait_gone(j);
    j.reaped = true;
}

// What a finished box's init reported, and the outcome of the run.
bool collect_boxed(box_job& j, run_outcome& o, std::string* err) {
    if (!j.made_why.empty()) {
        *err = j.made_why;
        return false;
    }
    if (!take_answer_of_maker(j, err))
        return false;
    wait_init(j);
    take_output(j, o);
    box_report r;
    const bool heard = read_report(j.f.report_read.get(), r);
    o.wall_ms = heard && r.ended ? r.wall_ms : since_ms(j.t0);
    o.cpu_ms = j.g.version != 0 ? cgroup_cpu_ms(j.g) : std::max(r.cpu_ms, j.cpu_seen_ms);
    o.memory_kb = std::max(r.memory_kb, j.rss_seen_kb);
    o.cgroup_peak_kb = j.g.peak_fd.valid() ? cgroup_peak_kb(j.g) : 0;
    const long oom_kills = j.g.version != 0 ? cgroup_oom_kills(j.g) : 0;
    // A step of the box that failed is the keeper's fault, whatever the
    // program did; a process killed for memory is the cause of whatever
    // came after.
    if (j.end == watch_stop) {
        o.end = run_interrupted;
    } else if (heard && r.step != step_none) {
        o.not_startable = r.step == step_exec;
        *err = start_failure(r);
        return false;
    } else if (oom_kills > 0)
        o.end = run_memory_limit;
    else if (j.end == watch_wall) {
        // As the keeper's clock, which counts the box's making too, judged it.
        o.end = run_wall_limit;
        o.wall_ms = std::max(o.wall_ms, j.wall_seen_ms);
    } else if (j.end == watch_cpu)
        o.end = run_cpu_limit;
    else if (j.end == watch_memory) {
        o.end = run_memory_limit;
        o.memory_per_process = true;
    } else if (j.end == watch_output || (!j.trial && output_over(j)))
        o.end = run_output_limit;
    else if (j.trial) {
        if (!heard)
            *err = "the box ended without a word";
        return heard;
    } else if (!heard || !r.ended) {
        *err = "the box ended without a word about the program";
        return false;
    } else {
        answer_state got = answer_none;
        if (j.cmd.stdio && !answer_from_output(j, got)) {
            *err = errno_text("cannot copy the standard output out of the box");
            return false;
        }
        if (j.cmd.stdio)
            r.answer = got;
        o.file_bytes = r.file_bytes;
        judge_end(r, *j.lim, j.g.version == 0, o);
        o.made_over = r.made_over;
    }
    return true;
}

bool collect_bare(box_job& j, run_outcome& o, std::string* err) {
    if (j.unstarted.step != step_none) {
        o.not_startable = j.unstarted.step == step_exec;
        *err = start_failure(j.unstarted);
        return false;
    }
    kill(-j.pid, SIGKILL);
    int st = 0;
    struct rusage ru;
    std::memset(&ru, 0, sizeof ru);
    wait_child(j.pid, &st, &ru);
    j.reaped = true;
    take_output(j, o);
    o.wall_ms = since_ms(j.t0);
    o.cpu_ms = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000L +
               (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000L;
    o.memory_kb = ru.ru_maxrss;
    box_report r;
    r.wait_status = st;
    const owned_fd dir(
        retry_eintr([&] { return open(j.work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    // The program's own folder, which a bare program may have removed.
    answer_state got = answer_none;
    if (j.end == watch_done && dir.valid() && j.cmd.stdio) {
        if (!answer_from_output(j, got)) {
            *err = errno_text("cannot copy the standard output of " + j.work);
            return false;
        }
        o.file_bytes = answer_size(dir.get());
    } else if (j.end == watch_done && dir.valid() &&
               !take_answer(dir.get(), j.f.answer.get(),
                            static_cast<long long>(j.lim->answer_mb) << 20, got)) {
        *err = errno_text("cannot copy tesmara.out out of " + j.work);
        return false;
    }
    r.answer = got;
    if (j.f.result.valid() &&
        !(dir.valid() && copy_files(dir.get(), j.f.result.get(), j.lim->box_mb << 20, false))) {
        *err = errno_text("cannot take the files of " + j.work);
        return false;
    }
    if (j.end == watch_stop)
        o.end = run_interrupted;
    else if (j.end == watch_wall)
        o.end = run_wall_limit;
    else if (j.end == watch_output || output_over(j))
        o.end = run_output_limit;
    else
        judge_end(r, *j.lim, true, o);
    return true;
}

}  // namespace

std::unique_ptr<box_job> job_start(const box_setup& s, const box_limits& lim,
                                   const box_command& cmd, int slot, box_cgroup& kept,
                                   box_maker* maker, const std::string& input,
                                   const std::string& answer, std::string* err,
                                   const std::vector<int>& cpus, const box_cpuset* cpuset) {
    auto j = std::make_unique<box_job>();
    j->cpus = cpus;
    j->cpuset_fd = cpuset != nullptr ? cpuset->procs_fd.get() : -1;
    j->bare = !s.contained;
    j->trial = s.contained && cmd.argv.empty();
    j->lim = &lim;
    j->err.keep = err_head_size;
    j->out.keep = cmd.stdio ? static_cast<std::size_t>(lim.answer_mb) << 20 : err_head_size;
    j->work = s.scratch + "/" + std::to_string(slot) + ".work";
    fill_command(s, cmd, *j);
    const bool ok = open_fds(s, input, answer, j->f, err) && open_result(*j, err) &&
                    (j->bare ? start_bare(*j, err) : start_boxed(s, *j, kept, maker, err));
    if (!ok)
        return nullptr;
    return j;
}

void jobs_wait(const std::vector<box_job*>& jobs, const std::vector<int>& wake) {
    for (;;) {
        std::vector<pollfd> fds;
        bool any_over = false;
        long wait_ms = 100;
        for (box_job* j : jobs) {
            any_over |= look_at(*j);
            wait_ms = std::min(wait_ms, j->lim->wall_ms - since_ms(j->t0) + 1);
            // Until its maker answers, a box has no pidfd to watch.
            fds.push_back({j->making ? j->maker->sock.get() : j->pidfd.get(), POLLIN, 0});
            fds.push_back({j->f.out_read.get(), POLLIN, 0});
            fds.push_back({j->f.err_read.get(), POLLIN, 0});
        }
        if (any_over || stop_signal != 0 || (jobs.empty() && wake.empty()))
            return;
        for (const int fd : wake)
            fds.push_back({fd, POLLIN, 0});
        // The trees' CPU time is looked at every few milliseconds, and the
        // output pipes are drained as they fill; a signal to grade cuts the
        // wait short.
        wait_ms = std::min(wait_ms, 10L);
        if (poll(fds.data(), fds.size(), static_cast<int>(std::max(wait_ms, 1L))) > 0) {
            for (std::size_t k = 0; k < jobs.size(); ++k) {
                box_job& j = *jobs[k];
                if (fds[3 * k].revents == 0 || j.end != watch_running)
                    continue;
                if (!j.making)
                    j.end = watch_done;
                else if (std::string why; !take_answer_of_maker(j, &why))
                    j.made_why = why;
            }
            for (std::size_t k = 3 * jobs.size(); k < fds.size(); ++k)
                if (fds[k].revents != 0)
                    return;
        }
    }
}

bool job_over(const box_job& j) {
    return j.end != watch_running;
}

bool job_end(box_job& j, box_cgroup& kept, run_outcome& o, std::string* err) {
    // A job still running is ended first, as stopped: collecting it must not
    // wait for it to end by itself.
    if (j.end == watch_running)
        stop(j, watch_stop);
    o = run_outcome();
    const bool ok = j.bare ? collect_bare(j, o, err) : collect_boxed(j, o, err);
    // Everything in the box has ended: the slot keeps its cgroup.
    kept = std::move(j.g);
    j.g = box_cgroup();
    return ok;
}

std::string describe(const run_outcome& o) {
    if (o.made_over > 0)
        return "too many processes (" + std::to_string(o.made_over) + " made, limited per process)";
    switch (o.end) {
    case run_exited:
        return "exit " + std::to_string(o.status);
    case run_signal: {
        const char* name = sigabbrev_np(o.signal);
        return "signal " + std::to_string(o.signal) +
               (name != nullptr ? std::string(" (SIG") + name + ")" : "");
    }
    case run_cpu_limit:
        return "time limit (CPU)";
    case run_wall_limit:
        return "time limit (wall clock)";
    case run_memory_limit:
        return o.memory_per_process ? "memory limit (limited per process)" : "memory limit";
    case run_output_limit:
        return "output limit";
    case run_interrupted:
        return "stopped by the keeper's signal";
    }
    return "";
}
