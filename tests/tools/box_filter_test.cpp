// The box's system-call filter and keyrings, from the inside: the programs
// the build made, against the table compiled now; calls made under the
// filter in a child process; and the box user's keyrings before and after
// the keeper empties them. hostile_test.cpp runs the attacks through grade.
#include "case_name.h"
#include "parts.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/keyctl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct filtered_call {
    const char* name;
    std::function<long()> call;
    int error;             // 0: let through
    int per_process = -1;  // in a box without a cgroup; -1: as `error`
};

void PrintTo(const filtered_call& c, std::ostream* os) {
    *os << c.name;
}

long persona(unsigned long value) {
    return syscall(SYS_personality, value);
}

// clone as fork with `flags`; the child ends at once.
long clone_with(unsigned long flags) {
    const long pid = syscall(SYS_clone, flags | SIGCHLD, 0, 0, 0, 0);
    if (pid == 0)
        _exit(0);
    const int error = errno;
    if (pid > 0)
        waitpid(static_cast<pid_t>(pid), nullptr, 0);
    errno = error;
    return pid;
}

long a_thread() {
    pthread_t t;
    const int e = pthread_create(
        &t, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
    if (e != 0) {
        errno = e;
        return -1;
    }
    return pthread_join(t, nullptr);
}

// What a call made is removed at once, so nothing outlives its test.
long remove_shm(long id) {
    return id < 0 ? id : syscall(SYS_shmctl, id, IPC_RMID, nullptr);
}
long remove_msg(long id) {
    return id < 0 ? id : syscall(SYS_msgctl, id, IPC_RMID, nullptr);
}
long remove_sem(long id) {
    return id < 0 ? id : syscall(SYS_semctl, id, 0, IPC_RMID, 0);
}

long a_socket() {
    const long fd = syscall(SYS_socket, AF_INET, SOCK_STREAM, 0);
    return fd < 0 ? fd : close(static_cast<int>(fd));
}

long unix_pair() {
    int fds[2];
    const long r = syscall(SYS_socketpair, AF_UNIX, SOCK_STREAM, 0, fds);
    if (r == 0) {
        close(fds[0]);
        close(fds[1]);
    }
    return r;
}

// setsockopt of `option` to 1 MB on a local socket.
long socket_option(int option) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return -1;
    const int value = 1 << 20;
    const long r = syscall(SYS_setsockopt, fds[0], SOL_SOCKET, option, &value, sizeof value);
    const int error = errno;
    close(fds[0]);
    close(fds[1]);
    errno = error;
    return r;
}

// fcntl on a new pipe with `command` (F_SETPIPE_SZ: to 1 MB).
long pipe_size(long command) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const long r = syscall(SYS_fcntl, fds[0], command, 1L << 20);
    const int error = errno;
    close(fds[0]);
    close(fds[1]);
    errno = error;
    return r < 0 ? r : 0;
}

long mapped(int flags) {
    // An anonymous mapping takes no file: -1, which cppcheck's table forbids.
    // cppcheck-suppress invalidFunctionArg
    void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (p == MAP_FAILED)
        return -1;
    munmap(p, 4096);
    return 0;
}

