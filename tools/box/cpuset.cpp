// The slots' CPUs held by cpusets: a cgroup of version 1's cpuset
// hierarchy for each slot, or version 2's cpuset written into the box's own
// cgroup.
#include "cgroup_files.h"
#include "os.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Counts the cpuset cgroups made so far; with the pid it gives each folder a name of its own.
int serial = 0;

}  // namespace

// Version 2 is only asked whether cpuset is handed out, and `made` stays as it was. Version 1 is
// tried out by making a cgroup over all the allowed CPUs; it stays in `made`, fit to be the spare
// of cpuset_take.
bool cpuset_usable(int version, box_cpuset& made) {
    if (version == 2) {
        std::string have = cgroup_read_text(cgroup_base(0) + "/cgroup.subtree_control");
        while (!have.empty() && have.back() == '\n')
            have.pop_back();
        return cgroup_has_word(have, "cpuset", ' ');
    }
    if (cpuset_base().empty())
        return false;
    std::string ignored;
    return cpuset_make(allowed_cpus(), made, &ignored);
}

// A spare already has its memory nodes and its open cgroup.procs, so only its CPUs are rewritten.
// It is used up even when that write fails.
bool cpuset_take(box_cpuset* spare, const std::vector<int>& cpus, box_cpuset& c, std::string* err) {
    if (spare == nullptr || spare->dir.empty())
        return cpuset_make(cpus, c, err);
    cpuset_remove(c);
    c = std::move(*spare);
    *spare = box_cpuset();
    if (cgroup_write(c.dir + "/cpuset.cpus", cpus_text(cpus), err))
        return true;
    cpuset_remove(c);
    return false;
}

bool cpuset_make(const std::vector<int>& cpus, box_cpuset& c, std::string* err) {
    cpuset_remove(c);
    const std::string& parent = cpuset_base();
    const std::string dir =
        parent + "/tesmara-cpus." + std::to_string(getpid()) + "." + std::to_string(++serial);
    if (mkdir(dir.c_str(), 0755) != 0) {
        *err = errno_text("cannot make the cgroup " + dir);
        return false;
    }
    // Set before the writes below, so that cpuset_remove finds the folder when one fails.
    c.dir = dir;
    // A cpuset of version 1 starts with no memory node and no CPU: both are
    // written before a process may join.
    std::string mems = cgroup_read_text(parent + "/cpuset.effective_mems");
    if (mems.empty())
        mems = cgroup_read_text(parent + "/cpuset.mems");
    while (!mems.empty() && mems.back() == '\n')
        mems.pop_back();
    if (!cgroup_write(dir + "/cpuset.mems", mems, err) ||
        !cgroup_write(dir + "/cpuset.cpus", cpus_text(cpus), err)) {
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
    cgroup_rmdir(cpuset_forget(c));
}

// The folder itself stays: removing it falls to the caller.
std::string cpuset_forget(box_cpuset& c) {
    std::string dir = std::move(c.dir);
    c = box_cpuset();
    return dir;
}

bool cgroup_pin(const box_cgroup& g, const std::vector<int>& cpus, std::string* err) {
    // True here means nothing was pinned, not that it failed.
    if (g.version != 2 || cpus.empty() || !cgroup_exists(g.dirs[0] + "/cpuset.cpus"))
        return true;
    // CPUs 0, 1, 2 and 5 are written as "0-2,5".
    return cgroup_write(g.dirs[0] + "/cpuset.cpus", cpus_text(cpus), err);
}
