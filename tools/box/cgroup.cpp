// The cgroup of a box: memory, processes and CPU time of the whole process
// tree, shared memory and memfds included. Version 2 when its controllers
// can be had, else version 1's memory, pids and cpuacct. Making and
// removing one is costly (the kernel does it under one lock for the whole
// machine), so each slot of a pool keeps its own from box to box, reset in
// between, and makes a fresh one only when the last box left something in
// it (cgroup_reusable).
#include "cgroup_files.h"
#include "os.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int serial = 0;

}  // namespace

bool cgroup_make(int version, box_cgroup& g, std::string* err) {
    cgroup_remove(g);
    const cgroup_files& f = cgroup_files_of(version);
    const std::string name =
        "/tesmara-box." + std::to_string(getpid()) + "." + std::to_string(++serial);
    const int dirs = version == 2 ? 1 : 3;
    for (int k = 0; k < dirs; ++k) {
        const std::string dir = cgroup_base(k) + name;
        if (mkdir(dir.c_str(), 0755) != 0) {
            *err = errno_text("cannot make the cgroup " + dir);
            cgroup_remove(g);
            return false;
        }
        g.dirs[k] = dir;
    }
    g.version = version;
    const std::string& mem = g.dirs[cgroup_memory_dir];
    g.swap_limit = cgroup_exists(mem + "/" + f.swap_limit);
    bool ok = true;
    for (int k = 0; ok && k < dirs; ++k) {
        const std::string procs = g.dirs[k] + "/cgroup.procs";
        g.procs_fds[k].reset(
            retry_eintr([&] { return open(procs.c_str(), O_WRONLY | O_CLOEXEC); }));
        if (!g.procs_fds[k].valid()) {
            *err = errno_text("cannot open " + procs);
            ok = false;
        }
    }
    // The peak is reset through the descriptor it is read through.
    const std::string reads[5] = {g.dirs[cgroup_cpu_dir(version)] + "/" + f.cpu_usage,
                                  mem + "/" + f.memory_peak, mem + "/" + f.memory_events,
                                  mem + "/" + f.memory_now,
                                  g.dirs[cgroup_pids_dir(version)] + "/" + f.processes_now};
    owned_fd* fds[5] = {&g.cpu_fd, &g.peak_fd, &g.events_fd, &g.memory_now_fd, &g.processes_now_fd};
    for (int k = 0; ok && k < 5; ++k) {
        const bool reset = fds[k] == &g.peak_fd || (version == 1 && fds[k] == &g.cpu_fd);
        const auto open_as = [&](int mode) {
            fds[k]->reset(retry_eintr([&] { return open(reads[k].c_str(), mode | O_CLOEXEC); }));
        };
        open_as(reset ? O_RDWR : O_RDONLY);
        // Older kernels cannot set version 2's peak back: such a cgroup
        // serves one box only.
        if (!fds[k]->valid() && reset && errno != ENOENT)
            open_as(O_RDONLY);
        else if (fds[k] == &g.peak_fd)
            g.peak_resets = fds[k]->valid();
        // Older kernels keep no peak in version 2: the program's own is used.
        if (!fds[k]->valid() && !(errno == ENOENT && fds[k] == &g.peak_fd)) {
            *err = errno_text("cannot open " + reads[k]);
            ok = false;
        }
    }
    if (!ok)
        cgroup_remove(g);
    return ok;
}

namespace {

// A limit as the cgroup's files take it: bytes or a count, or none.
std::string limit_text(int version, long long value) {
    return value >= 0 ? std::to_string(value) : version == 2 ? "max" : "-1";
}

}  // namespace

