// The makers of boxes: a process of the keeper's for each slot of a pool,
// which makes that slot's boxes. Making a box, the clone into new
// namespaces that copies the keeper's whole memory map, is the costly part
// of the keeper's work for a run; a maker does it while the keeper goes on,
// and the makers of N slots make N boxes at once. A maker is a copy of the
// keeper made when its slot first runs a box, so it holds the box_setup;
// each request brings the rest: the limits, the command and the job's
// descriptors.
#include "os.h"
#include "parts.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The descriptors of a request, in this order; a job may lack some.
enum {
    fd_go_read,
    fd_go_write,
    fd_report,
    fd_input,
    fd_answer,
    fd_result,
    fd_out,
    fd_err,
    fd_cgroup,  // three of them
    fd_cpuset = fd_cgroup + 3,
    fd_count
};

constexpr int cpus_max = 64;  // a slot is given one CPU; a few for a shared one

struct request_head {
    box_limits lim;
    std::uint32_t present = 0;  // a bit for each descriptor sent, by the order above
    int trial = 0;
    int compile = 0;
    int stdio = 0;
    int argc = 0;
    int cpus[cpus_max] = {};  // the slot's CPUs, `cpu_count` of them
    int cpu_count = 0;
    // Not a box: the folders to remove before the maker ends, in the text.
    int leave = 0;
    std::uint32_t text_len = 0;  // then the arguments and the files' folder, each ended by NUL
};

struct reply {
    pid_t pid = -1;      // the box's init, or -1 when none was made
    char why[256] = {};  // for none: the reason
};

constexpr std::size_t request_max = 1 << 18;

// Sends `len` bytes with the descriptors `fds` (none when empty).
bool send_with_fds(int sock, const void* data, std::size_t len, const std::vector<int>& fds) {
    iovec iov = {const_cast<void*>(data), len};
    msghdr m = {};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    std::vector<char> control(CMSG_SPACE(sizeof(int) * (fds.empty() ? 1 : fds.size())), 0);
    if (!fds.empty()) {
        m.msg_control = control.data();
        m.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    }
    return retry_eintr([&] { return sendmsg(sock, &m, MSG_NOSIGNAL); }) ==
           static_cast<ssize_t>(len);
}

// Receives one message into `buf` and the descriptors it carries, each
// close-on-exec; the message's length, 0 at the end, -1 on a failure.
ssize_t receive_with_fds(int sock, void* buf, std::size_t len, std::vector<owned_fd>& fds) {
    iovec iov = {buf, len};
    msghdr m = {};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * fd_count)];
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t n = retry_eintr([&] { return recvmsg(sock, &m, MSG_CMSG_CLOEXEC); });
    fds.clear();
    for (cmsghdr* c = n >= 0 ? CMSG_FIRSTHDR(&m) : nullptr; c != nullptr; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            const std::size_t k = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < k; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                fds.emplace_back(fd);
            }
        }
    return n;
}

// In a user namespace the box's ids stand for the keeper's own.
bool map_ids(pid_t pid, std::string* err) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const auto put = [&](const std::string& file, const std::string& text) {
        const owned_fd fd(
            retry_eintr([&] { return open((proc + file).c_str(), O_WRONLY | O_CLOEXEC); }));
        const bool ok = fd.valid() && retry_eintr([&] {
                                          return write(fd.get(), text.data(), text.size());
                                      }) == static_cast<ssize_t>(text.size());
        if (!ok)
            *err = errno_text("cannot write " + proc + file);
        return ok;
    };
    return put("/setgroups", "deny") &&
           put("/uid_map", std::to_string(box_uid) + " " + std::to_string(getuid()) + " 1") &&
           put("/gid_map", std::to_string(box_gid) + " " + std::to_string(getgid()) + " 1");
}

