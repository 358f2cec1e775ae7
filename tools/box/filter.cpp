// The system-call filter of the box's program and everything it starts: its
// table, and the table compiled by libseccomp.
//
// The filter lets every call through but those of the table below, which
// fail with EPERM (clone3 with ENOSYS): a program that probes goes on. The
// table follows the default profiles of container runtimes, cut to what a
// contest program has no use for: the kernel's keyrings, new namespaces and
// mounts, other processes' memory and tracing, the kernel's own facilities
// (BPF, performance counters, io_uring, modules, kexec) and the machine's
// state (clocks, swap, reboot, accounting, quotas, the kernel log). The
// build compiles it once (filter_export.cpp writes the programs into a
// source of the box's, filter_load.cpp loads them), so no run pays for
// libseccomp; the tests hold what the build made equal to what
// filter_compile makes of the table now.
#include "os.h"
#include "parts.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// How a call of the table is refused.
enum refusal {
    refuse_always,           // always, with EPERM
    refuse_as_absent,        // always, with ENOSYS: libc then falls back on an older call
    refuse_namespace_flags,  // clone with a flag for a new namespace (its flags are argument 0)
    refuse_odd_personality,  // personality other than Linux, 32-bit Linux, UNAME26 and the query
    // Where no cgroup counts the tree's memory (limits per process) only:
    refuse_per_process,       // always, with EPERM
    refuse_pipe_size,         // fcntl's F_SETPIPE_SZ (its command is argument 1)
    refuse_shared_anonymous,  // mmap of shared anonymous memory (its flags are argument 3)
    refuse_socket_buffer,     // setsockopt of SO_SNDBUF or SO_RCVBUF (arguments 1 and 2)
};

struct filter_row {
    const char* call;
    refusal how;
};

const filter_row filter_table[] = {
    // The keyrings are the kernel's, shared by everything of a user.
    {"add_key", refuse_always},
    {"keyctl", refuse_always},
    {"request_key", refuse_always},
    // New namespaces, and mounts within them: a nested namespace could
    // mount a devpts (a terminal) or a cgroup file system.
    {"unshare", refuse_always},
    {"setns", refuse_always},
    {"clone", refuse_namespace_flags},
    // Its flags are in memory, out of a filter's reach.
    {"clone3", refuse_as_absent},
    {"mount", refuse_always},
    {"umount", refuse_always},
    {"umount2", refuse_always},
    {"pivot_root", refuse_always},
    {"chroot", refuse_always},
    {"fsopen", refuse_always},
    {"fsconfig", refuse_always},
    {"fsmount", refuse_always},
    {"fspick", refuse_always},
    {"move_mount", refuse_always},
    {"open_tree", refuse_always},
    {"mount_setattr", refuse_always},
    // Other processes' memory and descriptors, tracing.
    {"ptrace", refuse_always},
    {"process_vm_readv", refuse_always},
    {"process_vm_writev", refuse_always},
    {"process_madvise", refuse_always},
    {"pidfd_getfd", refuse_always},
    {"kcmp", refuse_always},
    // The kernel's own facilities.
    {"bpf", refuse_always},
    {"perf_event_open", refuse_always},
    {"userfaultfd", refuse_always},
    {"io_uring_setup", refuse_always},
    {"io_uring_enter", refuse_always},
    {"io_uring_register", refuse_always},
    {"fanotify_init", refuse_always},
    {"open_by_handle_at", refuse_always},
    {"name_to_handle_at", refuse_always},
    {"lookup_dcookie", refuse_always},
    {"kexec_load", refuse_always},
    {"kexec_file_load", refuse_always},
    {"init_module", refuse_always},
    {"finit_module", refuse_always},
    {"delete_module", refuse_always},
    {"uselib", refuse_always},
    {"_sysctl", refuse_always},
    {"nfsservctl", refuse_always},
    {"iopl", refuse_always},
    {"ioperm", refuse_always},
    {"vm86", refuse_always},
    {"vm86old", refuse_always},
    {"personality", refuse_odd_personality},
    // The machine's own state.
    {"reboot", refuse_always},
    {"swapon", refuse_always},
    {"swapoff", refuse_always},
    {"acct", refuse_always},
    {"settimeofday", refuse_always},
    {"stime", refuse_always},
    {"clock_settime", refuse_always},
    {"clock_adjtime", refuse_always},
    {"adjtimex", refuse_always},
    {"syslog", refuse_always},
    {"quotactl", refuse_always},
    {"quotactl_fd", refuse_always},
    {"vhangup", refuse_always},
    // Without a cgroup, memory that no process's data limit or resident
    // set shows: memory files, SysV shared memory, message queues and
    // semaphore sets (the 32-bit ABI's ipc reaches them all), shared
    // anonymous mappings; pipes grown past their 64 KB; and sockets of the
    // network, whose buffers grow to megabytes (the box's network is its
    // own loopback alone; socketcall is the 32-bit ABI's way to them). A
    // pair of local sockets, which Java's file channels make, holds what
    // its send buffers do, bounded as the descriptors are once they cannot
    // be grown.
    {"memfd_create", refuse_per_process},
    {"memfd_secret", refuse_per_process},
    {"shmget", refuse_per_process},
    {"shmat", refuse_per_process},
    {"shmdt", refuse_per_process},
    {"shmctl", refuse_per_process},
    {"msgget", refuse_per_process},
    {"msgsnd", refuse_per_process},
    {"msgrcv", refuse_per_process},
    {"msgctl", refuse_per_process},
    {"semget", refuse_per_process},
    {"semop", refuse_per_process},
    {"semtimedop", refuse_per_process},
    {"semtimedop_time64", refuse_per_process},
    {"semctl", refuse_per_process},
    {"ipc", refuse_per_process},
    {"socket", refuse_per_process},
    {"setsockopt", refuse_socket_buffer},
    {"socketcall", refuse_per_process},
    {"fcntl", refuse_pipe_size},
    {"fcntl64", refuse_pipe_size},
    {"mmap", refuse_shared_anonymous},
    {"mmap2", refuse_shared_anonymous},
};

