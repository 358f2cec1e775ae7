// The box's view of the file system, made by its init before the program
// starts: a small tmpfs as the root holding read-only binds of the system's
// folders and of the few files of /etc the runtimes read, a user database of
// its own, /dev, /proc, the writable tmpfs and the program's files, then
// made the root, read-only.
#include "io.h"
#include "parts.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const init_start& s, int step) {
    fail_step(s.report_fd, step);
}

// A path under the box's root, before the root is changed.
struct box_path {
    char p[PATH_MAX];
    box_path(const init_start& s, const char* rest) {
        std::snprintf(p, sizeof p, "%s%s", s.root, rest);
    }
};

// The options of a tmpfs of the box's size, holding at most 1024 files.
struct tmpfs_options {
    char text[64];
    explicit tmpfs_options(const init_start& s) {
        std::snprintf(text, sizeof text, "size=%ldm,nr_inodes=1024,mode=0755", s.prog.lim->box_mb);
    }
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
bool place(const init_start& s, const char* from, const char* to, int step) {
    struct stat st;
    if (lstat(from, &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        const ssize_t n = readlink(from, target, sizeof target - 1);
        if (n < 0)
            fail(s, step);
        target[n] = '\0';
        if (symlink(target, to) != 0)
            fail(s, step);
    } else if (S_ISDIR(st.st_mode)) {
        if (mkdir(to, 0755) != 0 || !bind(from, to, read_only))
            fail(s, step);
    } else if (!empty_file(to) || !bind(from, to, read_only)) {
        fail(s, step);
    }
    return true;
}

// The folders a compiled program and the usual interpreters need, read-only;
// a link such as /lib -> usr/lib is made again as a link.
void system_dirs(const init_start& s) {
    for (const char* dir : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"})
        place(s, dir, box_path(s, dir).p, step_system_dirs);
    const box_path etc(s, "/etc");
    if (mkdir(etc.p, 0755) != 0)
        fail(s, step_etc);
    place(s, "/etc/ld.so.cache", box_path(s, "/etc/ld.so.cache").p, step_loader_cache);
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

void write_box_file(const init_start& s, const char* path, const char* text) {
    const int fd = retry_eintr(
        [&] { return open(box_path(s, path).p, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); });
    const auto size = static_cast<ssize_t>(std::strlen(text));
    if (fd < 0 ||
        retry_eintr([&] { return write(fd, text, static_cast<std::size_t>(size)); }) != size ||
        close(fd) != 0)
        fail(s, step_etc);
}

// The runtimes' files of /etc (those of etc_patterns that are there), and
// a user database that names the box user and nothing of the machine's.
void etc_files(const init_start& s) {
    DIR* d = opendir("/etc");
    if (d == nullptr)
        fail(s, step_etc_list);
    for (;;) {
        errno = 0;
        const dirent* e = readdir(d);
        if (e == nullptr) {
            if (errno != 0)
                fail(s, step_etc_list);
            break;
        }
        if (e->d_name[0] == '.' || !wanted_in_etc(e->d_name))
            continue;
        char from[PATH_MAX];
        std::snprintf(from, sizeof from, "/etc/%s", e->d_name);
        place(s, from, box_path(s, from).p, step_etc);
    }
    closedir(d);
    char passwd[256], group[256];
    std::snprintf(passwd, sizeof passwd,
                  "root:x:0:0:root:/root:/usr/sbin/nologin\n"
                  "box:x:%u:%u:box:/box:/bin/sh\n"
                  "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n",
                  box_uid, box_gid);
    std::snprintf(group, sizeof group, "root:x:0:\nbox:x:%u:\nnogroup:x:65534:\n", box_gid);
    write_box_file(s, "/etc/passwd", passwd);
    write_box_file(s, "/etc/group", group);
}

// Makes the missing folders of `path` below the box's root: all of them,
// or only those above its last name.
bool make_dirs(const init_start& s, char* path, bool parents_only) {
    for (char* slash = std::strchr(path + std::strlen(s.root) + 1, '/'); slash != nullptr;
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
void user_binds(const init_start& s) {
    if (s.binds == nullptr)
        return;
    for (const std::string& from : *s.binds) {
        struct stat st;
        if (stat(from.c_str(), &st) != 0)
            fail(s, step_binds);
        box_path to(s, from.c_str());
        const bool dir = S_ISDIR(st.st_mode);
        if (!make_dirs(s, to.p, !dir) || (!dir && access(to.p, F_OK) != 0 && !empty_file(to.p)) ||
            !bind(from.c_str(), to.p, read_only))
            fail(s, step_binds);
    }
}

void dev(const init_start& s) {
    const box_path d(s, "/dev");
    if (mkdir(d.p, 0755) != 0)
        fail(s, step_dev);
    for (const char* name : {"/dev/null", "/dev/zero", "/dev/random", "/dev/urandom"}) {
        // A shared mapping of /dev/zero is shared memory: without a cgroup
        // to count it, the box has none.
        if (s.prog.rlimit_memory && std::strcmp(name, "/dev/zero") == 0)
            continue;
        const box_path to(s, name);
        if (!empty_file(to.p) || !bind(name, to.p, MS_NOSUID | MS_NOEXEC))
            fail(s, step_dev);
    }
    const char* const links[][2] = {{"/proc/self/fd", "/dev/fd"},
                                    {"/proc/self/fd/0", "/dev/stdin"},
                                    {"/proc/self/fd/1", "/dev/stdout"},
                                    {"/proc/self/fd/2", "/dev/stderr"}};
    for (const auto& link : links) {
        const box_path to(s, link[1]);
        if (symlink(link[0], to.p) != 0)
            fail(s, step_dev);
    }
}

// A /proc of the box's own pid namespace, showing only the processes of the
// box user and none of the system's files.
void proc(const init_start& s) {
    const box_path p(s, "/proc");
    if (mkdir(p.p, 0555) != 0 || mount("proc", p.p, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                                       "hidepid=invisible,subset=pid") != 0)
        fail(s, step_proc);
}

// One tmpfs of the box's size for every place the program may write: its
// folder of its own at /box, and /tmp and /dev/shm for all, sticky. It is
// mounted aside, outside the box's root, and its three folders bound in
// place; the mount aside goes with the old root (change_root), in the one
// unmount of the box. Its pages count in the box's memory cgroup too.
void writable_dirs(const init_start& s) {
    if (mount("box", s.aside, "tmpfs", MS_NOSUID | MS_NODEV, tmpfs_options(s).text) != 0)
        fail(s, step_box_dir);
    const char* const places[][3] = {
        {"/box", "/box", nullptr}, {"/tmp", "/tmp", ""}, {"/shm", "/dev/shm", ""}};
    for (const auto& p : places) {
        const int step = p[2] == nullptr ? step_box_dir : step_tmp;
        char from[PATH_MAX];
        std::snprintf(from, sizeof from, "%s%s", s.aside, p[0]);
        const box_path to(s, p[1]);
        const bool own = p[2] == nullptr;
        if (mkdir(from, 0755) != 0 || chmod(from, own ? 0755 : 01777) != 0 ||
            (own && chown(from, box_uid, box_gid) != 0) || mkdir(to.p, 0755) != 0 ||
            !bind(from, to.p, MS_NOSUID | MS_NODEV))
            fail(s, step);
    }
}

// The writable places, and tesmara.in copied into /box; a stdio run's
// standard input, the copy, comes back (-1 for none).
int box_dir(const init_start& s) {
    writable_dirs(s);
    if (s.input_fd < 0)
        return -1;
    const box_path in(s, "/box/tesmara.in");
    const int fd =
        retry_eintr([&] { return open(in.p, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); });
    if (fd < 0 || copy_fd(s.input_fd, fd, no_limit) != copy_end::all || close(fd) != 0)
        fail(s, step_input);
    // A stdio run reads the copy on standard input, and finds no
    // tesmara.in in its working folder, as on a judge of that convention.
    if (!s.stdio)
        return -1;
    const int copy = retry_eintr([&] { return open(in.p, O_RDONLY | O_CLOEXEC); });
    if (copy < 0 || unlink(in.p) != 0)
        fail(s, step_input);
    return copy;
}

// The program's files, copied: into /box for a compile, else into a tmpfs
// of their own at /prog, made read-only. No path of the keeper's shows in
// the box's mount table.
void program_files(const init_start& s) {
    if (s.files == nullptr)
        return;
    const int from = retry_eintr([&] { return open(s.files, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (from < 0)
        fail(s, step_program_file);
    const box_path to(s, s.files_in_box ? box_work_place : box_program_place);
    const tmpfs_options options(s);
    if (!s.files_in_box && (mkdir(to.p, 0755) != 0 ||
                            mount("prog", to.p, "tmpfs", MS_NOSUID | MS_NODEV, options.text) != 0))
        fail(s, step_program_file);
    const int dir = retry_eintr([&] { return open(to.p, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (dir < 0 || !copy_files(from, dir, box_bytes(s), s.files_in_box))
        fail(s, step_program_file);
    close(dir);
    close(from);
    if (!s.files_in_box && mount(nullptr, to.p, nullptr,
                                 MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, options.text) != 0)
        fail(s, step_program_file);
}

}  // namespace

int build_root(const init_start& s) {
    if (mount("box", s.root, "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,nr_inodes=256,mode=0755") != 0)
        fail(s, step_root);
    system_dirs(s);
    etc_files(s);
    dev(s);
    proc(s);
    const int input_copy = box_dir(s);
    program_files(s);
    user_binds(s);
    return input_copy;
}

std::span<const char* const> box_etc_patterns() {
    return etc_patterns;
}

long long box_bytes(const init_start& s) {
    return static_cast<long long>(s.prog.lim->box_mb) << 20;
}

// The box's root becomes "/", the old root goes, and the new one is made
// read-only: /box is the one writable place.
void change_root(const init_start& s) {
    if (chdir(s.root) != 0 || syscall(SYS_pivot_root, ".", ".") != 0 ||
        umount2(".", MNT_DETACH) != 0 || chdir("/") != 0)
        fail(s, step_pivot);
    if (mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | read_only, nullptr) != 0)
        fail(s, step_read_only_root);
}