pid_t clone_box(bool user_ns) {
    // The network namespace, the costliest, is made by the box's init
    // itself (box_init).
    unsigned long flags = CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWIPC | CLONE_NEWUTS | SIGCHLD;
    if (user_ns)
        flags |= CLONE_NEWUSER;
    // Without a stack of its own the child goes on like a forked one.
    return static_cast<pid_t>(syscall(SYS_clone, flags, nullptr, nullptr, nullptr, nullptr));
}

// Makes one box for a request and tells the keeper; waits for the box's
// init to end before it takes the next.
// Why this maker cannot make boxes (a step of its own setup, or of the
// last box's end, failed); empty while it can.
std::string unfit;

// Tells the keeper that no box was made, and why.
void refuse(int sock, const std::string& why) {
    reply r;
    std::strncpy(r.why, why.c_str(), sizeof r.why - 1);
    send_with_fds(sock, &r, sizeof r, {});
}

void make_one(const box_setup& s, int sock, const char* msg, std::size_t len,
              std::vector<owned_fd>& got) {
    request_head h;
    reply r;
    if (!unfit.empty()) {
        refuse(sock, unfit);
        return;
    }
    if (len < sizeof h) {
        std::strcpy(r.why, "a request to the box's maker was cut short");
        send_with_fds(sock, &r, sizeof r, {});
        return;
    }
    std::memcpy(&h, msg, sizeof h);
    owned_fd fds[fd_count];
    for (int k = 0, next = 0; k < fd_count; ++k)
        if ((h.present & (1u << k)) != 0 && next < static_cast<int>(got.size()))
            fds[k] = std::move(got[static_cast<std::size_t>(next++)]);
    // The command's words and the files' folder, as the keeper filled them in.
    std::vector<std::string> words;
    const char* at = msg + sizeof h;
    const char* end = at + std::min<std::size_t>(h.text_len, len - sizeof h);
    while (at < end) {
        const std::size_t n = strnlen(at, static_cast<std::size_t>(end - at));
        words.emplace_back(at, n);
        at += n + 1;
    }
    if (words.size() != static_cast<std::size_t>(h.argc) + 1) {
        std::strcpy(r.why, "a request to the box's maker was garbled");
        send_with_fds(sock, &r, sizeof r, {});
        return;
    }
    std::vector<char*> argv;
    for (int k = 0; k < h.argc; ++k)
        argv.push_back(words[static_cast<std::size_t>(k)].data());
    argv.push_back(nullptr);
    const std::string& files = words.back();
    const std::string root = s.scratch + "/root";
    const std::string aside = s.scratch + "/aside";

    init_start is;
    is.root = root.c_str();
    is.aside = aside.c_str();
    is.files = files.empty() ? nullptr : files.c_str();
    is.files_in_box = h.compile != 0;
    is.result_fd = fds[fd_result].get();
    is.go_fd = fds[fd_go_read].get();
    is.input_fd = fds[fd_input].get();
    is.answer_fd = fds[fd_answer].get();
    is.stdio = h.stdio != 0;
    is.report_fd = fds[fd_report].get();
    is.prog.argv = h.trial != 0 ? nullptr : argv.data();
    is.prog.merge_output = h.compile != 0;
    is.prog.workdir = "/box";
    is.binds = &s.binds;
    is.prog.out_fd = fds[fd_out].get();
    is.prog.err_fd = fds[fd_err].get();
    for (int k = 0; k < 3; ++k)
        is.prog.cgroup_fds[k] = fds[fd_cgroup + k].get();
    is.prog.cpuset_fd = fds[fd_cpuset].get();
    const std::vector<int> cpus(h.cpus, h.cpus + std::clamp(h.cpu_count, 0, cpus_max));
    is.prog.cpus = &cpus;
    is.prog.lim = &h.lim;
    is.prog.rlimit_memory = s.cgroup == 0;
    is.prog.identity = s.user_ns ? identity_user_ns : identity_box_user;
    is.prog.contained = true;
    is.prog.filter = &s.filter;

    // The whole box on the slot's CPUs, its making too: the maker moves
    // there, and the box's init inherits it.
    if (std::string why; !cpus.empty() && !pin_to_cpus(cpus, &why)) {
        std::strncpy(r.why, why.c_str(), sizeof r.why - 1);
        send_with_fds(sock, &r, sizeof r, {});
        return;
    }
    const pid_t pid = clone_box(s.user_ns);
    if (pid == 0)
        box_init(is);
    const int clone_errno = errno;
    // The box's descriptors are the box's alone; the go byte is this one's.
    owned_fd go = std::move(fds[fd_go_write]);
    for (owned_fd& fd : fds)
        fd.reset();
    std::string why;
    owned_fd pidfd;
    bool ok = pid > 0;
    if (!ok) {
        errno = clone_errno;
        why = errno_text("cannot make a box");
    }
    if (ok) {
        pidfd.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
        ok = pidfd.valid();
        if (!ok)
            why = errno_text("cannot watch the box");
    }
    ok = ok && (!s.user_ns || map_ids(pid, &why));
    if (ok && retry_eintr([&] { return write(go.get(), "g", 1); }) != 1) {
        why = errno_text("cannot start the box");
        ok = false;
    }
    go.reset();
    if (ok) {
        r.pid = pid;
    } else {
        std::strncpy(r.why, why.c_str(), sizeof r.why - 1);
        if (pid > 0)
            kill(pid, SIGKILL);
    }
    std::vector<int> out;
    if (ok)
        out.push_back(pidfd.get());
    // A keeper that cannot hear the answer hears the maker end; the box
    // ends with it.
    if (!send_with_fds(sock, &r, sizeof r, out))
        _exit(1);
    pidfd.reset();
    if (pid > 0)
        wait_child(pid);
    // As root the box user is a real user, whose keyrings outlive the box:
    // they are emptied before this slot makes its next box.
    if (pid > 0 && !s.user_ns && h.trial == 0 && !clear_box_user_keys())
        unfit = errno_text("cannot empty the box user's keyrings after a box");
}

