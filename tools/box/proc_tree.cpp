// Reading a box's process tree from /proc, where no cgroup counts it: each
// process's CPU time, parent, threads, children and resident set, and the
// tree's count across the keeper's looks.
#include "proc_tree.h"
#include "os.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The nanoseconds a process of one thread has run, from
// /proc/PID/schedstat; -1 where there is none.
long long run_ns(pid_t pid) {
    char path[64], buf[128];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", pid);
    const owned_fd fd(retry_eintr([&] { return open(path, O_RDONLY | O_CLOEXEC); }));
    const ssize_t n =
        fd.valid() ? retry_eintr([&] { return read(fd.get(), buf, sizeof buf - 1); }) : -1;
    if (n <= 0)
        return -1;
    buf[n] = '\0';
    return std::strtoll(buf, nullptr, 10);
}

// What /proc says of a process: its own user and system time and that of
// the children it has reaped (in nanoseconds: clock ticks of /proc/PID/stat,
// and for a process of one thread its own to the nanosecond, so that many
// short ones lose nothing to the ticks), its parent, its number of threads
// and its resident set (in pages). False when it is gone.
bool stat_of(pid_t pid, seen_process& p, long& threads) {
    static const long ticks_per_s = sysconf(_SC_CLK_TCK);
    static const long long ns_per_tick = 1000000000LL / (ticks_per_s > 0 ? ticks_per_s : 100);
    char path[64], buf[1024];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    const owned_fd fd(retry_eintr([&] { return open(path, O_RDONLY | O_CLOEXEC); }));
    const ssize_t n =
        fd.valid() ? retry_eintr([&] { return read(fd.get(), buf, sizeof buf - 1); }) : -1;
    if (n <= 0)
        return false;
    buf[n] = '\0';
    const char* at = std::strrchr(buf, ')');
    if (at == nullptr)
        return false;
    // Fields from the state on, counted from 3.
    long long f[25] = {};
    at += 2;
    for (int k = 3; k <= 24 && *at != '\0'; ++k) {
        char* end = nullptr;
        f[k] = std::strtoll(at, &end, 10);
        at = std::strchr(at, ' ');
        if (at == nullptr)
            break;
        ++at;
    }
    p.own = (f[14] + f[15]) * ns_per_tick;
    p.reaped = (f[16] + f[17]) * ns_per_tick;
    p.parent = static_cast<pid_t>(f[4]);
    p.rss_pages = static_cast<long>(f[24]);
    threads = static_cast<long>(f[20]);
    if (threads == 1)
        if (const long long ns = run_ns(pid); ns >= 0)
            p.own = ns;
    return true;
}

// The pids that any thread of `pid` has as children.
void children_of(pid_t pid, long threads, std::vector<pid_t>& out) {
    std::vector<long> tids = {pid};
    if (threads > 1) {
        tids.clear();
        const std::string dir = "/proc/" + std::to_string(pid) + "/task";
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            tids.push_back(std::strtol(e.path().filename().c_str(), nullptr, 10));
    }
    for (const long tid : tids) {
        char path[96], buf[4096];
        std::snprintf(path, sizeof path, "/proc/%d/task/%ld/children", pid, tid);
        const owned_fd fd(retry_eintr([&] { return open(path, O_RDONLY | O_CLOEXEC); }));
        const ssize_t n =
            fd.valid() ? retry_eintr([&] { return read(fd.get(), buf, sizeof buf - 1); }) : -1;
        buf[n > 0 ? n : 0] = '\0';
        for (char* p = buf; *p != '\0';) {
            char* end = nullptr;
            const long child = std::strtol(p, &end, 10);
            if (end == p)
                break;
            out.push_back(static_cast<pid_t>(child));
            p = end;
        }
    }
}

// The processes of the tree under a box's init, as /proc shows them now
// (init's own time is no part of it). A pid is taken as a child only while
// its parent is the one it was found under.
std::map<pid_t, seen_process> tree_now(pid_t init) {
    std::map<pid_t, seen_process> now;
    std::vector<std::pair<pid_t, pid_t>> todo = {{init, 0}};
    for (int seen = 0; !todo.empty() && seen < 2000; ++seen) {
        const auto [pid, parent] = todo.back();
        todo.pop_back();
        seen_process p;
        long threads = 1;
        if (!stat_of(pid, p, threads) || (pid != init && p.parent != parent))
            continue;
        if (pid == init)
            p.own = 0;
        now[pid] = p;
        std::vector<pid_t> kids;
        children_of(pid, threads, kids);
        for (const pid_t k : kids)
            todo.emplace_back(k, pid);
    }
    return now;
}

}  // namespace

// Adds to the count what the tree used since the keeper's last look,
// so that its CPU time never falls: each process's own time as it grew, and
// what a process reaped beyond the last time seen of those it reaped. A
// process gone since is owed to its parent (init, when the parent has gone
// too); one reaped by nobody (SIGCHLD ignored) keeps what it was last seen
// with, and hides at most what it used since. Also keeps the largest
// resident set seen.
void count_tree(pid_t init, tree_count& t) {
    static const long page_kb = sysconf(_SC_PAGESIZE) / 1024;
    std::map<pid_t, seen_process> now = tree_now(init);
    std::map<pid_t, long long> owed;
    for (const auto& [pid, p] : t.seen)
        if (now.count(pid) == 0)
            owed[now.count(p.parent) != 0 ? p.parent : init] += p.own + p.reaped;
    for (const auto& [pid, p] : now) {
        const auto before = t.seen.find(pid);
        const seen_process last = before != t.seen.end() ? before->second : seen_process();
        t.cpu_ns +=
            std::max(0LL, p.own - last.own) + std::max(0LL, p.reaped - last.reaped - owed[pid]);
        // The box's init, a copy of the keeper, is no part of the program.
        if (pid != init)
            t.rss_kb = std::max(t.rss_kb, p.rss_pages * page_kb);
    }
    t.seen = std::move(now);
}

long tree_cpu_ms(const tree_count& t) {
    return static_cast<long>(t.cpu_ns / 1000000);
}
