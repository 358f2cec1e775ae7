// The box's first process: pid 1 of the box's pid namespace. It builds the
// box's view of the file system (mounts.cpp), starts the program, reaps every process of
// the box, ends what is left once the program has ended, and takes the
// answer when nothing but itself is left.
#include "io.h"
#include "parts.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const init_start& s, int step) {
    fail_step(s.report_fd, step);
}

void network(const init_start& s) {
    if (sethostname("box", 3) != 0)
        fail(s, step_hostname);
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::strcpy(ifr.ifr_name, "lo");
    if (sock < 0 || ioctl(sock, SIOCGIFFLAGS, &ifr) != 0)
        fail(s, step_loopback);
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    if (ioctl(sock, SIOCSIFFLAGS, &ifr) != 0)
        fail(s, step_loopback);
    close(sock);
}

// The box's init is a copy of the keeper: its command line, which the program
// could read in /proc, is blanked.
void blank_command_line(const init_start& s) {
    std::ifstream stat("/proc/self/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t paren = text.rfind(')');
    if (paren == std::string::npos) {
        errno = stat.fail() ? errno : EINVAL;
        fail(s, step_blank_command_line);
    }
    // Fields 48 and 49, counted from the state (field 3) after the name.
    std::size_t at = paren + 2;
    for (int field = 3; field < 48 && at != std::string::npos; ++field)
        at = text.find(' ', at) + 1;
    char* rest = nullptr;
    const unsigned long start = at == 0 ? 0 : std::strtoul(text.c_str() + at, &rest, 10);
    const unsigned long end = at == 0 ? 0 : std::strtoul(rest, nullptr, 10);
    if (end <= start) {
        errno = EINVAL;
        fail(s, step_blank_command_line);
    }
    std::memset(reinterpret_cast<void*>(start), 0, end - start);
}

long millis_since(const struct timespec& t0) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (t.tv_sec - t0.tv_sec) * 1000 + (t.tv_nsec - t0.tv_nsec) / 1000000;
}

long millis(const struct timeval& t) {
    return static_cast<long>(t.tv_sec) * 1000 + static_cast<long>(t.tv_usec) / 1000;
}

// Starts the program, `input_copy` its standard input where it is not -1;
// false when it could not be, with the failure in *r.
bool start(const init_start& s, int input_copy, pid_t& pid, box_report& r) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        fail(s, step_fork);
    pid = fork();
    if (pid < 0)
        fail(s, step_fork);
    if (pid == 0) {
        program_start prog = s.prog;
        prog.report_fd = p[1];
        prog.in_fd = input_copy;
        start_program(prog);
    }
    close(p[1]);
    const bool failed = read_report(p[0], r);
    close(p[0]);
    return !failed;
}

// Ends every process of the box: as pid 1 of its own namespace, kill(-1)
// reaches the box and nothing else.
void end_all() {
    if (getpid() == 1)
        kill(-1, SIGKILL);
}

volatile std::sig_atomic_t asked_to_end = 0;

// Without a cgroup, the processes and threads the box may make in all:
// ns_last_pid, read by a process of the box's pid namespace, is the last
// pid it handed out, so how many were made. Looked at every
// box_pids_look_ms; past the cap the tree is ended. A look that fails is
// kept (its errno) and reported once the tree has ended.
int last_pid_fd = -1;
long made_cap = 0;
volatile std::sig_atomic_t made_over = 0;
volatile std::sig_atomic_t count_error = 0;

// The number made so far, once past the cap; 0 while within it.
long made_past_cap() {
    char buf[32];
    const ssize_t n = pread(last_pid_fd, buf, sizeof buf - 1, 0);
    if (n <= 0) {
        if (count_error == 0)
            count_error = n < 0 ? errno : EIO;
        return 0;
    }
    buf[n] = '\0';
    const long made = std::strtol(buf, nullptr, 10);
    return made > made_cap ? made : 0;
}

void look_at_pids(int) {
    if (made_over != 0)
        return;
    const int saved = errno;
    const long made = made_past_cap();
    made_over = made;
    if (made != 0)
        end_all();
    errno = saved;
}

// Opened while the machine's /proc is still in view; what it reads is this
// process's own pid namespace. False when it cannot be.
bool watch_pids(const init_start& s) {
    const box_limits& lim = *s.prog.lim;
    made_cap = lim.processes * box_made_per_process;
    last_pid_fd = open("/proc/sys/kernel/ns_last_pid", O_RDONLY | O_CLOEXEC);
    if (last_pid_fd < 0)
        return false;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = look_at_pids;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGALRM, &sa, nullptr) == 0;
}

