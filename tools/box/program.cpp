#include "parts.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/close_range.h>
#include <sched.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const program_start& p, int step) {
    box_report r;
    r.step = step;
    r.error = errno;
    send_report(p.report_fd, r);
    _exit(127);
}

bool set_limit(int resource, rlim_t soft, rlim_t hard) {
    const struct rlimit r = {soft, hard};
    return setrlimit(resource, &r) == 0;
}

rlim_t mebibytes(long mb) {
    return static_cast<rlim_t>(mb) * 1024 * 1024;
}

// The stack may take all the memory there is: an honest program recursing
// deep must not depend on the grader's own `ulimit -s`.
rlim_t stack_limit(const box_limits& lim) {
    const long mb = lim.stack_mb >= 0 ? lim.stack_mb : lim.memory_mb;
    return mb == 0 ? RLIM_INFINITY : mebibytes(mb);
}

bool set_limits(const program_start& p) {
    const box_limits& lim = *p.lim;
    // CPU time per process in whole seconds, as a backstop above the limit
    // (by at least a second): the soft limit sends SIGXCPU, the hard one a
    // second later SIGKILL. The keeper ends the tree once its time is past
    // the limit itself.
    const auto cpu_s = static_cast<rlim_t>((lim.time_ms + 1999) / 1000);
    if (!set_limit(RLIMIT_CPU, cpu_s, cpu_s + 1) ||
        !set_limit(RLIMIT_FSIZE, mebibytes(lim.file_mb), mebibytes(lim.file_mb)) ||
        !set_limit(RLIMIT_CORE, 0, 0))
        return false;
    if (!p.rlimit_memory)
        return true;
    // Without a cgroup: memory as data (the writable private mappings, the
    // heap and the threads' stacks), not as address space, which runtimes
    // reserve far beyond what they use; descriptors few, so that what
    // pipes hold is bounded (box.h).
    const auto procs = static_cast<rlim_t>(lim.processes);
    return (lim.memory_mb == 0 ||
            set_limit(RLIMIT_DATA, mebibytes(lim.memory_mb), mebibytes(lim.memory_mb))) &&
           set_limit(RLIMIT_NPROC, procs, procs) &&
           set_limit(RLIMIT_NOFILE, box_descriptors, box_descriptors);
}

bool join_cgroup(const program_start& p) {
    for (const int fd : p.cgroup_fds)
        if (fd >= 0 && retry_eintr([&] { return write(fd, "0", 1); }) != 1)
            return false;
    return true;
}

// The slot's CPUs: its cpuset, where there is one, holds the program there
// for good; the affinity alone, which the program could widen, where not.
bool pin(const program_start& p) {
    if (p.cpuset_fd >= 0 && retry_eintr([&] { return write(p.cpuset_fd, "0", 1); }) != 1)
        return false;
    std::string ignored;
    return p.cpus == nullptr || p.cpus->empty() || pin_to_cpus(*p.cpus, &ignored);
}

bool std_fds(const program_start& p) {
    const int in =
        p.in_fd >= 0 ? p.in_fd : retry_eintr([&] { return open("/dev/null", O_RDONLY); });
    return in >= 0 && dup2(in, 0) == 0 && dup2(p.merge_output ? p.err_fd : p.out_fd, 1) == 1 &&
           dup2(p.err_fd, 2) == 2;
}

bool drop_bounding_set() {
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap)
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL)
            return false;
    return prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) == 0;
}

bool become_box_user() {
    return setgroups(0, nullptr) == 0 && setresgid(box_gid, box_gid, box_gid) == 0 &&
           setresuid(box_uid, box_uid, box_uid) == 0;
}

// Empties the permitted, effective and inheritable sets: in a user
// namespace the box user keeps the capabilities it was made with.
bool drop_capabilities() {
    struct __user_cap_header_struct head = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct none[2] = {};
    return syscall(SYS_capset, &head, none) == 0;
}

// The box's PATH variable, "PATH=" and box_path_dirs joined by ':', made
// when the program is built: nothing is allocated between fork and exec.
constexpr auto path_variable = [] {
    std::array<char, 128> v{};
    std::size_t n = 0;
    for (const char c : std::string_view("PATH="))
        v[n++] = c;
    for (const char* dir : box_path_dirs) {
        if (n > 5)
            v[n++] = ':';
        for (const char c : std::string_view(dir))
            v[n++] = c;
    }
    return v;
}();

// A command named without a '/' is looked for in the box's PATH, as a
// shell would; the first failure other than "not there" is the one kept.
void exec_in_path(char* const* argv, char* const* envp) {
    if (std::strchr(argv[0], '/') != nullptr) {
        execve(argv[0], argv, envp);
        return;
    }
    int kept = ENOENT;
    for (const char* dir : box_path_dirs) {
        char path[PATH_MAX];
        std::snprintf(path, sizeof path, "%s/%s", dir, argv[0]);
        execve(path, argv, envp);
        if (kept == ENOENT && errno != ENOENT && errno != ENOTDIR)
            kept = errno;
    }
    errno = kept;
}

}  // namespace

void start_program(const program_start& p) {
    if (!join_cgroup(p))
        fail(p, step_cgroup_join);
    if (!pin(p))
        fail(p, step_cpus);
    // Its cgroup, just joined, becomes the root of all it sees of cgroups.
    if (p.contained && unshare(CLONE_NEWCGROUP) != 0)
        fail(p, step_cgroup_ns);
    if (!set_limits(p))
        fail(p, step_rlimit);
    const rlim_t stack = stack_limit(*p.lim);
    if (!set_limit(RLIMIT_STACK, stack, stack))
        fail(p, p.identity == identity_box_user ? step_stack_limit_root : step_stack_limit);
    if (setsid() < 0)
        fail(p, step_session);
    if (!std_fds(p))
        fail(p, step_std_fds);
    if (chdir(p.workdir) != 0)
        fail(p, step_chdir);
    if (p.identity != identity_keep && !drop_bounding_set())
        fail(p, step_capabilities);
    if (p.identity == identity_box_user && !become_box_user())
        fail(p, step_identity);
    if (p.identity != identity_keep && !drop_capabilities())
        fail(p, step_capabilities);
    if (p.contained && !join_own_session_keyring())
        fail(p, step_keyring);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        fail(p, step_no_new_privs);
    // Nothing of the keeper's or init's reaches the program.
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        fail(p, step_std_fds);
    if (p.filter != nullptr && !p.filter->empty() && !filter_load(*p.filter))
        fail(p, step_filter);
    char* envp[] = {const_cast<char*>(path_variable.data()), const_cast<char*>("LANG=C"), nullptr};
    exec_in_path(p.argv, envp);
    fail(p, step_exec);
}
