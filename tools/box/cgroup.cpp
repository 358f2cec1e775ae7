// The cgroup of a box: memory, processes and CPU time of the whole process
// tree, shared memory and memfds included. Version 2 when its controllers
// can be had, else version 1's memory, pids and cpuacct. Making and
// removing one is costly (the kernel does it under one lock for the whole
// machine), so each slot of a pool keeps its own from box to box, reset in
// between, and makes a fresh one only when the last box left something in
// it (cgroup_reusable).
#include "os.h"
#include "parts.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The files of one version: where each controller lives and what it is
// read and written through.
struct cgroup_files {
    const char* controllers[3];  // v1: one hierarchy each; v2: one for all
    const char* memory_limit;
    const char* swap_limit;  // "" where the kernel keeps no separate count
    const char* process_limit;
    const char* memory_peak;
    const char* memory_now;
    const char* processes_now;
    const char* memory_events;
    const char* oom_key;
    const char* cpu_usage;
    const char* cpu_key;  // "" when the file holds the number alone
    long cpu_per_ms;
};

const cgroup_files files_v1 = {{"memory", "pids", "cpuacct"},
                               "memory.limit_in_bytes",
                               "memory.memsw.limit_in_bytes",
                               "pids.max",
                               "memory.max_usage_in_bytes",
                               "memory.usage_in_bytes",
                               "pids.current",
                               "memory.oom_control",
                               "oom_kill",
                               "cpuacct.usage",
                               "",
                               1000000};
const cgroup_files files_v2 = {{"", "", ""},  "memory.max",     "memory.swap.max", "pids.max",
                               "memory.peak", "memory.current", "pids.current",    "memory.events",
                               "oom_kill",    "cpu.stat",       "usage_usec",      1000};

const cgroup_files& files_of(int version) {
    return version == 2 ? files_v2 : files_v1;
}

// Indexes into box_cgroup::dirs: version 1 has a folder per controller,
// in the order of cgroup_files::controllers; version 2 one for all.
constexpr int memory_dir = 0;
int pids_dir(int version) {
    return version == 2 ? 0 : 1;
}
int cpu_dir(int version) {
    return version == 2 ? 0 : 2;
}

bool has_word(const std::string& list, const std::string& word, char sep) {
    std::stringstream in(list);
    for (std::string w; std::getline(in, w, sep);) {
        while (!w.empty() && w.back() == '\n')
            w.pop_back();
        if (w == word)
            return true;
    }
    return false;
}

// The words of `text`, between spaces and tabs.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        const std::size_t stop = std::min(text.find_first_of(" \t", start), text.size());
        words.push_back(text.substr(start, stop - start));
        at = stop;
    }
    return words;
}

