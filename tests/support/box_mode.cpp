/*
 * Readies what a box test needs to run grade as another user and takes the cgroup part down again.
 * The table's uid and delegated flag decide everything: a negative uid needs no setup, any other
 * gets shared copies, and a delegated row also gets a cgroup subtree. A mode_setup owns both
 * through pointers, and its methods answer by which of them is set.
 */
#include "box_mode.h"
#include "run.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

const std::vector<box_mode> box_modes = {
    {"root", -1, false},
    {"nobody_delegated", nobody_uid, true},
    {"nobody", nobody_uid, false},
};

// Whether version 1's memory hierarchy is mounted here.
bool have_v1_memory() {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        // The space ending the pattern keeps cgroup2 mounts out, and searching on from the dash
        // ignores a "memory" in the mount path before it: " - cgroup cgroup rw,memory" counts.
        const std::size_t dash = line.find(" - cgroup ");
        if (dash != std::string::npos && line.find("memory", dash) != std::string::npos)
            return true;
    }
    return false;
}

std::string mode_unavailable(const box_mode& m) {
    if (m.uid < 0)
        return "";
    if (m.delegated && !have_v1_memory())
        return "no cgroup of version 1 here: on version 2 a subtree that root delegates serves "
               "only a grade started inside it";
    return no_other_user();
}

delegated_cgroup::delegated_cgroup(const std::string& grade_exe, int uid)
    : grade(grade_exe), user(std::to_string(uid)) {
    static int made = 0;
    const std::string want =
        "tesmara-test." + std::to_string(getpid()) + "." + std::to_string(++made);
    // The name is kept only on success, so the destructor undoes nothing that was never made.
    const run_result r = run_tool(grade, {"--delegate", user, "--delegated", want}, "/");
    if (r.status == 0)
        name = want;
    else
        err = r.out + r.err;
}

delegated_cgroup::~delegated_cgroup() {
    if (!name.empty())
        run_tool(grade, {"--delegate", user, "--delegated", name, "--undo"}, "/");
}

mode_setup::mode_setup(const box_mode& m, const std::string& grade_exe)
    : mode(m), grade(grade_exe) {
    if (m.uid < 0)
        return;
    shared = std::make_unique<shared_dir>();
    grade = shared->copy_grade(grade_exe);
    // Delegation runs the grade at its first path, not the shared copy.
    if (m.delegated)
        cgroup = std::make_unique<delegated_cgroup>(grade_exe, m.uid);
}

std::string mode_setup::reachable(const std::string& path) const {
    return shared ? shared->copy(path) : path;
}

std::vector<std::string> mode_setup::options() const {
    if (!cgroup)
        return {};
    return {"--delegated", cgroup->name};
}

std::string mode_setup::box_line_part() const {
    if (mode.uid < 0)
        return "";
    return cgroup ? ", in a user namespace, cgroup v1 limits for the whole tree (the delegated " +
                        cgroup->name + ")"
                  : ", in a user namespace, limits per process";
}

void give_tree(const std::string& dir, int uid) {
    const auto id = static_cast<unsigned>(uid);
    std::error_code ec;
    // The iterator never yields dir itself, so it goes first; lchown changes a symbolic link, not
    // its target.
    bool ok = lchown(dir.c_str(), id, id) == 0;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         ok && !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        ok = lchown(it->path().c_str(), id, id) == 0;
    // A failed walk also ends the loop, so ec is checked here too.
    if (!ok || ec)
        support_fail("cannot hand " + dir + " over to user " + std::to_string(uid));
}