// mmap's flags: the type of mapping (MAP_TYPE) and MAP_ANONYMOUS; the types
// MAP_SHARED and MAP_SHARED_VALIDATE.
constexpr std::uint64_t map_type_and_anonymous = 0x0f | MAP_ANONYMOUS;
constexpr std::uint64_t shared_types[] = {MAP_SHARED, MAP_SHARED_VALIDATE};
constexpr std::uint64_t low_32_bits = 0xffffffff;
constexpr std::uint64_t socket_buffers[] = {SO_SNDBUF, SO_RCVBUF};

// Flags of clone for a new namespace. CLONE_NEWTIME is not among them: for
// clone its bit is part of the exit signal.
const unsigned long namespace_clone_flags[] = {CLONE_NEWNS,  CLONE_NEWCGROUP, CLONE_NEWUTS,
                                               CLONE_NEWIPC, CLONE_NEWUSER,   CLONE_NEWPID,
                                               CLONE_NEWNET};

// personality: the values a program may pass are PER_LINUX (0), PER_LINUX32
// (8), UNAME26 (0x20000), both (0x20008) and the query 0xffffffff; a rule
// compares an argument once, so the rest is refused as "a bit other than
// those with bit 31 clear", "bit 31 with another bit clear" and "past 32
// bits".
constexpr std::uint64_t allowed_persona_bits = 0x20008;
constexpr std::uint64_t bit31 = 0x80000000;

bool add_refusal(scmp_filter_ctx ctx, std::uint32_t arch, const filter_row& row, int nr) {
    const std::uint32_t eperm = SCMP_ACT_ERRNO(EPERM);
    switch (row.how) {
    case refuse_always:
    case refuse_per_process:
        return seccomp_rule_add(ctx, eperm, nr, 0) == 0;
    case refuse_pipe_size:
        // The kernel reads the command as 32 bits.
        return seccomp_rule_add(ctx, eperm, nr, 1,
                                SCMP_A1(SCMP_CMP_MASKED_EQ, low_32_bits, F_SETPIPE_SZ)) == 0;
    case refuse_shared_anonymous:
        // The 32-bit ABI's old mmap takes its arguments in memory, out of a
        // filter's reach; its C library uses mmap2.
        if (arch == SCMP_ARCH_X86 && std::strcmp(row.call, "mmap") == 0)
            return seccomp_rule_add(ctx, eperm, nr, 0) == 0;
        for (const std::uint64_t type : shared_types)
            if (seccomp_rule_add(
                    ctx, eperm, nr, 1,
                    SCMP_A3(SCMP_CMP_MASKED_EQ, map_type_and_anonymous, type | MAP_ANONYMOUS)) != 0)
                return false;
        return true;
    case refuse_as_absent:
        return seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), nr, 0) == 0;
    case refuse_namespace_flags:
        for (const unsigned long flag : namespace_clone_flags)
            if (seccomp_rule_add(ctx, eperm, nr, 1, SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag)) != 0)
                return false;
        return true;
    case refuse_odd_personality:
        if (seccomp_rule_add(ctx, eperm, nr, 1, SCMP_A0(SCMP_CMP_GT, 0xffffffffULL)) != 0)
            return false;
        for (int b = 0; b < 31; ++b) {
            const std::uint64_t bit = 1ULL << b;
            if ((bit & allowed_persona_bits) == 0 &&
                seccomp_rule_add(ctx, eperm, nr, 1,
                                 SCMP_A0(SCMP_CMP_MASKED_EQ, bit | bit31, bit)) != 0)
                return false;
            if (seccomp_rule_add(ctx, eperm, nr, 1,
                                 SCMP_A0(SCMP_CMP_MASKED_EQ, bit | bit31, bit31)) != 0)
                return false;
        }
        return true;
    case refuse_socket_buffer:
        for (const std::uint64_t option : socket_buffers)
            if (seccomp_rule_add(ctx, eperm, nr, 2,
                                 SCMP_A1(SCMP_CMP_MASKED_EQ, low_32_bits, SOL_SOCKET),
                                 SCMP_A2(SCMP_CMP_MASKED_EQ, low_32_bits, option)) != 0)
                return false;
        return true;
    }
    return false;
}

