// Where the box's cgroups are made: the keeper's own cgroups as root, else
// its own version 2 cgroup where that is delegated to it (taken over), or
// the subtree that grade --delegate handed over; read from
// /proc/self/cgroup and /proc/self/mountinfo.
#include "cgroup_files.h"
#include "os.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The folders under which this run makes its boxes' cgroups, one for each
// of cgroup_files::controllers (version 2: the first alone), found once by
// cgroup_version: the keeper's own cgroups, or a subtree delegated to it.
std::array<std::string, 3> bases;
// Version 1's cpuset hierarchy's, for the slots' CPUs (cpuset.cpp): the
// keeper's own cgroup there, or the delegated subtree's folder; "" for none.
std::string cpuset_dir;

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

// This process's /proc/self/mountinfo and /proc/self/cgroup, read once by
// cgroup_version for all it looks up.
struct proc_texts {
    std::string mountinfo = cgroup_read_text("/proc/self/mountinfo");
    std::string cgroup = cgroup_read_text("/proc/self/cgroup");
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
        if (!cgroup_has_word(list, w, ' '))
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
    if (cgroup_write(leaf + "/cgroup.procs", "0", &err)) {
        if (cgroup_write(own + "/cgroup.subtree_control", "+memory +pids +cpu", &err))
            return true;
        std::string back;
        cgroup_write(own + "/cgroup.procs", "0", &back);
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
        v.controllers = cgroup_read_text(own + "/cgroup.controllers");
        v.subtree_control = cgroup_read_text(own + "/cgroup.subtree_control");
        v.procs = cgroup_read_text(own + "/cgroup.procs");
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
        const std::string m = cgroup_mount_in(p.mountinfo, cgroup_files_v1.controllers[k]);
        bases[static_cast<std::size_t>(k)] = m + "/" + delegated;
        if (m.empty() || !may_write(bases[static_cast<std::size_t>(k)], {})) {
            *why = "grade does not run as root, and no cgroup is delegated to it: grade "
                   "--delegate hands one over";
            return 0;
        }
    }
    const std::string cpuset = cgroup_mount_in(p.mountinfo, "cpuset") + "/" + delegated;
    if (may_write(cpuset, {}))
        cpuset_dir = cpuset;
    *where = "the delegated " + delegated;
    return 1;
}

}  // namespace

const std::string& cgroup_base(int k) {
    return bases[static_cast<std::size_t>(k)];
}

const std::string& cpuset_base() {
    return cpuset_dir;
}

std::string cgroup_path_in(const std::string& proc_cgroup, const char* controller) {
    std::istringstream in(proc_cgroup);
    for (std::string line; std::getline(in, line);) {
        const std::size_t a = line.find(':'), b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            continue;
        const std::string list = line.substr(a + 1, b - a - 1);
        if (*controller == '\0' ? line.substr(0, a) == "0" && list.empty()
                                : cgroup_has_word(list, controller, ','))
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
                : right[0] == "cgroup" && cgroup_has_word(std::string(right[2]), controller, ','))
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
    cpuset_dir.clear();
    if (geteuid() != 0)
        return delegated_version(delegated, where, why);
    const proc_texts p;
    cpuset_dir = own_dir(p, "cpuset");
    const std::string v2 = own_dir(p, "");
    if (!v2.empty() && has_all(cgroup_read_text(v2 + "/cgroup.subtree_control"), v2_controllers)) {
        bases[0] = v2;
        return 2;
    }
    for (int k = 0; k < 3; ++k) {
        bases[static_cast<std::size_t>(k)] = own_dir(p, cgroup_files_v1.controllers[k]);
        if (bases[static_cast<std::size_t>(k)].empty()) {
            *why = std::string("no cgroup of the ") + cgroup_files_v1.controllers[k] +
                   " controller is mounted, and version 2 does not hand out memory, pids and cpu";
            return 0;
        }
    }
    return 1;
}
