// Where the box finds its cgroups: the readers of /proc/PID/cgroup and
// /proc/PID/mountinfo, and the choice another user's grade makes about its
// own version 2 cgroup, on texts of machines of every kind (this one has
// version 1 only); and grade --delegate making and removing a subtree on
// this machine's hierarchies.
#include "files.h"
#include "parts.h"
#include "run.h"
#include "text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A machine of version 1 with cpu and cpuacct mounted together, its
// version 2 hierarchy beside them holding no controller.
const std::string hybrid_cgroup = "12:pids:/user.slice/user-1000.slice/session-2.scope\n"
                                  "5:cpu,cpuacct:/user.slice\n"
                                  "4:memory:/\n"
                                  "1:name=systemd:/user.slice/user-1000.slice/session-2.scope\n"
                                  "0::/user.slice/user-1000.slice/session-2.scope\n";
const std::string hybrid_mounts =
    "25 24 0:22 / /sys/fs/cgroup ro,nosuid,nodev,noexec shared:9 - tmpfs tmpfs ro,mode=755\n"
    "26 25 0:23 / /sys/fs/cgroup/unified rw,nosuid shared:10 - cgroup2 cgroup2 rw,nsdelegate\n"
    "27 25 0:24 / /sys/fs/cgroup/systemd rw shared:11 - cgroup cgroup rw,xattr,name=systemd\n"
    "31 25 0:28 / /sys/fs/cgroup/cpu,cpuacct rw shared:15 - cgroup cgroup rw,cpu,cpuacct\n"
    "32 25 0:29 / /sys/fs/cgroup/memory rw shared:16 - cgroup cgroup rw,memory\n"
    "33 25 0:30 / /sys/fs/cgroup/pids rw shared:17 - cgroup cgroup rw,pids\n";
// A machine of version 2 alone, grade in a scope of a user's manager.
const std::string v2_cgroup =
    "0::/user.slice/user-1000.slice/user@1000.service/app.slice/run-r1.scope\n";
const std::string v2_mounts =
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/root rw\n"
    "35 24 0:30 / /sys/fs/cgroup rw,nosuid,nodev shared:9 - cgroup2 cgroup2 rw,nsdelegate\n";

TEST(cgroup_paths, are_read_for_each_hierarchy_and_version_2) {
    struct row {
        const std::string* text;
        const char* controller;
        const char* path;
    } rows[] = {
        {&hybrid_cgroup, "pids", "/user.slice/user-1000.slice/session-2.scope"},
        {&hybrid_cgroup, "cpuacct", "/user.slice"},  // mounted with cpu
        {&hybrid_cgroup, "cpu", "/user.slice"},
        {&hybrid_cgroup, "memory", "/"},
        {&hybrid_cgroup, "", "/user.slice/user-1000.slice/session-2.scope"},
        {&hybrid_cgroup, "cpuset", ""},
        {&hybrid_cgroup, "systemd", ""},  // a named hierarchy is no controller
        {&v2_cgroup, "", "/user.slice/user-1000.slice/user@1000.service/app.slice/run-r1.scope"},
        {&v2_cgroup, "memory", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.controller);
        EXPECT_EQ(cgroup_path_in(*r.text, r.controller), r.path);
    }
}

TEST(cgroup_mounts, are_found_by_controller_and_type) {
    struct row {
        const std::string* text;
        const char* controller;
        const char* at;
    } rows[] = {
        {&hybrid_mounts, "memory", "/sys/fs/cgroup/memory"},
        {&hybrid_mounts, "cpuacct", "/sys/fs/cgroup/cpu,cpuacct"},
        {&hybrid_mounts, "pids", "/sys/fs/cgroup/pids"},
        {&hybrid_mounts, "", "/sys/fs/cgroup/unified"},
        {&hybrid_mounts, "cpuset", ""},
        {&hybrid_mounts, "systemd", ""},
        {&v2_mounts, "", "/sys/fs/cgroup"},
        {&v2_mounts, "memory", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.controller);
        EXPECT_EQ(cgroup_mount_in(*r.text, r.controller), r.at);
    }
}