std::string read_small(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool write_text(int fd, const std::string& text) {
    return retry_eintr([&] { return write(fd, text.data(), text.size()); }) ==
           static_cast<ssize_t>(text.size());
}

bool write_value(const std::string& path, const std::string& text, std::string* err) {
    const owned_fd fd(retry_eintr([&] { return open(path.c_str(), O_WRONLY | O_CLOEXEC); }));
    if (!fd.valid() || !write_text(fd.get(), text)) {
        *err = errno_text("cannot write " + text + " to " + path);
        return false;
    }
    return true;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The folders under which this run makes its boxes' cgroups, one for each
// of cgroup_files::controllers (version 2: the first alone), found once by
// cgroup_version: the keeper's own cgroups, or a subtree delegated to it.
std::array<std::string, 3> bases;
// Version 1's cpuset hierarchy's, for the slots' CPUs (cpus.cpp): the
// keeper's own cgroup there, or the delegated subtree's folder; "" for none.
std::string cpuset_base;

// This process's /proc/self/mountinfo and /proc/self/cgroup, read once by
// cgroup_version for all it looks up.
struct proc_texts {
    std::string mountinfo = read_small("/proc/self/mountinfo");
    std::string cgroup = read_small("/proc/self/cgroup");
};

// The cgroup of this process in the hierarchy of `controller` (v1), or of
// version 2 for "", as a folder; "" when it has none.
std::string own_dir(const proc_texts& p, const char* controller) {
    const std::string m = cgroup_mount_in(p.mountinfo, controller);
    const std::string path = cgroup_path_in(p.cgroup, controller);
    return m.empty() || path.empty() ? "" : m + (path == "/" ? "" : path);
}

bool has_all(const std::string& list, const std::vector<const char*>& words) {
    for (const char* w : words)
        if (!has_word(list, w, ' '))
            return false;
    return true;
}

const std::vector<const char*> v2_controllers = {"memory", "pids", "cpu"};

bool may_write(const std::string& dir, const std::vector<const char*>& files) {
    if (access(dir.c_str(), W_OK) != 0)
        return false;
    for (const char* f : files)
        if (access((dir + "/" + f).c_str(), W_OK) != 0)
            return false;
    return true;
}

// Version 2's cgroup of the keeper, taken over: the keeper moves into a
// leaf of its own below it, `leaf`, and hands the controllers out to the
// boxes' cgroups beside that leaf. Undone where a step fails.
bool take_over(const std::string& own, std::string* why) {
    const std::string leaf = own + "/tesmara-keeper." + std::to_string(getpid());
    std::string err;
    if (mkdir(leaf.c_str(), 0755) != 0) {
        *why = errno_text("cannot make " + leaf);
        return false;
    }
    if (write_value(leaf + "/cgroup.procs", "0", &err)) {
        if (write_value(own + "/cgroup.subtree_control", "+memory +pids +cpu", &err))
            return true;
        std::string back;
        write_value(own + "/cgroup.procs", "0", &back);
    }
    rmdir(leaf.c_str());
    *why = err;
    return false;
}

// As another user than root: its own version 2 cgroup where that is
// delegated to it, else the subtree `delegated` of each version 1
// hierarchy (grade --delegate). 0 with *why when neither can be had.
int delegated_version(const std::string& delegated, std::string* where, std::string* why) {
    const proc_texts p;
    const std::string own = own_dir(p, "");
    if (!own.empty()) {
        cgroup_v2_view v;
        v.controllers = read_small(own + "/cgroup.controllers");
        v.subtree_control = read_small(own + "/cgroup.subtree_control");
        v.procs = read_small(own + "/cgroup.procs");
        v.writable = may_write(own, {"cgroup.procs", "cgroup.subtree_control"});
        v.self = getpid();
        std::string v2_why;
        const v2_use use = cgroup_v2_decide(v, &v2_why);
        if (use == v2_ready || (use == v2_take_over && take_over(own, &v2_why))) {
            bases[0] = own;
            *where = "grade's own cgroup, delegated";
            return 2;
        }
        if (use != v2_no_controllers) {
            *why = "its own cgroup " + own + " " + v2_why;
            return 0;
        }
    }
    for (int k = 0; k < 3; ++k) {
        const std::string m = cgroup_mount_in(p.mountinfo, files_v1.controllers[k]);
        bases[static_cast<std::size_t>(k)] = m + "/" + delegated;
        if (m.empty() || !may_write(bases[static_cast<std::size_t>(k)], {})) {
            *why = "grade does not run as root, and no cgroup is delegated to it: grade "
                   "--delegate hands one over";
            return 0;
        }
    }
    const std::string cpuset = cgroup_mount_in(p.mountinfo, "cpuset") + "/" + delegated;
    if (may_write(cpuset, {}))
        cpuset_base = cpuset;
    *where = "the delegated " + delegated;
    return 1;
}

// A number read from the start of an open file, or after `key` in it.
long long read_number(int fd, const char* key) {
    char buf[512];
    const ssize_t n = fd >= 0 ? retry_eintr([&] { return pread(fd, buf, sizeof buf - 1, 0); }) : -1;
    if (n <= 0)
        return 0;
    buf[n] = '\0';
    const char* at = buf;
    if (*key != '\0') {
        const std::size_t len = std::strlen(key);
        for (at = buf; (at = std::strstr(at, key)) != nullptr; at += len)
            if ((at == buf || at[-1] == '\n') && at[len] == ' ')
                break;
        if (at == nullptr)
            return 0;
        at += len;
    }
    return std::strtoll(at, nullptr, 10);
}

int serial = 0;

}  // namespace

std::string cgroup_path_in(const std::string& proc_cgroup, const char* controller) {
    std::istringstream in(proc_cgroup);
    for (std::string line; std::getline(in, line);) {
        const std::size_t a = line.find(':'), b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            continue;
        const std::string list = line.substr(a + 1, b - a - 1);
        if (*controller == '\0' ? line.substr(0, a) == "0" && list.empty()
                                : has_word(list, controller, ','))
            return line.substr(b + 1);
    }
    return "";
}

std::string cgroup_mount_in(const std::string& mountinfo, const char* controller) {
    // Looked up several times a run in the same text: split by hand, not by
    // a stream for each line.
    std::string_view rest = mountinfo;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos || line.compare(dash + 3, 6, "cgroup") != 0)
            continue;
        const std::vector<std::string_view> left = words_of(line.substr(0, dash));
        const std::vector<std::string_view> right = words_of(line.substr(dash + 3));
        if (left.size() < 5 || right.size() < 3)
            continue;
        if (*controller == '\0'
                ? right[0] == "cgroup2"
                : right[0] == "cgroup" && has_word(std::string(right[2]), controller, ','))
            return std::string(left[4]);
    }
    return "";
}