// Whether the message tells the maker to end; if so, the folders it names
// (the slot's cgroups, its boxes all reaped) are removed first.
bool leaving(const char* msg, std::size_t len) {
    request_head h;
    std::memcpy(&h, msg, sizeof h);
    if (h.leave == 0)
        return false;
    const char* at = msg + sizeof h;
    const char* end = at + std::min<std::size_t>(h.text_len, len - sizeof h);
    while (at < end) {
        const std::size_t n = strnlen(at, static_cast<std::size_t>(end - at));
        cgroup_rmdir(std::string(at, n));
        at += n + 1;
    }
    return true;
}

[[noreturn]] void maker_main(const box_setup& s, int sock, pid_t keeper) {
    // The maker, and through it every box it made, ends with the keeper.
    // A step that fails here is told to the keeper at its first request.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        unfit = errno_text("cannot have the box's maker end with the keeper (PR_SET_PDEATHSIG)");
    if (getppid() != keeper)
        _exit(0);
    // Nothing of the keeper's stays open here: a copy of a pipe's end
    // would keep the keeper from seeing its end.
    if ((sock > 3 && syscall(SYS_close_range, 3u, static_cast<unsigned>(sock - 1), 0u) != 0) ||
        syscall(SYS_close_range, static_cast<unsigned>(sock + 1), ~0u, 0u) != 0)
        if (unfit.empty())
            unfit = errno_text("cannot close the keeper's descriptors in the box's maker");
    static char msg[request_max];
    for (;;) {
        std::vector<owned_fd> got;
        const ssize_t n = receive_with_fds(sock, msg, sizeof msg, got);
        if (n <= 0)
            _exit(0);
        const auto len = static_cast<std::size_t>(n);
        if (len >= sizeof(request_head) && leaving(msg, len))
            _exit(0);
        make_one(s, sock, msg, len, got);
    }
}

}  // namespace

box_maker::~box_maker() {
    maker_end(*this);
}