TEST(cgroup_v2, is_taken_over_only_where_delegated_and_the_keepers_alone) {
    struct row {
        const char* name;
        cgroup_v2_view v;
        v2_use use;
        const char* why;
    } rows[] = {
        {"handed out already",
         {"cpuset cpu io memory pids\n", "cpu memory pids\n", "", true, 7},
         v2_ready,
         ""},
        // Such as the top of the hierarchy, which only root may write.
        {"handed out, but not to grade",
         {"cpuset cpu io memory pids\n", "cpu memory pids\n", "", false, 7},
         v2_refused,
         "is not delegated to it: its cgroup.procs and cgroup.subtree_control are not grade's "
         "to write"},
        {"delegated, the keeper alone",
         {"cpu memory pids\n", "", "7\n", true, 7},
         v2_take_over,
         ""},
        {"no memory controller",
         {"cpu pids\n", "", "7\n", true, 7},
         v2_no_controllers,
         "is not given memory, pids and cpu"},
        {"not delegated",
         {"cpu memory pids\n", "", "7\n", false, 7},
         v2_refused,
         "is not delegated to it: its cgroup.procs and cgroup.subtree_control are not grade's "
         "to write"},
        {"shared with a shell",
         {"cpu memory pids\n", "", "3\n7\n", true, 7},
         v2_refused,
         "holds other processes too: grade needs one of its own, as systemd-run --user --scope "
         "-p Delegate=yes grade ... makes"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string why;
        EXPECT_EQ(cgroup_v2_decide(r.v, &why), r.use);
        EXPECT_EQ(why, r.why);
    }
}

struct stat_result {
    bool there = false;
    unsigned uid = 0;
};

stat_result look(const std::string& path) {
    struct stat st;
    stat_result r;
    r.there = stat(path.c_str(), &st) == 0;
    r.uid = r.there ? st.st_uid : 0;
    return r;
}

// The folders a run of grade --delegate names on standard output.
std::vector<std::string> named_dirs(const std::string& out, const std::string& head) {
    std::vector<std::string> dirs;
    for (const std::string& line : lines(out)) {
        EXPECT_EQ(line.rfind(head, 0), 0u) << line;
        dirs.push_back(line.substr(head.size()));
    }
    return dirs;
}

TEST(grade_delegate, hands_a_subtree_over_and_takes_it_back) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root hands a cgroup subtree over";
    const std::string name = "tesmara-test." + std::to_string(getpid()) + ".own";
    const run_result made = run_tool(GRADE_EXE, {"--delegate", "nobody", "--delegated", name}, "/");
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::string> dirs = named_dirs(made.out, "delegated to nobody: ");
    ASSERT_FALSE(dirs.empty());
    bool cpuset = false;
    for (const std::string& d : dirs) {
        SCOPED_TRACE(d);
        EXPECT_EQ(d.substr(d.rfind('/') + 1), name);
        EXPECT_EQ(look(d).uid, 65534u);
        EXPECT_EQ(look(d + "/cgroup.procs").uid, 65534u);
        // A cpuset cgroup takes processes once it has CPUs and memory nodes.
        if (look(d + "/cpuset.cpus").there) {
            cpuset = true;
            const std::string above = d.substr(0, d.rfind('/'));
            EXPECT_EQ(read_file(d + "/cpuset.cpus"), read_file(above + "/cpuset.cpus"));
            EXPECT_EQ(read_file(d + "/cpuset.mems"), read_file(above + "/cpuset.mems"));
        }
    }
    const bool v1 = dirs.size() > 1;
    if (v1) {
        EXPECT_TRUE(cpuset) << "version 1's cpuset is delegated where it is mounted";
    }
    // A box's cgroup that a grade killed before its end left behind.
    ASSERT_EQ(mkdir((dirs[0] + "/tesmara-box.1.1").c_str(), 0755), 0);
    const run_result undone =
        run_tool(GRADE_EXE, {"--delegate", "nobody", "--delegated", name, "--undo"}, "/");
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(named_dirs(undone.out, "removed "), dirs);
    for (const std::string& d : dirs)
        EXPECT_FALSE(look(d).there) << d;
    // Undone twice: nothing left to remove.
    EXPECT_EQ(
        run_tool(GRADE_EXE, {"--delegate", "nobody", "--delegated", name, "--undo"}, "/").status,
        0);
}

TEST(grade_delegate, needs_root) {
    const std::string why = no_other_user();
    if (!why.empty())
        GTEST_SKIP() << why;
    // A copy of grade, since the checkout may be one nobody cannot enter.
    const shared_dir shared;
    run_options how;
    how.capture_err = true;
    how.uid = 65534;
    const run_result r =
        run_program(shared.copy_grade(GRADE_EXE), {"--delegate", "nobody"}, "/", how);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(first_line(r.err), "grade: --delegate: only root can hand a cgroup subtree over");
}

}  // namespace
