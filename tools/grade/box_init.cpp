// The box's first process: pid 1 of the box's pid namespace. It builds the
// box's view of the file system, starts the program, reaps every process of
// the box, ends what is left once the program has ended, and takes the
// answer when nothing but itself is left.
#include "box_parts.h"
#include "io.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd >= 0 && close(fd) == 0;
}

// The folders a compiled program and the usual interpreters need, read-only;
// a link such as /lib -> usr/lib is made again as a link.
void system_dirs() {
    for (const char* dir : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        struct stat st;
        if (lstat(dir, &st) != 0)
            continue;
        const box_path to(dir);
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n = readlink(dir, target, sizeof target - 1);
            if (n < 0)
                fail(step_system_dirs);
            target[n] = '\0';
            if (symlink(target, to.p) != 0)
                fail(step_system_dirs);
        } else if (S_ISDIR(st.st_mode)) {
            if (mkdir(to.p, 0755) != 0 || !bind(dir, to.p, read_only))
                fail(step_system_dirs);
        }
    }
    struct stat st;
    if (stat("/etc/ld.so.cache", &st) == 0) {
        const box_path etc("/etc");
        const box_path cache("/etc/ld.so.cache");
        if (mkdir(etc.p, 0755) != 0 || !empty_file(cache.p) ||
            !bind("/etc/ld.so.cache", cache.p, read_only))
            fail(step_loader_cache);
    }
}

void dev() {
    const box_path d("/dev");
    if (mkdir(d.p, 0755) != 0)
        fail(step_dev);
    for (const char* name : {"/dev/null", "/dev/zero", "/dev/random", "/dev/urandom"}) {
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

void box_dir() {
    const box_path b("/box");
    char options[128];
    std::snprintf(options, sizeof options, "size=%ldm,nr_inodes=1024,mode=0755,uid=%u,gid=%u",
                  current->prog.lim->box_mb, box_uid, box_gid);
    if (mkdir(b.p, 0755) != 0 || mount("box", b.p, "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
        fail(step_box_dir);
    if (current->input_fd < 0)
        return;
    const box_path in("/box/tesmara.in");
    const int fd = open(in.p, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || copy_fd(current->input_fd, fd, no_limit) != copy_end::all || close(fd) != 0)
        fail(step_input);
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
    const int from = open(current->files, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (from < 0)
        fail(step_program_file);
    const box_path to(current->files_in_box ? "/box" : "/prog");
    char options[64];
    std::snprintf(options, sizeof options, "size=%ldm,nr_inodes=1024,mode=0755",
                  current->prog.lim->box_mb);
    if (!current->files_in_box &&
        (mkdir(to.p, 0755) != 0 ||
         mount("prog", to.p, "tmpfs", MS_NOSUID | MS_NODEV, options) != 0))
        fail(step_program_file);
    // A compiler finds its configuration and the links of its alternatives
    // in /etc (Free Pascal's fpc.cfg, the JDK's); it runs no program of the
    // contestant's, and /etc holds nothing of the test set.
    const box_path etc("/etc");
    if (current->files_in_box &&
        ((mkdir(etc.p, 0755) != 0 && errno != EEXIST) || !bind("/etc", etc.p, read_only)))
        fail(step_program_file);
    const int dir = open(to.p, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    if (paren == std::string::npos)
        return;
    // Fields 48 and 49, counted from the state (field 3) after the name.
    std::size_t at = paren + 2;
    for (int field = 3; field < 48 && at != std::string::npos; ++field)
        at = text.find(' ', at) + 1;
    if (at == 0)
        return;
    char* rest = nullptr;
    const unsigned long start = std::strtoul(text.c_str() + at, &rest, 10);
    const unsigned long end = std::strtoul(rest, nullptr, 10);
    if (end <= start)
        return;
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
        start_program(prog);
    }
    close(p[1]);
    const bool failed = read_report(p[0], r);
    close(p[0]);
    return !failed;
}

// Reaps every process of the box. Once the program has ended, all that is
// left is killed: as pid 1 of its own namespace, kill(-1) reaches the box
// and nothing else.
void reap(pid_t program, const struct timespec& t0, box_report& r) {
    for (;;) {
        int st = 0;
        struct rusage ru;
        const pid_t w = wait4(-1, &st, __WALL, &ru);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return;
        if (w != program)
            continue;
        r.ended = 1;
        r.wait_status = st;
        r.wall_ms = millis_since(t0);
        r.cpu_ms = millis(ru.ru_utime) + millis(ru.ru_stime);
        r.memory_kb = ru.ru_maxrss;
        if (getpid() == 1)
            kill(-1, SIGKILL);
    }
}

}  // namespace

void box_init(init_start& s) {
    current = &s;
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        fail(step_wait_keeper);
    char go = 0;
    if (read(s.go_fd, &go, 1) != 1)
        fail(step_wait_keeper);
    close(s.go_fd);
    if (setsid() < 0)
        fail(step_session);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    blank_command_line();
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail(step_private_mounts);
    if (mount("box", s.root, "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,nr_inodes=64,mode=0755") != 0)
        fail(step_root);
    system_dirs();
    dev();
    proc();
    box_dir();
    program_files();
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
    if (!start(program, r)) {
        send_report(s.report_fd, r);
        _exit(1);
    }
    reap(program, t0, r);
    const int dir = open("/box", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
        r.answer =
            take_answer(dir, s.answer_fd, static_cast<long long>(s.prog.lim->answer_mb) << 20);
    if (s.result_fd >= 0 && (dir < 0 || !copy_files(dir, s.result_fd, box_bytes(), false))) {
        r.step = step_program_file;
        r.error = errno;
    }
    send_report(s.report_fd, r);
    _exit(0);
}
