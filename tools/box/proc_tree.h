#pragma once
// A box's process tree as /proc shows it, for a box without a cgroup to
// count it: the keeper looks at it every few milliseconds and counts its
// CPU time and largest resident set across the looks.
#include <map>
#include <sys/types.h>

// A process of the tree as the keeper last saw it: CPU times in
// nanoseconds.
struct seen_process {
    long long own = 0;     // its own user and system time
    long long reaped = 0;  // that of the children it has reaped
    pid_t parent = 0;
    long rss_pages = 0;
};

// What the looks at one tree have counted so far.
struct tree_count {
    std::map<pid_t, seen_process> seen;  // each process as last seen
    long long cpu_ns = 0;                // the tree's CPU time, which never falls
    long rss_kb = 0;                     // the largest resident set seen of one process
};

// Looks at the tree under the box's init `init` (init's own time and
// memory no part of it) and adds to `t` what it used since the last look.
void count_tree(pid_t init, tree_count& t);

// The CPU time counted so far, in milliseconds.
long tree_cpu_ms(const tree_count& t);
