#pragma once
#include <cerrno>
#include <string>
#include <sys/types.h>

struct rusage;

// What the kit asks of the system beyond files: a descriptor that closes
// itself, a call made again when a signal cuts it short, the message of a
// failed call, and waiting for a child.

// Makes the system call in `call` (a lambda) again for as long as it fails
// with EINTR, and returns what it returned last. grade catches its ending
// signals without SA_RESTART, and some calls (a write to a cgroup file, a
// wait) fail with EINTR even under SA_RESTART, when a tracer stops the
// process: every call that can see EINTR goes through here, save the one
// wait that a signal is meant to cut short.
template <typename Call>
auto retry_eintr(Call call) {
    for (;;) {
        const auto got = call();
        if (!(got == -1 && errno == EINTR))
            return got;
    }
}

// A descriptor owned by one holder, closed when the holder lets it go.
class owned_fd {
public:
    owned_fd() = default;
    explicit owned_fd(int fd) : fd_(fd) {}
    owned_fd(owned_fd&& other) noexcept : fd_(other.release()) {}
    owned_fd& operator=(owned_fd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    owned_fd(const owned_fd&) = delete;
    owned_fd& operator=(const owned_fd&) = delete;
    ~owned_fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes the descriptor held, if any, and holds `fd` instead.
    void reset(int fd = -1);
    // Gives the descriptor up without closing it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// Makes a pipe with pipe2's `flags`; false with errno set.
bool make_pipe(owned_fd& read_end, owned_fd& write_end, int flags);

// "what: the message of errno", as the kit's messages end.
std::string errno_text(const std::string& what);

// Waits for the child `pid` to end, again after a signal cuts the wait
// short; its wait status and resource use go where given. The pid, or -1
// with errno set when there is no such child.
pid_t wait_child(pid_t pid, int* status = nullptr, struct rusage* usage = nullptr);