bool maker_start(const box_setup& s, box_maker& m, std::string* err) {
    owned_fd mine, theirs;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        *err = errno_text("cannot make a socket for the box's maker");
        return false;
    }
    mine.reset(pair[0]);
    theirs.reset(pair[1]);
    const pid_t keeper = getpid();
    m.pid = fork();
    if (m.pid == 0) {
        mine.reset();
        maker_main(s, theirs.get(), keeper);
    }
    if (m.pid < 0) {
        *err = errno_text("cannot start the box's maker");
        return false;
    }
    m.sock = std::move(mine);
    return true;
}

void maker_end(box_maker& m) {
    m.sock.reset();
    if (m.pid > 0)
        wait_child(m.pid);
    m.pid = -1;
}

bool maker_ask(box_maker& m, const box_limits& lim, const std::vector<char*>& argv,
               const box_command& cmd, bool trial, const box_fds& f, const box_cgroup& g,
               const std::vector<int>& cpus, int cpuset_fd, std::string* err) {
    request_head h;
    h.lim = lim;
    if (cpus.size() > static_cast<std::size_t>(cpus_max)) {
        *err = "more CPUs for a slot than a box's request holds";
        return false;
    }
    std::copy(cpus.begin(), cpus.end(), h.cpus);
    h.cpu_count = static_cast<int>(cpus.size());
    h.trial = trial ? 1 : 0;
    h.compile = cmd.compile ? 1 : 0;
    h.stdio = cmd.stdio ? 1 : 0;
    std::string text;
    for (const char* a : argv)
        if (a != nullptr) {
            text.append(a);
            text.push_back('\0');
            ++h.argc;
        }
    text.append(cmd.files);
    text.push_back('\0');
    h.text_len = static_cast<std::uint32_t>(text.size());
    const int all[fd_count] = {f.go_read.get(),      f.go_write.get(),     f.report_write.get(),
                               f.input.get(),        f.answer.get(),       f.result.get(),
                               f.out_write.get(),    f.err_write.get(),    g.procs_fds[0].get(),
                               g.procs_fds[1].get(), g.procs_fds[2].get(), cpuset_fd};
    std::vector<int> fds;
    for (int k = 0; k < fd_count; ++k)
        if (all[k] >= 0) {
            h.present |= 1u << k;
            fds.push_back(all[k]);
        }
    std::string msg(reinterpret_cast<const char*>(&h), sizeof h);
    msg += text;
    if (msg.size() > request_max) {
        *err = "the command is too long for a box";
        return false;
    }
    if (!send_with_fds(m.sock.get(), msg.data(), msg.size(), fds)) {
        *err = errno_text("cannot ask the box's maker for a box");
        return false;
    }
    return true;
}

bool maker_leave(box_maker& m, const std::vector<std::string>& dirs) {
    request_head h;
    h.leave = 1;
    std::string text;
    for (const std::string& d : dirs) {
        text += d;
        text.push_back('\0');
    }
    h.text_len = static_cast<std::uint32_t>(text.size());
    const std::string msg = std::string(reinterpret_cast<const char*>(&h), sizeof h) + text;
    return msg.size() <= request_max && send_with_fds(m.sock.get(), msg.data(), msg.size(), {});
}

bool maker_answer(box_maker& m, pid_t& pid, owned_fd& pidfd, std::string* err) {
    reply r;
    std::vector<owned_fd> got;
    const ssize_t n = receive_with_fds(m.sock.get(), &r, sizeof r, got);
    if (n != static_cast<ssize_t>(sizeof r)) {
        *err = n < 0 ? errno_text("cannot hear from the box's maker") : "the box's maker ended";
        return false;
    }
    if (r.pid <= 0 || got.size() != 1) {
        r.why[sizeof r.why - 1] = '\0';
        *err = r.why[0] != '\0' ? r.why : "the box's maker made no box";
        return false;
    }
    pid = r.pid;
    pidfd = std::move(got[0]);
    return true;
}
