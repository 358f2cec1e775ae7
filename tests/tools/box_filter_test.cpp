// The box's system-call filter and keyrings, from the inside: calls made
// under the filter in a child process, and the box user's keyrings before
// and after the keeper empties them. hostile_test.cpp runs the attacks
// through grade.
#include "case_name.h"
#include "parts.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <linux/keyctl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct filtered_call {
    const char* name;
    std::function<long()> call;
    int error;  // 0: let through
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
};

class box_filter : public testing::TestWithParam<filtered_call> {};

// Each call in a child of its own, which loads the filter first: what the
// call came to is the child's exit status (0 let through, else its errno).
TEST_P(box_filter, refuses_what_its_table_says_and_lets_the_rest_through) {
    static std::string program, why;
    static const filter_end made = filter_make(program, &why);
    ASSERT_NE(made, filter_failed) << why;
    if (made == filter_none)
        GTEST_SKIP() << why;
    const filtered_call& c = GetParam();
    const pid_t pid = fork();
    if (pid == 0) {
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !filter_load(program))
            _exit(255);
        errno = 0;
        const long r = c.call();
        _exit(r == -1 ? (errno & 0xff) : 0);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
    ASSERT_NE(WEXITSTATUS(st), 255) << "the filter could not be loaded";
    EXPECT_EQ(WEXITSTATUS(st), c.error) << std::strerror(WEXITSTATUS(st));
}

INSTANTIATE_TEST_SUITE_P(box, box_filter, testing::ValuesIn(calls), row_name());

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
