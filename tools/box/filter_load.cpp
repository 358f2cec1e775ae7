// The system-call filter as the box loads it, and the keyrings, which no
// namespace covers.
//
// The build compiled the table of filter.cpp into two BPF programs, one for
// a box whose tree a cgroup counts and one with the rows for a box whose
// memory is limited per process (filter_built, made by filter_export.cpp).
// The keeper takes the one for its box once a run (filter_make), having
// seen that the kernel loads it, or where an earlier run of the same key
// saw that (filter_known); the program's process loads it last,
// after no_new_privs, just before it executes the program, and it then
// holds for every process the program starts.
#include "os.h"
#include "parts.h"

#include <cerrno>
#include <cstring>
#include <linux/filter.h>
#include <linux/keyctl.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

bool kernel_filters() {
    std::uint32_t action = SECCOMP_RET_ERRNO;
    return syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0;
}

// Loads the filter in a thread of its own, which then ends (no_new_privs
// and a filter loaded without SECCOMP_FILTER_FLAG_TSYNC are a thread's
// alone): 0, or the errno of the load.
int trial_load(const std::string& program) {
    int error = 0;
    std::thread loader([&] {
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !filter_load(program))
            error = errno != 0 ? errno : EINVAL;
    });
    loader.join();
    return error;
}

}  // namespace

filter_end filter_make(std::string& program, bool per_process, std::string* why) {
    if (filter_known(program, per_process, why) != filter_made)
        return filter_none;
    const int error = trial_load(program);
    if (error != 0) {
        program.clear();
        *why = std::string("the system-call filter cannot be loaded: ") + std::strerror(error);
        return filter_refused;
    }
    return filter_made;
}

filter_end filter_known(std::string& program, bool per_process, std::string* why) {
    program.clear();
    if (!kernel_filters()) {
        *why = "this kernel has no system-call filters";
        return filter_none;
    }
    program.assign(filter_built(per_process));
    return filter_made;
}

bool filter_load(const std::string& program) {
    sock_fprog prog;
    prog.len = static_cast<unsigned short>(program.size() / sizeof(sock_filter));
    prog.filter = reinterpret_cast<sock_filter*>(const_cast<char*>(program.data()));
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &prog) == 0;
}

bool join_own_session_keyring() {
    // A kernel without keyrings has nothing to share either.
    return syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) >= 0 || errno == ENOSYS;
}

bool clear_box_user_keys() {
    // Credentials belong to a thread: one of its own becomes the box user,
    // empties that user's keyrings, and ends. A kernel without keyrings
    // (ENOSYS), or without persistent ones, has nothing of them to pass on.
    int error = 0;
    std::thread clearer([&error] {
        const auto failed = [&error](long r) {
            if (r < 0 && errno != ENOSYS && error == 0)
                error = errno;
        };
        if (syscall(SYS_setresuid, box_uid, box_uid, -1) != 0) {
            error = errno;
            return;
        }
        failed(syscall(SYS_keyctl, KEYCTL_CLEAR, KEY_SPEC_USER_KEYRING));
        failed(syscall(SYS_keyctl, KEYCTL_CLEAR, KEY_SPEC_USER_SESSION_KEYRING));
        const long persistent =
            syscall(SYS_keyctl, KEYCTL_GET_PERSISTENT, -1, KEY_SPEC_THREAD_KEYRING);
        if (persistent >= 0)
            failed(syscall(SYS_keyctl, KEYCTL_CLEAR, persistent));
    });
    clearer.join();
    errno = error;
    return error == 0;
}
