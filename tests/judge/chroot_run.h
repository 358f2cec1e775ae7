#pragma once
#include <string>
#include <vector>

// Starts a program in a chroot as a judge's sandbox does: the host's /usr
// (and /bin, /lib*, /sbin, as links or read-only folders) bound into `root`
// unless asked for none, and /dev holding only null, random and urandom;
// /proc only when asked, no /etc. The
// mounts are made in a private mount namespace of a child process, which
// unmounts them all when the program has ended; should the child die first,
// they go with its namespace. Needs root.
struct chroot_job {
    std::string root;     // a folder of the test's own, holding the program
    std::string program;  // its path inside the chroot
    std::vector<std::string> args;
    std::string cwd = "/";   // inside the chroot
    std::string stdin_file;  // paths outside the chroot
    std::string stdout_file;
    std::string stderr_file;
    int seconds = 20;    // then it is ended by SIGALRM
    bool proc = false;   // a /proc, as the judge's chroot has one
    bool system = true;  // the host's system folders; false: none (a static program's sandbox)
    // Folders of the root, by their paths inside the chroot, bound onto
    // themselves read-only: not writable even by root.
    std::vector<std::string> read_only;
    std::vector<std::string> env{"PATH=/usr/bin:/bin"};  // the program's whole environment
};

struct chroot_result {
    bool ran = false;  // false: the chroot could not be set up (see why)
    int status = -1;   // exit status, or -1 when a signal ended it
    int signal = 0;
    std::string why;
};

chroot_result run_in_chroot(const chroot_job& job);
