/* The floor under grade: the solver and then the checker on every test,
 * one worker process per core, each forking both per test, with no box.
 *   bare_parallel SOLVER CHECKER TESTS WORK TESTCOUNT WORKERS [namespaces|mounts]
 * Test k is TESTS/k (tesmara.in, tesmara.ok); it is worked in WORK/k.
 *
 * With "namespaces" (as root) each solver run gets what the kernel has to
 * make and take down for a box of grade's kind, and nothing else: new
 * mount, pid, IPC, UTS and network namespaces, the loopback up, a tmpfs
 * root holding read-only binds of /usr, the /etc files the runtimes read
 * and four devices, a /proc, a writable tmpfs bound at /box, /tmp and
 * /dev/shm, the program copied into a read-only tmpfs at /prog, the input
 * copied into /box, then pivot_root and one unmount of the old root. No
 * cgroup, filter, limit, keeper or maker: what grade adds is its own.
 * "mounts" is the same without the network namespace, to tell its share. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static int namespaces = 0; /* 1: the box's namespaces; 2: all but the network's */

/* Runs `exe` with `arg1` and `arg2` (either may be NULL) in `dir`, output
 * to /dev/null; its exit status, or -1. */
static int run_in(const char* dir, const char* exe, const char* arg1, const char* arg2) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 1) < 0 || chdir(dir) != 0)
            _exit(127);
        execl(exe, exe, arg1, arg2, (char*)NULL);
        _exit(127);
    }
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) != pid)
        return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

static int copy(int from, int to) {
    char buf[65536];
    ssize_t n;
    while ((n = read(from, buf, sizeof buf)) > 0)
        if (write(to, buf, (size_t)n) != n)
            return -1;
    return n == 0 ? 0 : -1;
}

static int copy_path(const char* from, const char* to, mode_t mode) {
    const int a = open(from, O_RDONLY | O_CLOEXEC);
    const int b = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    const int ok = a >= 0 && b >= 0 && copy(a, b) == 0;
    if (a >= 0)
        close(a);
    if (b >= 0 && close(b) != 0)
        return -1;
    return ok ? 0 : -1;
}

static int bind_at(const char* from, const char* to, unsigned long flags) {
    return mount(from, to, NULL, MS_BIND | MS_REC, NULL) == 0 &&
                   mount(NULL, to, NULL, MS_REMOUNT | MS_BIND | flags, NULL) == 0
               ? 0
               : -1;
}

/* The box's init: makes the box, runs `exe` in it on `input` and copies its
 * answer to `answer`; 0, or the line that failed. */
static int box_init(const char* place, const char* exe, int input, int answer) {
    char root[2048], aside[2048], to[4096], from[4096];
    snprintf(root, sizeof root, "%s/root", place);
    snprintf(aside, sizeof aside, "%s/aside", place);
    /* The network namespace, with its loopback up. */
    if (sethostname("box", 3) != 0)
        return __LINE__;
    if (namespaces == 1) {
        struct ifreq ifr;
        memset(&ifr, 0, sizeof ifr);
        strcpy(ifr.ifr_name, "lo");
        if (unshare(CLONE_NEWNET) != 0)
            return __LINE__;
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return __LINE__;
        const int up = ioctl(s, SIOCGIFFLAGS, &ifr) == 0 &&
                       (ifr.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &ifr) == 0);
        close(s);
        if (!up)
            return __LINE__;
    }
    /* The root and what is seen in it. */
    const unsigned long ro = MS_RDONLY | MS_NOSUID | MS_NODEV;
    if (mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0 ||
        mount("box", root, "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,nr_inodes=256,mode=0755") != 0)
        return __LINE__;
    const char* const links[][2] = {
        {"usr/bin", "/bin"}, {"usr/lib", "/lib"}, {"usr/lib64", "/lib64"}, {"usr/sbin", "/sbin"}};
    for (size_t k = 0; k < sizeof links / sizeof links[0]; ++k) {
        snprintf(to, sizeof to, "%s%s", root, links[k][1]);
        if (symlink(links[k][0], to) != 0)
            return __LINE__;
    }
    /* As many read-only binds as a box makes here: /usr and eight of /etc. */
    const char* const shown[] = {"/usr",           "/etc/ld.so.cache",  "/etc/nsswitch.conf",
                                 "/etc/timezone",  "/etc/alternatives", "/etc/localtime",
                                 "/etc/host.conf", "/etc/hosts",        "/etc/ssl"};
    snprintf(to, sizeof to, "%s/etc", root);
    if (mkdir(to, 0755) != 0)
        return __LINE__;
    for (size_t k = 0; k < sizeof shown / sizeof shown[0]; ++k) {
        struct stat st;
        if (stat(shown[k], &st) != 0)
            continue;
        snprintf(to, sizeof to, "%s%s", root, shown[k]);
        const int made = S_ISDIR(st.st_mode) ? mkdir(to, 0755) : close(creat(to, 0644));
        if (made != 0 || bind_at(shown[k], to, ro) != 0)
            return __LINE__;
    }
    snprintf(to, sizeof to, "%s/dev", root);
    if (mkdir(to, 0755) != 0)
        return __LINE__;
    const char* const devices[] = {"/dev/null", "/dev/zero", "/dev/random", "/dev/urandom"};
    for (size_t k = 0; k < 4; ++k) {
        snprintf(to, sizeof to, "%s%s", root, devices[k]);
        if (close(creat(to, 0644)) != 0 || bind_at(devices[k], to, MS_NOSUID | MS_NOEXEC) != 0)
            return __LINE__;
    }
    snprintf(to, sizeof to, "%s/proc", root);
    if (mkdir(to, 0555) != 0 || mount("proc", to, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                                      "hidepid=invisible,subset=pid") != 0)
        return __LINE__;
    /* The writable tmpfs, mounted aside and bound in three places. */
    if (mount("box", aside, "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,nr_inodes=1024,mode=0755") !=
        0)
        return __LINE__;
    const char* const places[][2] = {{"/box", "/box"}, {"/tmp", "/tmp"}, {"/shm", "/dev/shm"}};
    for (size_t k = 0; k < 3; ++k) {
        snprintf(from, sizeof from, "%s%s", aside, places[k][0]);
        snprintf(to, sizeof to, "%s%s", root, places[k][1]);
        if (mkdir(from, 01777) != 0 || mkdir(to, 0755) != 0 ||
            bind_at(from, to, MS_NOSUID | MS_NODEV) != 0)
            return __LINE__;
    }
    snprintf(to, sizeof to, "%s/box/tesmara.in", aside);
    const int in = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (in < 0 || copy(input, in) != 0 || close(in) != 0)
        return __LINE__;
    /* The program, copied into a tmpfs made read-only. */
    snprintf(to, sizeof to, "%s/prog", root);
    if (mkdir(to, 0755) != 0 ||
        mount("prog", to, "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,nr_inodes=1024,mode=0755") != 0)
        return __LINE__;
    snprintf(from, sizeof from, "%s/prog/program", root);
    if (copy_path(exe, from, 0755) != 0 ||
        mount(NULL, to, NULL, MS_REMOUNT | ro, "size=64m,nr_inodes=1024,mode=0755") != 0)
        return __LINE__;
    /* The new root, and the old one gone. */
    if (chdir(root) != 0 || syscall(SYS_pivot_root, ".", ".") != 0 ||
        umount2(".", MNT_DETACH) != 0 || chdir("/") != 0 ||
        mount(NULL, "/", NULL, MS_REMOUNT | MS_BIND | ro, NULL) != 0)
        return __LINE__;
    if (run_in("/box", "/prog/program", NULL, NULL) != 0)
        return __LINE__;
    const int out = open("/box/tesmara.out", O_RDONLY | O_CLOEXEC);
    if (out < 0)
        return __LINE__;
    const int copied = copy(out, answer);
    close(out);
    return copied == 0 ? 0 : __LINE__;
}

