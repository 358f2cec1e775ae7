#pragma once
// The users grade's box is tested as, in one list for every table of box
// tests (hostile_test.cpp, honest_test.cpp): each row of those tables runs
// in each mode. No test framework in here.
#include "files.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct box_mode {
    const char* name;
    int uid;         // -1: the test's own user (root, as CI runs); else this user
    bool delegated;  // with a cgroup subtree delegated to that user for the test
};

// As root; as nobody through a cgroup subtree delegated to it (grade
// --delegate); as nobody without a cgroup, limited per process.
extern const std::vector<box_mode> box_modes;

constexpr int nobody_uid = 65534;

// For a test's parameters, as they are printed.
inline void PrintTo(const box_mode& m, std::ostream* os) {
    *os << m.name;
}

// Why `m` cannot be tested here, or "" when it can.
std::string mode_unavailable(const box_mode& m);

// A cgroup subtree delegated to `uid` by `grade --delegate` for one test,
// named after this process and a count so that tests running at once in
// other worktrees never meet it, removed by `grade --delegate --undo` when
// the object goes (an assertion that ends the test early included). `name`
// is empty, and `err` says why, when it could not be made.
struct delegated_cgroup {
    std::string grade, user, name, err;
    delegated_cgroup(const std::string& grade, int uid);
    ~delegated_cgroup();
    delegated_cgroup(const delegated_cgroup&) = delete;
    delegated_cgroup& operator=(const delegated_cgroup&) = delete;
};

// What a test needs to run grade in mode `m`: for another user, copies of
// grade and of the programs that the user can reach, and the subtree
// delegated to it for the test; `grade` is the one to run.
struct mode_setup {
    const box_mode& mode;
    std::string grade;
    std::unique_ptr<shared_dir> shared;
    std::unique_ptr<delegated_cgroup> cgroup;

    mode_setup(const box_mode& m, const std::string& grade_exe);
    // `path`, or a copy of it where the mode's user can run it.
    std::string reachable(const std::string& path) const;
    // The options that point grade at the delegated subtree; none else.
    std::vector<std::string> options() const;
    // What grade's last line says of the box in this mode, for another user:
    // its cgroup (the delegated subtree named, version 1 as on this
    // machine) or its limits per process; "" as root.
    std::string box_line_part() const;
};

// Hands the folder `dir` and all it holds to `uid` (and its group of the
// same number), for what a test runs as that user to write.
void give_tree(const std::string& dir, int uid);
