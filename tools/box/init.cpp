// The box's first process: pid 1 of the box's pid namespace. It builds the
// box's view of the file system, starts the program, reaps every process of
// the box, ends what is left once the program has ended, and takes the
// answer when nothing but itself is left.
#include "io.h"
#include "parts.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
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

const init_start* current = nullptr;

[[noreturn]] void fail(int step) {
    box_report r;
    r.step = step;
    r.error = errno;
    send_report(current->report_fd, r);
    _exit(1);
}

// A path under the box's root, before the root is changed.
struct box_path {
    char p[PATH_MAX];
    explicit box_path(const char* rest) { std::snprintf(p, sizeof p, "%s%s", current->root, rest); }
};

constexpr unsigned long read_only = MS_RDONLY | MS_NOSUID | MS_NODEV;

bool bind(const char* from, const char* to, unsigned long flags) {
    return mount(from, to, nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
           mount(nullptr, to, nullptr, MS_REMOUNT | MS_BIND | flags, nullptr) == 0;
}

bool empty_file(const char* path) {
    const int fd =
        retry_eintr([&] { return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); });
    return fd >= 0 && close(fd) == 0;
}

// `from` of the keeper's file system at `to` in the box, as it is: a link
// made again as a link (its target is looked up inside the box), a folder
// or a file bound read-only. False when `from` is not there.
bool place(const char* from, const char* to, int step) {
    struct stat st;
    if (lstat(from, &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        const ssize_t n = readlink(from, target, sizeof target - 1);
        if (n < 0)
            fail(step);
        target[n] = '\0';
        if (symlink(target, to) != 0)
            fail(step);
    } else if (S_ISDIR(st.st_mode)) {
        if (mkdir(to, 0755) != 0 || !bind(from, to, read_only))
            fail(step);
    } else if (!empty_file(to) || !bind(from, to, read_only)) {
        fail(step);
    }
    return true;
}

// The folders a compiled program and the usual interpreters need, read-only;
// a link such as /lib -> usr/lib is made again as a link.
void system_dirs() {
    for (const char* dir : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"})
        place(dir, box_path(dir).p, step_system_dirs);
    const box_path etc("/etc");
    if (mkdir(etc.p, 0755) != 0)
        fail(step_etc);
    place("/etc/ld.so.cache", box_path("/etc/ld.so.cache").p, step_loader_cache);
}

// What of /etc the installed runtimes read: the links of the commands that
// go through /etc/alternatives (awk, java, ...), Java's and Python's own
// folders, Free Pascal's configuration, the time zone, the name service's
// rules.
const char* const etc_patterns[] = {"alternatives", "java-*",        "python3*", "fpc*.cfg",
                                    "localtime",    "nsswitch.conf", "timezone"};

bool wanted_in_etc(const char* name) {
    for (const char* pattern : etc_patterns)
        if (fnmatch(pattern, name, 0) == 0)
            return true;
    return false;
}

void write_box_file(const char* path, const char* text) {
    const int fd = retry_eintr(
        [&] { return open(box_path(path).p, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); });
    const auto size = static_cast<ssize_t>(std::strlen(text));
    if (fd < 0 ||
        retry_eintr([&] { return write(fd, text, static_cast<std::size_t>(size)); }) != size ||
        close(fd) != 0)
        fail(step_etc);
}

// The runtimes' files of /etc (those of etc_patterns that are there), and
// a user database that names the box user and nothing of the machine's.
void etc_files() {
    DIR* d = opendir("/etc");
    if (d == nullptr)
        fail(step_etc_list);
    for (;;) {
        errno = 0;
        const dirent* e = readdir(d);
        if (e == nullptr) {
            if (errno != 0)
                fail(step_etc_list);
            break;
        }
        if (e->d_name[0] == '.' || !wanted_in_etc(e->d_name))
            continue;
        char from[PATH_MAX];
        std::snprintf(from, sizeof from, "/etc/%s", e->d_name);
        place(from, box_path(from).p, step_etc);
    }
    closedir(d);
    char passwd[256], group[256];
    std::snprintf(passwd, sizeof passwd,
                  "root:x:0:0:root:/root:/usr/sbin/nologin\n"
                  "box:x:%u:%u:box:/box:/bin/sh\n"
                  "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n",
                  box_uid, box_gid);
    std::snprintf(group, sizeof group, "root:x:0:\nbox:x:%u:\nnogroup:x:65534:\n", box_gid);
    write_box_file("/etc/passwd", passwd);
    write_box_file("/etc/group", group);
}

// Makes the missing folders of `path` below the box's root: all of them,
// or only those above its last name.
bool make_dirs(char* path, bool parents_only) {
    for (char* slash = std::strchr(path + std::strlen(current->root) + 1, '/'); slash != nullptr;
         slash = std::strchr(slash + 1, '/')) {
        *slash = '\0';
        const bool ok = mkdir(path, 0755) == 0 || errno == EEXIST;
        *slash = '/';
        if (!ok)
            return false;
    }
    return parents_only || mkdir(path, 0755) == 0 || errno == EEXIST;
}

// Each --bind path, read-only at the same place; a place already in view
// (under /usr, say) is covered.
void user_binds() {
    if (current->binds == nullptr)
        return;
    for (const std::string& from : *current->binds) {
        struct stat st;
        if (stat(from.c_str(), &st) != 0)
            fail(step_binds);
        box_path to(from.c_str());
        const bool dir = S_ISDIR(st.st_mode);
        if (!make_dirs(to.p, !dir) || (!dir && access(to.p, F_OK) != 0 && !empty_file(to.p)) ||
            !bind(from.c_str(), to.p, read_only))
            fail(step_binds);
    }
}

void dev() {
    const box_path d("/dev");
    if (mkdir(d.p, 0755) != 0)
        fail(step_dev);
    for (const char* name : {"/dev/null", "/dev/zero", "/dev/random", "/dev/urandom"}) {
        // A shared mapping of /dev/zero is shared memory: without a cgroup
        // to count it, the box has none.
        if (current->prog.rlimit_memory && std::strcmp(name, "/dev/zero") == 0)
            continue;
        const box_path to(name);
        if (!empty_file(to.p) || !bind(name, to.p, MS_NOSUID | MS_NOEXEC))
            fail(step_dev);
    }
    const char* const links[][2] = {{"/proc/self/fd", "/dev/fd"},
                                    {"/proc/self/fd/0", "/dev/stdin"},
                                    {"/proc/self/fd/1", "/dev/stdout"},
                                    {"/proc/self/fd/2", "/dev/stderr"}};
    for (const auto& link : links) {
        const box_path to(link[1]);
        if (symlink(link[0], to.p) != 0)
            fail(step_dev);
    }
}

// A /proc of the box's own pid namespace, showing only the processes of the
// box user and none of the system's files.
void proc() {
    const box_path p("/proc");
    if (mkdir(p.p, 0555) != 0 || mount("proc", p.p, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                                       "hidepid=invisible,subset=pid") != 0)
        fail(step_proc);
}

// One tmpfs of the box's size for every place the program may write: its
// folder of its own at /box, and /tmp and /dev/shm for all, sticky. It is
// mounted aside, outside the box's root, and its three folders bound in
// place; the mount aside goes with the old root (change_root), in the one
// unmount of the box. Its pages count in the box's memory cgroup too.
void writable_dirs() {
    char options[128];
    std::snprintf(options, sizeof options, "size=%ldm,nr_inodes=1024,mode=0755",
                  current->prog.lim->box_mb);
    if (mount("box", current->aside, "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
        fail(step_box_dir);
    const char* const places[][3] = {
        {"/box", "/box", nullptr}, {"/tmp", "/tmp", ""}, {"/shm", "/dev/shm", ""}};
    for (const auto& p : places) {
        const int step = p[2] == nullptr ? step_box_dir : step_tmp;
        char from[PATH_MAX];
        std::snprintf(from, sizeof from, "%s%s", current->aside, p[0]);
        const box_path to(p[1]);
        const bool own = p[2] == nullptr;
        if (mkdir(from, 0755) != 0 || chmod(from, own ? 0755 : 01777) != 0 ||
            (own && chown(from, box_uid, box_gid) != 0) || mkdir(to.p, 0755) != 0 ||
            !bind(from, to.p, MS_NOSUID | MS_NODEV))
            fail(step);
    }
}

// A stdio run's standard input: the copy of tesmara.in.
int input_copy = -1;

void box_dir() {
    writable_dirs();
    if (current->input_fd < 0)
        return;
    const box_path in("/box/tesmara.in");
    const int fd =
        retry_eintr([&] { return open(in.p, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); });
    if (fd < 0 || copy_fd(current->input_fd, fd, no_limit) != copy_end::all || close(fd) != 0)
        fail(step_input);
    // A stdio run reads the copy on standard input, and finds no
    // tesmara.in in its working folder, as on a judge of that convention.
    if (current->stdio) {
        input_copy = retry_eintr([&] { return open(in.p, O_RDONLY | O_CLOEXEC); });
        if (input_copy < 0 || unlink(in.p) != 0)
            fail(step_input);
    }
}

long long box_bytes() {
    return static_cast<long long>(current->prog.lim->box_mb) << 20;
}

// The program's files, copied: into /box for a compile, else into a tmpfs
// of their own at /prog, made read-only. No path of the keeper's shows in
// the box's mount table.
void program_files() {
    if (current->files == nullptr)
        return;
    const int from =
        retry_eintr([&] { return open(current->files, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (from < 0)
        fail(step_program_file);
    const box_path to(current->files_in_box ? box_work_place : box_program_place);
    char options[64];
    std::snprintf(options, sizeof options, "size=%ldm,nr_inodes=1024,mode=0755",
                  current->prog.lim->box_mb);
    if (!current->files_in_box &&
        (mkdir(to.p, 0755) != 0 ||
         mount("prog", to.p, "tmpfs", MS_NOSUID | MS_NODEV, options) != 0))
        fail(step_program_file);
    const int dir = retry_eintr([&] { return open(to.p, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (dir < 0 || !copy_files(from, dir, box_bytes(), current->files_in_box))
        fail(step_program_file);
    close(dir);
    close(from);
    if (!current->files_in_box &&
        mount(nullptr, to.p, nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, options) != 0)
        fail(step_program_file);
}

// The box's root becomes "/", the old root goes, and the new one is made
// read-only: /box is the one writable place.
void change_root() {
    if (chdir(current->root) != 0 || syscall(SYS_pivot_root, ".", ".") != 0 ||
        umount2(".", MNT_DETACH) != 0 || chdir("/") != 0)
        fail(step_pivot);
    if (mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | read_only, nullptr) != 0)
        fail(step_read_only_root);
}

void network() {
    if (sethostname("box", 3) != 0)
        fail(step_hostname);
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::strcpy(ifr.ifr_name, "lo");
    if (s < 0 || ioctl(s, SIOCGIFFLAGS, &ifr) != 0)
        fail(step_loopback);
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    if (ioctl(s, SIOCSIFFLAGS, &ifr) != 0)
        fail(step_loopback);
    close(s);
}

// The box's init is a copy of grade: its command line, which the program
// could read in /proc, is blanked.
void blank_command_line() {
    std::ifstream stat("/proc/self/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t paren = text.rfind(')');
    if (paren == std::string::npos) {
        errno = stat.fail() ? errno : EINVAL;
        fail(step_blank_command_line);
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
        fail(step_blank_command_line);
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

// Starts the program; false when it could not be, with the failure in *r.
bool start(pid_t& pid, box_report& r) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        fail(step_fork);
    pid = fork();
    if (pid < 0)
        fail(step_fork);
    if (pid == 0) {
        program_start prog = current->prog;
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
// pid it handed out, so how many were made. Looked at every 10 ms; past
// the cap the tree is ended.
int last_pid_fd = -1;
long made_cap = 0;
volatile std::sig_atomic_t made_over = 0;

// The number made so far, once past the cap; 0 while within it.
long made_past_cap() {
    char buf[32];
    const ssize_t n = pread(last_pid_fd, buf, sizeof buf - 1, 0);
    if (n <= 0)
        return 0;
    buf[n] = '\0';
    const long made = std::strtol(buf, nullptr, 10);
    return made > made_cap ? made : 0;
}

void look_at_pids(int) {
    if (made_over != 0)
        return;
    const long made = made_past_cap();
    made_over = made;
    if (made != 0)
        end_all();
}

// Opened while the machine's /proc is still in view; what it reads is this
// process's own pid namespace. False when it cannot be.
bool watch_pids() {
    const box_limits& lim = *current->prog.lim;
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
    const struct itimerval every = {{0, 10000}, {0, 10000}};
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
        setitimer(ITIMER_REAL, &off, nullptr);
        // A tree that made them all between two looks is past the cap too.
        r.made_over = made_over != 0 ? made_over : made_past_cap();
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
        !copy_files(dir, s.result_fd, box_bytes(), false)) {
        r.step = step_result_out;
        r.error = errno;
    }
    r.answer = got;
    close(dir);
}

}  // namespace

std::span<const char* const> box_etc_patterns() {
    return etc_patterns;
}

void box_init(init_start& s) {
    current = &s;
    // Without SA_RESTART: the signal cuts init's wait short.
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    if (sigaction(box_end_signal, &sa, nullptr) != 0)
        fail(step_end_signal);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        fail(step_wait_keeper);
    char go = 0;
    if (retry_eintr([&] { return read(s.go_fd, &go, 1); }) != 1)
        fail(step_wait_keeper);
    close(s.go_fd);
    // In the box's user namespace, when there is one, once the ids are
    // mapped: the namespace belongs to it.
    if (unshare(CLONE_NEWNET) != 0)
        fail(step_network_ns);
    if (setsid() < 0)
        fail(step_session);
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        fail(step_undumpable);
    blank_command_line();
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail(step_private_mounts);
    if (mount("box", s.root, "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,nr_inodes=256,mode=0755") != 0)
        fail(step_root);
    system_dirs();
    etc_files();
    dev();
    proc();
    box_dir();
    program_files();
    user_binds();
    if (s.prog.rlimit_memory && s.prog.argv != nullptr && !watch_pids())
        fail(step_count_processes);
    change_root();
    network();

    box_report r;
    if (s.prog.argv == nullptr) {  // a trial: the box can be made
        send_report(s.report_fd, r);
        _exit(0);
    }
    struct timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t program = 0;
    const bool started = start(program, r);
    if (started && last_pid_fd >= 0 && !start_watching_pids())
        fail(step_count_processes);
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