v2_use cgroup_v2_decide(const cgroup_v2_view& v, std::string* why) {
    const bool ready = has_all(v.subtree_control, v2_controllers);
    if (!ready && !has_all(v.controllers, v2_controllers)) {
        *why = "is not given memory, pids and cpu";
        return v2_no_controllers;
    }
    if (ready && v.writable)
        return v2_ready;
    if (!v.writable) {
        *why = "is not delegated to it: its cgroup.procs and cgroup.subtree_control are not "
               "grade's to write";
        return v2_refused;
    }
    std::istringstream procs(v.procs);
    for (long pid; procs >> pid;)
        if (pid != v.self) {
            *why = "holds other processes too: grade needs one of its own, as systemd-run "
                   "--user --scope -p Delegate=yes grade ... makes";
            return v2_refused;
        }
    return v2_take_over;
}

int cgroup_version(const std::string& delegated, std::string* where, std::string* why) {
    bases = {};
    where->clear();
    cpuset_base.clear();
    if (geteuid() != 0)
        return delegated_version(delegated, where, why);
    const proc_texts p;
    cpuset_base = own_dir(p, "cpuset");
    const std::string v2 = own_dir(p, "");
    if (!v2.empty() && has_all(read_small(v2 + "/cgroup.subtree_control"), v2_controllers)) {
        bases[0] = v2;
        return 2;
    }
    for (int k = 0; k < 3; ++k) {
        bases[static_cast<std::size_t>(k)] = own_dir(p, files_v1.controllers[k]);
        if (bases[static_cast<std::size_t>(k)].empty()) {
            *why = std::string("no cgroup of the ") + files_v1.controllers[k] +
                   " controller is mounted, and version 2 does not hand out memory, pids and cpu";
            return 0;
        }
    }
    return 1;
}

bool cgroup_make(int version, box_cgroup& g, std::string* err) {
    cgroup_remove(g);
    const cgroup_files& f = files_of(version);
    const std::string name =
        "/tesmara-box." + std::to_string(getpid()) + "." + std::to_string(++serial);
    const int dirs = version == 2 ? 1 : 3;
    for (int k = 0; k < dirs; ++k) {
        const std::string dir = bases[static_cast<std::size_t>(k)] + name;
        if (mkdir(dir.c_str(), 0755) != 0) {
            *err = errno_text("cannot make the cgroup " + dir);
            cgroup_remove(g);
            return false;
        }
        g.dirs[k] = dir;
    }
    g.version = version;
    const std::string& mem = g.dirs[memory_dir];
    g.swap_limit = exists(mem + "/" + f.swap_limit);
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
    const std::string reads[5] = {g.dirs[cpu_dir(version)] + "/" + f.cpu_usage,
                                  mem + "/" + f.memory_peak, mem + "/" + f.memory_events,
                                  mem + "/" + f.memory_now,
                                  g.dirs[pids_dir(version)] + "/" + f.processes_now};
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
    const cgroup_files& f = files_of(g.version);
    const std::string& mem = g.dirs[memory_dir];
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
            ok = write_value(swap, swap_value, err);
        ok = ok && write_value(mem + "/" + f.memory_limit, limit_text(g.version, bytes), err);
        if (ok && g.swap_limit && !(g.version == 1 && grows))
            ok = write_value(swap, swap_value, err);
        g.memory_bytes = ok ? bytes : -2;
    }
    if (ok && lim.processes != g.processes) {
        ok = write_value(g.dirs[pids_dir(g.version)] + "/" + f.process_limit,
                         std::to_string(lim.processes), err);
        g.processes = ok ? lim.processes : -2;
    }
    if (!ok)
        return false;
    // Counters that cannot be set back are counted from here; version 1's
    // CPU time and both versions' peak are set back (the peak to what the
    // cgroup holds now, which cgroup_reusable keeps small).
    g.cpu_base = g.version == 1 ? 0 : read_number(g.cpu_fd.get(), f.cpu_key);
    if (g.version == 1 && !write_text(g.cpu_fd.get(), "0"))
        ok = false;
    if (ok && g.used && g.peak_fd.valid() &&
        !write_text(g.peak_fd.get(), g.version == 1 ? "0" : "reset"))
        ok = false;
    if (!ok) {
        *err = errno_text("cannot reset the counters of the cgroup " + mem);
        return false;
    }
    g.oom_base = read_number(g.events_fd.get(), f.oom_key);
    g.used = true;
    return true;
}