bool per_process_only(refusal how) {
    return how == refuse_per_process || how == refuse_pipe_size || how == refuse_shared_anonymous ||
           how == refuse_socket_buffer;
}

// A filter of the table for one ABI of this machine, with the rows for a
// box without a cgroup when `per_process`; nullptr on failure.
scmp_filter_ctx abi_filter(std::uint32_t arch, bool per_process) {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    if (ctx == nullptr)
        return nullptr;
    // A tree of the call numbers: a filtered call is found in a few steps.
    bool ok = seccomp_attr_set(ctx, SCMP_FLTATR_CTL_OPTIMIZE, 2) == 0;
    if (ok && arch != SCMP_ARCH_NATIVE)
        ok = seccomp_arch_remove(ctx, SCMP_ARCH_NATIVE) == 0 && seccomp_arch_add(ctx, arch) == 0;
    for (const filter_row& row : filter_table) {
        if (!ok)
            break;
        // A call this ABI does not have needs no rule.
        if (seccomp_syscall_resolve_name_arch(arch, row.call) == __NR_SCMP_ERROR ||
            (per_process_only(row.how) && !per_process))
            continue;
        ok = add_refusal(ctx, arch, row, seccomp_syscall_resolve_name(row.call));
    }
    if (!ok) {
        seccomp_release(ctx);
        return nullptr;
    }
    return ctx;
}

// The ABIs a program of this machine can call the kernel with: a 32-bit
// program gets the same table, not a way around it.
std::vector<std::uint32_t> abis() {
#if defined(__x86_64__)
    return {SCMP_ARCH_NATIVE, SCMP_ARCH_X86, SCMP_ARCH_X32};
#else
    return {SCMP_ARCH_NATIVE};
#endif
}

const char* abi_name(std::uint32_t arch) {
    switch (arch) {
    case SCMP_ARCH_X86:
        return "32-bit";
    case SCMP_ARCH_X32:
        return "x32";
    default:
        return "machine's own";
    }
}

}  // namespace

bool filter_compile(bool per_process, std::string& program, std::string* why) {
    program.clear();
    // Every ABI gets the whole table, or the box none at all: a program
    // could go round a filter that one ABI lacks.
    scmp_filter_ctx all = nullptr;
    for (const std::uint32_t arch : abis()) {
        scmp_filter_ctx one = abi_filter(arch, per_process);
        if (one == nullptr || (all != nullptr && seccomp_merge(all, one) != 0)) {
            if (one != nullptr)
                seccomp_release(one);
            if (all != nullptr)
                seccomp_release(all);
            *why = std::string("the system-call filter cannot be ") +
                   (one == nullptr ? "made" : "merged") + " for the " + abi_name(arch) + " ABI";
            return false;
        }
        if (all == nullptr)
            all = one;
    }
    const owned_fd fd(memfd_create("box-filter", MFD_CLOEXEC));
    const bool exported = fd.valid() && seccomp_export_bpf(all, fd.get()) == 0;
    const int saved = errno;
    seccomp_release(all);
    const off_t size = exported ? lseek(fd.get(), 0, SEEK_END) : -1;
    bool ok = size > 0 && size % static_cast<off_t>(sizeof(sock_filter)) == 0;
    if (ok) {
        program.resize(static_cast<std::size_t>(size));
        ok =
            retry_eintr([&] { return pread(fd.get(), program.data(), program.size(), 0); }) == size;
    }
    if (!ok) {
        program.clear();
        errno = exported ? errno : saved;
        *why = errno_text("the system-call filter cannot be exported");
    }
    return ok;
}
