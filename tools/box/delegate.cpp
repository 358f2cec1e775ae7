// grade --delegate: root hands a cgroup subtree over to a user once, so
// that the user's grade makes its boxes' cgroups there (cgroup_find.cpp finds
// it), with the same limits as root's. On version 1 the user's programs
// can join a cgroup of the subtree from anywhere (the kernel asks only that
// the cgroup's files be theirs to write); version 2 moves a process only
// below a cgroup whose cgroup.procs the mover may write, so there the user's
// grade must run inside the subtree (docs/box.md).
#include "cgroup_files.h"
#include "os.h"

#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One hierarchy's part of the subtree.
struct subtree {
    std::string dir;
    bool cpuset = false;  // version 1's cpuset: its CPUs and memory nodes copied from above
};

// The subtree's folders on this machine: version 2's one where its root
// hands out memory, pids and cpu, else one for each version 1 hierarchy
// the box needs (and cpuset's, where it is mounted). False with *err.
bool subtrees(const std::string& name, int& version, std::vector<subtree>& out, std::string* err) {
    const std::string mounts = cgroup_read_text("/proc/self/mountinfo");
    const std::string v2 = cgroup_mount_in(mounts, "");
    const std::string have = v2.empty() ? "" : cgroup_read_text(v2 + "/cgroup.controllers");
    if (cgroup_has_word(have, "memory", ' ') && cgroup_has_word(have, "pids", ' ') &&
        cgroup_has_word(have, "cpu", ' ')) {
        version = 2;
        out.push_back({v2 + "/" + name, false});
        return true;
    }
    version = 1;
    for (const char* c : {"memory", "pids", "cpuacct", "cpuset"}) {
        const std::string m = cgroup_mount_in(mounts, c);
        const bool optional = std::string(c) == "cpuset";
        if (m.empty() && optional)
            continue;
        if (m.empty()) {
            *err = std::string("no cgroup hierarchy of ") + c +
                   " is mounted, and version 2 does not hand out memory, pids and cpu";
            return false;
        }
        bool seen = false;  // controllers mounted together share a folder
        for (const subtree& t : out)
            seen |= t.dir == m + "/" + name;
        if (!seen)
            out.push_back({m + "/" + name, optional});
    }
    return true;
}

// Removes the cgroup `dir` and the cgroups below it (a box's left by a
// grade that was killed); false with *err where one still holds a process.
bool remove_tree(const std::string& dir, std::string* err) {
    if (DIR* d = opendir(dir.c_str())) {
        std::vector<std::string> below;
        while (const dirent* e = readdir(d))
            if (e->d_type == DT_DIR && std::string(e->d_name) != "." &&
                std::string(e->d_name) != "..")
                below.push_back(dir + "/" + e->d_name);
        closedir(d);
        for (const std::string& b : below)
            if (!remove_tree(b, err))
                return false;
    }
    if (rmdir(dir.c_str()) == 0 || errno == ENOENT)
        return true;
    *err = errno_text("cannot remove " + dir);
    return false;
}

bool give(const std::string& path, unsigned uid, unsigned gid, std::string* err) {
    if (chown(path.c_str(), uid, gid) == 0)
        return true;
    *err = errno_text("cannot hand " + path + " over");
    return false;
}

// One hierarchy's folder, made and given to the user.
bool make_one(int version, const subtree& t, unsigned uid, unsigned gid, std::string* err) {
    const std::string above = t.dir.substr(0, t.dir.rfind('/'));
    if (version == 2) {
        // The controllers are handed out to the subtree from the top; the
        // user hands them on below it.
        const std::string on = cgroup_read_text(above + "/cgroup.subtree_control");
        std::string add;
        for (const char* c : {"memory", "pids", "cpu", "cpuset"})
            if (!cgroup_has_word(on, c, ' ') &&
                cgroup_has_word(cgroup_read_text(above + "/cgroup.controllers"), c, ' '))
                add += std::string(add.empty() ? "+" : " +") + c;
        if (!add.empty() && !cgroup_write(above + "/cgroup.subtree_control", add, err))
            return false;
    }
    if (mkdir(t.dir.c_str(), 0755) != 0 && errno != EEXIST) {
        *err = errno_text("cannot make the cgroup " + t.dir);
        return false;
    }
    // A cpuset cgroup takes no process until it has CPUs and memory nodes;
    // those below it are given the same as they are made.
    if (t.cpuset &&
        !(cgroup_write(t.dir + "/cpuset.cpus", cgroup_read_text(above + "/cpuset.cpus"), err) &&
          cgroup_write(t.dir + "/cpuset.mems", cgroup_read_text(above + "/cpuset.mems"), err) &&
          cgroup_write(t.dir + "/cgroup.clone_children", "1", err)))
        return false;
    if (!give(t.dir, uid, gid, err))
        return false;
    const std::vector<const char*> files =
        version == 2
            ? std::vector<const char*>{"cgroup.procs", "cgroup.threads", "cgroup.subtree_control"}
            : std::vector<const char*>{"cgroup.procs", "tasks"};
    for (const char* f : files)
        if (!give(t.dir + "/" + f, uid, gid, err))
            return false;
    return true;
}

}  // namespace

std::string delegated_name(unsigned uid) {
    passwd entry = {};
    passwd* pw = nullptr;
    char buf[4096];
    return "tesmara." + (getpwuid_r(uid, &entry, buf, sizeof buf, &pw) == 0 && pw != nullptr
                             ? std::string(pw->pw_name)
                             : std::to_string(uid));
}

bool delegated_name_ok(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.')
        return false;
    for (const char ch : name)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == '_'))
            return false;
    return true;
}

bool cgroup_delegate(const std::string& name, unsigned uid, unsigned gid, bool undo,
                     std::vector<std::string>& dirs, std::string* err) {
    int version = 0;
    std::vector<subtree> parts;
    if (!subtrees(name, version, parts, err))
        return false;
    std::vector<bool> there;
    for (const subtree& t : parts) {
        dirs.push_back(t.dir);
        there.push_back(access(t.dir.c_str(), F_OK) == 0);
    }
    bool ok = true;
    for (const subtree& t : parts) {
        ok = undo ? remove_tree(t.dir, err) : make_one(version, t, uid, gid, err);
        if (!ok)
            break;
    }
    // What this call made of a subtree it could not finish is taken away.
    std::string ignored;
    for (std::size_t k = 0; !ok && !undo && k < parts.size(); ++k)
        if (!there[k])
            remove_tree(parts[k].dir, &ignored);
    return ok;
}