const filtered_call calls[] = {
    // The values a program may give its personality, and the query.
    {"personality(PER_LINUX)", [] { return persona(0); }, 0},
    {"personality(PER_LINUX32)", [] { return persona(8); }, 0},
    {"personality(UNAME26)", [] { return persona(0x20000); }, 0},
    {"personality(UNAME26 | PER_LINUX32)", [] { return persona(0x20008); }, 0},
    {"personality(query)", [] { return persona(0xffffffff); }, 0},
    {"personality(ADDR_NO_RANDOMIZE)", [] { return persona(ADDR_NO_RANDOMIZE); }, EPERM},
    {"personality(READ_IMPLIES_EXEC)", [] { return persona(READ_IMPLIES_EXEC); }, EPERM},
    {"personality(PER_BSD)", [] { return persona(PER_BSD); }, EPERM},
    {"personality(bit 31 and ADDR_NO_RANDOMIZE)",
     [] { return persona(0x80000000UL | ADDR_NO_RANDOMIZE); }, EPERM},
    {"personality(0xfffffffe)", [] { return persona(0xfffffffe); }, EPERM},
    {"personality(past 32 bits)", [] { return persona(0x100000000UL); }, EPERM},
    // A fork and a thread are clone without a namespace flag.
    {"fork", [] { return clone_with(0); }, 0},
    {"thread", a_thread, 0},
    {"clone(CLONE_NEWUSER)", [] { return clone_with(CLONE_NEWUSER); }, EPERM},
    {"clone(CLONE_NEWNS)", [] { return clone_with(CLONE_NEWNS); }, EPERM},
    {"clone(CLONE_NEWNET | CLONE_FILES)", [] { return clone_with(CLONE_NEWNET | CLONE_FILES); },
     EPERM},
    {"clone(CLONE_NEWCGROUP)", [] { return clone_with(CLONE_NEWCGROUP); }, EPERM},
    {"clone3", [] { return syscall(SYS_clone3, nullptr, 0); }, ENOSYS},
    {"keyctl",
     [] { return syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_SESSION_KEYRING, 0); }, EPERM},
    {"unshare(0)", [] { return syscall(SYS_unshare, 0); }, EPERM},
    {"getpid", [] { return syscall(SYS_getpid); }, 0},
    // Memory that only a cgroup counts, refused without one; what the
    // filter must still let through there.
    {"memfd_create", [] { return syscall(SYS_memfd_create, "m", MFD_CLOEXEC); }, 0, EPERM},
    {"shmget", [] { return remove_shm(syscall(SYS_shmget, IPC_PRIVATE, 4096, IPC_CREAT | 0600)); },
     0, EPERM},
    {"shmat(-1)", [] { return syscall(SYS_shmat, -1, nullptr, 0); }, EINVAL, EPERM},
    {"msgget", [] { return remove_msg(syscall(SYS_msgget, IPC_PRIVATE, IPC_CREAT | 0600)); }, 0,
     EPERM},
    {"semget", [] { return remove_sem(syscall(SYS_semget, IPC_PRIVATE, 1, IPC_CREAT | 0600)); }, 0,
     EPERM},
    {"socket", [] { return a_socket(); }, 0, EPERM},
    {"socketpair", [] { return unix_pair(); }, 0},
    {"setsockopt(SO_SNDBUF)", [] { return socket_option(SO_SNDBUF); }, 0, EPERM},
    {"setsockopt(SO_RCVBUF)", [] { return socket_option(SO_RCVBUF); }, 0, EPERM},
    {"setsockopt(SO_PASSCRED)", [] { return socket_option(SO_PASSCRED); }, 0},
    {"fcntl(F_SETPIPE_SZ)", [] { return pipe_size(F_SETPIPE_SZ); }, 0, EPERM},
    {"fcntl(F_SETPIPE_SZ past 32 bits)", [] { return pipe_size(F_SETPIPE_SZ | (1L << 32)); }, 0,
     EPERM},
    {"fcntl(F_GETPIPE_SZ)", [] { return pipe_size(F_GETPIPE_SZ); }, 0},
    {"mmap(MAP_SHARED | MAP_ANONYMOUS)", [] { return mapped(MAP_SHARED | MAP_ANONYMOUS); }, 0,
     EPERM},
    {"mmap(MAP_SHARED_VALIDATE | MAP_ANONYMOUS)",
     [] { return mapped(MAP_SHARED_VALIDATE | MAP_ANONYMOUS); }, EINVAL, EPERM},
    {"mmap(MAP_PRIVATE | MAP_ANONYMOUS)", [] { return mapped(MAP_PRIVATE | MAP_ANONYMOUS); }, 0},
};