bool cgroup_ready(box_cgroup& g, const box_limits& lim, std::string* err) {
    const cgroup_files& f = cgroup_files_of(g.version);
    const std::string& mem = g.dirs[cgroup_memory_dir];
    const long long bytes = lim.memory_mb == 0 ? -1 : static_cast<long long>(lim.memory_mb) << 20;
    bool ok = true;
    if (bytes != g.memory_bytes) {
        // Swap is no way around the limit: it is counted with memory (v1)
        // or not allowed (v2). Version 1 wants memory and swap's limit at
        // least the memory limit at every moment, so a limit that grows
        // is written swap first, one that shrinks memory first.
        const std::string swap = mem + "/" + f.swap_limit;
        const std::string swap_value = limit_text(g.version, g.version == 2 ? 0 : bytes);
        const bool grows = bytes < 0 || (g.memory_bytes >= 0 && bytes > g.memory_bytes);
        if (ok && g.swap_limit && g.version == 1 && grows)
            ok = cgroup_write(swap, swap_value, err);
        ok = ok && cgroup_write(mem + "/" + f.memory_limit, limit_text(g.version, bytes), err);
        if (ok && g.swap_limit && !(g.version == 1 && grows))
            ok = cgroup_write(swap, swap_value, err);
        g.memory_bytes = ok ? bytes : -2;
    }
    if (ok && lim.processes != g.processes) {
        ok = cgroup_write(g.dirs[cgroup_pids_dir(g.version)] + "/" + f.process_limit,
                          std::to_string(lim.processes), err);
        g.processes = ok ? lim.processes : -2;
    }
    if (!ok)
        return false;
    // Counters that cannot be set back are counted from here; version 1's
    // CPU time and both versions' peak are set back (the peak to what the
    // cgroup holds now, which cgroup_reusable keeps small).
    g.cpu_base = g.version == 1 ? 0 : cgroup_number(g.cpu_fd.get(), f.cpu_key);
    if (g.version == 1 && !cgroup_write_fd(g.cpu_fd.get(), "0"))
        ok = false;
    if (ok && g.used && g.peak_fd.valid() &&
        !cgroup_write_fd(g.peak_fd.get(), g.version == 1 ? "0" : "reset"))
        ok = false;
    if (!ok) {
        *err = errno_text("cannot reset the counters of the cgroup " + mem);
        return false;
    }
    g.oom_base = cgroup_number(g.events_fd.get(), f.oom_key);
    g.used = true;
    return true;
}

bool cgroup_reusable(const box_cgroup& g) {
    // What the kernel still holds for the processes just ended (freed a
    // moment later) is charged for a while; a box that left pages of
    // files or memory behind leaves more.
    constexpr long long left_at_most = 2 << 20;
    return g.version != 0 && (g.peak_resets || !g.peak_fd.valid()) &&
           cgroup_number(g.processes_now_fd.get(), "") == 0 &&
           cgroup_number(g.memory_now_fd.get(), "") <= left_at_most;
}

long cgroup_cpu_ms(const box_cgroup& g) {
    const cgroup_files& f = cgroup_files_of(g.version);
    return static_cast<long>((cgroup_number(g.cpu_fd.get(), f.cpu_key) - g.cpu_base) /
                             f.cpu_per_ms);
}

long cgroup_peak_kb(const box_cgroup& g) {
    return static_cast<long>(cgroup_number(g.peak_fd.get(), "") / 1024);
}

long cgroup_oom_kills(const box_cgroup& g) {
    return static_cast<long>(cgroup_number(g.events_fd.get(), cgroup_files_of(g.version).oom_key) -
                             g.oom_base);
}

void cgroup_remove(box_cgroup& g) {
    for (const std::string& dir : cgroup_forget(g))
        cgroup_rmdir(dir);
}

std::vector<std::string> cgroup_forget(box_cgroup& g) {
    std::vector<std::string> dirs;
    for (const std::string& dir : g.dirs)
        if (!dir.empty())
            dirs.push_back(dir);
    g = box_cgroup();
    return dirs;
}

void cgroup_rmdir(const std::string& dir) {
    for (int tries = 0; !dir.empty() && rmdir(dir.c_str()) != 0 && errno == EBUSY && tries < 100;
         ++tries)
        retry_eintr([&] { return usleep(1000); });
}