bool cgroup_reusable(const box_cgroup& g) {
    // What the kernel still holds for the processes just ended (freed a
    // moment later) is charged for a while; a box that left pages of
    // files or memory behind leaves more.
    constexpr long long left_at_most = 2 << 20;
    return g.version != 0 && (g.peak_resets || !g.peak_fd.valid()) &&
           read_number(g.processes_now_fd.get(), "") == 0 &&
           read_number(g.memory_now_fd.get(), "") <= left_at_most;
}

long cgroup_cpu_ms(const box_cgroup& g) {
    const cgroup_files& f = files_of(g.version);
    return static_cast<long>((read_number(g.cpu_fd.get(), f.cpu_key) - g.cpu_base) / f.cpu_per_ms);
}

long cgroup_peak_kb(const box_cgroup& g) {
    return static_cast<long>(read_number(g.peak_fd.get(), "") / 1024);
}

long cgroup_oom_kills(const box_cgroup& g) {
    return static_cast<long>(read_number(g.events_fd.get(), files_of(g.version).oom_key) -
                             g.oom_base);
}

void cgroup_remove(box_cgroup& g) {
    for (owned_fd* fd : {&g.procs_fds[0], &g.procs_fds[1], &g.procs_fds[2], &g.cpu_fd, &g.peak_fd,
                         &g.events_fd, &g.memory_now_fd, &g.processes_now_fd})
        fd->reset();
    // The last processes of a box may take a moment to leave it.
    for (std::string& dir : g.dirs) {
        for (int tries = 0;
             !dir.empty() && rmdir(dir.c_str()) != 0 && errno == EBUSY && tries < 100; ++tries)
            retry_eintr([&] { return usleep(1000); });
        dir.clear();
    }
    g = box_cgroup();
}

// ---- the slots' CPUs

namespace {

// Where the slots' cgroups of version 1's cpuset hierarchy are made: found
// by cgroup_version with the others.
std::string cpuset_parent() {
    return cpuset_base;
}

}  // namespace

bool cpuset_usable(int version) {
    if (version == 2) {
        std::string have = read_small(bases[0] + "/cgroup.subtree_control");
        while (!have.empty() && have.back() == '\n')
            have.pop_back();
        return has_word(have, "cpuset", ' ');
    }
    if (cpuset_parent().empty())
        return false;
    box_cpuset c;
    std::string ignored;
    const bool made = cpuset_make(allowed_cpus(), c, &ignored);
    cpuset_remove(c);
    return made;
}

bool cpuset_make(const std::vector<int>& cpus, box_cpuset& c, std::string* err) {
    cpuset_remove(c);
    const std::string parent = cpuset_parent();
    const std::string dir =
        parent + "/tesmara-cpus." + std::to_string(getpid()) + "." + std::to_string(++serial);
    if (mkdir(dir.c_str(), 0755) != 0) {
        *err = errno_text("cannot make the cgroup " + dir);
        return false;
    }
    c.dir = dir;
    // A cpuset of version 1 starts with no memory node and no CPU: both are
    // written before a process may join.
    std::string mems = read_small(parent + "/cpuset.effective_mems");
    if (mems.empty())
        mems = read_small(parent + "/cpuset.mems");
    while (!mems.empty() && mems.back() == '\n')
        mems.pop_back();
    if (!write_value(dir + "/cpuset.mems", mems, err) ||
        !write_value(dir + "/cpuset.cpus", cpus_text(cpus), err)) {
        cpuset_remove(c);
        return false;
    }
    const std::string procs = dir + "/cgroup.procs";
    c.procs_fd.reset(retry_eintr([&] { return open(procs.c_str(), O_WRONLY | O_CLOEXEC); }));
    if (!c.procs_fd.valid()) {
        *err = errno_text("cannot open " + procs);
        cpuset_remove(c);
        return false;
    }
    return true;
}

void cpuset_remove(box_cpuset& c) {
    c.procs_fd.reset();
    for (int tries = 0;
         !c.dir.empty() && rmdir(c.dir.c_str()) != 0 && errno == EBUSY && tries < 100; ++tries)
        retry_eintr([&] { return usleep(1000); });
    c.dir.clear();
}

bool cgroup_pin(const box_cgroup& g, const std::vector<int>& cpus, std::string* err) {
    if (g.version != 2 || cpus.empty() || !exists(g.dirs[0] + "/cpuset.cpus"))
        return true;
    return write_value(g.dirs[0] + "/cpuset.cpus", cpus_text(cpus), err);
}