class box_filter : public testing::TestWithParam<filtered_call> {};

// Each call in a child of its own, which loads the filter first: what the
// call came to is the child's exit status (0 let through, else its errno).
void expect_filtered(const filtered_call& c, bool per_process) {
    static std::string programs[2], why;
    static const filter_end made[2] = {filter_make(programs[0], false, &why),
                                       filter_make(programs[1], true, &why)};
    if (made[per_process] != filter_made)
        GTEST_SKIP() << why;
    const pid_t pid = fork();
    if (pid == 0) {
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !filter_load(programs[per_process]))
            _exit(255);
        errno = 0;
        const long r = c.call();
        _exit(r == -1 ? (errno & 0xff) : 0);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
    ASSERT_NE(WEXITSTATUS(st), 255) << "the filter could not be loaded";
    const int error = per_process && c.per_process >= 0 ? c.per_process : c.error;
    EXPECT_EQ(WEXITSTATUS(st), error) << std::strerror(WEXITSTATUS(st));
}

TEST_P(box_filter, refuses_what_its_table_says_and_lets_the_rest_through) {
    expect_filtered(GetParam(), false);
}

// Without a cgroup the filter has the rows for memory that no limit per
// process holds, and the rest as with one.
TEST_P(box_filter, refuses_more_where_memory_is_limited_per_process) {
    expect_filtered(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(box, box_filter, testing::ValuesIn(calls), row_name());

// The programs the build made are what libseccomp makes of the table now,
// instruction for instruction, so the table stays the one source of both.
TEST(box_filter_built, is_the_table_compiled_now) {
    for (const bool per_process : {false, true}) {
        SCOPED_TRACE(per_process ? "limits per process" : "with a cgroup");
        std::string now, why;
        ASSERT_TRUE(filter_compile(per_process, now, &why)) << why;
        const std::string_view built = filter_built(per_process);
        ASSERT_EQ(built.size() % sizeof(sock_filter), 0U);
        ASSERT_EQ(built.size(), now.size());
        for (std::size_t at = 0; at < now.size(); at += sizeof(sock_filter))
            ASSERT_EQ(built.substr(at, sizeof(sock_filter)), now.substr(at, sizeof(sock_filter)))
                << "instruction " << at / sizeof(sock_filter);
    }
    EXPECT_LT(filter_built(false).size(), filter_built(true).size());
}

// Runs `what` in a thread that is the box user (credentials are a thread's).
long as_box_user(const std::function<long()>& what) {
    long r = -1;
    std::thread t([&] {
        if (syscall(SYS_setresuid, box_uid, box_uid, -1) == 0)
            r = what();
    });
    t.join();
    return r;
}

TEST(box_keys, the_box_users_keyrings_are_emptied_after_a_box) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root has the box user's keyrings to empty";
    const std::string note = "tesmara-test-note-" + std::to_string(getpid());
    const int rings[] = {KEY_SPEC_USER_KEYRING, KEY_SPEC_USER_SESSION_KEYRING};
    const auto find = [&](int ring) {
        return as_box_user(
            [&] { return syscall(SYS_keyctl, KEYCTL_SEARCH, ring, "user", note.c_str(), 0); });
    };
    for (const int ring : rings) {
        const long key =
            as_box_user([&] { return syscall(SYS_add_key, "user", note.c_str(), "3", 1, ring); });
        ASSERT_GE(key, 0) << std::strerror(errno);
        // Gone by itself in a minute, should the keeper fail.
        as_box_user([&] { return syscall(SYS_keyctl, KEYCTL_SET_TIMEOUT, key, 60); });
    }
    // (Not looked for here: a grade running as root beside this test
    // empties the same keyrings after each of its boxes.)
    EXPECT_TRUE(clear_box_user_keys()) << std::strerror(errno);
    for (const int ring : rings)
        EXPECT_LT(find(ring), 0) << "ring " << ring;
}

}  // namespace