/* The solver in a box of its own, made in its worker's folders `place`. */
static int run_boxed(const char* work, const char* exe, const char* place) {
    const pid_t pid = (pid_t)syscall(
        SYS_clone, CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWIPC | CLONE_NEWUTS | SIGCHLD, NULL, NULL,
        NULL, NULL);
    if (pid == 0) {
        char path[4096];
        snprintf(path, sizeof path, "%s/tesmara.in", work);
        const int input = open(path, O_RDONLY | O_CLOEXEC);
        snprintf(path, sizeof path, "%s/tesmara.out", work);
        const int answer = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int line = input < 0 || answer < 0 ? __LINE__ : box_init(place, exe, input, answer);
        if (line != 0)
            fprintf(stderr, "bare_parallel: the box failed at line %d\n", line);
        _exit(line != 0 ? 1 : 0);
    }
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) != pid)
        return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

static int one_test(char** argv, int k, const char* place) {
    char work[2048], from[4096], to[4096], number[16];
    snprintf(work, sizeof work, "%s/%d", argv[4], k);
    snprintf(number, sizeof number, "%d", k);
    if (mkdir(work, 0755) != 0)
        return -1;
    snprintf(from, sizeof from, "%s/%d/tesmara.in", argv[3], k);
    snprintf(to, sizeof to, "%s/tesmara.in", work);
    if (link(from, to) != 0)
        return -1;
    if ((namespaces ? run_boxed(work, argv[1], place) : run_in(work, argv[1], NULL, NULL)) != 0)
        return -1;
    snprintf(from, sizeof from, "%s/%d/tesmara.ok", argv[3], k);
    snprintf(to, sizeof to, "%s/tesmara.ok", work);
    if (link(from, to) != 0)
        return -1;
    return run_in(work, argv[2], "tesmara", number) < 0 ? -1 : 0;
}

int main(int argc, char** argv) {
    if (argc == 8)
        namespaces = strcmp(argv[7], "namespaces") == 0 ? 1
                     : strcmp(argv[7], "mounts") == 0   ? 2
                                                        : 0;
    if (argc != 7 && !(argc == 8 && namespaces != 0))
        return 2;
    const int tests = atoi(argv[5]), workers = atoi(argv[6]);
    for (int w = 0; w < workers; ++w)
        if (fork() == 0) {
            /* A worker's folders for its boxes' root and writable tmpfs. */
            char place[1024], dir[2048];
            snprintf(place, sizeof place, "%s/worker.%d", argv[4], w);
            for (int k = 0; namespaces && k < 3; ++k) {
                snprintf(dir, sizeof dir, "%s%s", place, k == 0 ? "" : k == 1 ? "/root" : "/aside");
                if (mkdir(dir, 0700) != 0)
                    _exit(1);
            }
            for (int k = w + 1; k <= tests; k += workers)
                if (one_test(argv, k, place) != 0)
                    _exit(1);
            _exit(0);
        }
    int failed = 0, st;
    while (wait(&st) > 0)
        failed |= !WIFEXITED(st) || WEXITSTATUS(st) != 0;
    return failed;
}