bool start_watching_pids() {
    const struct itimerval every = {{0, box_pids_look_ms * 1000}, {0, box_pids_look_ms * 1000}};
    return setitimer(ITIMER_REAL, &every, nullptr) == 0;
}

// The keeper's box_end_signal: a limit is past.
void on_end_signal(int) {
    asked_to_end = 1;
    end_all();
}

// Reaps every process of the box. Once the program has ended, all that is
// left is killed. Then the rusage of init's children holds the whole tree:
// each process was reaped by its parent or, orphaned, by init.
void reap(pid_t program, const struct timespec& t0, box_report& r) {
    if (asked_to_end)
        end_all();
    for (;;) {
        int st = 0;
        const pid_t w = retry_eintr([&] { return wait4(-1, &st, __WALL, nullptr); });
        if (w < 0)
            break;
        if (w != program)
            continue;
        r.ended = 1;
        r.wait_status = st;
        r.wall_ms = millis_since(t0);
        end_all();
    }
    if (last_pid_fd >= 0) {
        const struct itimerval off = {};
        if (setitimer(ITIMER_REAL, &off, nullptr) != 0)
            count_error = errno;
        // A tree that made them all between two looks is past the cap too.
        const long made = made_past_cap();
        r.made_over = made_over != 0 ? made_over : made;
        if (count_error != 0) {
            r.step = step_count_processes;
            r.error = count_error;
            return;
        }
    }
    struct rusage ru;
    if (getrusage(RUSAGE_CHILDREN, &ru) != 0) {
        r.step = step_tree_usage;
        r.error = errno;
        return;
    }
    r.cpu_ms = millis(ru.ru_utime) + millis(ru.ru_stime);
    r.memory_kb = ru.ru_maxrss;
}

// What the box leaves the keeper once everything in it has ended: the
// answer, and for a compile the files of /box. A step that fails is the
// box's, reported as such, never the program's "no answer".
void take_results(const init_start& s, box_report& r) {
    const int dir = retry_eintr([&] { return open("/box", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (dir < 0) {
        r.step = step_open_box_dir;
        r.error = errno;
        return;
    }
    answer_state got = answer_none;
    if (s.stdio) {
        r.file_bytes = answer_size(dir);
    } else if (!take_answer(dir, s.answer_fd, static_cast<long long>(s.prog.lim->answer_mb) << 20,
                            got)) {
        r.step = step_answer_out;
        r.error = errno;
    }
    if (r.step == step_none && s.result_fd >= 0 &&
        !copy_files(dir, s.result_fd, box_bytes(s), false)) {
        r.step = step_result_out;
        r.error = errno;
    }
    r.answer = got;
    close(dir);
}

}  // namespace

void box_init(init_start& s) {
    // Without SA_RESTART: the signal cuts init's wait short.
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    if (sigaction(box_end_signal, &sa, nullptr) != 0)
        fail(s, step_end_signal);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        fail(s, step_wait_keeper);
    char go = 0;
    if (retry_eintr([&] { return read(s.go_fd, &go, 1); }) != 1)
        fail(s, step_wait_keeper);
    close(s.go_fd);
    // In the box's user namespace, when there is one, once the ids are
    // mapped: the namespace belongs to it.
    if (unshare(CLONE_NEWNET) != 0)
        fail(s, step_network_ns);
    if (setsid() < 0)
        fail(s, step_session);
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        fail(s, step_undumpable);
    blank_command_line(s);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail(s, step_private_mounts);
    const int input_copy = build_root(s);
    if (s.prog.rlimit_memory && s.prog.argv != nullptr && !watch_pids(s))
        fail(s, step_count_processes);
    change_root(s);
    network(s);

    box_report r;
    if (s.prog.argv == nullptr) {  // a trial: the box can be made
        send_report(s.report_fd, r);
        _exit(0);
    }
    struct timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t program = 0;
    const bool started = start(s, input_copy, program, r);
    if (started && last_pid_fd >= 0 && !start_watching_pids())
        fail(s, step_count_processes);
    close(s.prog.out_fd);
    close(s.prog.err_fd);
    if (!started) {
        send_report(s.report_fd, r);
        _exit(1);
    }
    reap(program, t0, r);
    if (r.step == step_none)
        take_results(s, r);
    send_report(s.report_fd, r);
    _exit(0);
}
